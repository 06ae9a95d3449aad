/*
 * Runs the time sheet against in-memory tables and compares what it posts with sheets worked out
 * by hand. The pricing and run tests build fresh tables, put punch cards in them, call
 * timsrep_body() with a printer that keeps its pages in memory, and then read the posted records
 * back from the same tables. The pricing tests are mostly tables of cases, each changing the
 * workrule or the cards a little from a common fixture, so no case sees the leftovers of another.
 * The rule tests at the end call the small helper functions directly, without a run.
 */
#include "timesheet/time_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "timesheet/memory_tables.h"
#include "timesheet/test_fixture.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;

// The fields are given by position, in the order Session declares them: company, heading, week-end
// date, time of day, today. The clock values are fixed, so nothing the run prints depends on when
// the test runs.
Session session() {
  return {"ABC", "Kestrel Test Company", sat(), "09:30:00", day(1990, 1, 15)};
}

// A full week from Sunday to Saturday, the longest range selection_error() accepts. Company and
// workrule keep their defaults "ALL" and "99", so no employee is filtered out unless a test
// narrows the selection.
Selection week() {
  Selection s;
  s.ws_start_d = sun();
  s.ws_end_dat = sat();
  s.ws_alp_soc = "S";
  return s;
}

// Sorts a copy by record key, so the comparisons depend on what was posted and not on the order it
// was posted in.
std::vector<SheetLine> sorted_sheet(const MemoryTables& t) {
  std::vector<SheetLine> lines = t.tasheet;
  std::sort(lines.begin(), lines.end(),
            [](const SheetLine& a, const SheetLine& b) { return sheet_key(a) < sheet_key(b); });
  return lines;
}

// One row of the pricing table: setup runs on fresh tables before the cards are put in, and
// expected must be listed in key order because it is compared with the output of sorted_sheet().
struct PricingCase {
  const char* name;
  std::function<void(MemoryTables&)> setup;  // workrule or code table changes
  std::vector<Card> cards;
  std::vector<SheetLine> expected;  // in key order
};

// Turns the daily differential off in the first workrule. Without this, cases that use Monday
// cards would carry Monday's 0.50 an hour in their amounts, as the first pricing case does.
void no_differential(MemoryTables& t) {
  t.tawork[0].wr_dly_pay = "N";
}

// Builds a start card ('1') and an end card ('9') for each day from Monday to Friday, all on one
// job class. Times that stay under the daily limit give a week of regular hours to test weekly
// overtime with.
std::vector<Card> five_days(std::string_view from, std::string_view to, const std::string& job = "CLERK") {
  std::vector<Card> cards;
  for (int d = 0; d < 5; ++d) {
    cards.push_back(card(mon() + d, from, '1', job));
    cards.push_back(card(mon() + d, to, '9', job));
  }
  return cards;
}

