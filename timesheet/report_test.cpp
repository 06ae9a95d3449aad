#include <gtest/gtest.h>

#include <sstream>

#include "timesheet/memory_tables.h"
#include "timesheet/test_fixture.h"
#include "timesheet/time_sheet.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;

Session session() {
  return {"ABC", "Kestrel Test Company", sat(), "09:30:00", day(1990, 1, 15)};
}

Selection week(bool single_sheets = false) {
  Selection s;
  s.ws_start_d = sun();
  s.ws_end_dat = sat();
  s.ws_alp_soc = "S";
  s.skipag = single_sheets;
  return s;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Smith: the worked example's Monday, then a Tuesday with a change to WELDER at noon; weekly hours 10, so the
// week ends with weekly overtime. Jones has no cards.
MemoryTables small_week() {
  MemoryTables t = tables();
  t.tawork[0].wr_wk_hr = 10;
  t.persnl.push_back(employee(kJones, "Jones", "Mary"));
  t.tacards = {card(mon(), "07:00", '1'), card(mon(), "17:00", '9'), card(tue(), "08:00", '1'),
               card(tue(), "12:00", '2', "WELDER"), card(tue(), "17:00", '9', "WELDER")};
  return t;
}

constexpr std::string_view kSmallWeek = R"(
09:30:00                                 ------------------------------------------------                                   01/15/90
Company: ABC                             |             Kestrel Test Company             |                                  Page  1
                                         |              Time Sheet Report               |
                                         |                As of 01/13/90                |
                                         ------------------------------------------------
                         Sequence: Social Security Workrule: 99 Date Range: 01/07/90 - 01/13/90 Comp: ALL
------------------------------------------------------------------------------------------------------------------------------------
Soc Sec                                  Job          Work  Time             Pay                    Labor
  Num       Name               Date     Class  Desc   Rule  Code    Rate  X Fact  X  Hrs  + Diff =  Costs    Edit Messages
------------------------------------------------------------------------------------------------------------------------------------

123-45-6789  Smith,John        01/08/90 CLERK  Cleri   01   OT1     10.00    1.50    1.50   0.75   23.25
                               01/08/90 CLERK  Cleri   01   REG     10.00    1.00    8.00   4.00   84.00
                               01/09/90 CLERK  Cleri   01   REG     10.00    1.00    4.00   0.00   40.00
                               01/09/90 WELDER Weldi   01   REG     12.00    1.00    4.50   0.00   54.00
                               OT       CLERK  Weldi   01   WOT     12.00    0.50    6.50   0.00   39.00

                             Totals:  Time Code  Job Class        Hours         Costs
                                      ---------  ---------        -----         -----
                                          OT1        CLERK         1.50         23.25
                                          REG        CLERK        12.00        124.00
                                          REG        WELDER        4.50         54.00
                                          WOT        CLERK         6.50         39.00
                                                                -------   -----------
 Company: ABC Workrule: 01                                        24.50        240.25    Sign:__________________________________
                                                                -------   -----------

234-56-7890  Jones            Mary             employee has no record for the selected period.)";

TEST(TimeSheetReport, SmallWeekLineByLine) {
  MemoryTables t = small_week();
  shell::MemoryPages printer;
  timsrep_body(t, printer, session(), week());
  const auto pages = printer.pages();
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string> expected = split_lines(kSmallWeek);
  ASSERT_EQ(pages[0].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pages[0][i], expected[i]) << "row " << i;
  // The sheet agrees with the printed summary.
  EXPECT_EQ(t.sheet_lines_of(kSmith),
            (std::vector<SheetLine>{line("OT1", "CLERK", 1.50, 23.25), line("REG", "CLERK", 12.00, 124.00),
                                    line("REG", "WELDER", 4.50, 54.00), line("WOT", "CLERK", 6.50, 39.00)}));
}

TEST(TimeSheetReport, NameOrder) {
  MemoryTables t = small_week();
  Selection s = week();
  s.ws_alp_soc = "A";
  shell::MemoryPages printer;
  timsrep_body(t, printer, session(), s);
  const std::vector<std::string> page = printer.pages().at(0);
  EXPECT_NE(page[6].find("Sequence: Name Workrule: 99"), std::string::npos) << page[6];
  EXPECT_EQ(page[13].substr(0, 11), "234-56-7890");  // Jones before Smith
  EXPECT_EQ(page[15].substr(0, 11), "123-45-6789");
}

bool is_heading_page(const std::vector<std::string>& page) {
  return page.size() > 10 && page[3].find("Time Sheet Report") != std::string::npos &&
         page[9].find("Edit Messages") != std::string::npos;
}

