#include <gtest/gtest.h>

#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

// A run standing on one card, for the procedures that work on the current card alone.
struct OneCard {
  explicit OneCard(Workrule w, Card c) : run(data, printer, fixed_session()) {
    run.workrule = std::move(w);
    run.cards = {std::move(c)};
    run.cur = 0;
  }
  MemoryValidationData data;
  shell::MemoryPages printer;
  ValidationRun run;
  std::string adjusted() { return run.card().adjhr + ":" + run.card().adjmin; }
};

struct RoundCase {
  double time_unit, daily_round;
  const char* punch;
  const char* actual;
  const char* stored;
  const char* expected;
};

// The run fills its time parts and codes over and over: a target of the width already is written in place.
TEST(AssignPadded, CutsOrPadsWhateverTheTargetHeld) {
  struct Case {
    std::string before;
    std::string_view text;
    size_t width;
    std::string after;
  };
  for (const Case& c : std::vector<Case>{{"  ", "7", 2, "7 "},
                                         {"12", "", 2, "  "},
                                         {"12", "0758", 2, "07"},
                                         {"", "5", 2, "5 "},
                                         {"12345", "ab", 3, "ab "},
                                         {"ab", "cdef", 3, "cde"},
                                         {"REG", "HOL", 3, "HOL"}}) {
    std::string out = c.before;
    assign_padded(out, c.text, c.width);
    EXPECT_EQ(out, c.after) << c.before << "|" << c.text;
  }
  std::string self = "0758";
  assign_padded(self, std::string_view(self).substr(2), 4);  // from its own characters
  EXPECT_EQ(self, "58  ");
}

TEST(TimAdjust, RoundsUpToTheUnitOfTheWorkrule) {
  const RoundCase cases[] = {
      {0, 15, "9", "17:07", "17:07", "17:07"},  // time unit 0: no rounding whatever the daily round says
      {0, 15, "9", "17:07", "  :  ", "  :  "},  // ... and the stored adjusted time stays, even blank
      {1, 0, "9", "16:58", "16:58", "16:58"},
      {1, 1, "9", "16:58", "16:58", "16:58"},
      {1, 15, "1", "07:37", "07:37", "07:37"},  // time unit 1: start cards are left alone
      {1, 15, "9", "17:07", "17:07", "17:15"},  // ... end cards go up to the daily round
      {15, 0, "1", "07:37", "07:37", "07:45"},
      {15, 0, "1", "07:52", "07:52", " 8:00"},  // minute 60: next hour, written right-aligned
      {15, 0, " ", "12:45", "12:45", "12:45"},  // a multiple stays
      {15, 0, "9", "17:50", "17:50", "18:00"},
      {15, 0, "1", "07:60", "07:60", " 8:00"},  // a stored minute 60 is the next hour too
      {15, 0, "9", "23:50", "23:50", "00:00"},  // hour 24 becomes 00
      {6, 0, "B", "10:01", "10:01", "10:06"},
      {5, 0, "1", "08: 3", "08: 3", "08:05"},  // one digit gets its leading zero
      {5, 0, "1", "08: 5", "08: 5", "08:05"},
      {15, 0, "1", "08:  ", "08:  ", "08:00"},  // a blank minute counts 0 and prints as 00
      {7, 0, "1", "08:57", "08:57", " 9:03"},   // a unit that does not divide the hour carries into it
      {50, 0, "1", "08:55", "08:55", " 9:40"},
      {15, 0, "9", "ab:cd", "ab:cd", "ab:cd"},  // not a number: counts 0, nothing to round
  };
  for (const RoundCase& c : cases) {
    Workrule w = standard_rule();
    w.wr_tim_act = c.time_unit;
    w.wr_dayrd = c.daily_round;
    Card card = punch_card("111-11-1111", mon(), c.actual, c.punch);
    card.adjhr = std::string(c.stored).substr(0, 2);
    card.adjmin = std::string(c.stored).substr(3, 2);
    OneCard f(w, card);
    tim_adjust(f.run);
    EXPECT_EQ(f.adjusted(), c.expected)
        << "unit " << c.time_unit << "/" << c.daily_round << " at " << c.actual;
    tim_adjust(f.run);
    EXPECT_EQ(f.adjusted(), c.expected) << "rounding twice changed " << c.actual;
  }
}

// A run rounds each minute once per time unit: a card of another unit (the next employee's workrule) is
// rounded to its own.
TEST(TimAdjust, ANewUnitRoundsTheSameMinuteAnew) {
  Workrule w = standard_rule();
  w.wr_tim_act = 15;
  OneCard f(w, punch_card("111-11-1111", mon(), "07:37", "1"));
  tim_adjust(f.run);
  EXPECT_EQ(f.adjusted(), "07:45");
  for (const auto& [unit, expected] : {std::pair{6.0, "07:42"}, {15.0, "07:45"}, {50.0, "07:50"}}) {
    f.run.workrule.wr_tim_act = unit;
    tim_adjust(f.run);
    EXPECT_EQ(f.adjusted(), expected) << unit;
  }
}

