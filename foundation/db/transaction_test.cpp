/*
 * Checks transactions over a directory of table files by comparing whole files byte for byte
 * before and after a run. Crashes are made real: a dry run counts the points where the transaction
 * calls its hook, then one forked child per point kills itself there and the parent recovers the
 * directory it left. Other cases hand recovery a journal it must refuse, a journal or table still
 * held by another process, and leftover temporary files. The tests share the table that SetUp()
 * builds and closes, and the hook counters, which are set anew before each use.
 */
#include "foundation/db/transaction.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>

#include "foundation/db/test_util.h"

namespace kestrel::db::testing {
namespace {

namespace fs = std::filesystem;

// Every file of a directory by name, the journal and temporary files left out.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // The map sorts by name, so two snapshots compare equal whatever order the directory iterator
  // gives the files in.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == kJournalName || name.rfind("~KS", 0) == 0) continue;
    files[name] = read_file(e.path());
  }
  return files;
}

// The complement of snapshot(): the names it leaves out. An empty result means that a commit or a
// recovery cleaned up after itself.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == kJournalName || name.rfind("~KS", 0) == 0) names.push_back(name);
  }
  return names;
}

// Kills this process at the n-th point a run can be cut off.
int g_kill_at = 0;
void kill_hook(const char*) {
  // Counts down, so a value of 3 dies at the third call. SIGKILL cannot be caught: no destructor
  // runs and nothing is rolled back on the way out, as in a real crash.
  if (--g_kill_at == 0) ::raise(SIGKILL);
}

int g_points = 0;
void count_hook(const char*) {
  ++g_points;
}

