// The runs that change tables, cut off by kill -9 (at the points the journal passes and at random moments),
// by a full disk, and raced by a second program, over a generated week. After the next start every file is
// byte for byte as before the run or as after it: no card, sheet line or status is lost or doubled.
//
// KESTREL_KILL_EMPLOYEES (default 600) sizes the week; KESTREL_KILL_RUNS (default 6) is the number of random
// kills and KESTREL_KILL_POINTS (default 10) the number of journal points per run. run_scaled.sh runs the
// test at 20,000 employees with 30 of each.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "shell/listing.h"
#include "foundation/db/transaction.h"
#include "timesheet/close_guard.h"
#include "timesheet/test_fixture.h"
#include "timesheet/time_sheet.h"
#include "validation/table_data.h"
#include "validation/validation_run.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using namespace timesheet::fixture;

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

std::string ssn(int i) {
  char b[12];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", i / 1000000 % 1000, i / 10000 % 100, i % 10000);
  return b;
}

// A week of four cards a day for every employee, a schedule each, last week's sheet and some history.
timesheet::MemoryTables week(int employees) {
  timesheet::MemoryTables t = tables();
  t.persnl.clear();
  for (int i = 0; i < employees; ++i) {
    const std::string s = ssn(i * 7919 % 1000000);
    t.persnl.push_back(employee(s, "Name" + std::to_string(i % 977), "First" + std::to_string(i)));
    for (int d = 0; d < 7; ++d) {
      const Date day = sun() + d;
      t.tacards.push_back(card(day, "08:00", '1', "CLERK", "REG", s));
      t.tacards.push_back(card(day, "12:00", ' ', "CLERK", "REG", s));
      t.tacards.push_back(card(day, "12:45", ' ', "CLERK", "REG", s));
      t.tacards.push_back(card(day, d == 3 ? "19:00" : "17:00", '9', "CLERK", "REG", s));
    }
    t.tasched.push_back(
        timesheet::Schedule{s, {sun(), sun() + 1, sun() + 2, sun() + 3, sun() + 4, sun() + 5, sun() + 6}});
    t.tasheet.push_back(line("REG", "CLERK", 40, 400, s));
    if (i % 3 == 0) t.tahist.push_back(line("REG", "CLERK", 38, 380, s));
  }
  return t;
}

using Files = std::map<std::string, std::string>;