struct WindowCase {
  const char* punch;
  const char* actual;
  double time_unit;
  bool schedule;  // scheduled 07:30 to 16:00
  const char* sched_end_hour;
  const char* expected_adj;
  const char* expected_cell;
};

TEST(GraceWindows, SnapInsideTheWindowAndFlagOutside) {
  const WindowCase cases[] = {
      {"1", "07:50", 1, false, "", "08:00", "  "},  // window edges are inside
      {"1", "08:05", 1, false, "", "08:00", "  "},
      {"1", "07:49", 1, false, "", "07:49", "SE"},
      {"1", "08:06", 1, false, "", "08:06", "SL"},
      {"9", "16:55", 1, false, "", "17:00", "  "},
      {"9", "17:10", 1, false, "", "17:00", "  "},
      {"9", "16:54", 1, false, "", "16:54", "LE"},
      {"9", "17:11", 1, false, "", "17:11", "LL"},
      {"1", "08:04", 15, false, "", "08:00",
       "  "},  // the actual time decides, then the snap replaces the rounding
      {"1", "07:37", 15, false, "", "07:45", "SE"},  // outside, the rounding stays
      {"1", "07:20", 1, true, "16", "07:30", "  "},  // the schedule's times are the targets
      {"9", "16:10", 1, true, "16", "16:00", "  "},
      {"1", "07:30", 1, true, "  ", "07:30", "SE"},  // a blank scheduled end hour: the workrule's day again
  };
  for (const WindowCase& c : cases) {
    Workrule w = standard_rule();
    w.wr_tim_act = c.time_unit;
    OneCard f(w, punch_card("111-11-1111", mon(), c.actual, c.punch));
    f.run.useshd = c.schedule;
    f.run.ws_hr1 = "07";
    f.run.ws_min1 = "30";
    f.run.ws_hr2 = c.sched_end_hour;
    f.run.ws_min2 = "00";
    tim_adjust(f.run);
    if (std::string(c.punch) == "1") {
      arv_grace(f.run);
    } else {
      lve_grace(f.run);
    }
    const std::string cell = std::string(c.punch) == "1" ? f.run.earr : f.run.edpt;
    EXPECT_EQ(f.adjusted(), c.expected_adj) << c.punch << " at " << c.actual;
    EXPECT_EQ(cell, c.expected_cell) << c.punch << " at " << c.actual;
  }
}

// The worked examples: one employee under the standard workrule (changed as each example says), no schedule.
struct Example {
  const char* name;
  void (*adjust)(Workrule&);
  std::vector<Card> cards;
  Date to;
  std::vector<std::string> lines;
  std::string total;
};

const Date kTue = day(2024, 3, 5);
const char* const kSsn = "123-45-6789";