// Runs `body` in a child process; gives its exit status (-1 when it was killed).
int in_child(const std::function<void()>& body) {
  const pid_t pid = fork();
  // The child leaves through _exit() so that it does not run the exit handlers or flush the stdio
  // buffers copied from the test process. An exception gives status 3, which keeps a failed run
  // apart from a killed one.
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TransactionTest : public DbTest {
 protected:
  void SetUp() override {
    // Keys run from 100000 to 102999 in record order. The areas are closed at the end because the
    // tests open the same table for exclusive use.
    areas.create("t", {{"k", 'C', 6, 0}, {"v", 'C', 30, 0}});
    WorkArea& a = areas.select(1);
    a.open("t", OpenOptions::exclusive_use(true));
    for (int i = 0; i < 3000; ++i) {
      a.append_blank();
      a.put("k", Value::chr(std::to_string(100000 + i)));
      a.put("v", Value::chr("value " + std::to_string(i)));
    }
    a.create_index("tk", field(a, "k"));
    areas.close_all();
  }

  // A run over the table: changes records across the file, appends, deletes and packs (a whole-file
  // replacement of the table and its index) and creates a new table.
  void run(WorkAreas& w) {
    WorkArea& a = w.select(1);
    a.open("t", OpenOptions::exclusive_use(true));
    a.open_index("tk", field(a, "k"));
    // Touches 12 records, 1, 251 and so on to 2751. Their keys move from the 100000s to the
    // 900000s, so each commit also takes an entry out of the index and puts another in.
    for (uint32_t r = 1; r <= 3000; r += 250) {
      a.go_to(r);
      a.put("v", Value::chr("changed"));
      a.put("k", Value::chr(std::to_string(900000 + r)));
      a.commit();
    }
    for (int i = 0; i < 40; ++i) {
      a.append_blank();
      a.put("k", Value::chr(std::to_string(500000 + i)));
      a.commit();
    }
    // One deleted record makes pack() drop a row: 3000 + 40 - 1 leaves 3039, and the records after
    // the seventh get new numbers.
    a.go_to(7);
    a.delete_record();
    a.commit();
    a.pack();
    w.create("made", {{"x", 'C', 4, 0}});
    w.close_all();
  }

  void run_in_transaction(const fs::path& d) {
    Settings s;
    // pack() passes the current date to the table writer, so runs that are compared byte for byte
    // must share one date.
    s.today = settings.today;
    WorkAreas w(s, directory_resolver(d));
    // Declared after the work areas and so destroyed before them: if run() throws, the transaction
    // ends while the areas still exist.
    Transaction tx(d, "test run");
    run(w);
    tx.commit();
  }

  // The table and its index agree: every record is found by its key.
  void expect_consistent(const fs::path& d) {
    Settings s;
    WorkAreas w(s, directory_resolver(d));
    WorkArea& a = w.select(1);
    a.open("t", OpenOptions::exclusive_use(true));
    a.open_index("tk", field(a, "k"));
    std::vector<uint32_t> in_order = walk(a);
    // The walk in index order must visit as many entries as the table has records. Together with
    // the seeks below, this catches both missing and surplus entries.
    EXPECT_EQ(in_order.size(), a.lastrec());
    for (uint32_t r = 1; r <= a.lastrec(); ++r) {
      a.go_to(r);
      const Value key = a.get("k");
      EXPECT_TRUE(a.seek(key)) << key.str();
    }
  }
};

TEST_F(TransactionTest, CommitKeepsTheChangesAndRollBackUndoesThem) {
  const auto before = snapshot(dir.path());
  {
    Transaction tx(dir.path(), "undone");
    // run() closes its areas before it returns, so the table files are no longer open when the
    // transaction ends.
    run(areas);
  }  // no commit: rolled back
  EXPECT_EQ(snapshot(dir.path()), before);
  EXPECT_TRUE(leftovers(dir.path()).empty());

  run_in_transaction(dir.path());
  const auto after = snapshot(dir.path());
  EXPECT_NE(after, before);
  EXPECT_TRUE(after.count("MADE.DBF"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
  // Nothing is left to recover after a commit, so a later start must not undo it.
  EXPECT_EQ(recover(dir.path()).kind, RecoveryReport::Kind::kNone);
  expect_consistent(dir.path());
}

// A kill at every point of the run: after the next start the files are as before the run or as after it.
TEST_F(TransactionTest, KillAtEveryPointLeavesBeforeOrAfter) {
  const auto before = snapshot(dir.path());
  const fs::path after_dir = dir / "after";
  fs::create_directory(after_dir);
  for (const auto& [name, bytes] : before) write_file(after_dir / name, bytes);
  // The dry run works on a copy of the files. It gives both the number of points to kill at and
  // the bytes a completed run must leave.
  Transaction::set_hook(count_hook);
  g_points = 0;
  run_in_transaction(after_dir);
  Transaction::set_hook(nullptr);
  const auto after = snapshot(after_dir);
  // Guards against a hook that is hardly called, which would let the loop below pass with next to
  // nothing tested.
  ASSERT_GT(g_points, 10);

  int as_before = 0, as_after = 0;
  for (int k = 1; k <= g_points; ++k) {
    const fs::path d = dir / ("k" + std::to_string(k));
    fs::create_directory(d);
    for (const auto& [name, bytes] : before) write_file(d / name, bytes);
    // The countdown and the hook are set inside the child, so the parent's copies stay untouched
    // and its own recover() cannot be killed. The expected -1 shows that the point was reached: a
    // child that finished would give 0.
    EXPECT_EQ(in_child([&] {
                g_kill_at = k;
                Transaction::set_hook(kill_hook);
                run_in_transaction(d);
              }),
              -1);
    const RecoveryReport r = recover(d);
    const auto now = snapshot(d);
    if (now == before) ++as_before;
    if (now == after) ++as_after;
    EXPECT_TRUE(now == before || now == after) << "killed at point " << k;
    // The report names the run only when it was rolled back; for a run that had already committed
    // the name is empty.
    EXPECT_EQ(r.run, now == before ? "test run" : "");
    EXPECT_TRUE(leftovers(d).empty()) << "killed at point " << k;
    expect_consistent(d);
    fs::remove_all(d);
  }
  // Both outcomes must occur, or the either-or check above could pass with every run ending the
  // same way.
  EXPECT_GT(as_before, 0);
  EXPECT_GT(as_after, 0);
}

// A file changed front to back in writes that straddle the journal's chunks (as a table's held-back
// changes reach it), then cut short past its end: killed at every point, it comes back byte for byte.
TEST_F(TransactionTest, FrontToBackChangesOfALargeFileComeBack) {
  std::string original(3'000'000, '\0');
  // A pattern that repeats every 26 bytes (a, h, o, v, c and so on), so bytes restored at a wrong
  // offset show up unless the shift is a multiple of 26.
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>('a' + i * 7 % 26);
  write_file(dir / "BIG.DAT", original);
  auto change = [](const fs::path& d) {
    File f = File::open(d / "BIG.DAT", true, Share::kExclusive);
    Transaction tx(d, "rewrite");
    const std::string block(65'504, '*');
    // Writes 44 blocks, from offset 449 up to 2,882,625. The file is then cut to 2,950,000 bytes
    // and grows again to 2,950,003, so a roll-back has to restore overwritten bytes as well as the
    // lost tail.
    for (uint64_t at = 449; at + block.size() <= 2'900'000; at += block.size())
      f.write_at(block.data(), block.size(), at);
    f.truncate(2'950'000);
    f.write_at("end", 3, 2'950'000);
    f.close();
    tx.commit();
  };
  Transaction::set_hook(count_hook);
  g_points = 0;
  const fs::path after_dir = dir / "after";
  fs::create_directory(after_dir);
  write_file(after_dir / "BIG.DAT", original);
  change(after_dir);
  Transaction::set_hook(nullptr);
  const std::string after = read_file(after_dir / "BIG.DAT");
  ASSERT_GT(g_points, 40);
  for (int k = 1; k <= g_points; ++k) {
    const fs::path d = dir / ("k" + std::to_string(k));
    fs::create_directory(d);
    write_file(d / "BIG.DAT", original);
    EXPECT_EQ(in_child([&] {
                g_kill_at = k;
                Transaction::set_hook(kill_hook);
                change(d);
              }),
              -1);
    const bool committed = k == g_points;  // the last point is past the commit
    EXPECT_EQ(recover(d).kind, committed ? RecoveryReport::Kind::kNone : RecoveryReport::Kind::kRolledBack)
        << "killed at point " << k;
    EXPECT_TRUE(read_file(d / "BIG.DAT") == (committed ? after : original)) << "killed at point " << k;
    fs::remove_all(d);
  }
}

TEST_F(TransactionTest, JournalNamingFilesOutsideTheDirectoryIsRefused) {
  const fs::path victim = dir / "victimdir" / "PAYROLL.DBF";
  fs::create_directory(victim.parent_path());
  const fs::path data = dir / "data";
  fs::create_directory(data);
  write_file(data / "T.DBF", "table");
  struct Case {
    char type;
    std::string name, kept;
  };
  // The outside path is given relative, absolute and as a bare parent directory, and for the last
  // two cases once in each of the two name fields.
  const Case cases[] = {
      {'N', "../victimdir/PAYROLL.DBF", ""},
      {'N', victim.string(), ""},
      {'B', "../victimdir/PAYROLL.DBF", ""},
      {'L', "..", ""},
      {'R', "T.DBF", "../victimdir/PAYROLL.DBF"},
      {'R', "../victimdir/PAYROLL.DBF", "~KSJ1.T.DBF"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so damage done by one case cannot hide or cause a failure in the
    // next.
    write_file(victim, "payroll");
    write_file(data / kJournalName, detail::journal_start("crafted") +
                                        detail::journal_record(c.type, c.name, 0, c.kept));
    const RecoveryReport r = recover(data);
    EXPECT_EQ(r.kind, RecoveryReport::Kind::kRefused) << c.name;
    EXPECT_NE(r.message.find("names a file outside the data directory"), std::string::npos) << r.message;
    EXPECT_EQ(read_file(victim), "payroll") << c.name;
    EXPECT_EQ(read_file(data / "T.DBF"), "table") << c.name;
    EXPECT_TRUE(fs::exists(data / kJournalName));
  }
}

TEST_F(TransactionTest, LiveJournalAndLockedFilesAreLeftAlone) {
  // The child reports through `ready` once its files are in the wanted state, and the parent lets
  // it die through `go`. The blocking reads replace sleeps, so the order of events is fixed.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const auto before = snapshot(dir.path());
  // A second program: `body` runs, then it waits for the word to end (killed, as if the power went).
  auto second_program = [&](const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      body();
      char ch = 1;
      (void)!write(ready[1], &ch, 1);
      (void)!read(go[0], &ch, 1);
      ::raise(SIGKILL);
    }
    char ch;
    EXPECT_EQ(read(ready[0], &ch, 1), 1);
    return pid;
  };
  auto end = [&](pid_t pid) {
    char ch = 1;
    (void)!write(go[1], &ch, 1);
    int status;
    // Waits until the process is really gone; only then are its locks certain to be released.
    waitpid(pid, &status, 0);
  };

  const pid_t runner = second_program([&] {
    Settings s;
    WorkAreas w(s, directory_resolver(dir.path()));
    // Allocated and never deleted, so the transaction outlives this function and stays open until
    // the kill. The work areas are local and close on return.
    static Transaction* tx = new Transaction(dir.path(), "live");
    WorkArea& a = w.select(1);
    a.open("t", OpenOptions::exclusive_use(true));
    a.put("v", Value::chr("half done"));
    a.commit();
    (void)tx;
  });
  const RecoveryReport live = recover(dir.path());
  EXPECT_EQ(live.kind, RecoveryReport::Kind::kLive);
  EXPECT_NE(live.message.find("in use by another Kestrel, process " + std::to_string(runner)),
            std::string::npos)
      << live.message;
  // The live journal also keeps a second transaction from starting in the same directory.
  EXPECT_THROW(Transaction(dir.path(), "second"), Error);
  end(runner);

  // The run is gone, but another program has the table open: the roll-back waits for it.
  const pid_t holder = second_program([&] {
    // The descriptor stays open after the function returns, and the shared lock with it, until the
    // process dies.
    const int fd = ::open((dir / "T.DBF").c_str(), O_RDONLY);
    ::flock(fd, LOCK_SH);
  });
  const RecoveryReport refused = recover(dir.path());
  EXPECT_EQ(refused.kind, RecoveryReport::Kind::kRefused);
  EXPECT_NE(refused.message.find("in use by another Kestrel, process " + std::to_string(holder)),
            std::string::npos)
      << refused.message;
  // A refused recovery must not have restored part of the files: the half-done change is still
  // there, and the later recover() undoes it.
  EXPECT_NE(snapshot(dir.path()), before);
  end(holder);

  const RecoveryReport done = recover(dir.path());
  EXPECT_EQ(done.kind, RecoveryReport::Kind::kRolledBack);
  EXPECT_EQ(done.run, "live");
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(TransactionTest, StaleTemporariesGoAndHeldOnesStay) {
  write_file(dir / "~KSPERSNL.NTX.abc123", "killed build");
  // Held open by this process, unlike the file above, which nobody holds. That difference decides
  // which one recovery removes.
  File held = File::create_temp_beside(dir / "T.NTX");
  EXPECT_EQ(recover(dir.path()).kind, RecoveryReport::Kind::kNone);
  EXPECT_FALSE(fs::exists(dir / "~KSPERSNL.NTX.abc123"));
  EXPECT_TRUE(fs::exists(held.path()));
  held.discard();
}

TEST_F(TransactionTest, ModesFollowTheUmaskAndReplacementsKeepThem) {
  // With mask 027 a file created as 0666 gets 0640, the mode expected of FRESH.DBF. T.DBF is set
  // to 0600 beforehand, so a replacement that took its mode from the mask would show.
  const mode_t old = ::umask(027);
  areas.create("fresh", {{"a", 'C', 1, 0}});
  ::chmod((dir / "T.DBF").c_str(), 0600);
  WorkArea& a = areas.select(1);
  a.open("t", OpenOptions::exclusive_use(true));
  {
    Transaction tx(dir.path(), "pack");
    a.pack();
    struct stat st;
    ASSERT_EQ(::stat((dir / kJournalName).c_str(), &st), 0);
    // The mask alone would give the journal 0640, so 0600 shows that its mode is chosen apart from
    // the mask.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    areas.close_all();
    tx.commit();
  }
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat((dir / "FRESH.DBF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat((dir / "T.DBF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace kestrel::db::testing
