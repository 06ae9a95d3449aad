/*
 * Runs the whole close through end_of_period on in-memory tables with a scripted dialog, then
 * checks the plain rule functions with small case tables. The end-to-end tests start from a fresh
 * closing_week, which the close changes in place, and compare the records left and the dialog's
 * transcript with what is expected. The transcript matters as much as the tables, because it shows
 * the order of notices and questions. Years and answers must be loaded before the close runs, one
 * for each question it will ask.
 */
#include "timesheet/period_close.h"

#include <gtest/gtest.h>

#include <deque>

#include "timesheet/memory_tables.h"
#include "timesheet/test_fixture.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;

// Ada and Bert share a company but not a workrule, so one close of ABC reaches both the roll and
// the delete of a schedule; Carla shows what a close of ABC must leave alone.
constexpr const char* kAda = "111-11-1111";    // ABC, workrule 01 (rolls schedules)
constexpr const char* kBert = "222-22-2222";   // ABC, workrule 02 (does not)
constexpr const char* kCarla = "333-33-3333";  // XYZ, workrule 01

// Seven consecutive dates from sun(), so date[6] is sun() + 6, the sat() of the same week that the
// roll test relies on.
Schedule schedule_of(const std::string& ssn) {
  Schedule s;
  s.socsecnum = ssn;
  for (int d = 0; d < 7; ++d) s.date[static_cast<size_t>(d)] = sun() + d;
  return s;
}

// ABC (corporate access, period 5 of 52) and XYZ (period 52 of 52), both forced and run through the time
// sheet; three employees with cards of the week and one after it, a time sheet, earlier history and
// schedules.
MemoryTables closing_week() {
  MemoryTables t;
  // The order counts: tests reach ABC as tnamem[0] and XYZ as tnamem[1].
  t.tnamem = {company("ABC", 5, 52), company("XYZ", 52, 52)};
  // end_of_period does not look at this flag; the tests hand it the scope directly, and only
  // asks_close_all reads it.
  t.tnamem[0].corpacc = true;
  // A copy of the fixture's workrule with another code and the roll switched off, so Bert's
  // schedule is deleted because of the flag and not because his code is not found.
  Workrule no_roll = workrule();
  no_roll.code = "02";
  no_roll.wr_roll_s = false;
  t.tawork = {workrule(), no_roll};
  t.persnl = {employee(kAda, "Ada", "A", "ABC", "CLERK", 10, "01"),
              employee(kBert, "Bert", "B", "ABC", "CLERK", 10, "02"),
              employee(kCarla, "Carla", "C", "XYZ", "CLERK", 10, "01")};
  // The order of this loop fixes the order of the records: the third sheet line is Carla's, and
  // history starts with one earlier line each for Ada, Bert and Carla.
  for (const char* ssn : {kAda, kBert, kCarla}) {
    t.tacards.push_back(card(tue(), "08:00", '1', "CLERK", "REG", ssn));
    t.tacards.push_back(card(tue(), "16:00", '9', "CLERK", "REG", ssn));
    // The close deletes cards by employee without passing a date, so this card goes together with
    // those of the closed week.
    t.tacards.push_back(card(sat() + 2, "08:00", '1', "CLERK", "REG", ssn));  // next week's
    // Hours and amount differ from the earlier history line below, so a test can tell the week
    // just filed (7.5, 75) from what was there before (40, 400).
    t.tasheet.push_back(line("REG", "CLERK", 7.5, 75, ssn));
    t.tahist.push_back(line("REG", "CLERK", 40, 400, ssn));
    t.tasched.push_back(schedule_of(ssn));
  }
  return t;
}

// Answers the close's questions from a script and keeps what it was told.
class ScriptedDialog : public CloseDialog {
 public:
  // Both queues are used up from the front. A test that expects no question leaves them empty.
  std::deque<std::string> years;
  std::deque<bool> answers;
  std::vector<std::string> transcript;

