/*
 * Runs the overtime report end to end: the tests put employees and punches into the tables, type
 * the form's answers, call APPOVT and read the printer file back as pages and lines. OvertimeTest
 * holds the typing and builds the line an employee should have, so the cases come down to hours
 * and flags. In the pages read back the index is the print row, with row 0 empty. The remaining
 * tests cover paging, leaving by Esc and a printer that cannot be opened.
 */
#include <gtest/gtest.h>

#include "reports/gantt.h"
#include "reports/report_fixture.h"

namespace kestrel::reports {
namespace {

using namespace testing;

// A line with a run of dashes from the given column; the heading's frame is 48 of them from column
// 42, which ends on 89.
PrintLine dashes(int column, int count) {
  PrintLine l;
  l.put(column, std::string(static_cast<size_t>(count), '-'));
  return l;
}

class OvertimeTest : public ReportTest {
 protected:
  // Hours, workrule "99", company, order; then "Selection complete".
  void run(const std::string& hours, const std::string& company, const std::string& order) {
    // A full field moves on by itself; the order is the last input, so filling it ends the form.
    term().type(hours + (hours.size() < 2 ? "{Enter}" : "") + "{Enter}" + company +
                (company.size() < 3 ? "{Enter}" : "") + order + "Y");
    host().call("APPOVT");
    EXPECT_EQ(term().pending(), 0u);
  }
  // The printed line of one employee (empty when he is not on the report).
  std::string line_of(const std::string& ssn) {
    for (const std::string& l : report_lines())
      if (l.starts_with(ssn)) return l;
    return "";
  }
  static std::string expected(const std::string& ssn, const std::string& last, const std::string& first,
                              const std::string& wr, const std::string& hours, bool flagged) {
    PrintLine l;
    l.put(1, ssn);
    l.put(14, last);
    l.put(31, first);
    l.put(43, wr);
    // The hours end on column 59 whatever their length, as the report prints them ten wide from
    // column 50: "42.50" starts on 55 and "3.50" on 56.
    l.put(60 - static_cast<int>(hours.size()), hours);
    if (flagged) l.put(65, "Approaching Overtime");
    return l.text();
  }
};

TEST_F(OvertimeTest, WeekTotalsAndTheFlag) {
  const Date mon = kSun + 1;
  // Each day is 08:00 to 12:00 and 12:30 to 17:00, so 8.5 hours and 42.50 in five days. The lunch
  // was punched, so the unpaid lunch of workrule 01 is not taken off again.
  employee("111-11-1111", "Adam", "Zeller", "01", "AAA");
  for (int d = 0; d < 5; ++d) {
    card("111-11-1111", mon + d, "08:00", "1");
    card("111-11-1111", mon + d, "12:00", " ");
    card("111-11-1111", mon + d, "12:30", " ");
    card("111-11-1111", mon + d, "17:00", "9");
  }
  // Both shifts run over midnight: 22:00 to 06:00 is 8 hours, 16.00 together.
  employee("222-22-2222", "Beth", "Young", "02", "AAA");  // paid lunch, two nights
  card("222-22-2222", mon, "22:00", "1");
  card("222-22-2222", mon + 1, "06:00", "9");
  card("222-22-2222", mon + 1, "22:00", "1");
  card("222-22-2222", mon + 2, "06:00", "9");
  // Monday still counts from 08:00 to the last punch at 12:00. Less half an hour of lunch on each
  // day, that is 3.5 and 8 hours, 11.50 in all.
  employee("333-33-3333", "Carl", "Abbot", "01", "AAA");  // Monday without departure
  card("333-33-3333", mon, "08:00", "1");
  card("333-33-3333", mon, "12:00", " ");
  card("333-33-3333", mon + 1, "08:00", "1");
  card("333-33-3333", mon + 1, "16:30", "9");
  employee("444-44-4444", "Dana", "Mills", "01", "AAA");  // a lone start punch: 0 hours, not listed
  card("444-44-4444", mon, "08:00", "1");
  employee("555-55-5555", "Eve", "Nash", "01", "AAA");  // no cards
  // Four hours without a punched lunch lose the half hour and give 3.50.
  employee("666-66-6666", "Finn", "Ortiz", "01", "BBB");
  card("666-66-6666", mon, "08:00", "1");
  card("666-66-6666", mon, "12:00", "9");
  // The same four hours stay 4.00 here, because print_report takes 0 as the lunch of an unknown
  // workrule. The cards of the day after the week end must not add to them.
  employee("777-77-7777", "Gus", "Park", "03", "AAA");  // a workrule that is not on file: no lunch
  card("777-77-7777", kWeekEnd, "08:00", "1");
  card("777-77-7777", kWeekEnd, "12:00", "9");
  card("777-77-7777", kWeekEnd + 1, "08:00", "1");  // after the week
  card("777-77-7777", kWeekEnd + 1, "12:00", "9");

  struct Case {
    std::string ssn, last, first, wr, hours;
    bool flagged;
  };
  const std::vector<Case> all = {
      {"111-11-1111", "Zeller", "Adam", "01", "42.50", true},
      {"222-22-2222", "Young", "Beth", "02", "16.00", false},
      {"333-33-3333", "Abbot", "Carl", "01", "11.50", false},
      {"666-66-6666", "Ortiz", "Finn", "01", "3.50", false},
      {"777-77-7777", "Park", "Gus", "03", "4.00", false},
  };
  run("40", "ALL", "A");
  for (const Case& c : all)
    EXPECT_EQ(line_of(c.ssn), expected(c.ssn, c.last, c.first, c.wr, c.hours, c.flagged)) << c.ssn;
  EXPECT_EQ(line_of("444-44-4444"), "");
  EXPECT_EQ(line_of("555-55-5555"), "");
  // By name: Abbot, Ortiz, Park, Young, Zeller, one empty line after each.
  const std::vector<std::string> page = pages().at(0);
  // Five employees on rows 13, 15, 17, 19 and 21, plus row 0, make 22 entries.
  ASSERT_EQ(page.size(), 22u);  // the last one on row 21, then the form feed
  const std::vector<std::string> order = {"333", "666", "777", "222", "111"};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_TRUE(page[13 + 2 * i].starts_with(order[i])) << i;
    // Nothing is printed after the last employee, so there is no empty line to look at behind him.
    if (i + 1 < order.size()) {
      EXPECT_EQ(page[14 + 2 * i], "") << i;
    }
  }
  for (const std::string& l : report_lines()) EXPECT_LE(l.size(), 132u) << l;
}

TEST_F(OvertimeTest, ZeroHoursFlagsEveryoneAndTheCompanySelects) {
  const Date mon = kSun + 1;
  employee("111-11-1111", "Adam", "Zeller", "01", "AAA");
  // One hour less the half hour of lunch leaves 0.50 for workrule 01, while the paid lunch of 02
  // leaves the full 1.00. Both are above 0 and get the flag.
  card("111-11-1111", mon, "08:00", "1");
  card("111-11-1111", mon, "09:00", "9");
  employee("666-66-6666", "Finn", "Ortiz", "02", "BBB");
  card("666-66-6666", mon, "08:00", "1");
  card("666-66-6666", mon, "09:00", "9");
  struct Case {
    std::string company;
    bool adam, finn;
  };
  for (const Case& c : std::vector<Case>{{"ALL", true, true}, {"AAA", true, false}, {"BBB", false, true}}) {
    // The old output is removed so that line_of cannot find a line from the case before.
    std::filesystem::remove(printer_file());
    run("0", c.company, "S");
    EXPECT_EQ(line_of("111-11-1111"),
              c.adam ? expected("111-11-1111", "Zeller", "Adam", "01", "0.50", true) : "")
        << c.company;
    EXPECT_EQ(line_of("666-66-6666"),
              c.finn ? expected("666-66-6666", "Ortiz", "Finn", "02", "1.00", true) : "")
        << c.company;
  }
}

TEST_F(OvertimeTest, HeadingAndPageBreak) {
  // 27 employees are two more than a page takes, and their rising numbers make the break easy to
  // find in social security order.
  for (int i = 0; i < 27; ++i) {
    const std::string ssn = "100-00-" + std::to_string(1000 + i);
    employee(ssn, "First", "Last" + std::to_string(i), "01", "AAA");
    card(ssn, kSun + 1, "08:00", "1");
    card(ssn, kSun + 1, "17:00", "9");
  }
  run("8", "ALL", "S");
  const auto p = pages();
  ASSERT_EQ(p.size(), 2u);
  // Centred text starts at half of what is left of the 132 columns: the 20 characters of the
  // company name start on column 56.
  auto framed = [](const std::string& centred) {
    PrintLine l;
    l.put(42, "|");
    l.put((132 - static_cast<int>(centred.size())) / 2, centred);
    l.put(89, "|");
    return l;
  };
  PrintLine row1 = dashes(42, 48);
  row1.put(1, "10:30:00");
  row1.put(125, "03/07/24");
  PrintLine row2 = framed("KESTREL TEST COMPANY");
  row2.put(1, "Company: AAA");
  row2.put(124, "Page  2");
  PrintLine row6;
  const std::string sel = "Sequence: Social Security Workrule: 99 Date Range: 03/03/24 - 03/09/24 Comp: ALL";
  row6.put((132 - static_cast<int>(sel.size())) / 2, sel);
  PrintLine row9;
  row9.put(3, "Num");
  row9.put(13, "Name");
  row9.put(43, "WR");
  // The hours are printed two wide, so 8 has two blanks before it.
  row9.put(48, "Estimated Hours >  8");
  const std::vector<std::string> heading = {"",
                                            row1.text(),
                                            row2.text(),
                                            framed("Approaching Overtime").text(),
                                            framed("As of 03/09/24").text(),
                                            dashes(42, 48).text(),
                                            row6.text(),
                                            std::string(132, '-'),
                                            "Soc Sec",
                                            row9.text(),
                                            std::string(132, '-'),
                                            ""};
  // Taken from the second page, which shows that the whole heading is repeated there with the
  // number raised to 2.
  EXPECT_EQ(std::vector<std::string>(p[1].begin(), p[1].begin() + 12), heading);
  EXPECT_NE(p[0][2].find("Page  1"), std::string::npos);
  // 25 employees on the first page (rows 13 to 61), the rest from row 13 of the next.
  EXPECT_TRUE(p[0][61].starts_with("100-00-1024"));
  EXPECT_TRUE(p[1][13].starts_with("100-00-1025"));
  EXPECT_TRUE(p[1][15].starts_with("100-00-1026"));
}

TEST_F(OvertimeTest, EscLeavesWithoutPrinting) {
  // A refused "Selection complete" brings the form back, so the last key list still ends in Esc.
  // In all three cases appovt returns before the printer is set up, and no file appears.
  for (const char* keys : {"{Esc}", "40{Esc}", "40{Enter}{Enter}{Enter}{Enter}N{Esc}"}) {
    term().type(keys);
    host().call("APPOVT");
    EXPECT_EQ(term().pending(), 0u) << keys;
    EXPECT_FALSE(std::filesystem::exists(printer_file())) << keys;
  }
}

// A printer that cannot be opened is asked about like every listing's; Esc there prints nothing.
TEST_F(OvertimeTest, PrinterNotReady) {
  employee("111-11-1111", "Adam", "Zeller", "01", "AAA");
  card("111-11-1111", kSun + 1, "08:00", "1");
  card("111-11-1111", kSun + 1, "09:00", "9");
  // A directory under the printer's name makes opening it as a file fail.
  std::filesystem::create_directories(printer_file());
  // Set by the queued check and tested after the call, so the test also fails if the check was
  // never reached.
  bool shown = false;
  term().type("40{Enter}{Enter}SY");
  term().then([&] { shown = screen_shows("Printer Error"); });
  term().type("{Esc}");
  host().call("APPOVT");
  EXPECT_TRUE(shown);
  EXPECT_EQ(term().pending(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(printer_file()));
  EXPECT_FALSE(host().route().device_printer);
}

}  // namespace
}  // namespace kestrel::reports