std::vector<PricingCase> pricing_cases() {
  const auto keep = [](MemoryTables&) {};
  // The amounts are hours x (rate x factor + differential). Monday 07:00 to 17:00 is 10 hours less
  // the half-hour lunch, so 9.50: 8.00 x (10.00 + 0.50) = 84.00 regular and 1.50 x (10.00 x 1.5 +
  // 0.50) = 23.25 overtime. The differential is added after the factor; multiplying it too would
  // give 23.63. Tuesday carries no differential, which is why most single-day cases use it.
  return {
      {"worked example Monday: overtime and regular part each carry the differential",
       keep,
       {card(mon(), "07:00", '1'), card(mon(), "17:00", '9')},
       {line("OT1", "CLERK", 1.50, 23.25), line("REG", "CLERK", 8.00, 84.00)}},
      {"plain day: default lunch deducted, half an hour of daily overtime",
       keep,
       {card(tue(), "08:00", '1'), card(tue(), "17:00", '9')},
       {line("OT1", "CLERK", 0.50, 7.50), line("REG", "CLERK", 8.00, 80.00)}},
      {"a change card makes two segments, each under the daily hours, accumulated in one record",
       keep,
       {card(tue(), "08:00", '1'), card(tue(), "12:00", '2'), card(tue(), "17:00", '9')},
       {line("REG", "CLERK", 8.50, 85.00)}},
      {"another job class closes a segment without a change card and pays the larger rate",
       keep,
       {card(tue(), "08:00", '1'), card(tue(), "12:00", '4', "WELDER"), card(tue(), "17:00", '9', "WELDER")},
       {line("REG", "CLERK", 4.00, 40.00), line("REG", "WELDER", 4.50, 54.00)}},
      {"a class paying less than the employee is paid at his own rate",
       keep,
       {card(tue(), "08:00", '1', "LABOR"), card(tue(), "16:00", '9', "LABOR")},
       {line("REG", "LABOR", 7.50, 75.00)}},
      {"a time code change pays each segment under the code it was worked under",
       keep,
       {card(tue(), "08:00", '1'), card(tue(), "12:00", '2', "CLERK", "SIC"),
        card(tue(), "17:00", '9', "CLERK", "SIC")},
       {line("REG", "CLERK", 4.00, 40.00), line("SIC", "CLERK", 4.50, 33.75)}},
      {"a 45-minute lunch pair replaces the 30-minute default",
       keep,
       {card(tue(), "08:00", '1'), card(tue(), "12:00", ' '), card(tue(), "12:45", ' '),
        card(tue(), "16:30", '9')},
       {line("REG", "CLERK", 7.75, 77.50)}},
      {"a 15-minute break pair adds to the default",
       keep,
       {card(tue(), "08:00", '1'), card(tue(), "10:00", 'B'), card(tue(), "10:15", 'B'),
        card(tue(), "16:30", '9')},
       {line("REG", "CLERK", 7.75, 77.50)}},
      {"no lunch cards, lunch required: the break duration is deducted",
       keep,
       {card(tue(), "08:00", '1'), card(tue(), "16:00", '9')},
       {line("REG", "CLERK", 7.50, 75.00)}},
      {"no lunch cards, lunch not required: nothing is deducted",
       [](MemoryTables& t) { t.tawork[0].wr_lnch_rq = "N"; },
       {card(tue(), "08:00", '1'), card(tue(), "16:00", '9')},
       {line("REG", "CLERK", 8.00, 80.00)}},
      {"paid lunch: lunch cards are not measured, the end card deducts the default",
       [](MemoryTables& t) { t.tawork[0].wr_pd_lnch = "Y"; },
       {card(tue(), "08:00", '1'), card(tue(), "12:00", ' '), card(tue(), "13:00", ' '),
        card(tue(), "17:00", '9')},
       {line("OT1", "CLERK", 0.50, 7.50), line("REG", "CLERK", 8.00, 80.00)}},
      {"a shift past midnight ends on the next day",
       keep,
       {card(tue(), "22:00", '1'), card(wed(), "06:30", '9')},
       {line("REG", "CLERK", 8.00, 80.00)}},
      {"a lunch pair across midnight",
       keep,
       {card(tue(), "22:00", '1'), card(tue(), "23:45", ' '), card(wed(), "00:30", ' '),
        card(wed(), "06:30", '9')},
       {line("REG", "CLERK", 7.75, 77.50)}},
      {"weekly overtime of 2.5 hours on top of 42.5 regular hours",
       [](MemoryTables& t) {
         // A daily limit of 9 keeps each 8.50-hour day free of daily overtime, so 5 x 8.50 = 42.50
         // hours are regular. The 2.50 hours above 40 are already paid once there, so the WOT line
         // adds just the extra half: 2.50 x 10.00 x 0.5 = 12.50.
         t.tawork[0].wr_wk_dal = 9;
         no_differential(t);
       },
       five_days("08:00", "17:00"),
       {line("REG", "CLERK", 42.50, 425.00), line("WOT", "CLERK", 2.50, 12.50)}},
      {"weekly overtime is booked to his own class at the rate of his last segment",
       [](MemoryTables& t) {
         // The same week worked as WELDER at 12.00. The weekly overtime takes its rate from the
         // last segment, 2.50 x 12.00 x 0.5 = 15.00, but is booked to the employee's own class,
         // CLERK.
         t.tawork[0].wr_wk_dal = 9;
         no_differential(t);
       },
       five_days("08:00", "17:00", "WELDER"),
       {line("REG", "WELDER", 42.50, 510.00), line("WOT", "CLERK", 2.50, 15.00)}},
      {"a time code missing from the table prices its hours at factor 0",
       keep,
       {card(tue(), "08:00", '1', "CLERK", "UNK"), card(tue(), "16:00", '9', "CLERK", "UNK")},
       {line("UNK", "CLERK", 7.50, 0.00)}},
      {"a band code missing from the table prices the overtime at factor 0",
       [](MemoryTables& t) { t.tawork[0].bands[0].factor = "ZZZ"; },
       {card(tue(), "08:00", '1'), card(tue(), "17:00", '9')},
       {line("REG", "CLERK", 8.00, 80.00), line("ZZZ", "CLERK", 0.50, 0.00)}},
      {"cards before the start date are priced, cards after the end date are not",
       keep,
       {card(sun() - 1, "08:00", '1'), card(sun() - 1, "16:00", '9'), card(sat() + 1, "08:00", '1'),
        card(sat() + 1, "16:00", '9')},
       {line("REG", "CLERK", 7.50, 75.00)}},
      {"a lunch card without a partner closes nothing",
       keep,
       {card(tue(), "08:00", '1'), card(tue(), "16:00", '9'), card(tue(), "16:30", ' ')},
       {line("REG", "CLERK", 7.50, 75.00)}},
      {"a start card alone prices nothing", keep, {card(tue(), "08:00", '1')}, {}},
      {"a lunch without its return costs neither its own day nor the next",
       no_differential,
       {card(mon(), "08:00", '1'), card(mon(), "12:00", ' '), card(mon(), "17:00", '9'),
        card(tue(), "08:00", '1'), card(tue(), "16:30", '9')},
       {line("OT1", "CLERK", 0.50, 7.50), line("REG", "CLERK", 16.00, 160.00)}},
      {"a break without its partner is not measured against the next day's start",
       no_differential,
       {card(mon(), "08:00", '1'), card(mon(), "16:30", '9'), card(mon(), "17:00", 'B'),
        card(tue(), "08:00", '1'), card(tue(), "16:30", '9')},
       {line("REG", "CLERK", 16.00, 160.00)}},
      {"a break card does not pair with a lunch card",
       no_differential,
       {card(tue(), "08:00", '1'), card(tue(), "10:00", 'B'), card(tue(), "12:00", ' '),
        card(tue(), "12:30", ' '), card(tue(), "16:30", '9')},
       {line("REG", "CLERK", 8.00, 80.00)}},
      {"a long lunch of a shift without its end card is not taken off the next shift",
       no_differential,
       {card(mon(), "08:00", '1'), card(mon(), "12:00", ' '), card(mon(), "14:00", ' '),
        card(tue(), "08:00", '1'), card(tue(), "16:30", '9')},
       {line("REG", "CLERK", 8.00, 80.00)}},
  };
}