// Every file of the directory but the journal, temporary files, the printer file and the user's copies.
Files snapshot(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == db::kJournalName || name.rfind("~KS", 0) == 0 || name == "PRINTER.PRN" ||
        e.path().extension() == ".SAV" || !e.is_regular_file()) {
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Discards the report: the tables are what is checked.
class NullPages : public shell::PageSink {
 protected:
  bool open_report() override { return true; }
  void write_line(int, const std::string&) override {}
  void form_feed() override {}
  void close_report() override {}
};

class QuietDialog : public timesheet::CloseDialog {
 public:
  void notify(const std::string&) override {}
  bool yes_no(const std::string&) override { return true; }
  std::string ask_year(const std::string& p) override { return p; }
};

enum class Kind { kValidation, kTimeSheet, kClose, kReindex, kCardSave };

const char* name_of(Kind r) {
  switch (r) {
    case Kind::kValidation:
      return "validation run";
    case Kind::kTimeSheet:
      return "time sheet run";
    case Kind::kClose:
      return "period close";
    case Kind::kReindex:
      return "reindex (pack)";
    case Kind::kCardSave:
      return "card save";
  }
  return "";
}

// One time card saved as the card form saves it: the company table locked first, card and status together.
void save_card(Host& host) {
  catalog::use(host, 0, "TNAMEM", {.alias = "STATUS"});
  db::WorkArea* open = catalog::find_open(host, "TACARDS");
  db::WorkArea& cards = open != nullptr ? *open : catalog::use(host, 0, "TACARDS");
  host.db().select(cards.number());
  catalog::TableRun run(host, "time card save");
  cards.append_blank();
  cards.put("SOCSECNUM", Value::chr(ssn(7919)));
  cards.put("DATE", Value::date(sat()));
  cards.put("ACTHR", Value::chr("09"));
  cards.put("ACTMIN", Value::chr("00"));
  cards.put("PUNCH", Value::chr("1"));
  cards.flush();
  db::WorkArea& mem = *host.db().find("STATUS");
  host.db().select(mem.number());
  mem.seek(Value::chr("ABC"));
  mem.put("GOHEAD", Value::chr("0"));
  run.commit();
}

void run(const fs::path& dir, Kind r) {
  auto host = make_host(dir);
  switch (r) {
    case Kind::kValidation: {
      catalog::TableRun tx(*host, "validation run");
      validation::TableValidationData data(*host);
      NullPages out;
      validation::Selection sel;
      sel.ws_start_d = sun();
      sel.ws_end_dat = sat();
      sel.ws_alp_soc = "S";
      validation::timcrep(data, out, {"ABC", "Kill", sat(), sat() + 1, "09:00:00"}, sel);
      data.flush();
      tx.commit();
      break;
    }
    case Kind::kTimeSheet: {
      catalog::TableRun tx(*host, "time sheet run");
      timesheet::HostTimeSheetTables tables(*host);
      NullPages out;
      timesheet::Selection sel;
      sel.ws_start_d = sun();
      sel.ws_end_dat = sat();
      sel.ws_alp_soc = "S";
      timesheet::timsrep_body(tables, out, {"ABC", "Kill", sat(), "09:00:00", sat()}, sel);
      tables.finish();
      tx.commit();
      break;
    }
    case Kind::kClose: {
      QuietDialog dialog;
      timesheet::close_period(*host, dialog, timesheet::CloseScope::kOneCompany, "ABC");
      break;
    }
    case Kind::kReindex:
      catalog::reindex_all(*host);
      break;
    case Kind::kCardSave:
      save_card(*host);
      break;
  }
}

// The generated week, once per process.
const fs::path& templ() {
  static TempDir dir("recovery");
  static const bool made = [] {
    install_with(dir.path, week(setting("KESTREL_KILL_EMPLOYEES", 600)), day(1990, 1, 15));
    return true;
  }();
  (void)made;
  return dir.path;
}

void fresh_copy(const fs::path& to) {
  fs::remove_all(to);
  fs::copy(templ(), to, fs::copy_options::recursive);
}

int g_stop = 0;
int g_passed = 0;
void at_point(const char*) {
  if (++g_passed == g_stop) ::raise(SIGKILL);
}

// Runs `r` in a child process that kills itself at journal point `stop` (0: never), or that the parent
// kills after `delay`. True when the child ended by the kill.
bool run_child(const fs::path& dir, Kind r, int stop, std::chrono::microseconds delay) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    g_stop = stop;
    g_passed = 0;
    db::Transaction::set_hook(at_point);
    try {
      run(dir, r);
    } catch (const std::exception& e) {
      std::cerr << name_of(r) << ": " << e.what() << "\n";
      ::_exit(2);
    }
    ::_exit(0);
  }
  if (delay.count() > 0) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << name_of(r) << " failed in the child";
  return WIFSIGNALED(status);
}

struct Reference {
  Files before, after;
  int points = 0;
  std::chrono::microseconds span{};
};

int g_counted = 0;
void count_point(const char*) {
  ++g_counted;
}

Reference reference(Kind r) {
  Reference ref;
  ref.before = snapshot(templ());
  const fs::path dir = templ().parent_path() / ("reference-" + std::to_string(::getpid()));
  fresh_copy(dir);
  g_counted = 0;
  db::Transaction::set_hook(count_point);
  const auto start = std::chrono::steady_clock::now();
  run(dir, r);
  ref.span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  db::Transaction::set_hook(nullptr);
  ref.points = g_counted;
  ref.after = snapshot(dir);
  fs::remove_all(dir);
  return ref;
}

class Recovery : public ::testing::TestWithParam<Kind> {};

