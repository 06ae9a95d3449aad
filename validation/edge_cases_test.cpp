/*
 * Runs a table of small punch-card situations through the validation and compares the printed card
 * lines and the error result with literal expectations. The setup of an entry fills a new Fixture
 * with workrules, employees, schedules, holidays and cards; the test then runs the entry's date
 * range and reads the printer. Small helpers build the common base, so an entry states mainly what
 * it changes. No state passes between entries, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>

#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

const char* const kA = "123-45-6789";
const char* const kB = "234-56-7890";
const Date kTue = day(2024, 3, 5);
const Date kWed = day(2024, 3, 6);

// The workrule of these cases is the standard one with 9 daily hours, so a plain 08:00 to 17:00 day is clean.
Workrule roomy_rule() {
  Workrule w = standard_rule();
  // With the standard rule the same nine-hour day can draw OT, which would blur the cases that are
  // about something else.
  w.wr_wk_dal = 9;
  return w;
}

// A case that needs another rule passes its own; it must not also add one for the same employee
// through the fixture.
void one_employee(Fixture& f, Workrule w = roomy_rule()) {
  f.data.add_workrule(std::move(w));
  f.data.add_employee(employee(kA, "Baker", "Ann"));
}

void cards(Fixture& f, std::vector<Card> cs) {
  for (Card& c : cs) f.data.add_card(std::move(c));
}

// Punch code "1" starts the shift and "9" ends it; job and code go on both cards.
void plain_day(Fixture& f, Date d, std::string job = "CLERK", std::string code = "REG") {
  cards(f, {punch_card(kA, d, "08:00", "1", job, code), punch_card(kA, d, "17:00", "9", job, code)});
}

struct EdgeCase {
  const char* name;
  std::function<void(Fixture&)> setup;
  // Both days belong to the range, so a single day has the same date twice.
  Date from, to;
  // A line holds the punch code, the time as punched, ">" and the time counted, the codes found in
  // brackets, "*" for an error, and on an end card the hours.
  std::vector<std::string> lines;
  bool errors;
};

// Hours on punched days are the span less the lunch: half an hour when no pair of lunch cards
// gives its length, otherwise the time between them. Days generated without cards print the full
// span.
std::vector<EdgeCase> edge_cases() {
  return {
      {"a plain day prints two clean lines",
       [](Fixture& f) {
         // 08:00 to 17:00 is 9 hours, less half an hour 8.50; the span does not exceed the daily
         // 9, so there is no OT.
         one_employee(f);
         plain_day(f, mon());
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "9 17:00>17:00 [] 8.50"},
       false},
      {"a lone TJ is no error",
       [](Fixture& f) {
         one_employee(f);
         plain_day(f, mon(), "DRIVER");
       },
       mon(),
       mon(),
       {"1 08:00>08:00 [Job=TJ]", "9 17:00>17:00 [Job=TJ] 8.50"},
       false},
      {"TJ followed by OT or a lunch code is no error",
       [](Fixture& f) {
         // Takes the standard rule so that OT does arise. The lunch of 10 minutes is short (SL)
         // and leaves 8.83 hours, yet with TJ on the cards neither code is starred.
         one_employee(f, standard_rule());
         cards(
             f,
             {punch_card(kA, mon(), "08:00", "1", "DRIVER"), punch_card(kA, mon(), "12:00", " ", "DRIVER"),
              punch_card(kA, mon(), "12:10", " ", "DRIVER"), punch_card(kA, mon(), "17:00", "9", "DRIVER")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 [Job=TJ]", "  12:00>12:00 [Job=TJ]", "  12:10>12:10 [Job=TJ Lunch=SL]",
        "9 17:00>17:00 [Job=TJ OT=OT] 8.83"},
       false},
      {"a job class missing from the table",
       [](Fixture& f) {
         one_employee(f);
         plain_day(f, mon(), "WELDER");
       },
       mon(),
       mon(),
       {"1 08:00>08:00 [Job=IJ] *", "9 17:00>17:00 [Job=IJ] * 8.50"},
       true},
      {"a second start card is a duplicate and starts the hours anew",
       [](Fixture& f) {
         // Counted from the second start, 09:00 to 17:00 less half an hour gives 7.50; the first
         // start would give 8.50.
         one_employee(f);
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "09:00", "1"),
                   punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "1 09:00>09:00 [Arriv=SL Dupli=1] *", "9 17:00>17:00 [] 7.50"},
       true},
      {"a day that does not begin with a start card",
       [](Fixture& f) {
         // With no start to measure from, the end card prints no hours.
         one_employee(f);
         cards(f, {punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"9 17:00>17:00 [Missn=1] *"},
       true},
      {"skip edits prints the codes without error",
       [](Fixture& f) {
         Workrule w = roomy_rule();
         // The early start and the OT still appear, but without a star, and the error result stays
         // false. 9.5 hours less the half hour are 9.00.
         w.wr_sk_edit = "Y";
         one_employee(f, w);
         cards(f, {punch_card(kA, mon(), "07:30", "1"), punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 07:30>07:30 [Arriv=SE]", "9 17:00>17:00 [OT=OT] 9.00"},
       false},
      {"a shift without an end card runs on into the next day and is not printed again there",
       [](Fixture& f) {
         // The hours come from the clock times alone: 08:00 to Tuesday's 17:00 counts as 9 hours
         // less the half, not 33. Tuesday lies in the range, so a second printing of its 17:00
         // card would show as an extra line.
         one_employee(f);
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, kTue, "17:00", "9"),
                   punch_card(kA, kTue, "18:00", "1"), punch_card(kA, kTue, "20:00", "9")});
       },
       mon(),
       kTue,
       {"1 08:00>08:00 []", "9 17:00>17:00 [] 8.50", "1 18:00>18:00 [Arriv=SL] *",
        "9 20:00>20:00 [Leave=LL] * 1.50"},
       true},
      {"a shift runs on past the end of the range",
       [](Fixture& f) {
         // The range ends on Monday, but Tuesday's end card is still fetched to close the shift:
         // 22:00 to 06:00 is 8 hours, less half an hour 7.50.
         one_employee(f);
         cards(f, {punch_card(kA, mon(), "22:00", "1"), punch_card(kA, kTue, "06:00", "9")});
       },
       mon(),
       mon(),
       {"1 22:00>22:00 [Arriv=SL] *", "9 06:00>06:00 [Leave=LE] * 7.50"},
       true},
      {"a second shift on one day carries the day's counts on",
       [](Fixture& f) {
         Workrule w = roomy_rule();
         // Makes noon the leaving time, so the first shift is clean. The second is measured
         // against the same times, hence the late 17:00, and its start card counts as a duplicate
         // because the day already had one.
         w.wr_end_hr = "12";
         one_employee(f, w);
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "12:00", "9"),
                   punch_card(kA, mon(), "13:00", "1"), punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "9 12:00>12:00 [] 3.50", "1 13:00>13:00 [Arriv=SL Dupli=1] *",
        "9 17:00>17:00 [Leave=LL] * 3.50"},
       true},
      {"holiday cards coded HOL draw no conflict",
       [](Fixture& f) {
         one_employee(f);
         f.data.add_holiday({mon(), "Spring day"});
         plain_day(f, mon(), "CLERK", "HOL");
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "9 17:00>17:00 [] 8.50"},
       false},
      {"other cards on a holiday draw HC",
       [](Fixture& f) {
         one_employee(f);
         // Differs from the case before in the card code alone: REG on a holiday conflicts where
         // HOL does not.
         f.data.add_holiday({mon(), "Spring day"});
         plain_day(f, mon());
       },
       mon(),
       mon(),
       {"1 08:00>08:00 [Confl=HC] *", "9 17:00>17:00 [] 8.50"},
       true},
      {"cards carrying the scheduled code draw no conflict",
       [](Fixture& f) {
         one_employee(f);
         Schedule s = week_schedule(kA);
         // Slot 0 is Monday and the last argument is the write flag. As there are cards, the day
         // is not generated as well, and the hours are 8.50 rather than the full 9.00.
         set_slot(s, 0, "08:00", "17:00", true);
         f.data.add_schedule(s);
         plain_day(f, mon());
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "9 17:00>17:00 [] 8.50"},
       false},
      {"another code than the scheduled one draws SC",
       [](Fixture& f) {
         one_employee(f);
         Schedule s = week_schedule(kA);
         set_slot(s, 0, "08:00", "17:00", true);
         f.data.add_schedule(s);
         // VAC differs from the code of the slot; the conflict is printed once, on the start card.
         plain_day(f, mon(), "CLERK", "VAC");
       },
       mon(),
       mon(),
       {"1 08:00>08:00 [Confl=SC] *", "9 17:00>17:00 [] 8.50"},
       true},
      {"HC replaces SC",
       [](Fixture& f) {
         // Meets both conditions at once, a holiday and a code other than the scheduled one; the
         // line has room for one conflict code and HC takes it.
         one_employee(f);
         f.data.add_holiday({mon(), "Spring day"});
         Schedule s = week_schedule(kA);
         set_slot(s, 0, "08:00", "17:00", true);
         f.data.add_schedule(s);
         plain_day(f, mon(), "CLERK", "VAC");
       },
       mon(),
       mon(),
       {"1 08:00>08:00 [Confl=HC] *", "9 17:00>17:00 [] 8.50"},
       true},
      {"a slot without its write flag: no cards, no conflict, but its times are the targets",
       [](Fixture& f) {
         one_employee(f);
         Schedule s = week_schedule(kA);
         // Without the flag the VAC cards raise no SC, yet 07:00 and 16:00 are on time because the
         // slot replaces the workrule's hours. Tuesday has a slot and no cards, and must print
         // nothing.
         set_slot(s, 0, "07:00", "16:00", false);
         set_slot(s, 1, "07:00", "16:00", false);
         f.data.add_schedule(s);
         cards(f, {punch_card(kA, mon(), "07:00", "1", "CLERK", "VAC"),
                   punch_card(kA, mon(), "16:00", "9", "CLERK", "VAC")});
       },
       mon(),
       kTue,
       {"1 07:00>07:00 []", "9 16:00>16:00 [] 8.50"},
       false},
      {"a day without a slot keeps the times of the last slot found, even another employee's",
       [](Fixture& f) {
         f.data.add_workrule(roomy_rule());
         f.data.add_employee(employee(kA, "Baker", "Ann"));
         f.data.add_employee(employee(kB, "Cole", "Bob"));
         Schedule a = week_schedule(kA);
         // Baker's slot is the last one found before Cole's day, which has none. Cole is measured
         // against 06:00 and 14:00, so 14:05 counts as 14:00 and gives 8 hours less the half,
         // 7.50. The result depends on Baker being handled first.
         set_slot(a, 0, "06:00", "14:00", false);
         f.data.add_schedule(a);
         f.data.add_schedule(week_schedule(kB));
         cards(f, {punch_card(kB, mon(), "06:00", "1"), punch_card(kB, mon(), "14:05", "9")});
       },
       mon(),
       mon(),
       {"1 06:00>06:00 []", "9 14:05>14:00 [] 7.50"},
       false},
      {"a generated day longer than the daily hours shows OT",
       [](Fixture& f) {
         one_employee(f);
         Schedule s = week_schedule(kA);
         // Generated days lose no half hour: the full 10.00 exceeds the daily 9 and is starred as
         // OT.
         set_slot(s, 0, "07:00", "17:00", true);
         f.data.add_schedule(s);
       },
       mon(),
       mon(),
       {"1 07:00>07:00 []", "9 17:00>17:00 [OT=OT] * 10.00"},
       true},
      {"a generated night shift runs past midnight",
       [](Fixture& f) {
         one_employee(f);
         Schedule s = week_schedule(kA);
         // The end lies before the start on the clock, so it falls on the next day: 22:00 to 06:00
         // is 8.00 hours.
         set_slot(s, 0, "22:00", "06:00", true, "NGT");
         f.data.add_schedule(s);
       },
       mon(),
       mon(),
       {"1 22:00>22:00 []", "9 06:00>06:00 [] 8.00"},
       false},
      {"without cards: scheduled days are written, holidays without a written slot from the workrule",
       [](Fixture& f) {
         one_employee(f);
         f.data.add_holiday({mon(), "Spring day"});
         f.data.add_holiday({kTue, "Second day"});
         Schedule s = week_schedule(kA);
         // Three days, three outcomes: Monday has no slot and takes 08:00 to 17:00 from the
         // workrule, Tuesday's written slot wins over the holiday default, and Wednesday's slot
         // without the flag prints nothing.
         set_slot(s, 1, "06:00", "12:00", true);
         set_slot(s, 2, "06:00", "12:00", false);
         f.data.add_schedule(s);
       },
       mon(),
       kWed,
       {"1 08:00>08:00 []", "9 17:00>17:00 [] 9.00", "1 06:00>06:00 []", "9 12:00>12:00 [] 6.00"},
       false},
      {"a lone break card",
       [](Fixture& f) {
         one_employee(f);
         // A single break card is reported with the same LU as a single lunch card, and the hours
         // stay at 8.50.
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "10:00", "B"),
                   punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "B 10:00>10:00 [Missn=LU] *", "9 17:00>17:00 [] 8.50"},
       true},
      {"a lone lunch card",
       [](Fixture& f) {
         one_employee(f);
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "12:00", " "),
                   punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "  12:00>12:00 [Missn=LU] *", "9 17:00>17:00 [] 8.50"},
       true},
      {"a lone lunch card under minimal punches 4",
       [](Fixture& f) {
         Workrule w = roomy_rule();
         // The same cards as in the case before; the minimum of 4 punches turns the LU into **.
         w.wr_min_pnc = 4;
         one_employee(f, w);
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "12:00", " "),
                   punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "  12:00>12:00 [Missn=**] *", "9 17:00>17:00 [] 8.50"},
       true},
      {"three lunch cards: the first and the last time count",
       [](Fixture& f) {
         one_employee(f);
         // 12:00 to 12:40 is 40 minutes, which leaves 8.33 of 9 hours; the 12:10 card does not
         // count. EL appears on the last lunch card, where the length is known.
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "12:00", " "),
                   punch_card(kA, mon(), "12:10", " "), punch_card(kA, mon(), "12:40", " "),
                   punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "  12:00>12:00 []", "  12:10>12:10 []", "  12:40>12:40 [Lunch=EL] *",
        "9 17:00>17:00 [] 8.33"},
       true},
      {"the closing lunch card's job class is checked too",
       [](Fixture& f) {
         one_employee(f);
         // WELDER stands on the closing card alone, so checking just the first card of the pair
         // would miss it. The 35 minutes still count: 9 hours less 0.58 are 8.42.
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "12:00", " "),
                   punch_card(kA, mon(), "12:35", " ", "WELDER"), punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "  12:00>12:00 []", "  12:35>12:35 [Job=IJ] *", "9 17:00>17:00 [] 8.42"},
       true},
      {"a lunch that runs over midnight is counted once and not evaluated again",
       [](Fixture& f) {
         Workrule w = roomy_rule();
         // Start and end are moved to 22:00 and 07:00 so that the night shift itself is clean. The
         // lunch from 23:40 to 00:15 is 35 minutes across midnight, leaving 8.42 of 9 hours;
         // Tuesday is in the range to show that its two cards are not taken up again.
         w.wr_strt_hr = "22";
         w.wr_end_hr = "07";
         one_employee(f, w);
         cards(f, {punch_card(kA, mon(), "22:00", "1"), punch_card(kA, mon(), "23:40", " "),
                   punch_card(kA, kTue, "00:15", " "), punch_card(kA, kTue, "07:00", "9")});
       },
       mon(),
       kTue,
       {"1 22:00>22:00 []", "  23:40>23:40 []", "  00:15>00:15 []", "9 07:00>07:00 [] 8.42"},
       false},
      {"an end card without a start card in its day measures from the last start card",
       [](Fixture& f) {
         Workrule w = roomy_rule();
         w.wr_end_hr = "12";
         one_employee(f, w);
         // The card with code 2 does not start the hours, so 16:00 is measured from Monday's
         // 08:00: 8 hours less the half are 7.50. From 11:00 it would be 4.50.
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "12:00", "9"),
                   punch_card(kA, kTue, "11:00", "2"), punch_card(kA, kTue, "16:00", "9")});
       },
       mon(),
       kTue,
       {"1 08:00>08:00 []", "9 12:00>12:00 [] 3.50", "2 11:00>11:00 [Missn=1] *",
        "9 16:00>16:00 [Leave=LL] * 7.50"},
       true},
      {"unknown punch codes are printed, not evaluated",
       [](Fixture& f) {
         one_employee(f);
         // Code 4 at noon is not taken for a lunch card, so no LU appears and the usual half hour
         // comes off.
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "12:00", "4"),
                   punch_card(kA, mon(), "17:00", "9")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "4 12:00>12:00 []", "9 17:00>17:00 [] 8.50"},
       false},
      {"a missing workrule leaves its values empty",
       [](Fixture& f) {
         // No rule is added for ZZ. With its values empty, 08:00 is late, 17:00 is past the end, 9
         // hours exceed the daily hours, and no lunch is deducted, hence 9.00.
         f.data.add_employee(employee(kA, "Baker", "Ann", "ZZ"));
         plain_day(f, mon());
       },
       mon(),
       mon(),
       {"1 08:00>08:00 [Arriv=SL] *", "9 17:00>17:00 [Leave=LL OT=OT] * 9.00"},
       true},
      {"blank and non-numeric times count as midnight",
       [](Fixture& f) {
         one_employee(f);
         // Both times count as 00:00, so the span is 0 and the half hour makes it -0.50; the
         // result is not held at zero. The line shows the times as they were punched.
         cards(f, {punch_card(kA, mon(), "  :  ", "1"), punch_card(kA, mon(), "ab:cd", "9")});
       },
       mon(),
       mon(),
       {"1   :  >  :   [Arriv=SE] *", "9 ab:cd>ab:cd [Leave=LE] * -0.50"},
       true},
      {"cards outside the range give the employee line only",
       [](Fixture& f) {
         one_employee(f);
         // Monday's cards lie before the range; the run still completes, with no card lines and no
         // error.
         plain_day(f, mon());
       },
       kTue,
       kWed,
       {},
       false},
      {"a break does not pair with the next employee's break card",
       [](Fixture& f) {
         f.data.add_workrule(roomy_rule());
         f.data.add_employee(employee(kA, "Baker", "Ann"));
         f.data.add_employee(employee(kB, "Cole", "Bob"));
         // Baker's last card and Cole's first are both breaks and follow each other. If they were
         // paired, Baker's LU would vanish; Cole's card has no start before it in his own day and
         // draws Missn=1.
         cards(f, {punch_card(kA, mon(), "08:00", "1"), punch_card(kA, mon(), "10:00", "B"),
                   punch_card(kB, mon(), "10:30", "B")});
       },
       mon(),
       mon(),
       {"1 08:00>08:00 []", "B 10:00>10:00 [Missn=LU] *", "B 10:30>10:30 [Missn=1] *"},
       true},
  };
}

TEST(EdgeCases, PrintTheExpectedLinesAndErrors) {
  for (const EdgeCase& c : edge_cases()) {
    // A new fixture for each entry keeps tables and printer output from reaching the next one.
    Fixture f;
    c.setup(f);
    RunResult r = f.run(c.from, c.to);
    // A run that finds errors in the cards still completes; the errors show in the last check.
    // EXPECT lets the remaining entries run after a failure, and the name tells which one failed.
    EXPECT_EQ(r.outcome, RunOutcome::kCompleted) << c.name;
    EXPECT_EQ(summaries(f.printer), c.lines) << c.name;
    EXPECT_EQ(r.errors_printed, c.errors) << c.name;
  }
}

}  // namespace
}  // namespace kestrel::validation
