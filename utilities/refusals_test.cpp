// Answers and diskettes the backup and the restore refuse: each gives its message, asks again, and loses
// nothing (the source, the diskettes and the target stay as they were).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "foundation/db/workarea.h"
#include "foundation/dos/memfile.h"
#include "utilities/backup.h"
#include "utilities/restore.h"
#include "utilities/test_support.h"

namespace kestrel::utilities {
namespace {

namespace fs = std::filesystem;
using testing::files_of;
using testing::get;
using testing::on_screen;
using testing::put;
using testing::Scratch;

using Settings = std::map<std::string, std::string, std::less<>>;

void copy_dir(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& [name, bytes] : files_of(from)) put(to / name, bytes);
}

void empty_dir(const fs::path& dir) {
  for (const auto& [name, bytes] : files_of(dir)) fs::remove(dir / name);
}

// Another program holding a lock on a file for as long as this object lives: `lock` takes it on a
// descriptor of the file opened for reading and writing.
class OtherProgram {
 public:
  OtherProgram(const fs::path& file, std::function<bool(int fd)> lock) {
    if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(file.c_str(), O_RDWR);
      char c = fd >= 0 && lock(fd) ? 1 : 0;
      (void)!::write(ready_[1], &c, 1);
      (void)!::read(go_[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    locked_ = pid_ > 0 && ::read(ready_[0], &c, 1) == 1 && c == 1;
  }
  ~OtherProgram() {
    char c = 1;
    (void)!::write(go_[1], &c, 1);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) ::close(fd);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  bool locked() const { return locked_; }
  pid_t pid() const { return pid_; }

 private:
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool locked_ = false;
};

bool whole_file(int fd, int how) {
  return ::flock(fd, how) == 0;
}

class Refusals : public ::testing::Test {
 public:
  void SetUp() override {
    put(s / "data/ALPHA.DBF", std::string(1500, 'a'));
    put(s / "data/BETA.DBF", std::string(2600, 'b'));
    for (int n = 1; n <= 3; ++n) fs::create_directories(s / ("disk" + std::to_string(n)));
    fs::create_directories(s / "a");
    // A good set of three diskettes to restore from, and what the source and the target hold.
    auto host = testing::make_host(s / "data", per_diskette());
    host->virtual_terminal()->type("{Enter}{Enter}{Enter}xxx");
    backitu(*host);
    source = files_of(s / "data");
    put(s / "target/ALPHA.DBF", "older alpha");
    put(s / "target/TEMP", "the user's own");  // the restore's test of the target must not touch it
    target = files_of(s / "target");
  }
  Settings per_diskette() {
    return {{"KESTREL_DRIVE_A", (s / "disk{n}").string()}, {"KESTREL_DRIVE_A_SIZE", "2121"}};
  }
  Settings plain() { return {{"KESTREL_DRIVE_A", (s / "a").string()}, {"KESTREL_DRIVE_A_SIZE", "2121"}}; }
  // Diskette n of the set (or of the set with another number) into the plain drive A.
  void load(int n, double set = 0) {
    empty_dir(s / "a");
    copy_dir(s / ("disk" + std::to_string(n)), s / "a");
    if (set != 0) {
      std::vector<dos::MemVar> m = dos::decode_mem(get(s / "a" / kMarkerFile));
      m[1].value = Value::num(set);
      put(s / "a" / kMarkerFile, dos::encode_mem(m));
    }
  }
  Scratch s;
  std::map<std::string, std::string> source, target;
};

struct Case {
  const char* what;
  bool plain_drive;
  std::function<void(Refusals&)> before;
  std::string keys;  // up to the refusal
  std::function<void(Refusals&)> between;
  std::string message;
  std::string leave;  // after the notice: the keys that end the run
};

TEST_F(Refusals, BackupAnswersAndDiskettes) {
  const Case cases[] = {
      {"drive C", false, {}, "{Enter}{Enter}C", {}, kNoRemovable, "{Esc}"},
      {"drive B has no directory setting", false, {}, "{Enter}{Enter}B", {}, kNoRemovable, "{Esc}"},
      {"nothing matches",
       false,
       {},
       "{Enter}{Ctrl+Y}*.XYZ{Enter}{Enter}",
       {},
       "Sorry, No files found",
       "{Esc}"},
      {"no such directory",
       false,
       {},
       "{Ctrl+Y}C:\\NOWHERE{Enter}{Enter}{Enter}",
       {},
       "Sorry, No files found",
       "{Esc}"},
      {"the diskette's directory is missing",
       false,
       [](Refusals& f) { fs::remove_all(f.s / "disk1"); },
       "{Enter}{Enter}{Enter}x",
       {},
       "No disk in drive or Write-protected / Unformatted disk",
       "{Esc}"},
      {"diskette 1 again as diskette 2",
       true,
       {},
       "{Enter}{Enter}{Enter}xx",
       {},
       "Sorry, This disk has already been used",
       "{Esc}"},
      {"the diskette holds the source",
       false,
       {},
       "{Enter}{Enter}{Enter}x",
       {},
       "Sorry, This disk holds the files to back up",
       "{Esc}"},
  };
  for (const Case& c : cases) {
    Settings settings = c.plain_drive ? plain() : per_diskette();
    if (std::string(c.what) == "the diskette holds the source")
      settings["KESTREL_DRIVE_A"] = (s / "data").string();
    if (c.before) c.before(*this);
    const std::map<std::string, std::string> disk2 = files_of(s / "disk2");
    auto host = testing::make_host(s / "data", settings);
    VirtualTerminal& term = *host->virtual_terminal();
    bool shown = false;
    term.type(c.keys);
    term.then([&] { shown = on_screen(*host, c.message); });
    term.type("x" + c.leave);
    backitu(*host);
    EXPECT_TRUE(shown) << c.what;
    EXPECT_EQ(term.pending(), 0u) << c.what;
    EXPECT_EQ(files_of(s / "data"), source) << c.what;
    EXPECT_EQ(files_of(s / "disk2"), disk2) << c.what;
    fs::create_directories(s / "disk1");
  }
  // The plain drive refused diskette 1 as diskette 2 and kept it.
  EXPECT_EQ(get(s / "a/ALPHA.DBF"), source.at("ALPHA.DBF"));
}

// A table another Kestrel is changing (the whole file taken, or a record of it locked in shared use) is
// named with the program that has it, and nothing is copied, not even diskette 1 wiped.
TEST_F(Refusals, BackupCopiesNothingWhileAnotherKestrelWritesATable) {
  struct Holder {
    const char* what;
    std::string file;
    std::function<bool(int fd)> lock;
  };
  const Holder holders[] = {
      {"a run with the table to itself", "ALPHA.DBF", [](int fd) { return whole_file(fd, LOCK_EX); }},
      {"a record being written", "BETA.DBF",
       [](int fd) {
         struct flock fl {};
         fl.l_type = F_WRLCK;
         fl.l_whence = SEEK_SET;
         fl.l_start = static_cast<off_t>(db::kLockRegion + 7);
         fl.l_len = 1;
         return ::fcntl(fd, F_SETLK, &fl) == 0;
       }},
  };
  put(s / "disk1/OLD.TXT", "what diskette 1 held");
  const std::map<std::string, std::string> disk1 = files_of(s / "disk1");
  for (const Holder& h : holders) {
    const OtherProgram other(s / "data" / h.file, h.lock);
    ASSERT_TRUE(other.locked()) << h.what;
    auto host = testing::make_host(s / "data", per_diskette());
    VirtualTerminal& term = *host->virtual_terminal();
    std::string shown;
    term.type("{Enter}{Enter}{Enter}");
    term.then([&] { shown = host->screen().row_text(12); });
    term.type("x{Esc}");
    backitu(*host);
    EXPECT_NE(shown.find(h.file + ": in use by another Kestrel, process " + std::to_string(other.pid())),
              std::string::npos)
        << h.what << ": " << shown;
    EXPECT_EQ(files_of(s / "disk1"), disk1) << h.what;
  }
  // With the writer gone the same backup runs.
  auto host = testing::make_host(s / "data", per_diskette());
  host->virtual_terminal()->type("{Enter}{Enter}{Enter}xxx");
  backitu(*host);
  EXPECT_EQ(files_of(s / "disk1").at("ALPHA.DBF"), source.at("ALPHA.DBF"));
}

TEST_F(Refusals, RestoreAnswersAndDiskettes) {
  fs::create_directories(s / "b");
  const Case cases[] = {
      {"drive C", true, {}, "C{Enter}", {}, kNoRemovable, "{Esc}"},
      {"a target that is not there",
       true,
       {},
       "{Enter}{Ctrl+Y}..\\nowhere{Enter}",
       {},
       "Sorry, Target drive and path not found",
       "{Esc}"},
      {"no marker",
       true,
       {},
       "{Enter}{Ctrl+Y}..\\target{Enter}x",
       {},
       "Sorry, No disk in drive or Not a backup disk",
       "{Esc}"},
      {"diskette 2 first",
       true,
       [](Refusals& f) { f.load(2); },
       "{Enter}{Ctrl+Y}..\\target{Enter}x",
       {},
       "Sorry, This is not the correct disk number",
       "{Esc}"},
      {"diskette 1 again as diskette 2",
       true,
       [](Refusals& f) { f.load(1); },
       "{Enter}{Ctrl+Y}..\\target{Enter}xx",
       {},
       "Sorry, This is not the correct disk number",
       "{Esc}"},
      {"diskette 2 of another set", true, [](Refusals& f) { f.load(1); }, "{Enter}{Ctrl+Y}..\\target{Enter}x",
       [](Refusals& f) { f.load(2, 12345); }, "Sorry, The diskette does not belong to this backup set",
       "{Esc}"},
      {"a marker that is not a memory file",
       true,
       [](Refusals& f) {
         f.load(1);
         put(f.s / "a" / kMarkerFile, "not a memory file");
       },
       "{Enter}{Ctrl+Y}..\\target{Enter}x",
       {},
       "Sorry, The PER_BACK.MEM of this disk is damaged",
       "{Esc}"},
      {"a truncated marker",
       true,
       [](Refusals& f) {
         f.load(1);
         put(f.s / "a" / kMarkerFile, get(f.s / "a" / kMarkerFile).substr(0, 50));
       },
       "{Enter}{Ctrl+Y}..\\target{Enter}x",
       {},
       "Sorry, The PER_BACK.MEM of this disk is damaged",
       "{Esc}"},
      {"the target's disk fills up",
       false,
       {},
       "{Enter}{Ctrl+Y}B:\\{Enter}x",
       {},
       "Sorry, a DOS disk access error has occured 39",
       ""},
  };
  for (const Case& c : cases) {
    empty_dir(s / "a");
    if (c.before) c.before(*this);
    Settings settings = c.plain_drive ? plain() : per_diskette();
    settings["KESTREL_DRIVE_B"] = (s / "b").string();
    settings["KESTREL_DRIVE_B_SIZE"] = "1000";
    auto host = testing::make_host(s / "data", settings);
    VirtualTerminal& term = *host->virtual_terminal();
    bool shown = false;
    term.type(c.keys);
    if (c.between) {
      term.then([&] { c.between(*this); });
      term.type("x");
    }
    term.then([&] { shown = on_screen(*host, c.message); });
    term.type("x" + c.leave);
    EXPECT_FALSE(restore(*host) && c.leave == "{Esc}") << c.what;
    EXPECT_TRUE(shown) << c.what;
    EXPECT_EQ(term.pending(), 0u) << c.what;
    EXPECT_EQ(files_of(s / "target"), target) << c.what;
    EXPECT_TRUE(files_of(s / "b").empty()) << c.what;
    EXPECT_FALSE(fs::exists(s / "target" / kRestoreStaging)) << c.what;
  }
}

TEST_F(Refusals, RestoreStoppedHalfWayOrRefusedLeavesTheTargetAsItWas) {
  struct Stop {
    const char* what;
    std::string keys;
    std::string message;
  };
  // Esc at the prompt for diskette 2; a table of the target open in another Kestrel, named with it.
  std::optional<OtherProgram> other;
  other.emplace(s / "target/ALPHA.DBF", [](int fd) { return whole_file(fd, LOCK_SH); });
  ASSERT_TRUE(other->locked());
  const Stop stops[] = {
      {"in use", "{Enter}{Ctrl+Y}..\\target{Enter}",
       "ALPHA.DBF: in use by another Kestrel, process " + std::to_string(other->pid())},
  };
  for (const Stop& st : stops) {
    auto host = testing::make_host(s / "data", per_diskette());
    VirtualTerminal& term = *host->virtual_terminal();
    bool shown = false;
    term.type(st.keys);
    term.then([&] { shown = on_screen(*host, st.message); });
    term.type("x");
    EXPECT_FALSE(restore(*host));
    EXPECT_TRUE(shown) << st.what;
    EXPECT_EQ(files_of(s / "target"), target) << st.what;
  }
  other.reset();

  // Another Kestrel's restore at work in the target: refused with it, the target left to it; the next start
  // here leaves that run alone while it lasts and takes away this one's note once it has ended.
  put(s / "target" / kRestoreMarker, "");
  other.emplace(s / "target" / kRestoreMarker, [](int fd) { return whole_file(fd, LOCK_EX); });
  ASSERT_TRUE(other->locked());
  {
    auto host = testing::make_host(s / "data", per_diskette());
    bool shown = false;
    host->virtual_terminal()->type("{Enter}{Ctrl+Y}..\\target{Enter}");
    host->virtual_terminal()->then([&] {
      shown =
          on_screen(*host, "RESTORE.RUN: in use by another Kestrel, process " + std::to_string(other->pid()));
    });
    host->virtual_terminal()->type("x");
    EXPECT_FALSE(restore(*host));
    EXPECT_TRUE(shown);
    recover_interrupted_restores(*host);
    EXPECT_TRUE(fs::exists(s / "target" / kRestoreMarker));
    other.reset();
    recover_interrupted_restores(*host);
    EXPECT_FALSE(fs::exists(s / "data" / kRestoreNote));
    std::map<std::string, std::string> own = files_of(s / "target");
    own.erase(kRestoreMarker);
    EXPECT_EQ(own, target);
  }

  auto host = testing::make_host(s / "data", per_diskette());
  VirtualTerminal& term = *host->virtual_terminal();
  std::map<std::string, std::string> staged;
  term.type("{Enter}{Ctrl+Y}..\\target{Enter}x");
  term.then([&] {
    // Diskette 1 is in: ALPHA whole and BETA's first piece wait beside the target's own files.
    staged = files_of(s / "target" / kRestoreStaging);
    std::map<std::string, std::string> own = files_of(s / "target");
    EXPECT_EQ(own.erase(kRestoreMarker), 1u) << "the run holds its marker";
    EXPECT_EQ(own, target);
    EXPECT_EQ(host->screen().row_text(11).substr(5, 14), "ALPHA.DBF    \xFB");
  });
  term.type("{Esc}");
  EXPECT_FALSE(restore(*host));
  EXPECT_EQ(staged.at("ALPHA.DBF"), source.at("ALPHA.DBF"));
  EXPECT_EQ(staged.at("BETA.DBF").size(), 500u);
  EXPECT_EQ(files_of(s / "target"), target);
  EXPECT_FALSE(fs::exists(s / "target" / kRestoreStaging));
}

TEST(Status, TimePercentageAndCounts) {
  struct Row {
    uint64_t total, copied;
    std::string time, left, done, percent;
  };
  const Row rows[] = {
      {0, 0, "00:00:00", "          0", "          0", "   "},
      {4100, 0, "00:00:01", "      4,100", "          0", "  0"},
      {1'000'000, 333'333, "00:03:49", "    666,667", "    333,333", " 33"},
      {1'000'000, 995'000, "00:00:01", "      5,000", "    995,000", "100"},
      {300'000'000, 0, "04:44:08", "300,000,000", "          0", "  0"},
  };
  Scratch s;
  auto host = testing::make_host(s / "data", {});
  for (const Row& r : rows) {
    TransferRun run;
    run.lbyte_tot = r.total;
    run.lbyte_cop = r.copied;
    hstat(*host, run);
    const Screen& scr = host->screen();
    EXPECT_EQ(scr.row_text(9).substr(66, 8), r.time) << r.total << " " << r.copied;
    EXPECT_EQ(scr.row_text(10).substr(63, 11), r.left);
    EXPECT_EQ(scr.row_text(11).substr(63, 11), r.done);
    EXPECT_EQ(scr.row_text(12).substr(69, 3), r.percent);
  }
  // The file list runs down rows 11 to 22, at column 5, then 23, then 5 again.
  const int moves[][4] = {{11, 5, 12, 5}, {22, 5, 11, 23}, {21, 23, 22, 23}, {22, 23, 11, 5}};
  for (const auto& m : moves) {
    TransferRun run;
    run.lrow = m[0];
    run.lclm = m[1];
    next_list_position(run);
    EXPECT_EQ(run.lrow, m[2]) << m[0] << "," << m[1];
    EXPECT_EQ(run.lclm, m[3]) << m[0] << "," << m[1];
  }
  hprompt(*host, "short");
  EXPECT_EQ(host->screen().row_text(24), " short" + std::string(74, ' '));
}

}  // namespace
}  // namespace kestrel::utilities