TEST_P(Recovery, KilledAnywhereEveryFileIsBeforeOrAfter) {
  const Kind r = GetParam();
  const Reference ref = reference(r);
  ASSERT_NE(ref.before, ref.after);
  ASSERT_GT(ref.points, 2);
  const fs::path dir = templ().parent_path() / ("killed-" + std::to_string(::getpid()));
  int kills = 0, before = 0, after = 0;
  auto check = [&](int stop, std::chrono::microseconds delay) {
    fresh_copy(dir);
    if (run_child(dir, r, stop, delay)) ++kills;
    const db::RecoveryReport rep = db::recover(dir);
    EXPECT_TRUE(rep.kind == db::RecoveryReport::Kind::kNone || rep.kind == db::RecoveryReport::Kind::kRolledBack)
        << rep.message;
    const Files now = snapshot(dir);
    const bool is_before = now == ref.before, is_after = now == ref.after;
    before += is_before;
    after += is_after;
    EXPECT_TRUE(is_before || is_after) << name_of(r) << " stop " << stop << " delay " << delay.count();
  };
  // Points spread over the run, the last ones (files flushed, journal gone) included.
  const int points = std::min(ref.points, setting("KESTREL_KILL_POINTS", 10));
  for (int i = 0; i < points; ++i) check(1 + (ref.points - 1) * i / std::max(points - 1, 1), {});
  std::mt19937 rng(1234 + static_cast<int>(r));
  std::uniform_int_distribution<int64_t> us(1, std::max<int64_t>(ref.span.count(), 2));
  const int random = setting("KESTREL_KILL_RUNS", 6);
  for (int i = 0; i < random; ++i) check(0, std::chrono::microseconds(us(rng)));
  fs::remove_all(dir);
  std::cout << "[ kill ] " << name_of(r) << ": " << points << " of " << ref.points << " journal points + "
            << random << " random kills (" << kills << " killed): " << before << " as before, " << after
            << " as after\n";
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

// A child in a mount namespace of its own, where a small tmpfs can be mounted as the data directory.
bool private_mounts() {
  if (::geteuid() == 0) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  auto write = [](const char* file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    return static_cast<bool>(out.flush());
  };
  return write("/proc/self/setgroups", "deny") && write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

uint64_t disk_use(const Files& files) {
  uint64_t n = 0;
  for (const auto& [name, bytes] : files) n += (bytes.size() + 4095) / 4096 * 4096;
  return n + 4096;
}

TEST_P(Recovery, FullDiskLeavesEveryFileBeforeOrAfter) {
  const Kind r = GetParam();
  const Reference ref = reference(r);
  const fs::path mnt = templ().parent_path() / ("small-disk-" + std::to_string(::getpid()));
  fs::create_directories(mnt);
  const uint64_t base = disk_use(ref.before);
  int full = 0, completed = 0, skipped = 0;
  // Room for the tables and then a little more each time: the disk fills at a different point of the run.
  for (const uint64_t extra : {0ull, 4096ull, 16384ull, 65536ull, 196608ull, 524288ull, 1048576ull, 2097152ull,
                               4194304ull, 16777216ull, 67108864ull}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!private_mounts() ||
          ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, ("size=" + std::to_string(base + extra)).c_str()) != 0) {
        ::_exit(77);
      }
      const fs::path dir = mnt / "data";
      std::error_code ec;
      fs::copy(templ(), dir, fs::copy_options::recursive, ec);
      if (ec) ::_exit(78);  // the tables alone do not fit
      std::string failure;
      try {
        run(dir, r);
      } catch (const std::exception& e) {
        failure = e.what();
      }
      if (db::recover(dir).kind == db::RecoveryReport::Kind::kRefused) ::_exit(3);
      const Files now = snapshot(dir);
      if (now == ref.after && failure.empty()) ::_exit(11);
      if (now == ref.before && !failure.empty()) ::_exit(10);
      std::cerr << "  " << name_of(r) << ", " << extra << " bytes free: " << (failure.empty() ? "completed" : failure)
                << "\n";
      for (const auto& [name, bytes] : now) {
        const bool b = ref.before.count(name) && ref.before.at(name) == bytes;
        const bool a = ref.after.count(name) && ref.after.at(name) == bytes;
        if (!b || !a) std::cerr << "  " << name << (b ? " as before" : a ? " as after" : " neither") << "\n";
      }
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77) {
      ++skipped;
      continue;
    }
    if (code == 78) continue;
    EXPECT_TRUE(code == 10 || code == 11) << name_of(r) << " with " << extra << " bytes free: " << code;
    full += code == 10;
    completed += code == 11;
  }
  fs::remove_all(mnt);
  if (skipped > 0) GTEST_SKIP() << "no small file system can be mounted here";
  std::cout << "[ full disk ] " << name_of(r) << ": " << full << " stopped by the full disk and left as before, "
            << completed << " completed\n";
  EXPECT_GT(full, 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, Recovery,
                         ::testing::Values(Kind::kValidation, Kind::kTimeSheet, Kind::kClose, Kind::kReindex,
                                           Kind::kCardSave),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                           switch (i.param) {
                             case Kind::kValidation:
                               return std::string("Validation");
                             case Kind::kTimeSheet:
                               return std::string("TimeSheet");
                             case Kind::kClose:
                               return std::string("Close");
                             case Kind::kReindex:
                               return std::string("Reindex");
                             case Kind::kCardSave:
                               return std::string("CardSave");
                           }
                           return std::string();
                         });