TEST(TimeSheetReport, SingleSheetsStartEveryPricedEmployeeOnANewPageAndEndWithAHeadingPage) {
  MemoryTables t = small_week();
  const std::string brown = "345-67-8901";
  t.persnl.push_back(employee(brown, "Brown", "Alan"));
  t.tacards.push_back(card(tue(), "08:00", '1', "CLERK", "REG", brown));
  t.tacards.push_back(card(tue(), "16:00", '9', "CLERK", "REG", brown));
  shell::MemoryPages printer;
  timsrep_body(t, printer, session(), week(true));
  const auto pages = printer.pages();
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(is_heading_page(pages[i])) << "page " << i;
    EXPECT_NE(pages[i][2].find("Page  " + std::to_string(i + 1)), std::string::npos) << pages[i][2];
  }
  EXPECT_EQ(pages[0][12].substr(0, 11), "123-45-6789");
  // Jones has no cards: his line opens Smith's fresh page, and Brown follows him there.
  EXPECT_EQ(pages[1][12].substr(0, 11), "234-56-7890");
  EXPECT_EQ(pages[1][14].substr(0, 11), "345-67-8901");
  EXPECT_EQ(pages[2].size(), 11u);  // the closing heading page
}

TEST(TimeSheetReport, LongReportsBreakIntoHeadedPagesWithinTheLimit) {
  MemoryTables t = tables();
  // Fourteen employees, each with a day of two priced lines and a summary of two records.
  for (int i = 0; i < 14; ++i) {
    const std::string ssn = "100-00-00" + std::to_string(10 + i);
    t.persnl.push_back(employee(ssn, "Worker" + std::to_string(i), "Ann"));
    t.tacards.push_back(card(tue(), "08:00", '1', "CLERK", "REG", ssn));
    t.tacards.push_back(card(tue(), "17:00", '9', "CLERK", "REG", ssn));
  }
  shell::MemoryPages printer;
  timsrep_body(t, printer, session(), week());
  const auto pages = printer.pages();
  ASSERT_GE(pages.size(), 3u);
  int summaries = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_TRUE(is_heading_page(pages[i]));
    EXPECT_LE(pages[i].size(), 62u);  // nothing printed below row 61
    for (const std::string& l : pages[i]) summaries += l.find("Sign:") != std::string::npos;
  }
  EXPECT_EQ(summaries, 14);
}

TEST(TimeSheetReport, AnEmployeeWhoseLinesGoOnOverAPageIsNamedAgainThere) {
  MemoryTables t = tables();
  // Sixty short days (cards before the range are walked too): more priced lines than one page holds.
  t.tacards.clear();
  for (int i = 0; i < 60; ++i) {
    t.tacards.push_back(card(sun() - 59 + i, "08:00", '1'));
    t.tacards.push_back(card(sun() - 59 + i, "12:00", '9'));
  }
  shell::MemoryPages printer;
  timsrep_body(t, printer, session(), week());
  const auto pages = printer.pages();
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(pages[0][12].substr(0, 24), "123-45-6789  Smith,John ");
  EXPECT_EQ(pages[1][11].substr(0, 24), "123-45-6789  Smith,John ") << "the first line of the next page";
  EXPECT_EQ(pages[1][11].substr(31, 8), (sun() - 59 + 47).dtoc());
  EXPECT_EQ(pages[1][12].substr(0, 24), std::string(24, ' '));
}

TEST(TimeSheetReport, APrinterFailingPartWayStopsThePrintingAndLeavesTheStatus) {
  MemoryTables t = small_week();
  t.tnamem[0].gohead = "1";
  shell::MemoryPages printer;
  printer.fail_after = 14;  // in the middle of Smith's lines
  EXPECT_EQ(timsrep_body(t, printer, session(), week()), RunOutcome::kPrinterFailed);
  ASSERT_TRUE(printer.failure().has_value());
  const std::vector<std::string> lines = printer.lines();
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[11].substr(0, 11), "123-45-6789");
  for (const std::string& l : lines) EXPECT_EQ(l.find("Sign:"), std::string::npos) << "printed after the failure";
  EXPECT_EQ(t.tnamem[0].gohead, "1");
}

TEST(TimeSheetReport, Pictures) {
  struct Case {
    double value;
    const char* picture;
    const char* shown;
  };
  const Case cases[] = {
      {23.25, "999.99", " 23.25"},      {0, "999.99", "  0.00"},          {1.005, "999.99", "  1.01"},
      {-4.5, "999.99", " -4.50"},       {999.994, "999.99", "999.99"},    {1000, "999.99", "***.**"},
      {240.25, "9,999.99", "  240.25"}, {1234.5, "9,999.99", "1,234.50"}, {-84, "9,999.99", "  -84.00"},
      {12345, "9,999.99", "*,***.**"},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_number(c.value, c.picture), c.shown) << c.value;
  EXPECT_EQ(picture_text("123-45-6789", "999-99-9999"), "123-45-6789");
  EXPECT_EQ(picture_text("123", "999-99-9999"), "123-  -    ");
}

}  // namespace
}  // namespace kestrel::timesheet
