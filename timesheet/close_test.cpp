/*
 * Runs the period close over table files in temporary directories and compares the outcome with
 * the in-memory close, with expected records, or with a text dump of the tables. The tests share
 * one small data set of two companies, installed afresh for each directory, and a dialog that
 * answers from a script and records what it was told. The last test measures how many points a
 * close passes, then kills child processes at each of those points and after random delays. After
 * each kill, recovery runs first and the dump is taken second; it must equal the dump from before
 * the close or the one from after it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <random>
#include <sstream>

#include "foundation/db/transaction.h"
#include "timesheet/close_guard.h"
#include "timesheet/period_close.h"
#include "timesheet/test_fixture.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The one employee of XYZ. A close of ABC alone must leave this employee's card, sheet line and
// history in place.
constexpr const char* kAdams = "345-67-8901";

// Stands in for the user. Answers are used up from the front; once a queue is empty, a question
// gets no and the year input keeps its prefilled value, so a test scripts only what it cares
// about.
class ScriptDialog : public CloseDialog {
 public:
  // Messages and questions in the order they came, questions marked with "? ". Year inputs are not
  // recorded.
  std::vector<std::string> notices;
  std::deque<bool> answers;
  std::deque<std::string> years;
  void notify(const std::string& m) override { notices.push_back(m); }
  bool yes_no(const std::string& q) override {
    notices.push_back("? " + q);
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string ask_year(const std::string& prefill) override {
    if (years.empty()) return prefill;
    std::string y = years.front();
    years.pop_front();
    return y;
  }
};

// Seven consecutive days from sun(), so a schedule rolled on by a week shows sun() + 7 as its
// first date.
Schedule schedule(std::string ssn) {
  Schedule s;
  s.socsecnum = std::move(ssn);
  for (int i = 0; i < 7; ++i) s.date[static_cast<size_t>(i)] = sun() + i;
  return s;
}

// ABC with Smith (workrule 01 rolls schedules) and Jones (workrule 02, not in the table); XYZ with Adams.
MemoryTables week_to_close(double curperd = 5) {
  MemoryTables t = tables();
  // The period decides the path: 5 gives an ordinary close that moves on to 6, while 52 gives a
  // year end that archives and starts again at 1.
  t.tnamem[0].curperd = curperd;
  t.tnamem.push_back(company("XYZ"));
  t.persnl.push_back(employee(kJones, "Jones", "Mary", "ABC", "CLERK", 10, "02"));
  t.persnl.push_back(employee(kAdams, "Adams", "Zoe", "XYZ"));
  // Four cards belong to ABC and one to XYZ, so exactly one is left once ABC is closed and the
  // table packed.
  t.tacards = {card(mon(), "08:00", '1'), card(mon(), "16:00", '9'), card(day(1990, 1, 20), "08:00", '1'),
               card(tue(), "08:00", '1', "CLERK", "REG", kJones),
               card(tue(), "08:00", '1', "CLERK", "REG", kAdams)};
  t.tasheet = {line("REG", "CLERK", 7.5, 75), line("REG", "CLERK", 8, 80, kJones),
               line("REG", "CLERK", 8, 80, kAdams)};
  t.tahist = {line("REG", "CLERK", 40, 400), line("SIC", "CLERK", 8, 60, kAdams)};
  t.tasched = {schedule(kSmith), schedule(kJones), schedule(kAdams)};
  return t;
}

// Every visible record of the tables the close reads or writes, through their indexes, and every year
// archive.
std::string state(const fs::path& dir) {
  // Opens a host of its own to read the tables back from the directory. Callers let go of the host
  // that ran the close before they come here.
  auto host = make_host(dir);
  SeekSettings settings(*host);
  std::ostringstream out;
  for (const char* t : {"TNAMEM", "PERSNL", "TACARDS", "TASCHED", "TAHIST", "TASHEET"}) {
    db::WorkArea& a = catalog::use(*host, 0, t);
    out << t << "\n";
    uint32_t n = 0;
    for (a.go_top(); !a.eof(); a.skip(), ++n) {
      for (int f = 0; f < a.field_count(); ++f) out << a.get(f).to_display() << "|";
      out << "\n";
    }
    // The index and the table agree: as many records by the index as are visible in record order.
    a.set_order(0);
    uint32_t natural = 0;
    for (a.go_top(); !a.eof(); a.skip()) ++natural;
    // The two counts go into the text rather than into a check: five cards give "5=5", and an
    // index that lost one would give "4=5", which matches no good state.
    out << n << "=" << natural << "\n";
    a.close();
  }
  for (const dos::DirEntry& e : host->dos().list("T????????.DBF")) out << e.name << "\n";
  for (const char* archive : {"TABC1991"}) {
    // Before a year end there is no archive. It is left out then, so the same function serves for
    // both sides of the comparison.
    if (!host->dos().exists(std::string(archive) + ".DBF")) continue;
    for (const SheetLine& l : sheet_table(*host, archive))
      out << l.socsecnum << l.timecode << l.hours << "\n";
  }
  return out.str();
}

// Companies as the tests compare them: texts without their padding.
std::vector<Company> trimmed(std::vector<Company> v) {
  // Works on its own copy of the list, so the tables it came from keep their padding.
  for (Company& c : v) {
    c.company = trim(c.company);
    c.prthead = trim(c.prthead);
    c.gohead = trim(c.gohead);
  }
  return v;
}

// A schedule as the close changes it: whose it is and its dates.
std::optional<std::pair<std::string, std::array<Date, 7>>> dates_of(const std::optional<Schedule>& s) {
  // A missing schedule stays missing, so two tables that both lack one compare equal.
  if (!s) return std::nullopt;
  return std::make_pair(trim(s->socsecnum), s->date);
}

// Keeps the dialog with the outcome, so the notices can be checked after the host is gone.
struct Closed {
  CloseOutcome outcome;
  ScriptDialog dialog;
};

Closed close(const fs::path& dir, CloseScope scope, std::deque<std::string> years = {},
             std::deque<bool> answers = {}) {
  // The host lives only inside this function, so the test can open the directory again as soon as
  // it returns.
  auto host = make_host(dir);
  Closed c{};
  c.dialog.years = std::move(years);
  c.dialog.answers = std::move(answers);
  // The copies come before the close, outside its transaction, and therefore exist even when the
  // close is refused.
  save_copies(*host);
  c.outcome = close_period(*host, c.dialog, scope, "ABC");
  return c;
}

// The real tables after a close hold what the memory tables hold after the same close.
TEST(PeriodCloseOverRealTables, OneCompanyCloseMatchesTheMemoryTables) {
  MemoryTables mem = week_to_close();
  TempDir dir("close");
  // Must come before the in-memory close, which changes mem: the files need the same starting
  // data.
  install_with(dir.path, mem, day(1990, 1, 15));
  ScriptDialog mem_dialog;
  ASSERT_EQ(end_of_period(mem, mem_dialog, CloseScope::kOneCompany, "ABC"), CloseOutcome::kCompleted);

  const Closed c = close(dir.path, CloseScope::kOneCompany);
  ASSERT_EQ(c.outcome, CloseOutcome::kCompleted);
  // Same messages in the same order, although the real close holds the last one back until its
  // commit.
  EXPECT_EQ(c.dialog.notices, mem_dialog.notices);
  EXPECT_FALSE(fs::exists(dir.path / db::kJournalName));

  auto host = make_host(dir.path);
  {
    // Ends with its block, so the table object is gone before close_all below and the cards can be
    // opened anew.
    HostPeriodCloseTables t(*host);
    EXPECT_EQ(trimmed(t.companies()), trimmed(mem.companies()));
    EXPECT_EQ(t.companies()[0].asofdt, sat() + 7);
    EXPECT_EQ(t.companies()[0].curperd, 6);
    EXPECT_EQ(t.history(), mem.history());
    for (const char* ssn : {kSmith, kJones, kAdams})
      EXPECT_EQ(dates_of(t.find_schedule(ssn)), dates_of(mem.find_schedule(ssn))) << ssn;
    // Jones's workrule 02 is not in the table, and the close drops the schedule; Smith's, under
    // workrule 01, moves on by seven days.
    EXPECT_FALSE(t.find_schedule(kJones).has_value());
    EXPECT_EQ(t.find_schedule(kSmith)->date[0], sun() + 7);
  }
  host->db().close_all();
  // The reindex packed the deleted cards away: only Adams's (company XYZ) are left.
  SeekSettings s(*host);
  db::WorkArea& cards = catalog::use(*host, 0, "TACARDS");
  // Counts the records in the file, not just the visible ones, so it would show deleted cards that
  // were never packed away.
  EXPECT_EQ(cards.lastrec(), 1u);
  EXPECT_EQ(cards.get("SOCSECNUM").str(), kAdams);
  // The copies were made.
  EXPECT_TRUE(host->dos().exists("TACARDS.SAV"));
  EXPECT_TRUE(host->dos().exists("TNAMEM.SAV"));
}

TEST(PeriodCloseOverRealTables, YearEndArchivesThroughTheTableEngine) {
  TempDir dir("year");
  install_with(dir.path, week_to_close(52), day(1990, 1, 15));
  // A wrong year is asked again; the second answer names the archive.
  const Closed c = close(dir.path, CloseScope::kOneCompany, {"91", "1991"});
  ASSERT_EQ(c.outcome, CloseOutcome::kCompleted);
  auto host = make_host(dir.path);
  // The archive joins the history with the week being closed: Smith's 40 hours from history, then
  // 7.5 and 8 from the sheet. Adams's lines belong to XYZ and do not appear.
  EXPECT_EQ(sheet_table(*host, "TABC1991"),
            (std::vector<SheetLine>{line("REG", "CLERK", 40, 400), line("REG", "CLERK", 7.5, 75),
                                    line("REG", "CLERK", 8, 80, kJones)}));
  EXPECT_EQ(sheet_table(*host, "TAHIST"), (std::vector<SheetLine>{line("SIC", "CLERK", 8, 60, kAdams)}));
  HostPeriodCloseTables t(*host);
  EXPECT_EQ(t.companies()[0].curperd, 1);
  EXPECT_NE(std::find(c.dialog.notices.begin(), c.dialog.notices.end(), "Archiving last year under TABC1991"),
            c.dialog.notices.end());
}

TEST(PeriodCloseOverRealTables, ExistingArchiveIsReplacedOnlyAfterContinue) {
  TempDir dir("overwrite");
  install_with(dir.path, week_to_close(52), day(1990, 1, 15));
  {
    auto host = make_host(dir.path);
    // A table with a single field X is enough, as only its existence matters to the question.
    host->db().create(host->resolve("TABC1991", "DBF").string(), {{"X", 'C', 1, 0, 0}});
  }
  // "Continue" answered no asks the year again; 1992 does not exist yet.
  const Closed c = close(dir.path, CloseScope::kOneCompany, {"1991", "1992"}, {false});
  ASSERT_EQ(c.outcome, CloseOutcome::kCompleted);
  auto host = make_host(dir.path);
  EXPECT_TRUE(host->dos().exists("TABC1992.DBF"));
  // One history line and two sheet lines of ABC, the same three as in the year-end test.
  EXPECT_EQ(sheet_table(*host, "TABC1992").size(), 3u);
}

TEST(PeriodCloseOverRealTables, RefusalsChangeNothingButTheCopies) {
  struct Case {
    const char* name;
    CloseScope scope;
    const char* refused_company;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"own company", CloseScope::kOneCompany, "ABC", {"Sorry must run VR and TS before PE"}},
      {"another company", CloseScope::kAllCompanies, "XYZ", {"Sorry must run VR and TS before PE for XYZ"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MemoryTables mem = week_to_close();
    for (Company& c : mem.tnamem) {
      // A gohead of "1" is what makes the close refuse the company.
      if (c.company == k.refused_company) c.gohead = "1";
    }
    mem.tnamem[0].corpacc = true;
    TempDir dir("refuse");
    install_with(dir.path, mem, day(1990, 1, 15));
    const std::string before = state(dir.path);
    const Closed c = close(dir.path, k.scope);
    EXPECT_EQ(c.outcome, CloseOutcome::kRefused);
    EXPECT_EQ(c.dialog.notices, k.notices);
    // The dump lists only .DBF names, so the .SAV copies made in between do not disturb the
    // comparison.
    EXPECT_EQ(state(dir.path), before);
    EXPECT_FALSE(fs::exists(dir.path / db::kJournalName));
    EXPECT_TRUE(fs::exists(dir.path / "TACARDS.SAV"));
  }
}

// "End of Period Complete" comes once the close is on disk; Esc at the year input undoes the whole close.
TEST(PeriodCloseOverRealTables, CompleteOnlyWhenCommittedAndEscAtTheYearUndoesIt) {
  struct Dialog : ScriptDialog {
    fs::path dir;
    bool escape = false;
    // Starts as true, so the check below also fails if the completion message never arrives.
    bool journal_at_complete = true;
    void notify(const std::string& m) override {
      // Looks at the directory at the very moment the message is shown: the journal must already
      // be gone by then.
      if (m == kPeriodComplete) journal_at_complete = fs::exists(dir / db::kJournalName);
      ScriptDialog::notify(m);
    }
    std::string ask_year(const std::string& prefill) override {
      // The exception leaves close_period before its commit, which is what undoes the changes made
      // so far.
      if (escape) throw CloseAbandoned();
      return ScriptDialog::ask_year(prefill);
    }
  };
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Esc" : "1991");
    TempDir dir("esc");
    install_with(dir.path, week_to_close(52), day(1990, 1, 15));
    const std::string before = state(dir.path);
    Dialog dialog;
    dialog.dir = dir.path;
    dialog.escape = escape;
    auto host = make_host(dir.path);
    if (escape) {
      EXPECT_THROW(close_period(*host, dialog, CloseScope::kOneCompany, "ABC"), CloseAbandoned);
      // Lets go of the tables before state() opens them through another host.
      host.reset();
      EXPECT_EQ(state(dir.path), before);
      EXPECT_EQ(std::count(dialog.notices.begin(), dialog.notices.end(), kPeriodComplete), 0);
    } else {
      // No year is scripted here, so the prefilled one is accepted.
      close_period(*host, dialog, CloseScope::kOneCompany, "ABC");
      EXPECT_FALSE(dialog.journal_at_complete);
      EXPECT_EQ(dialog.notices.back(), kPeriodComplete);
    }
    EXPECT_FALSE(fs::exists(dir.path / db::kJournalName));
  }
}

// ---- Interruption: a close killed at any point is, after recovery, either not done or done.

// Runs the year-end close in a child process that kills itself at the `stop`-th point it passes (0: never),
// or that the parent kills after `delay`.
int run_child(const fs::path& dir, int stop, std::chrono::microseconds delay) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Counts from 1 at the first point, so a stop of 0 never matches and the close runs to its
    // end.
    int passed = 0;
    CloseHooks hooks;
    hooks.at = [&](std::string_view) {
      // SIGKILL cannot be caught: no destructor runs and nothing is tidied up, as when the program
      // is cut off from outside.
      if (++passed == stop) ::raise(SIGKILL);
    };
    try {
      auto host = make_host(dir);
      ScriptDialog dialog;
      // Must be the year whose archive state() reads, or the archive's lines would go unchecked.
      dialog.years = {"1991"};
      save_copies(*host);
      auto reindex = [&] {
        // Each callback of the reindex counts as a point too, so the kills also fall between the
        // rebuilding of the indexes.
        catalog::reindex_all(*host, [&](const catalog::IndexRef&) { hooks.at("reindex"); });
      };
      close_period(*host, dialog, CloseScope::kOneCompany, "ABC", reindex, hooks);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  // A child that has already ended is not yet waited for, so its process number is still its own
  // and a late kill does no harm.
  if (delay.count() > 0) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The raw wait status, so the caller can tell a normal exit from a kill.
  return status;
}

// Goes through the same steps as run_child, with the same year and the same reindex callback. The
// two must stay alike, or a stop number would not mean the same point in both.
int points_of_a_close(const fs::path& dir) {
  auto host = make_host(dir);
  ScriptDialog dialog;
  dialog.years = {"1991"};
  int points = 0;
  CloseHooks hooks;
  hooks.at = [&](std::string_view) { ++points; };
  save_copies(*host);
  close_period(
      *host, dialog, CloseScope::kOneCompany, "ABC",
      [&] { catalog::reindex_all(*host, [&](const catalog::IndexRef&) { hooks.at("reindex"); }); }, hooks);
  return points;
}

TEST(InterruptedClose, KilledAtAnyPointLeavesTheTablesBeforeOrAfter) {
  TempDir base("kill");
  const fs::path templ = base.path / "template";
  fs::create_directories(templ);
  // Period 52 takes the year-end path, so the kills also cover the writing of the archive.
  MemoryTables mem = week_to_close(52);
  install_with(templ, mem, day(1990, 1, 15));
  const std::string before = state(templ);

  const fs::path done = base.path / "done";
  fs::copy(templ, done, fs::copy_options::recursive);
  const int points = points_of_a_close(done);
  const std::string after = state(done);
  // If the close changed nothing, every later comparison would pass without proving anything.
  ASSERT_NE(before, after);
  ASSERT_GT(points, 10);

  int rolled_back = 0, untouched = 0, finished = 0;
  auto check = [&](int stop, std::chrono::microseconds delay) {
    const fs::path dir = base.path / "run";
    fs::remove_all(dir);
    fs::copy(templ, dir, fs::copy_options::recursive);
    const int status = run_child(dir, stop, delay);
    if (WIFEXITED(status)) {
      // Ends only this call of the lambda, not the whole test; the remaining stops are still
      // tried.
      ASSERT_EQ(WEXITSTATUS(status), 0) << "stop " << stop;
      ++finished;
    }
    // Recovery has to come before state() opens the tables, since a half-done close is still in
    // the files.
    switch (db::recover(dir).kind) {
      case db::RecoveryReport::Kind::kRolledBack:
        ++rolled_back;
        break;
      case db::RecoveryReport::Kind::kNone:
        // Also counts closes that were already committed, because they leave no journal to roll
        // back.
        ++untouched;
        break;
      default:
        ADD_FAILURE() << "stop " << stop << ": the journal was not followed";
    }
    const std::string now = state(dir);
    EXPECT_TRUE(now == before || now == after) << "stop " << stop << " delay " << delay.count() << "\n"
                                               << now;
  };
  // Every point the close passes, from its first change to its last index.
  for (int stop = 1; stop <= points; ++stop) check(stop, {});
  // And at moments that fall anywhere, inside a write as well.
  std::mt19937 rng(12345);
  // Kills spread over the whole time a close takes in the child process.
  const fs::path timed = base.path / "timed";
  // An undisturbed run in a child, so the measured time includes the fork and the copies, just as
  // in the runs that are killed.
  fs::copy(templ, timed, fs::copy_options::recursive);
  const auto start = std::chrono::steady_clock::now();
  run_child(timed, 0, {});
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  // The seed fixes the sequence of draws, but the range follows the measured time, so the moments
  // differ from one machine to another.
  std::uniform_int_distribution<int> us(0, static_cast<int>(span.count()));
  // The added 1 keeps the delay above zero, since zero would mean no kill at all: a span of 5000
  // gives delays from 1 to 5001.
  for (int i = 0; i < 25; ++i) check(0, std::chrono::microseconds(1 + us(rng)));
  std::cout << "[ kill test ] " << points << " points + 25 random kills: " << untouched << " untouched, "
            << rolled_back << " rolled back, " << finished << " finished before the kill\n";
  // At least one kill must have landed in the middle of a close, and at least one run must have
  // needed no rollback; otherwise the stops did not cover both cases.
  EXPECT_GT(rolled_back, 0);
  EXPECT_GT(untouched, 0);
}

}  // namespace
}  // namespace kestrel::timesheet