// Two programs on one data directory.

// A second program: `body` runs in a child process, which then holds what it opened until end() is called.
class SecondProgram {
 public:
  explicit SecondProgram(const std::function<void()>& body, const std::function<void()>& at_end = {}) {
    if (::pipe(ready_) != 0 || ::pipe(go_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::alarm(120);
      body();
      char c = 1;
      (void)!::write(ready_[1], &c, 1);
      (void)!::read(go_[0], &c, 1);
      if (at_end) at_end();
      ::_exit(0);
    }
    char c;
    if (::read(ready_[0], &c, 1) != 1) std::abort();
  }
  pid_t pid() const { return pid_; }
  int end() {
    char c = 1;
    (void)!::write(go_[1], &c, 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int ready_[2], go_[2];
  pid_t pid_ = 0;
};

std::string in_use_by(pid_t pid) {
  return "in use by another Kestrel, process " + std::to_string(pid);
}

// A is in the employee list; B starts the period close and finds a table in use: B changes nothing (no
// table is renamed under A), A's card reaches the disk, and the next start has nothing to roll back.
TEST(TwoPrograms, CloseRefusedWhileTheEmployeeListIsOpenChangesNothing) {
  const fs::path dir = templ().parent_path() / ("two-" + std::to_string(::getpid()));
  fresh_copy(dir);
  const Files before = snapshot(dir);
  auto cards = [&dir] { return catalog::use(*make_host(dir), 0, "TACARDS").lastrec(); };
  const uint32_t cards_before = cards();
  std::unique_ptr<Host> a;
  SecondProgram list(
      [&] {
        a = make_host(dir);
        catalog::use(*a, 1, "PERSNL");
        catalog::use(*a, 2, "TACARDS");
      },
      [&] { save_card(*a); });
  {
    auto b = make_host(dir);
    QuietDialog dialog;
    try {
      timesheet::close_period(*b, dialog, timesheet::CloseScope::kOneCompany, "ABC");
      ADD_FAILURE() << "the close ran while the tables were in use";
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find(in_use_by(list.pid())), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(snapshot(dir), before);
  EXPECT_FALSE(fs::exists(dir / db::kJournalName));
  EXPECT_EQ(list.end(), 0);
  EXPECT_EQ(db::recover(dir).kind, db::RecoveryReport::Kind::kNone);
  EXPECT_EQ(cards(), cards_before + 1);
  fs::remove_all(dir);
}

// A second program holds the company table: a card saved now is refused with it (its status could not go
// with it), so no card is ever closed unpriced; a run cannot start either.
TEST(TwoPrograms, CardAndRunsRefusedWhileTheCompanyTableIsHeld) {
  const fs::path dir = templ().parent_path() / ("held-" + std::to_string(::getpid()));
  fresh_copy(dir);
  const Files before = snapshot(dir);
  std::unique_ptr<Host> other;
  SecondProgram menu([&] {
    other = make_host(dir);
    catalog::use(*other, 1, "TNAMEM", {.alias = "MEM"});
  });
  for (const Kind r : {Kind::kCardSave, Kind::kValidation, Kind::kTimeSheet, Kind::kClose, Kind::kReindex}) {
    try {
      run(dir, r);
      ADD_FAILURE() << name_of(r) << " ran while the company table was held";
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find(in_use_by(menu.pid())), std::string::npos) << e.what();
    }
    EXPECT_EQ(snapshot(dir), before) << name_of(r);
    EXPECT_FALSE(fs::exists(dir / db::kJournalName)) << name_of(r);
  }
  EXPECT_EQ(menu.end(), 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrel
