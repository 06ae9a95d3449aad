/*
 * Runs EMPSHED from scripted keystrokes and checks the report it prints, line by line and column
 * by column. The keys are queued before the call, because the call reads them as it goes, and a
 * pending count of 0 afterwards shows that the dialogue used them up. Row indexes count from 0:
 * the selection text is in row 6, and the schedules start in row 11.
 */
#include <gtest/gtest.h>

#include "reports/gantt.h"
#include "reports/report_fixture.h"

namespace kestrel::reports {
namespace {

using namespace testing;

class ScheduleTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    employee("111-11-1111", "Adam", "Zeller", "01", "AAA");
    employee("555-55-5555", "Carl", "Abbot", "01", "BBB");
    // The pairs run from Sunday 03/03, so Adam works 08:00 to 16:30 on 03/04, overnight from 03/05
    // and from 04:00 on 03/06.
    schedule(
        "111-11-1111",
        {{"", ""}, {"08:00", "16:30"}, {"22:00", "06:00"}, {"04:00", "08:00"}, {"", ""}, {"", ""}, {"", ""}});
    schedule("555-55-5555", {{"", ""}, {"00:00", "08:00"}});
  }
  // A filled field moves on by itself, so {Enter} is added only to a shorter entry. An empty entry
  // thus sends just {Enter} and keeps the default.
  std::string keys_for(const std::string& from, const std::string& to, const std::string& format,
                       const std::string& company) {
    return from + (from.size() < 9 ? "{Enter}" : "") + to + (to.size() < 9 ? "{Enter}" : "") + format +
           company + (company.size() < 3 ? "{Enter}" : "");
  }
  // The leading blanks put the bar at a column counted from 1: bar(14, 40) has 13 blanks and fills
  // columns 14 to 53.
  static std::string bar(int column, int length, char c = '*') {
    return std::string(static_cast<size_t>(column - 1), ' ') + std::string(static_cast<size_t>(length), c);
  }
};

TEST_F(ScheduleTest, WeeklyChart) {
  term().type(keys_for("", "", "G", "ALL") + "Y");
  host().call("EMPSHED");
  EXPECT_EQ(term().pending(), 0u);
  const auto p = pages();
  ASSERT_EQ(p.size(), 1u);
  const std::vector<std::string> scale = {chart_scale()[0], chart_scale()[1]};
  const std::vector<std::string> chart(p[0].begin() + 8, p[0].end());
  // In the date rows substr(5) drops five leading blanks to make room for the date. Adam's 08:00
  // to 16:30 counts as eight whole hours, 40 columns; Carl's 00:00 to 08:00 is also 40, of which
  // 30 fit from column 94 and 10 wrap.
  const std::vector<std::string> expected = {
      scale[0],
      scale[1],
      "",
      "111-11-1111 Adam             Zeller",
      "03/03   <Off>",
      "03/04" + bar(14, 40).substr(5),
      "03/05" + bar(84, 40).substr(5),  // the night shift to 06:00
      "03/06" + bar(114, 10).substr(5),
      bar(4, 10),  // its wrap row
      "03/07   <Off>",
      "03/08   <Off>",
      "03/09   <Off>",
      "",
      "555-55-5555 Carl             Abbot",
      "03/03   <Off>",
      "03/04" + bar(94, 30).substr(5),  // from midnight, wrapping past 06:00
      bar(4, 10),
      "03/05   <Off>",
      "03/06   <Off>",
      "03/07   <Off>",
      "03/08   <Off>",
      "03/09   <Off>",
  };
  EXPECT_EQ(chart, expected);
  EXPECT_NE(p[0][6].find("SSN: 000-00-0000 - 999-99-9999 Format: G Comp: ALL: Weekly"), std::string::npos);
  EXPECT_NE(p[0][3].find("Employee Schedules"), std::string::npos);
  for (const std::string& l : p[0]) EXPECT_LE(l.size(), 132u) << l;
}