// The trace names the failing case, since every case runs through the same assertions. Setup comes
// before the run and the whole sheet is compared, so an extra or a missing record fails as well as
// a wrong amount.
TEST(TimeSheetPricing, PostsTheExpectedSheet) {
  for (const PricingCase& c : pricing_cases()) {
    SCOPED_TRACE(c.name);
    MemoryTables t = tables();
    c.setup(t);
    t.tacards = c.cards;
    shell::MemoryPages printer;
    ASSERT_EQ(timsrep_body(t, printer, session(), week()), RunOutcome::kCompleted);
    EXPECT_EQ(sorted_sheet(t), c.expected);
  }
}

// Segments longer than the daily hours that no band covers (RULES.md).
TEST(TimeSheetPricing, SegmentsNoBandCovers) {
  // Here the rule changes just the workrule, and one pair of Tuesday cards makes a single segment.
  // Its length is the time between the cards less the half-hour lunch.
  struct Case {
    const char* name;
    std::function<void(Workrule&)> rule;
    const char* start;
    const char* end;
    std::vector<SheetLine> expected;
  };
  const std::vector<Case> cases = {
      {"daily overtime off: all hours regular",
       [](Workrule& w) { w.wr_use_ot = "N"; },
       "07:00",
       "17:00",
       {line("REG", "CLERK", 9.50, 95.00)}},
      {"longer than every band: the highest band reached prices the excess",
       [](Workrule& w) {
         // 05:00 to 18:30 less lunch is 13.00 hours, past the end of both bands. The 5.00 hours
         // over the daily 8 are priced whole by the highest band, 5.00 x 10.00 x 2 = 100.00, and
         // are not split between the two.
         w.bands[0] = {8, 10, "OT1"};
         w.bands[1] = {10, 12, "DT"};
       },
       "05:00",
       "18:30",
       {line("DT", "CLERK", 5.00, 100.00), line("REG", "CLERK", 8.00, 80.00)}},
      {"between two bands: the lower band prices the excess",
       [](Workrule& w) {
         // 07:00 to 18:00 less lunch is 10.50 hours, in the gap between 10 and 11. The lower band
         // takes the excess: 2.50 x 10.00 x 1.5 = 37.50.
         w.bands[0] = {8, 10, "OT1"};
         w.bands[1] = {11, 12, "DT"};
       },
       "07:00",
       "18:00",
       {line("OT1", "CLERK", 2.50, 37.50), line("REG", "CLERK", 8.00, 80.00)}},
      {"short of the first band's hours: all hours regular",
       [](Workrule& w) {
         // The segment of 8.50 hours is over the daily 8 but short of the band's start at 9, so no
         // overtime line is posted and the full 8.50 hours are paid as regular.
         w.bands[0] = {9, 12, "OT1"};
       },
       "08:00",
       "17:00",
       {line("REG", "CLERK", 8.50, 85.00)}},
      {"no band in use: all hours regular",
       [](Workrule& w) { w.bands[0] = {}; },
       "08:00",
       "17:00",
       {line("REG", "CLERK", 8.50, 85.00)}},
      {"two bands cover the segment: the later one wins",
       [](Workrule& w) {
         // The fixture's first band stays in place and also covers the 11.00 hours worked, so the
         // order of the bands decides. DT prices the excess: 3.00 x 10.00 x 2 = 60.00.
         w.bands[1] = {10, 12, "DT"};
       },
       "07:00",
       "18:30",
       {line("DT", "CLERK", 3.00, 60.00), line("REG", "CLERK", 8.00, 80.00)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTables t = tables();
    c.rule(t.tawork[0]);
    t.tacards = {card(tue(), c.start, '1'), card(tue(), c.end, '9')};
    shell::MemoryPages printer;
    timsrep_body(t, printer, session(), week());
    EXPECT_EQ(sorted_sheet(t), c.expected);
  }
}

// Six days from Monday to Saturday, each 9.50 hours split into 8.00 regular and 1.50 overtime.
// Weekly overtime counts the regular hours alone: 48.00 - 40 = 8.00, and 8.00 x 10.00 x 0.5 =
// 40.00. The 9.00 hours of daily overtime are not counted a second time.
TEST(TimeSheetPricing, WorkedExampleSixDays) {
  MemoryTables t = tables();
  for (int d = 0; d < 6; ++d) {
    t.tacards.push_back(card(mon() + d, "07:00", '1'));
    t.tacards.push_back(card(mon() + d, "17:00", '9'));
  }
  shell::MemoryPages printer;
  timsrep_body(t, printer, session(), week());
  // Only Monday carries a differential: 84.00 + 5 x 80.00 and 23.25 + 5 x 22.50.
  EXPECT_EQ(sorted_sheet(t),
            (std::vector<SheetLine>{line("OT1", "CLERK", 9.00, 135.75), line("REG", "CLERK", 48.00, 484.00),
                                    line("WOT", "CLERK", 8.00, 40.00)}));
}

TEST(TimeSheetRun, SelectsByCompanyAndWorkrule) {
  struct Case {
    const char* comp;
    const char* workrule;
    std::vector<std::string> priced;
  };
  // Smith is the employee of ABC under workrule 01, and Jones is added below under XYZ and 02. The
  // last case pairs Jones's company with Smith's workrule, so it proves that both filters must
  // match: either one alone would let somebody through.
  const std::vector<Case> cases = {
      {"ALL", "99", {kSmith, kJones}},
      {"ABC", "99", {kSmith}},
      {"ALL", "02", {kJones}},
      {"XYZ", "01", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comp) + "/" + c.workrule);
    MemoryTables t = tables();
    t.persnl.push_back(employee(kJones, "Jones", "Mary", "XYZ", "CLERK", 10.00, "02"));
    // The second workrule is a copy of the fixture's under another code, so Jones is priced by the
    // same rules and only the selection differs between the two.
    t.tawork.push_back(workrule());
    t.tawork.back().code = "02";
    t.tacards = {card(tue(), "08:00", '1'), card(tue(), "16:00", '9'),
                 card(tue(), "08:00", '1', "CLERK", "REG", kJones),
                 card(tue(), "16:00", '9', "CLERK", "REG", kJones)};
    Selection s = week();
    s.ws_comp = c.comp;
    s.ws_wrk_cod = c.workrule;
    shell::MemoryPages printer;
    timsrep_body(t, printer, session(), s);
    std::vector<std::string> priced;
    // Each priced employee has a single REG record here, so the sheet lists a number once and can
    // be compared directly with the expected employees.
    for (const SheetLine& l : sorted_sheet(t)) priced.push_back(trim(l.socsecnum));
    EXPECT_EQ(priced, c.priced);
  }
}

TEST(TimeSheetRun, EmptiesTheSheetAndSetsTheStatus) {
  MemoryTables t = tables();
  t.tnamem.push_back(company("XYZ"));
  t.tnamem[0].gohead = "1";
  t.tnamem[1].gohead = "1";
  // A record left from an earlier run, under a number that has no cards. It must be gone
  // afterwards, which shows that the table is emptied rather than added to.
  t.tasheet = {line("REG", "CLERK", 99, 999, "999-99-9999")};
  t.tacards = {card(tue(), "08:00", '1'), card(tue(), "16:00", '9')};
  shell::MemoryPages printer;
  EXPECT_EQ(timsrep_body(t, printer, session(), week()), RunOutcome::kCompleted);
  EXPECT_EQ(sorted_sheet(t), std::vector<SheetLine>{line("REG", "CLERK", 7.50, 75.00)});
  EXPECT_EQ(t.company("ABC")->gohead, "2");
  // Only the signed-on company, ABC, moves to status "2". XYZ keeps its "1" even though the
  // selection covers every company.
  EXPECT_EQ(t.company("XYZ")->gohead, "1");
  EXPECT_TRUE(printer.finished());
}

TEST(TimeSheetRun, PrinterGivenUpChangesNothing) {
  MemoryTables t = tables();
  t.tnamem[0].gohead = "2";
  const std::vector<SheetLine> last_sheet = {line("REG", "CLERK", 8, 80)};
  t.tasheet = last_sheet;
  t.tacards = {card(tue(), "08:00", '1'), card(tue(), "16:00", '9')};
  shell::MemoryPages printer;
  // A printer that does not get ready ends the run before the sheet is emptied, so both the old
  // sheet and the status must survive, and no page may be started.
  printer.ready = false;
  EXPECT_EQ(timsrep_body(t, printer, session(), week()), RunOutcome::kPrinterAbandoned);
  EXPECT_EQ(t.tasheet, last_sheet);
  EXPECT_EQ(t.company("ABC")->gohead, "2");
  EXPECT_TRUE(printer.pages().empty());
}

TEST(TimeSheetRun, TempHoldsTheLastEmployeesTotalsInKeyOrder) {
  MemoryTables t = tables();
  t.tacards = {card(tue(), "08:00", '1', "WELDER"), card(tue(), "17:00", '9', "WELDER"),
               card(wed(), "08:00", '1'), card(wed(), "16:00", '9')};
  shell::MemoryPages printer;
  timsrep_body(t, printer, session(), week());
  // Compared without sorting, because the order itself is under test: time code first, then job
  // class. Tuesday gives WELDER 8.00 x 12.00 = 96.00 and 0.50 x 12.00 x 1.5 = 9.00; Wednesday
  // gives CLERK 7.50 x 10.00 = 75.00.
  EXPECT_EQ(t.temp,
            (std::vector<SheetLine>{line("OT1", "WELDER", 0.50, 9.00), line("REG", "CLERK", 7.50, 75.00),
                                    line("REG", "WELDER", 8.00, 96.00)}));
}

TEST(TimeSheetRules, StatusWarningAndRange) {
  // Any status but "1" must warn. That includes "2", which a completed run sets itself, so a
  // second run without a new validation warns too.
  for (const char* status : {"0", "2", " "}) {
    Company c = company("ABC");
    c.gohead = status;
    EXPECT_TRUE(needs_status_warning(c)) << status;
  }
  Company clean = company("ABC");
  clean.gohead = "1";
  EXPECT_FALSE(needs_status_warning(clean));

  Selection s = week();
  EXPECT_EQ(selection_error(s), std::nullopt);  // seven days
  // Both ends of the range count: Sunday to Saturday is seven days, and one day more is refused.
  // An end one day before the start gets the other message.
  s.ws_end_dat = s.ws_end_dat + 1;
  EXPECT_EQ(selection_error(s), std::string(kCannotExtend));
  s.ws_end_dat = s.ws_start_d - 1;
  EXPECT_EQ(selection_error(s), std::string(kRangeBackwards));
}

TEST(TimeSheetRules, DifferentialFieldByWeekday) {
  EXPECT_EQ(differential_field(sun()), "WR_SUN_DIF");
  EXPECT_EQ(differential_field(mon()), "WR_MON_DIF");
  EXPECT_EQ(differential_field(sat()), "WR_SAT_DIF");
  EXPECT_EQ(differential_field(Date()), "");
  Workrule w = workrule();
  w.wr_sat_dif = 0.75;
  // Field names are matched without regard to case. A name that is no field gives nullopt, not 0,
  // so a caller can tell a missing field from a differential of zero.
  EXPECT_EQ(w.number_field("wr_sat_dif"), 0.75);
  EXPECT_EQ(w.number_field("WR_MON_DIF"), 0.50);
  EXPECT_EQ(w.number_field("WR__DIF"), std::nullopt);
}

TEST(TimeSheetPricing, SaturdayDifferentialFoundByName) {
  MemoryTables t = tables();
  // With a Saturday differential of 1.00 the 7.50 hours are paid at 11.00, which makes 82.50.
  // Without it the same cards would give 75.00.
  t.tawork[0].wr_sat_dif = 1.00;
  t.tacards = {card(sat(), "08:00", '1'), card(sat(), "16:00", '9')};
  shell::MemoryPages printer;
  timsrep_body(t, printer, session(), week());
  EXPECT_EQ(sorted_sheet(t), std::vector<SheetLine>{line("REG", "CLERK", 7.50, 82.50)});
}

}  // namespace
}  // namespace kestrel::timesheet
