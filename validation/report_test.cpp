#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

const char* const kA = "123-45-6789";
const char* const kB = "234-56-7890";
const char* const kC = "345-67-8901";
const char* const kD = "456-78-9012";

Workrule night_rule() {
  Workrule w = standard_rule("W2");
  w.wr_strt_hr = "22";
  w.wr_end_hr = "06";
  w.wr_wk_hr = 10;
  return w;
}

// A week with a holiday on Wednesday: Baker works a day and a split shift, Cole's schedule writes his Monday,
// Dunn works two night shifts into the holiday, Ellis has nothing at all.
void small_week(Fixture& f) {
  const Date tue = mon() + 1, wed = mon() + 2;
  f.data.add_workrule(standard_rule("W1"));
  f.data.add_workrule(night_rule());
  f.data.add_holiday({wed, "Founders day"});
  f.data.add_employee(employee(kD, "Ellis", "Dee"));
  f.data.add_employee(employee(kC, "Dunn", "Cy", "W2"));
  f.data.add_employee(employee(kB, "Cole", "Bob"));
  f.data.add_employee(employee(kA, "Baker", "Ann"));
  for (Card c : {punch_card(kA, mon(), "07:58", "1"), punch_card(kA, mon(), "12:00", " "),
                 punch_card(kA, mon(), "12:35", " "), punch_card(kA, mon(), "17:03", "9"),
                 punch_card(kA, tue, "08:00", "1"), punch_card(kA, tue, "12:00", "9"),
                 punch_card(kA, tue, "13:00", "1", "DRIVER"), punch_card(kA, tue, "17:00", "9", "DRIVER"),
                 punch_card(kC, mon(), "22:00", "1"), punch_card(kC, tue, "06:00", "9"),
                 punch_card(kC, tue, "22:00", "1"), punch_card(kC, wed, "06:04", "9")}) {
    f.data.add_card(c);
  }
  Schedule s = week_schedule(kB);
  set_slot(s, 0, "07:00", "15:00", true);
  set_slot(s, 1, "07:00", "15:00", false);
  f.data.add_schedule(s);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

const char* const kSmallWeek =
    R"(09:15:00                                 ------------------------------------------------                                   03/11/24
Company: ABC                             |              ACME TOOL AND DIE               |                                  Page  1
                                         |               Time Card Report               |
                                         |                As of 03/10/24                |
                                         ------------------------------------------------
                         Sequence: Social Security Workrule: 99 Date Range: 03/04/24 - 03/10/24 Comp: ALL
------------------------------------------------------------------------------------------------------------------------------------
Soc Sec                      Workrule             Actual Adjust  Job   Time                    << Validation Errors >>      Override
  Num       Name               Code   Date  Punch  Time   Time  Class  Code  Error  Arriv Leave Confl Missn Dupli Job Lunch OT  Code
------------------------------------------------------------------------------------------------------------------------------------


123-45-6789  Baker,Ann          W1  03/04/24  1   07:58  08:00  CLERK  REG           |   |     |     |     |     |   |    |   |
                                    03/04/24      12:00  12:00  CLERK  REG           |   |     |     |     |     |   |    |   |
                                    03/04/24      12:35  12:35  CLERK  REG           |   |     |     |     |     |   |    |   |
                    8.42 Hrs        03/04/24  9   17:03  17:00  CLERK  REG    *      |   |     |     |     |     |   |    |OT |
                                    03/05/24  1   08:00  08:00  CLERK  REG           |   |     |     |     |     |   |    |   |
                    3.50 Hrs        03/05/24  9   12:00  12:00  CLERK  REG    *      |   |  LE |     |     |     |   |    |   |
                                    03/05/24  1   13:00  13:00  DRIVER REG    *      |SL |     |     |     |   1 |TJ |    |   |
                    3.50 Hrs        03/05/24  9   17:00  17:00  DRIVER REG           |   |     |     |     |     |TJ |    |   |
                                    03/06/24  1   08:00  08:00  CLERK  HOL           |   |     |     |     |     |   |    |   | GEN
                    9.00 Hrs        03/06/24  9   17:00  17:00  CLERK  HOL    *      |   |     |     |     |     |   |    |OT | GEN
                 -------
   Total->         24.42 Hrs                                                                                         Company:ABC

234-56-7890  Cole,Bob           W1  03/04/24  1   07:00  07:00  CLERK  REG           |   |     |     |     |     |   |    |   | GEN
                    8.00 Hrs        03/04/24  9   15:00  15:00  CLERK  REG           |   |     |     |     |     |   |    |   | GEN
                                    03/06/24  1   08:00  08:00  CLERK  HOL           |   |     |     |     |     |   |    |   | GEN
                    9.00 Hrs        03/06/24  9   17:00  17:00  CLERK  HOL    *      |   |     |     |     |     |   |    |OT | GEN
                 -------
   Total->         17.00 Hrs                                                                                         Company:ABC

345-67-8901  Dunn,Cy            W2  03/04/24  1   22:00  22:00  CLERK  REG           |   |     |     |     |     |   |    |   |
                    7.50 Hrs        03/05/24  9   06:00  06:00  CLERK  REG           |   |     |     |     |     |   |    |   |
                                    03/05/24  1   22:00  22:00  CLERK  REG           |   |     |     |     |     |   |    |   |
                    7.50 Hrs        03/06/24  9   06:04  06:00  CLERK  REG           |   |     |     |     |     |   |    |   |
                 -------
   Total->         15.00 Hrs Weekly Overtime ->          5.00                                                        Company:ABC

456-78-9012  Ellis            Dee              employee has no record for the selected period.)";