TEST_F(ScheduleTest, DailyChartAndSelections) {
  struct Case {
    std::string keys;
    std::vector<std::string> chart;  // from row 11
    std::string selection;
  };
  const std::string adam = "111-11-1111 Adam             Zeller";
  const std::string carl = "555-55-5555 Carl             Abbot";
  // After N the six digits give the day. Adam's blank day leaves an empty row between the names,
  // while Carl's comes last in the report and so leaves no line.
  const std::vector<Case> cases = {
      {keys_for("", "", "G", "ALL") + "N030424",
       {adam, bar(14, 40), carl, bar(94, 30), bar(4, 10)},
       ": 03/04/24"},
      {keys_for("", "", "G", "ALL") + "N030524", {adam, bar(84, 40), carl}, ": 03/05/24"},
      // A day with blank times draws nothing.
      {keys_for("", "", "G", "ALL") + "N030324", {adam, "", carl}, ": 03/03/24"},
      {keys_for("", "", "G", "BBB") + "N030424", {carl, bar(94, 30, '*'), bar(4, 10)}, "Comp: BBB"},
      {keys_for("200000000", "599999999", "G", "ALL") + "Y", {}, ": Weekly"},
  };
  for (const Case& c : cases) {
    // Removed so that a run which prints nothing cannot pass on the previous case's report.
    std::filesystem::remove(printer_file());
    term().type(c.keys);
    host().call("EMPSHED");
    EXPECT_EQ(term().pending(), 0u) << c.keys;
    const auto lines = report_lines();
    ASSERT_GE(lines.size(), 11u) << c.keys;
    EXPECT_NE(lines[6].find(c.selection), std::string::npos) << c.keys;
    // An empty chart marks the number-range case: 200-00-0000 to 599-99-9999 leaves out Adam, so
    // Carl's name must come first.
    if (c.chart.empty()) {
      EXPECT_TRUE(lines[11].starts_with("555-55-5555")) << c.keys;
      continue;
    }
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.end()), c.chart) << c.keys;
  }
}

TEST_F(ScheduleTest, DateOutsideTheWeekIsRefusedAndEscPrintsNothing) {
  bool refused = false;
  term().type(keys_for("", "", "G", "ALL") + "N031224");
  // Looks at the screen between the typed date and the keys that follow; the blank then answers
  // the message and {Esc} leaves the date form.
  term().then([&] { refused = screen_shows("Date outside of current range"); });
  term().type(" {Esc}");
  host().call("EMPSHED");
  EXPECT_TRUE(refused);
  EXPECT_EQ(term().pending(), 0u);
  EXPECT_FALSE(std::filesystem::exists(printer_file()));
  term().type("{Esc}");
  host().call("EMPSHED");
  EXPECT_FALSE(std::filesystem::exists(printer_file()));
}

TEST_F(ScheduleTest, DetailListingSixSchedulesAPage) {
  // These numbers have no employee record, hence the bare comma after "Name:" below. With the
  // fixture's two they make seven schedules, one more than a page holds.
  for (int i = 0; i < 5; ++i) schedule("600-00-000" + std::to_string(i), {{"07:00", "15:00"}});
  term().type(keys_for("", "", "D", "ALL"));
  host().call("EMPSHED");
  EXPECT_EQ(term().pending(), 0u);
  const auto p = pages();
  ASSERT_EQ(p.size(), 2u);
  PrintLine dates;
  dates.put(5, "Current Period -->");
  for (int d = 0; d < 7; ++d) dates.put(33 + 10 * d, (kSun + d).dtoc());
  EXPECT_EQ(p[0][8], dates.text());
  EXPECT_EQ(p[0][9], std::string(132, '-'));
  PrintLine name;
  name.put(7, "111-11-1111 Name: Zeller,Adam");
  EXPECT_EQ(p[0][11], name.text());
  EXPECT_EQ(p[0][13], std::string(27, ' ') + "Start            08:00     22:00     04:00");
  EXPECT_EQ(p[0][14], std::string(27, ' ') + "End              16:30     06:00     08:00");
  EXPECT_EQ(p[0][16],
            std::string(27, ' ') + "Add       F         T         T         T         F         F         F");
  // Six schedules from rows 11, 19, ..., 51; the seventh on the next page, whose heading repeats.
  EXPECT_TRUE(p[0][51].starts_with("      600-00-0003 Name: ,"));
  // The sixth schedule starts in row 51 and its job line is in row 57, which makes 58 lines; its
  // closing empty line is not printed.
  EXPECT_EQ(p[0].size(), 58u);
  EXPECT_NE(p[1][8].find("Current Period -->"), std::string::npos);
  EXPECT_TRUE(p[1][11].starts_with("      600-00-0004 Name: ,"));
  for (const auto& page : p)
    for (const std::string& l : page) EXPECT_LE(l.size(), 132u) << l;
}

// A company without corporate access may not chart every company, also when the form is left (PgDn) before
// the company input.
TEST_F(ScheduleTest, CompanyWithoutCorporateAccess) {
  sign_on("BBB");
  bool refused = false;
  // The company is still "ALL" here, and the form comes up again after the refusal, so the next
  // keys fill it from the first field.
  term().type("{PgDn}");
  term().then([&] { refused = screen_shows("Corporate access denied for this company BBB"); });
  term().type(" " + keys_for("", "", "G", "BBB") + "Y");
  host().call("EMPSHED");
  EXPECT_TRUE(refused);
  EXPECT_EQ(term().pending(), 0u);
  const auto lines = report_lines();
  ASSERT_GE(lines.size(), 12u);
  EXPECT_NE(lines[6].find("Comp: BBB: Weekly"), std::string::npos);
  EXPECT_TRUE(lines[11].starts_with("555-55-5555"));
  for (const std::string& l : lines) EXPECT_FALSE(l.starts_with("111-11-1111")) << l;
}

}  // namespace
}  // namespace kestrel::reports
