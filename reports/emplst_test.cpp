/*
 * Runs the employee listing end to end over a few cards of two companies and compares the printed
 * lines. Each case types the four inputs, both social security numbers and both dates, then calls
 * EMPLST and reads the printer file back. Who is signed on matters as much as the keys, since
 * company AAA sees the cards of all employees and BBB those of its own. The other tests fix the
 * heading, the page break and the ways out that print nothing.
 */
#include <gtest/gtest.h>

#include "reports/gantt.h"
#include "reports/report_fixture.h"

namespace kestrel::reports {
namespace {

using namespace testing;

class ListingTest : public ReportTest {
 protected:
  // The cards cover the cases that differ: an adjusted time unlike the actual one, an override
  // code, a second company, and a number without a master record. That last one can be matched to
  // no company, so it shows up with corporate access alone.
  void SetUp() override {
    ReportTest::SetUp();
    employee("111-11-1111", "Adam", "Zeller", "01", "AAA");
    employee("555-55-5555", "Carl", "Abbot", "01", "BBB");
    card("111-11-1111", kSun + 1, "08:00", "1", "08:15");
    card("111-11-1111", kSun + 1, "17:02", "9", "17:00", "OTA");
    card("111-11-1111", kSun + 3, "07:58", "1");
    card("555-55-5555", kSun + 2, "09:00", "1");
    card("999-99-9990", kSun + 2, "10:00", "1");  // no master record
  }
  // The cards' lines of the report, heading rows left out.
  std::vector<std::string> body() {
    std::vector<std::string> out;
    // Rows 0 to 10 of a page are the heading down to its closing rule, so the cards start at index
    // 11.
    for (const auto& page : pages())
      for (size_t r = 11; r < page.size(); ++r) out.push_back(page[r]);
    return out;
  }
  static std::string card_line(const std::string& ssn, const std::string& date, const std::string& punch,
                               const std::string& actual, const std::string& adjusted,
                               const std::string& override_code = "") {
    PrintLine l;
    l.put(11, ssn);
    l.put(37, date);
    l.put(47, punch);
    // The report prints hour, colon and minutes separately, on columns 51, 53 and 54; together
    // they read as one "08:00" from 51. The adjusted time from 57 works the same way.
    l.put(51, actual);
    l.put(57, adjusted);
    l.put(65, "CLERK");
    l.put(72, "REG");
    l.put(87, "No edits performed");
    l.put(128, override_code);
    return l.text();
  }
  // Both start on column 11, under the social security number.
  const std::string kDashes = std::string(10, ' ') + std::string(11, '-');
  const std::string kNone = std::string(10, ' ') + "No time cards in the selection";
};

TEST_F(ListingTest, SelectionsAndTheLineAfterEachEmployee) {
  const std::string adam1 = card_line("111-11-1111", "03/04/24", "1", "08:00", "08:15");
  const std::string adam2 = card_line("111-11-1111", "03/04/24", "9", "17:02", "17:00", "OTA");
  const std::string adam3 = card_line("111-11-1111", "03/06/24", "1", "07:58", "07:58");
  const std::string carl = card_line("555-55-5555", "03/05/24", "1", "09:00", "09:00");
  const std::string stray = card_line("999-99-9990", "03/05/24", "1", "10:00", "10:00");
  struct Case {
    std::string company, keys;
    std::vector<std::string> lines;
    bool notice = false;  // the empty listing's notice on the screen
  };
  // A full input moves on by itself: 18 digits fill both numbers, and a further 12 fill both dates
  // with no {Enter} at all. For the same "to" date of 03/03/24 the notice names 03/06/24 to AAA
  // but 03/05/24 to BBB, as the later card is of an AAA employee. With 03/07/24 as both dates no
  // card is later, so no date is named.
  const std::vector<Case> cases = {
      // Corporate access: every card, from an empty from date up to today (03/07/24).
      {"AAA", "{Enter}{Enter}{Enter}{Enter}", {adam1, adam2, adam3, kDashes, carl, kDashes, stray, kDashes}},
      {"AAA", "111111111111111111{Enter}{Enter}", {adam1, adam2, adam3, kDashes}},
      {"AAA", "555555555999999999030524030524", {carl, kDashes, stray, kDashes}},
      {"AAA", "{Enter}{Enter}030624{Enter}", {adam3, kDashes}},
      {"AAA", "{Enter}{Enter}{Enter}030424", {adam1, adam2, kDashes}},
      // Without corporate access, only the company's own employees.
      {"BBB", "{Enter}{Enter}{Enter}{Enter}", {carl, kDashes}},
      // Nothing in the selection: the page and a notice say so, naming the latest card after the "to" date.
      {"AAA", "{Enter}{Enter}{Enter}030324", {kNone + "; the latest is 03/06/24"}, true},
      {"BBB", "{Enter}{Enter}{Enter}030324", {kNone + "; the latest is 03/05/24"}, true},
      {"AAA", "{Enter}{Enter}030724{Enter}", {kNone}, true},
  };
  for (const Case& c : cases) {
    // Without this the lines of the case before could be taken for this one's.
    std::filesystem::remove(printer_file());
    sign_on(c.company);
    term().type(c.keys);
    std::string notice;
    if (c.notice) {
      // Queued before the call because the notice is on the screen only while EMPLST waits for a
      // key; the "x" then closes it.
      term().then([&] { notice = host().screen().row_text(12); });
      term().type("x");
    }
    host().call("EMPLST");
    if (c.notice) {
      // The printed line is indented to column 11 and the box is not, so the blanks are trimmed
      // before the comparison.
      EXPECT_NE(notice.find(trim(c.lines[0])), std::string::npos) << notice;
    }
    EXPECT_EQ(term().pending(), 0u) << c.keys;
    EXPECT_EQ(body(), c.lines) << c.company << " " << c.keys;
  }
}

TEST_F(ListingTest, Heading) {
  term().type("{Enter}{Enter}{Enter}{Enter}");
  host().call("EMPLST");
  const auto p = pages();
  ASSERT_EQ(p.size(), 1u);
  // The checks below index up to row 10, so a shorter page has to stop the test here.
  ASSERT_GE(p[0].size(), 11u);
  PrintLine row2;
  row2.put(1, "Company: AAA");
  row2.put(42, "|");
  row2.put(56, "KESTREL TEST COMPANY");
  row2.put(89, "|");
  row2.put(124, "Page  1");
  EXPECT_EQ(p[0][2], row2.text());
  // The title keeps its own blanks, which makes it 15 characters and starts it on column 58, with
  // 15 blanks after the frame's left edge on 42 and 16 before the right edge on 89.
  EXPECT_EQ(p[0][3].substr(41), "|" + std::string(15, ' ') + " Employee List " + std::string(16, ' ') + "|");
  const std::string sel = "SSN: 000-00-0000 - 999-99-9999  Date:   /  /   - 03/07/24 Comp:AAA";
  // The empty "from" date prints as blanks between slashes. The selection is 66 characters long,
  // so it starts on column 33, after 32 blanks.
  EXPECT_EQ(p[0][6], std::string(static_cast<size_t>((132 - sel.size()) / 2 - 1), ' ') + sel);
  PrintLine row8, row9;
  for (auto [col, text] : std::vector<std::pair<int, const char*>>{
           {30, "Workrule"}, {51, "Actual"}, {58, "Adjust"}, {66, "Job"}, {72, "Time"}, {125, "Override"}})
    row8.put(col, text);
  for (auto [col, text] : std::vector<std::pair<int, const char*>>{{10, "Soc Sec Num"},
                                                                   {32, "Code"},
                                                                   {39, "Date"},
                                                                   {45, "Punch"},
                                                                   {52, "Time"},
                                                                   {59, "Time"},
                                                                   {65, "Class"},
                                                                   {72, "Code"},
                                                                   {78, "Error"},
                                                                   {95, "<< Validation Errors >>"},
                                                                   {127, "Code"}})
    row9.put(col, text);
  EXPECT_EQ(p[0][8], row8.text());
  EXPECT_EQ(p[0][9], row9.text());
  EXPECT_EQ(p[0][10], std::string(132, '-'));
  for (const auto& page : p)
    for (const std::string& l : page) EXPECT_LE(l.size(), 132u) << l;
}

TEST_F(ListingTest, NewPagePastRow59) {
  // These numbers have no master record either, so the listing needs the corporate access of AAA
  // to show them.
  for (int i = 0; i < 30; ++i) {
    const std::string ssn = "200-00-" + std::to_string(1000 + i);
    card(ssn, kSun + 1, "08:00", "1");
    card(ssn, kSun + 1, "16:00", "9");
  }
  // Starting from 200-00-0000 leaves out the cards of 111-11-1111 from SetUp, so the first new
  // number is on row 11.
  term().type("200000000{Enter}{Enter}{Enter}");
  host().call("EMPLST");
  const auto p = pages();
  ASSERT_EQ(p.size(), 2u);
  // Three lines per employee from row 11: the page takes cards up to row 60, and a card's dashes may
  // follow on row 61.
  EXPECT_EQ(p[0].size(), 62u);
  // The 17th number starts on row 11 + 16 * 3 = 59. Its first card leaves the row at 59, which is
  // not past the limit, so the second still goes on 60; the dashes on 61 then send the next number
  // to a new page.
  EXPECT_TRUE(p[0][59].find("200-00-1016") != std::string::npos);
  EXPECT_TRUE(p[0][60].find("200-00-1016") != std::string::npos);
  EXPECT_EQ(p[0][61], kDashes);
  EXPECT_NE(p[1][2].find("Company: AAA"), std::string::npos);
  EXPECT_NE(p[1][11].find("200-00-1017"), std::string::npos);
}

TEST_F(ListingTest, PrinterNotReadyOrEscPrintsNothing) {
  term().type("{Esc}");
  host().call("EMPLST");
  // Checked before the directory is made, since that takes the printer file's name.
  EXPECT_FALSE(std::filesystem::exists(printer_file()));
  // The printer is a directory: not ready; Esc in the printer box gives up.
  std::filesystem::create_directories(printer_file());
  bool asked = false;
  term().type("{Enter}{Enter}{Enter}{Enter}");
  term().then([&] { asked = screen_shows("Printer Error"); });
  term().type("{Esc}");
  host().call("EMPLST");
  EXPECT_TRUE(asked);
  EXPECT_EQ(term().pending(), 0u);
  // Still empty, so giving up in the printer box wrote nothing under that name.
  EXPECT_TRUE(std::filesystem::is_empty(printer_file()));
}

}  // namespace
}  // namespace kestrel::reports