TEST(Report, SmallWeekLineByLine) {
  Fixture f;
  small_week(f);
  RunResult r = f.run(mon(), mon() + 6);
  const std::vector<std::string> expected = split_lines(kSmallWeek);
  const std::vector<std::string> printed = f.printer.lines();
  ASSERT_EQ(printed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(printed[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(f.printer.page_count(), 1u);
  EXPECT_EQ(f.printer.form_feeds(), 1);
  EXPECT_TRUE(r.errors_printed);
  EXPECT_EQ(r.gohead, "0");
  for (const std::string& line : printed) EXPECT_LE(line.size(), 132u) << line;
}

TEST(Report, GeneratedCardsAreStoredAsTheRunWroteThem) {
  Fixture f;
  small_week(f);
  f.run(mon(), mon() + 6);
  std::vector<std::string> generated;
  for (const Card& c : f.data.cards()) {
    if (c.override_code != "GEN") continue;
    generated.push_back(c.socsecnum + " " + c.date.dtos() + " " + c.acthr + ":" + c.actmin + "/" + c.adjhr +
                        ":" + c.adjmin + " " + c.punch + " " + c.jobclass + "|" + c.timecode + "|" + c.flag1 +
                        c.flag2 + (c.procflg ? " evaluated" : ""));
  }
  EXPECT_EQ(generated, (std::vector<std::string>{
                           "123-45-6789 20240306 08:00/08:00 1 CLERK |HOL|    ",
                           "123-45-6789 20240306 17:00/17:00 9 CLERK |HOL|    ",
                           "234-56-7890 20240304 07:00/07:00 1 CLERK |REG|    ",
                           "234-56-7890 20240304 15:00/15:00 9 CLERK |REG|    ",
                           "234-56-7890 20240306 08:00/08:00 1 CLERK |HOL|    ",
                           "234-56-7890 20240306 17:00/17:00 9 CLERK |HOL|    ",
                       }));
}

TEST(Report, SecondRunNeitherLosesNorDuplicatesCards) {
  Fixture f;
  small_week(f);
  f.run(mon(), mon() + 6);
  auto keys = [&] {
    std::multiset<std::string> k;
    for (const Card& c : f.data.cards())
      k.insert(tassn_key(c) + c.adjhr + c.adjmin + c.timecode + c.override_code);
    return k;
  };
  const std::multiset<std::string> after_first = keys();
  shell::MemoryPages second;
  Selection s;
  s.ws_start_d = mon();
  s.ws_end_dat = mon() + 6;
  s.ws_alp_soc = "S";
  timcrep(f.data, second, fixed_session(), s);
  EXPECT_EQ(keys(), after_first);
  EXPECT_EQ(f.data.cards().size(), 18u);
  // The generated cards are evaluated like any others now; every card of the range has been looked at.
  for (const Card& c : f.data.cards()) EXPECT_TRUE(c.procflg) << tassn_key(c);
  EXPECT_EQ(card_lines(second).size(), card_lines(f.printer).size());
}

TEST(Report, OrderAndSelection) {
  auto employee_lines = [](const shell::MemoryPages& p) {
    std::vector<std::string> out;
    for (const std::string& l : p.lines()) {
      if (l.size() > 11 && l[0] >= '0' && l[0] <= '9' && l[3] == '-') out.push_back(l.substr(0, 11));
    }
    return out;
  };
  auto sequence_line = [](const shell::MemoryPages& p) { return trim(p.lines().at(5)); };
  {
    Fixture f;
    small_week(f);
    f.data.add_employee(employee("567-89-0123", "Aaron", "Zed", "W1", "XYZ"));
    f.run(mon(), mon() + 6, "A");
    EXPECT_EQ(employee_lines(f.printer), (std::vector<std::string>{"567-89-0123", kA, kB, kC, kD}));
    EXPECT_EQ(sequence_line(f.printer),
              "Sequence: Name Workrule: 99 Date Range: 03/04/24 - 03/10/24 Comp: ALL");
  }
  {
    Fixture f;
    small_week(f);
    f.data.add_employee(employee("567-89-0123", "Aaron", "Zed", "W1", "XYZ"));
    Selection s;
    s.ws_start_d = mon();
    s.ws_end_dat = mon() + 6;
    s.ws_alp_soc = "S";
    s.ws_wrk_cod = "W1";
    s.ws_comp = "ABC";
    timcrep(f.data, f.printer, fixed_session(), s);
    EXPECT_EQ(employee_lines(f.printer), (std::vector<std::string>{kA, kB, kD}));
    EXPECT_EQ(sequence_line(f.printer),
              "Sequence: Social Security Workrule: W1 Date Range: 03/04/24 - 03/10/24 Comp: ABC");
  }
}

TEST(Report, NewPageWithItsHeadingPastRowSixty) {
  Fixture f;
  f.data.add_workrule(standard_rule());
  for (int i = 0; i < 12; ++i) {
    const std::string ssn = "100-00-00" + std::to_string(10 + i);
    f.data.add_employee(employee(ssn, "Worker", std::to_string(i)));
    f.data.add_card(punch_card(ssn, mon(), "08:00", "1"));
    f.data.add_card(punch_card(ssn, mon(), "17:00", "9"));
  }
  RunResult r = f.run(mon(), mon());
  ASSERT_EQ(f.printer.page_count(), 2u);
  EXPECT_EQ(r.pages, 2);
  const std::vector<std::string> first = f.printer.page(0), second = f.printer.page(1);
  // Employees take five rows each from row 13, the tenth one's total lands on row 61; the eleventh's employee
  // line goes on row 63 without a page check, and the new page names him again on its first line, his first
  // card line under it.
  EXPECT_EQ(first[58].substr(0, 11), "100-00-0019");
  EXPECT_EQ(first[61].substr(0, 10), "   Total->");
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first[63], "100-00-0020  Worker,10          W1");
  EXPECT_EQ(second[2].substr(123), "Page  2");
  EXPECT_EQ(second[12], "100-00-0020  Worker,10          W1");
  EXPECT_EQ(second[13].substr(36, 8), "03/04/24");
  EXPECT_EQ(second[14].substr(0, 12), std::string(12, ' ')) << "the name only on the page's first line";
  EXPECT_EQ(f.printer.form_feeds(), 2) << "the new page and the end of the report";
}

}  // namespace
}  // namespace kestrel::validation
