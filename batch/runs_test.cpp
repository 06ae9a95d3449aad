/*
 * Checks that the batch runs leave the same files as the menu programs, and that refused runs
 * leave the data alone. SetUp installs one directory and copies it, so both sides start from equal
 * bytes. The first test types keys into the menu programs on one copy, calls the batch functions
 * on the other and compares the files. Order matters there: validation, time sheet, close. The
 * second test works on the batch copy alone and expects Refused from each case.
 */
#include "batch/runs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "catalog/tables.h"
#include "foundation/dos/settings.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/batch_session.h"
#include "shell/validators.h"
#include "timesheet/register.h"
#include "utilities/register.h"
#include "validation/register.h"

namespace kestrel::batch {
namespace {

namespace fs = std::filesystem;

const Date kInstalled = Date::from_ymd(2026, 12, 20);  // the demo week ends on 12/26/26

// A file that cannot be opened reads as an empty string, so callers test for existence or
// emptiness themselves.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A host on `dir` at a fixed time, its printer a file of the directory, every module a run calls registered.
std::unique_ptr<Host> host_on(const fs::path& dir) {
  HostOptions o;
  o.data_dir = dir;
  // The report lands beside the tables, so the directory comparison covers it too.
  o.settings = dos::fixed_settings({{"KESTREL_PRINTER", (dir / "REPORT.PRN").string()}});
  // 09:00 UTC on the day after the demo week ends; both hosts get the same time, so the clock
  // cannot make their files differ.
  const auto tp = std::chrono::sys_days(std::chrono::year(2026) / 12 / 27) + std::chrono::hours(9);
  o.clock = [tp] { return std::chrono::system_clock::time_point(tp); };
  auto host = std::make_unique<Host>(std::move(o));
  shell::register_shell(*host);
  validation::register_validation(*host);
  timesheet::register_timesheet(*host);
  utilities::register_utilities(*host);
  return host;
}

// Drops the separators for typing into a date field: 12/20/26 becomes 122026.
std::string mmddyy(Date d) {
  const std::string s = d.dtoc();
  return s.substr(0, 2) + s.substr(3, 2) + s.substr(6, 2);
}

class BatchRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kestrel-runs-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    catalog::install_directory(root_ / "menu", kInstalled);
    fs::copy(root_ / "menu", root_ / "batch", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Every file of the two directories, byte for byte.
  void expect_same_files() {
    for (const auto& e : fs::directory_iterator(root_ / "menu")) {
      if (!e.is_regular_file()) continue;
      const fs::path other = root_ / "batch" / e.path().filename();
      ASSERT_TRUE(fs::exists(other)) << other;
      // Compared inside EXPECT_TRUE so that a failure names the file without printing its binary
      // contents.
      EXPECT_TRUE(slurp(e.path()) == slurp(other)) << e.path().filename() << " differs";
    }
  }

  fs::path root_;
};

// The week run from the menus and run by the commands leaves the same tables, indexes, copies and printed
// reports.
TEST_F(BatchRuns, MenuAndCommandsGiveTheSameTablesAndReports) {
  // Both ends count: the 20th to the 26th is seven days.
  const Date from = kInstalled, to = kInstalled + 6;
  {
    auto menu = host_on(root_ / "menu");
    shell::batch_session(*menu, "AAA");
    menu->db().close_all();
    VirtualTerminal& vt = *menu->virtual_terminal();
    auto run = [&](const std::string& keys, const char* proc) {
      // The keys are queued before the call, since the program reads them while it runs.
      vt.type(keys);
      try {
        menu->call(proc);
      } catch (const std::exception& e) {
        ADD_FAILURE() << proc << ": " << e.what() << "\n" << vt.text();
      }
      // Keys left over mean the program asked less than the script expected.
      EXPECT_EQ(vt.pending(), 0u) << proc;
    };
    run(mmddyy(from) + mmddyy(to) + "AAA{PgDn}y", "TIMCREP");
    // The caution (errors were found), the selection, no page per employee.
    run("{Enter}Y" + mmddyy(from) + mmddyy(to) + "AAA{PgDn}YN", "TIMSREP");
    run("YYN{Enter}{Enter}", "ENDPERD");
  }
  {
    auto batch = host_on(root_ / "batch");
    EXPECT_NE(validate(*batch, {"AAA", from, to}).summary.find("errors printed"), std::string::npos);
    // The last true is force: validation has just found errors, and without it the run would be
    // refused.
    time_sheet(*batch, {"AAA", from, to, "99", false, false, true});
    // Seven days on from 12/26/26, across the year end.
    EXPECT_NE(close(*batch, {"AAA"}).summary.find("week end now 01/02/27"), std::string::npos);
  }
  // Two empty or unreadable reports would compare as equal, so the content is checked first.
  EXPECT_FALSE(slurp(root_ / "batch" / "REPORT.PRN").empty());
  expect_same_files();
}

TEST_F(BatchRuns, RefusalsChangeNothing) {
  const fs::path dir = root_ / "batch";
  const std::string cards = slurp(dir / "TACARDS.DBF"), company = slurp(dir / "TNAMEM.DBF");
  auto host = host_on(dir);
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"unknown company",
       [&] {
         validate(*host, {"QQQ", kInstalled, kInstalled + 6});
       }},
      {"range backwards",
       [&] {
         validate(*host, {"AAA", kInstalled + 6, kInstalled});
       }},
      {"range longer than a week",
       [&] {
         // The 20th to the 27th is eight days, one more than the range the first test runs.
         validate(*host, {"AAA", kInstalled, kInstalled + 7});
       }},
      {"time sheet after errors, not forced",
       [&] {
         time_sheet(*host, {"AAA", kInstalled, kInstalled + 6});
       }},
      {"close before the time sheet", [&] { close(*host, {"AAA"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refused exactly: a plain runtime_error, as for an unready printer, fails the case.
    EXPECT_THROW(c.run(), Refused);
    // The cases share one host, so tables a refused run left open are closed before the next.
    host->db().close_all();
  }
  EXPECT_TRUE(slurp(dir / "TACARDS.DBF") == cards);
  EXPECT_TRUE(slurp(dir / "TNAMEM.DBF") == company);
  EXPECT_FALSE(fs::exists(dir / "REPORT.PRN"));
}

}  // namespace
}  // namespace kestrel::batch