  void notify(const std::string& message) override { transcript.push_back(message); }
  bool yes_no(const std::string& question) override {
    // The mark in front separates a question from a notice with the same text in the transcript.
    transcript.push_back("? " + question);
    // front() on an empty deque is undefined, so the script must hold an answer for each question
    // the close reaches.
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string ask_year(const std::string& prefill) override {
    // Records the offered year and not the typed one, so a test can check the two separately.
    transcript.push_back("year [" + prefill + "]");
    std::string y = years.front();
    years.pop_front();
    return y;
  }
};

// One entry per card in table order, duplicates kept, so the result shows how many cards each
// employee still has.
std::vector<std::string> cards_left(MemoryTables& t) {
  std::vector<std::string> ssns;
  for (const Card& c : t.tacards) ssns.push_back(c.socsecnum);
  return ssns;
}

TEST(PeriodCloseStatus, Refusals) {
  struct Case {
    const char* name;
    CloseScope scope;
    bool abc_force;
    const char* abc_status;
    bool xyz_force;
    const char* xyz_status;
    std::vector<std::string> refusals;
  };
  // The first row leaves XYZ forced at status "0" and still passes, because a one-company close
  // checks only the signed-on record. With all companies the messages follow table order and carry
  // the company code.
  const std::vector<Case> cases = {
      {"one company, forced, run", CloseScope::kOneCompany, true, "2", true, "0", {}},
      {"one company, force off, any status", CloseScope::kOneCompany, false, "0", true, "0", {}},
      {"one company, forced, validated only", CloseScope::kOneCompany, true, "1", true, "2", {kMustRunVrTs}},
      {"all companies, every one run", CloseScope::kAllCompanies, true, "2", true, "2", {}},
      {"all companies, the other one not run",
       CloseScope::kAllCompanies,
       true,
       "2",
       true,
       "1",
       {"Sorry must run VR and TS before PE for XYZ"}},
      {"all companies, each failing company named",
       CloseScope::kAllCompanies,
       true,
       "0",
       true,
       "1",
       {"Sorry must run VR and TS before PE for ABC", "Sorry must run VR and TS before PE for XYZ"}},
      {"all companies, the other one not forced", CloseScope::kAllCompanies, true, "2", false, "0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Company> companies = {company("ABC"), company("XYZ")};
    companies[0].forcerun = c.abc_force;
    companies[0].gohead = c.abc_status;
    companies[1].forcerun = c.xyz_force;
    companies[1].gohead = c.xyz_status;
    EXPECT_EQ(status_refusals(c.scope, companies, "ABC"), c.refusals);
  }
  // The signed-on company is looked up before the scope is considered, so an unknown code throws
  // instead of giving an empty list of refusals.
  EXPECT_THROW(status_refusals(CloseScope::kOneCompany, {company("ABC")}, "QQQ"), std::invalid_argument);
}

TEST(PeriodCloseStatus, OnlyCorporateAccessAsksForAllCompanies) {
  Company c = company("ABC");
  EXPECT_FALSE(asks_close_all(c));
  c.corpacc = true;
  EXPECT_TRUE(asks_close_all(c));
}

TEST(PeriodClose, RefusedCloseChangesNothing) {
  MemoryTables t = closing_week();
  // With the force flag on, any status other than "2" refuses; the check runs before the first
  // change to a table.
  t.tnamem[0].gohead = "1";
  // Copied after the status is set, so the comparisons below see only what the close itself did.
  const MemoryTables before = t;
  ScriptedDialog dialog;
  EXPECT_EQ(end_of_period(t, dialog, CloseScope::kOneCompany, "ABC"), CloseOutcome::kRefused);
  EXPECT_EQ(dialog.transcript, std::vector<std::string>{kMustRunVrTs});
  EXPECT_EQ(t.tacards.size(), before.tacards.size());
  EXPECT_EQ(t.tahist, before.tahist);
  EXPECT_EQ(t.tasched, before.tasched);
  EXPECT_EQ(t.tnamem, before.tnamem);
}

// A second close must not file the same week again: under "Force VR/TS?" it waits for the new week's own VR
// and TS; without it the week closes with nothing to file.
TEST(PeriodClose, AWeekReachesHistoryOnce) {
  for (const bool forced : {true, false}) {
    SCOPED_TRACE(forced ? "forced" : "not forced");
    MemoryTables t = closing_week();
    for (Company& c : t.tnamem) c.forcerun = forced;
    ScriptedDialog dialog;
    ASSERT_EQ(end_of_period(t, dialog, CloseScope::kOneCompany, "ABC"), CloseOutcome::kCompleted);
    // Five lines at this point: three earlier ones and the two filed for Ada and Bert. The second
    // close must leave exactly these.
    const std::vector<SheetLine> filed = t.tahist;
    EXPECT_EQ(t.company("ABC")->gohead, kNewWeekStatus);
    // The first close set the status to "0". Forced, that refuses the second close; not forced, it
    // completes, but the sheet lines are already gone, so nothing is appended.
    EXPECT_EQ(end_of_period(t, dialog, CloseScope::kOneCompany, "ABC"),
              forced ? CloseOutcome::kRefused : CloseOutcome::kCompleted);
    EXPECT_EQ(t.tahist, filed);
  }
}

TEST(PeriodClose, OneCompanyClosesItsOwnEmployeesOnly) {
  MemoryTables t = closing_week();
  // Taken before the close, which removes the filed lines; sheet[2] is Carla's and must be the one
  // left.
  const std::vector<SheetLine> sheet = t.tasheet;
  ScriptedDialog dialog;
  EXPECT_EQ(end_of_period(t, dialog, CloseScope::kOneCompany, "ABC"), CloseOutcome::kCompleted);
  // Period 5 of 52 is not the last, so no year is asked and the completion notice stands alone.
  EXPECT_EQ(dialog.transcript, std::vector<std::string>{kPeriodComplete});

  // Every card of ABC's employees is gone, also the one after the week; XYZ's stay.
  EXPECT_EQ(cards_left(t), (std::vector<std::string>{kCarla, kCarla, kCarla}));
  // The time sheet of ABC's employees moves into history; XYZ's stays for its own close.
  EXPECT_EQ(t.tahist, (std::vector<SheetLine>{
                          line("REG", "CLERK", 40, 400, kAda), line("REG", "CLERK", 40, 400, kBert),
                          line("REG", "CLERK", 40, 400, kCarla), line("REG", "CLERK", 7.5, 75, kAda),
                          line("REG", "CLERK", 7.5, 75, kBert)}));
  EXPECT_EQ(t.tasheet, std::vector<SheetLine>{sheet[2]});
  // Week and period move on for ABC only; its new week is not validated yet.
  EXPECT_EQ(t.company("ABC")->asofdt, sat() + 7);
  EXPECT_EQ(t.company("ABC")->curperd, 6);
  EXPECT_EQ(t.company("ABC")->gohead, "0");
  // Compares the whole record, so a change to any compared field of the other company shows up,
  // not just its date or period.
  EXPECT_EQ(*t.company("XYZ"), company("XYZ", 52, 52));
  // Ada's workrule rolls her schedule a week on; Bert loses his; Carla's is untouched.
  Schedule ada = schedule_of(kAda);
  // The expected dates are worked out here and not with rolled(), so an error in that function
  // cannot hide itself.
  for (Date& d : ada.date) d = d + 7;
  EXPECT_EQ(t.tasched, (std::vector<Schedule>{ada, schedule_of(kCarla)}));
  EXPECT_TRUE(t.archives.empty());
}

TEST(PeriodClose, AllCompaniesMovesEveryWeekOnAndKeepsTheLastPeriod) {
  MemoryTables t = closing_week();
  ScriptedDialog dialog;
  EXPECT_EQ(end_of_period(t, dialog, CloseScope::kAllCompanies, "ABC"), CloseOutcome::kCompleted);
  EXPECT_EQ(dialog.transcript,
            (std::vector<std::string>{"End of Year processing must be done for XYZ", kPeriodComplete}));
  EXPECT_TRUE(t.tacards.empty());
  // Three earlier lines plus three filed ones.
  EXPECT_EQ(t.tahist.size(), 6u);
  EXPECT_EQ(t.company("ABC")->curperd, 6);
  // XYZ keeps period 52 while its week date still moves on. The year end is left to a one-company
  // close, so no year is asked and no archive is written.
  EXPECT_EQ(t.company("XYZ")->curperd, 52);
  EXPECT_EQ(t.company("XYZ")->asofdt, sat() + 7);
  EXPECT_TRUE(t.archives.empty());
  EXPECT_EQ(t.tasched.size(), 2u);  // Ada's and Carla's, rolled
  for (const Schedule& s : t.tasched) EXPECT_EQ(s.date[0], sun() + 7);
}

TEST(PeriodClose, OneCompanyYearEndArchivesTheYear) {
  MemoryTables t = closing_week();
  ScriptedDialog dialog;
  // Differs from the offered 1990 on purpose: the typed year names the archive, and the offered
  // one is only a prefill.
  dialog.years = {"1991"};
  EXPECT_EQ(end_of_period(t, dialog, CloseScope::kOneCompany, "XYZ"), CloseOutcome::kCompleted);
  EXPECT_EQ(dialog.transcript,
            (std::vector<std::string>{"End of Year processing for XYZ", "year [1990]",
                                      "Archiving last year under TXYZ1991", kPeriodComplete}));
  EXPECT_EQ(t.company("XYZ")->curperd, 1);
  EXPECT_EQ(t.company("XYZ")->asofdt, sat() + 7);
  // The archive holds Carla's whole year, this period included; history keeps no record of hers.
  ASSERT_EQ(t.archives.count("TXYZ1991"), 1u);
  // The sheet is filed before the archive is written, so the last week's line is in it, after the
  // earlier history.
  EXPECT_EQ(t.archives["TXYZ1991"], (std::vector<SheetLine>{line("REG", "CLERK", 40, 400, kCarla),
                                                            line("REG", "CLERK", 7.5, 75, kCarla)}));
  for (const SheetLine& l : t.tahist) EXPECT_NE(trim(l.socsecnum), kCarla);
  EXPECT_EQ(t.tahist.size(), 2u);  // Ada's and Bert's earlier history, untouched
  EXPECT_EQ(*t.company("ABC"), closing_week().tnamem[0]);
}

// The year input offers the year the closed week completes, not a fixed year.
TEST(PeriodClose, YearInputOffersTheYearOfTheClosedWeek) {
  struct Case {
    Date asofdt;
    const char* year;
  };
  // The year is that of the date three days before the week date: 01/02/27 gives 12/30/26, so
  // 2026, while 01/09/27 gives 01/06/27, so 2027.
  const std::vector<Case> cases = {
      {day(2026, 12, 26), "2026"},
      {day(2027, 1, 2), "2026"},  // Sunday 12/27/26 to Saturday 01/02/27: most of it is 2026
      {day(2027, 1, 9), "2027"},
      {day(2025, 12, 31), "2025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asofdt.dtoc());
    MemoryTables t = closing_week();
    // The prefill comes from the company record as read before the close. From the advanced date,
    // the week ending 01/02/27 would become 01/09/27 and offer 2027 instead of 2026.
    t.tnamem[1].asofdt = c.asofdt;
    ScriptedDialog dialog;
    dialog.years = {c.year};
    EXPECT_EQ(end_of_period(t, dialog, CloseScope::kOneCompany, "XYZ"), CloseOutcome::kCompleted);
    // Guards the index below: entry 0 is the year-end notice, entry 1 the year input.
    ASSERT_GE(dialog.transcript.size(), 2u);
    EXPECT_EQ(dialog.transcript[1], "year [" + std::string(c.year) + "]");
    EXPECT_EQ(t.archives.count("TXYZ" + std::string(c.year)), 1u);
  }
  EXPECT_EQ(closing_year(Date()), "");
}

TEST(PeriodClose, ExistingArchiveAsksBeforeReplacing) {
  struct Case {
    const char* name;
    std::deque<std::string> years;
    std::deque<bool> answers;
    const char* archive;
    std::vector<std::string> transcript;
  };
  // A declined overwrite goes back to the year input with the same prefill. A malformed year such
  // as "91" is turned down before the table is looked up, so it uses no yes/no answer.
  const std::vector<Case> cases = {
      {"declined: the year is asked again",
       {"1991", "1992"},
       {false},
       "TXYZ1992",
       {"End of Year processing for XYZ", "year [1990]", "Archiving last year under TXYZ1991",
        kFileOverwritten, "? Continue", "year [1990]", "Archiving last year under TXYZ1992",
        kPeriodComplete}},
      {"accepted: the archive is replaced",
       {"1991"},
       {true},
       "TXYZ1991",
       {"End of Year processing for XYZ", "year [1990]", "Archiving last year under TXYZ1991",
        kFileOverwritten, "? Continue", kPeriodComplete}},
      {"a year that is not four digits is asked again",
       {"91", "1991"},
       {true},
       "TXYZ1991",
       {"End of Year processing for XYZ", "year [1990]", "Enter the year as four digits", "year [1990]",
        "Archiving last year under TXYZ1991", kFileOverwritten, "? Continue", kPeriodComplete}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryTables t = closing_week();
    const std::vector<SheetLine> old_archive = {line("REG", "CLERK", 1, 1, kCarla)};
    t.archives["txyz1991"] = old_archive;  // names match case-blind
    ScriptedDialog dialog;
    dialog.years = c.years;
    dialog.answers = c.answers;
    end_of_period(t, dialog, CloseScope::kOneCompany, "XYZ");
    EXPECT_EQ(dialog.transcript, c.transcript);
    ASSERT_EQ(t.archives.count(c.archive), 1u);
    // Carla's earlier line and her filed week. An archive that was added to instead of replaced
    // would hold three lines.
    EXPECT_EQ(t.archives[c.archive].size(), 2u);
    // After a decline the old 1991 archive stays beside the new 1992 one; after a replacement
    // there is still one, although the seeded name was lower case.
    EXPECT_EQ(t.archives.size(), std::string(c.archive) == "TXYZ1991" ? 1u : 2u);
  }
}

TEST(PeriodCloseRules, ArchiveNames) {
  EXPECT_EQ(year_archive_name("ABC", "1991"), "TABC1991");
  // The blank that pads the code is trimmed and leaves no gap in the name.
  EXPECT_EQ(year_archive_name("AB ", "1990"), "TAB1990");
  // A code of blanks trims to nothing and is rejected like one with path characters; years fail on
  // a letter, on three digits and on five.
  for (const auto& [comp, year] : std::vector<std::pair<const char*, const char*>>{{"../", "1990"},
                                                                                   {"A/B", "1990"},
                                                                                   {"   ", "1990"},
                                                                                   {"ABC", "19x1"},
                                                                                   {"ABC", "199"},
                                                                                   {"ABC", "19901"}}) {
    EXPECT_THROW(year_archive_name(comp, year), std::invalid_argument) << comp << " " << year;
  }
}

TEST(PeriodCloseRules, ScheduleActions) {
  Workrule rolls = workrule();
  Workrule stays = workrule();
  stays.wr_roll_s = false;
  EXPECT_EQ(schedule_action(rolls), ScheduleAction::kRoll);
  EXPECT_EQ(schedule_action(stays), ScheduleAction::kDelete);
  EXPECT_EQ(schedule_action(std::nullopt), ScheduleAction::kDelete);  // workrule not in the table
  const Schedule s = rolled(schedule_of(kAda));
  EXPECT_EQ(s.date[0], sun() + 7);
  EXPECT_EQ(s.date[6], sat() + 7);
}

// Period 13 of 13 shows that the last period comes from the company's own count, not from a fixed
// 52.
TEST(PeriodCloseRules, PeriodAdvance) {
  struct Case {
    const char* name;
    CloseScope scope;
    double curperd;
    double numperd;
    double next;
    bool year_end;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"one company, mid-year", CloseScope::kOneCompany, 5, 52, 6, false, {}},
      {"one company, last period",
       CloseScope::kOneCompany,
       13,
       13,
       1,
       true,
       {"End of Year processing for ABC"}},
      {"all companies, mid-year", CloseScope::kAllCompanies, 5, 52, 6, false, {}},
      {"all companies, last period",
       CloseScope::kAllCompanies,
       13,
       13,
       13,
       false,
       {"End of Year processing must be done for ABC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PeriodAdvance a = advance_periods(c.scope, {company("ABC", c.curperd, c.numperd)}, "ABC");
    ASSERT_EQ(a.updated.size(), 1u);
    EXPECT_EQ(a.updated[0].curperd, c.next);
    // The week date moves on in all four cases, also where the period stays or returns to 1.
    EXPECT_EQ(a.updated[0].asofdt, sat() + 7);
    EXPECT_EQ(a.year_end, c.year_end);
    EXPECT_EQ(a.messages, c.messages);
  }
}

}  // namespace
}  // namespace kestrel::timesheet