std::vector<Example> examples() {
  auto same = [](Workrule&) {};
  return {
      {"exact minutes",
       same,
       {punch_card(kSsn, mon(), "07:55", "1"), punch_card(kSsn, mon(), "12:00", " "),
        punch_card(kSsn, mon(), "12:40", " "), punch_card(kSsn, mon(), "16:58", "9")},
       mon(),
       {"1 07:55>08:00 []", "  12:00>12:00 []", "  12:40>12:40 [Lunch=EL] *", "9 16:58>17:00 [OT=OT] * 8.33"},
       "8.33"},
      {"rounding outside the windows",
       [](Workrule& w) { w.wr_tim_act = 15; },
       {punch_card(kSsn, mon(), "07:37", "1"), punch_card(kSsn, mon(), "17:50", "9")},
       mon(),
       {"1 07:37>07:45 [Arriv=SE] *", "9 17:50>18:00 [Leave=LL OT=OT] * 9.75"},
       "9.75"},
      {"rounding to the next hour, then snapped",
       [](Workrule& w) { w.wr_tim_act = 15; },
       {punch_card(kSsn, mon(), "07:52", "1"), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 07:52>08:00 []", "9 17:00>17:00 [OT=OT] * 8.50"},
       "8.50"},
      {"lunch exactly at the limit",
       [](Workrule& w) { w.wr_lnch_gr = 0; },
       {punch_card(kSsn, mon(), "08:00", "1"), punch_card(kSsn, mon(), "12:00", " "),
        punch_card(kSsn, mon(), "12:30", " "), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 08:00>08:00 []", "  12:00>12:00 []", "  12:30>12:30 []", "9 17:00>17:00 [OT=OT] * 8.50"},
       "8.50"},
      {"lunch below the limit",
       same,
       {punch_card(kSsn, mon(), "08:00", "1"), punch_card(kSsn, mon(), "12:00", " "),
        punch_card(kSsn, mon(), "12:30", " "), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 08:00>08:00 []", "  12:00>12:00 []", "  12:30>12:30 [Lunch=SL] *", "9 17:00>17:00 [OT=OT] * 8.50"},
       "8.50"},
      {"break on top of the default lunch",
       same,
       {punch_card(kSsn, mon(), "08:00", "1"), punch_card(kSsn, mon(), "10:00", "B"),
        punch_card(kSsn, mon(), "10:20", "B"), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 08:00>08:00 []", "B 10:00>10:00 []", "B 10:20>10:20 [Lunch=LB] *", "9 17:00>17:00 [OT=OT] * 8.17"},
       "8.17"},
      {"break without lunch punches required",
       [](Workrule& w) { w.wr_lnch_rq = "N"; },
       {punch_card(kSsn, mon(), "08:00", "1"), punch_card(kSsn, mon(), "10:00", "B"),
        punch_card(kSsn, mon(), "10:20", "B"), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 08:00>08:00 []", "B 10:00>10:00 []", "B 10:20>10:20 [Lunch=SB] *", "9 17:00>17:00 [OT=OT] * 8.67"},
       "8.67"},
      {"overnight",
       same,
       {punch_card(kSsn, mon(), "22:00", "1"), punch_card(kSsn, kTue, "06:00", "9")},
       kTue,
       {"1 22:00>22:00 [Arriv=SL] *", "9 06:00>06:00 [Leave=LE] * 7.50"},
       "7.50"},
      {"overnight end card dated the start day",
       same,
       {punch_card(kSsn, mon(), "22:00", "1"), punch_card(kSsn, mon(), "06:00", "9")},
       kTue,
       {"9 06:00>06:00 [Missn=1] *", "1 22:00>22:00 [Arriv=SL Dupli=1] *"},
       ""},
      {"midnight by rounding",
       [](Workrule& w) { w.wr_tim_act = 15; },
       {punch_card(kSsn, mon(), "16:00", "1"), punch_card(kSsn, mon(), "23:50", "9")},
       mon(),
       {"1 16:00>16:00 [Arriv=SL] *", "9 23:50>00:00 [Leave=LL] * 7.50"},
       "7.50"},
      {"no lunch punches, lunch required",
       same,
       {punch_card(kSsn, mon(), "08:00", "1"), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 08:00>08:00 []", "9 17:00>17:00 [OT=OT] * 8.50"},
       "8.50"},
      {"no lunch punches, lunch not required",
       [](Workrule& w) { w.wr_lnch_rq = "N"; },
       {punch_card(kSsn, mon(), "08:00", "1"), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 08:00>08:00 []", "9 17:00>17:00 [OT=OT] * 9.00"},
       "9.00"},
      {"paid lunch with lunch required",
       [](Workrule& w) { w.wr_pd_lnch = "Y"; },
       {punch_card(kSsn, mon(), "08:00", "1"), punch_card(kSsn, mon(), "12:00", " "),
        punch_card(kSsn, mon(), "12:40", " "), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 08:00>08:00 []", "  12:00>12:00 []", "  12:40>12:40 [Lunch=EL] *", "9 17:00>17:00 [OT=OT] * 9.00"},
       "9.00"},
      {"paid lunch, lunch not required",
       [](Workrule& w) {
         w.wr_pd_lnch = "Y";
         w.wr_lnch_rq = "N";
       },
       {punch_card(kSsn, mon(), "08:00", "1"), punch_card(kSsn, mon(), "17:00", "9")},
       mon(),
       {"1 08:00>08:00 []", "9 17:00>17:00 [OT=OT] * 9.00"},
       "9.00"},
  };
}

std::string total_of(const shell::MemoryPages& printer) {
  for (const std::string& line : printer.lines()) {
    if (line.rfind("   Total->", 0) == 0) return trim(column(line, 12, 13));
  }
  return "";
}

TEST(WorkedExamples, PrintTheExpectedCardLines) {
  for (const Example& ex : examples()) {
    Fixture f;
    Workrule w = standard_rule();
    ex.adjust(w);
    f.data.add_workrule(w);
    f.data.add_employee(employee(kSsn, "Baker", "Ann"));
    for (const Card& c : ex.cards) f.data.add_card(c);
    f.run(mon(), ex.to);
    EXPECT_EQ(summaries(f.printer), ex.lines) << ex.name;
    EXPECT_EQ(total_of(f.printer), ex.total) << ex.name;
  }
}

TEST(WorkedExamples, AdjustedTimesAreStoredOnTheCards) {
  Fixture f;
  f.data.add_workrule(standard_rule());
  f.data.add_employee(employee(kSsn, "Baker", "Ann"));
  const int start = f.data.add_card(punch_card(kSsn, mon(), "07:55", "1"));
  const int end = f.data.add_card(punch_card(kSsn, mon(), "16:58", "9"));
  f.run(mon(), mon());
  EXPECT_EQ(f.data.card(start).adjhr + ":" + f.data.card(start).adjmin, "08:00");
  EXPECT_EQ(f.data.card(end).adjhr + ":" + f.data.card(end).adjmin, "17:00");
  EXPECT_EQ(f.data.card(start).acthr + ":" + f.data.card(start).actmin, "07:55");
}

}  // namespace
}  // namespace kestrel::validation
