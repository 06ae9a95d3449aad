// The demo data through a backup onto diskettes of 100,000 bytes (they fit on one) and of 20,000 bytes
// (several, with files split between them) and back, whole and byte for byte; then the restore of the split
// set killed at random points over an older data directory: after the next start every file is the old one
// or the restored one, all of them the same side, and the tables open and reindex.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "catalog/catalog.h"
#include "catalog/tables.h"
#include "foundation/db/transaction.h"
#include "foundation/dos/memfile.h"
#include "utilities/backup.h"
#include "utilities/restore.h"
#include "utilities/test_support.h"

namespace kestrel::utilities {
namespace {

namespace fs = std::filesystem;
using testing::files_of;
using testing::Scratch;

constexpr int kDiskettes = 40;

// Every point a restore passes, its own and the table engine's; the process ends at point `kill_at`.
int points_passed = 0;
int kill_at = 0;
void pass_point(const char* /*point*/) {
  if (++points_passed == kill_at) ::raise(SIGKILL);
}

class Reliability : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog::install_directory(s / "data", Date::from_ymd(1990, 1, 11));
    for (int n = 1; n <= kDiskettes; ++n) fs::create_directories(s / ("disk" + std::to_string(n)));
  }
  std::unique_ptr<Host> host_on(const fs::path& dir) {
    return testing::make_host(
        dir, {{"KESTREL_DRIVE_A", (s / "disk{n}").string()}, {"KESTREL_DRIVE_A_SIZE", std::to_string(size)}});
  }
  // A key for every diskette prompt and for the closing notice; what is left is dropped.
  static void diskette_keys(VirtualTerminal& term) {
    for (int n = 0; n <= kDiskettes; ++n) term.type("x");
  }
  int diskettes_used() {
    int used = 0;
    for (int n = 1; n <= kDiskettes; ++n) used += fs::exists(s / ("disk" + std::to_string(n)) / kMarkerFile);
    return used;
  }
  void back_up(const std::string& pattern = "*.*") {
    auto host = host_on(s / "data");
    host->virtual_terminal()->type("{Enter}{Ctrl+Y}" + pattern + "{Enter}{Enter}");
    diskette_keys(*host->virtual_terminal());
    host->call("BACKITU");
  }
  // The restore into `target`, as RS runs it; `hooks` may end the process.
  bool restore_into(const fs::path& target, const RestoreHooks& hooks = {}) {
    fs::create_directories(target);
    auto host = host_on(s / "data");
    host->virtual_terminal()->type("{Enter}{Ctrl+Y}" + fs::relative(target, s / "data").string() + "{Enter}");
    diskette_keys(*host->virtual_terminal());
    return restore(*host, hooks);
  }
  Scratch s;
  int size = 100000;
};

TEST_F(Reliability, TheTablesAloneComeBackOverADirectoryThatKeepsItsMemoFiles) {
  back_up("*.dbf");
  const fs::path target = s / "over";
  fs::copy(s / "data", target, fs::copy_options::recursive);
  testing::put(target / "PERSNL.DBF", "an older employee table");
  ASSERT_TRUE(restore_into(target));
  const std::map<std::string, std::string> source = files_of(s / "data");
  EXPECT_EQ(files_of(target).at("PERSNL.DBF"), source.at("PERSNL.DBF"));
  EXPECT_EQ(files_of(target).at("HELP.DBT"), source.at("HELP.DBT"));
  // Put in place and finished: no journal or work file of the run is left for the next start.
  for (const auto& [name, text] : files_of(target)) EXPECT_FALSE(name.starts_with("~KS")) << name;
}

TEST_F(Reliability, TheTablesComeBackIntoAnEmptyDirectoryAndASetWithoutAMemoFileIsRefused) {
  back_up("*.dbf");
  // The memo file goes with its table, so the set restores on its own.
  ASSERT_TRUE(fs::exists(s / "disk1/HELP.DBT"));
  EXPECT_FALSE(fs::exists(s / "disk1/TAHOLD.NTX"));
  ASSERT_TRUE(restore_into(s / "empty"));
  const std::map<std::string, std::string> source = files_of(s / "data");
  const std::map<std::string, std::string> restored = files_of(s / "empty");
  for (const char* name : {"PERSNL.DBF", "HELP.DBF", "HELP.DBT"})
    EXPECT_EQ(restored.at(name), source.at(name));
  auto host = host_on(s / "empty");
  EXPECT_NO_THROW(catalog::use(*host, 1, "HELP"));
  host.reset();

  // A set of the tables alone, as one was made before: refused before anything is put in place.
  const uint64_t memo = fs::file_size(s / "disk1/HELP.DBT");
  fs::remove(s / "disk1/HELP.DBT");
  std::vector<dos::MemVar> mark = dos::decode_mem(testing::get(s / "disk1" / kMarkerFile));
  mark[2].value = Value::num(mark[2].value.num() - static_cast<double>(memo));
  testing::put(s / "disk1" / kMarkerFile, dos::encode_mem(mark));
  fs::create_directories(s / "bare");
  host = host_on(s / "data");
  VirtualTerminal& term = *host->virtual_terminal();
  std::vector<std::string> shown;
  term.type("{Enter}{Ctrl+Y}../bare{Enter}x");
  for (int box = 0; box < 2; ++box) {
    term.then([&] { shown.push_back(host->screen().row_text(12)); });
    term.type("x");
  }
  EXPECT_TRUE(restore(*host));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("Sorry, HELP.DBT is not in this backup set"), std::string::npos) << shown[0];
  EXPECT_NE(shown[1].find("Back up again: a new set takes the memo files along"), std::string::npos)
      << shown[1];
  EXPECT_TRUE(files_of(s / "bare").empty());
}

TEST_F(Reliability, DemoDataComeBackByteForByteAndAKilledRestoreIsAllOldOrAllNew) {
  const std::map<std::string, std::string> source = files_of(s / "data");
  ASSERT_GT(source.size(), 20u);
  for (int kb : {100, 20}) {
    size = kb * 1000;
    back_up();
    const int used = diskettes_used();
    EXPECT_EQ(used, kb == 100 ? 1 : 5) << kb;
    const fs::path fresh = s / ("fresh" + std::to_string(kb));
    EXPECT_TRUE(restore_into(fresh));
    EXPECT_EQ(files_of(fresh), source) << kb;
    std::printf("demo data onto %d-byte diskettes: %d diskettes, restored byte for byte\n", size, used);
  }

  // Points of a whole run, counted once, and how long it takes.
  int blocks = 0;
  db::Transaction::set_hook(pass_point);
  const auto started = std::chrono::steady_clock::now();
  restore_into(s / "count", {[&](std::string_view p) {
                 pass_point("");
                 blocks += p == "block";
               }});
  db::Transaction::set_hook(nullptr);
  const auto whole =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const int points = points_passed;
  ASSERT_GT(blocks, 50);
  ASSERT_GT(points, blocks + 10);

  // An older data directory to restore over: another week, and a table the set does not have.
  catalog::install_directory(s / "old", Date::from_ymd(1989, 6, 1));
  testing::put(s / "old/EXTRA.DBF", "not in the set");
  const std::map<std::string, std::string> old = files_of(s / "old");

  std::mt19937 random(20261220);
  int runs = 0, all_old = 0, all_new = 0;
  constexpr int kPointRuns = 40, kTimedRuns = 10;
  for (int run = 0; run < kPointRuns + kTimedRuns; ++run) {
    // Of the kills at points, half fall anywhere and half step through every point of putting the files in
    // place; the last runs are killed from outside after a random time within a whole run's length. The
    // first falls at the first point, the marker just taken, and is resolved through the data directory.
    const bool timed = run >= kPointRuns;
    const int at = timed          ? 0
                   : run == 0     ? 1
                   : run % 2 == 0 ? std::uniform_int_distribution<int>(1, points)(random)
                                  : blocks + 1 + (run / 2) * (points - blocks - 1) / 19;
    const fs::path target = s / ("t" + std::to_string(run));
    fs::copy(s / "old", target, fs::copy_options::recursive);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      points_passed = 0;
      kill_at = at;
      db::Transaction::set_hook(pass_point);
      restore_into(target, {[](std::string_view) { pass_point(""); }});
      ::_exit(0);
    }
    if (timed) {
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, whole.count())(random)));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(timed || WIFSIGNALED(status)) << "run " << run << " was not killed at point " << at;
    runs += WIFSIGNALED(status);

    // The next start, as the program makes it: on the data directory the restore ran from (which names the
    // target) every other run, on the target itself the others.
    if (run % 2 == 0) {
      auto home = host_on(s / "data");
      recover_interrupted_restores(*home);
      EXPECT_FALSE(fs::exists(s / "data" / kRestoreNote)) << "run " << run;
    }
    auto host = host_on(target);
    if (run % 2 != 0) {
      recover_interrupted_restores(*host);
      db::recover(target);
    }
    EXPECT_FALSE(fs::exists(target / db::kJournalName)) << "run " << run;
    EXPECT_FALSE(fs::exists(target / kRestoreMarker));
    EXPECT_FALSE(fs::exists(target / kRestoreStaging));
    const std::map<std::string, std::string> now = files_of(target);
    int old_only = 0, new_only = 0;
    for (const auto& [name, bytes] : now) {
      if (name == "EXTRA.DBF") continue;
      const bool was = old.count(name) && old.at(name) == bytes;
      const bool is_new = source.count(name) && source.at(name) == bytes;
      EXPECT_TRUE(was || is_new) << name << " is neither the old nor the restored file, run " << run;
      old_only += was && !is_new;
      new_only += is_new && !was;
    }
    EXPECT_TRUE(old_only == 0 || new_only == 0) << "run " << run << " killed at " << at << ": " << old_only
                                                << " old and " << new_only << " new files";
    EXPECT_EQ(now.at("EXTRA.DBF"), "not in the set");
    (new_only > 0 ? all_new : all_old)++;
    // The reindex is slow: every fourth run, and the tables opened after every one.
    if (run % 4 == 3) catalog::reindex_all(*host);
    for (const catalog::TableSpec& t : catalog::tables()) {
      if (!fs::exists(host->resolve(t.name, "DBF"))) continue;
      EXPECT_NO_THROW(catalog::use(*host, 1, t.name)) << t.name << ", run " << run;
      host->db().close_all();
    }
    host.reset();
    fs::remove_all(target);
  }
  EXPECT_GE(runs, kPointRuns);
  EXPECT_GT(all_old, 0);
  EXPECT_GT(all_new, 0);
  std::printf(
      "restores killed: %d of %d runs (%d at points, the rest after a random time); after the next start %d "
      "all old, %d all restored (%d points a run, %d of them blocks)\n",
      runs, kPointRuns + kTimedRuns, kPointRuns, all_old, all_new, points, blocks);
}

}  // namespace
}  // namespace kestrel::utilities
