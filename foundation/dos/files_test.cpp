/*
 * Exercises the DOS file layer against real directories in a temporary tree: lookup, rename,
 * erase, copy, listing, free space, diskette changes and command lines. The fixture builds one Dos
 * with C on a small data directory and A on another directory, and leaves B unset so that
 * not-ready answers can be checked. Tests act through Dos, then look at the disk itself, so a
 * wrong answer and a wrong effect both show. In the rename and command-line tables, rows build on
 * what earlier rows did, so their order matters. The checks on spelling need a host file system
 * that tells upper from lower case.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>

#include "foundation/dos/dos.h"
#include "foundation/dos/test_support.h"
#include "foundation/dos/wildcard.h"

namespace kestrel::dos {
namespace {

namespace fs = std::filesystem;
using testing::get;
using testing::put;
using testing::TempDir;

// Keeps the order of the entries, so comparing the result with a list also checks how the listing
// is sorted.
std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  for (const DirEntry& e : entries) out.push_back(e.name);
  return out;
}

// Looks through the whole tree for the extension that create_temp gives its files; the comparison
// is case-sensitive, so a test file named in lower case would not count.
bool has_temp_files(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().extension() == ".TMP") return true;
  }
  return false;
}

// The data directory is the current directory of C; drive A is a diskette of 4000 bytes.
class DosFiles : public ::testing::Test {
 protected:
  // The settings take their path from t, so t has to be declared before dos: members are built in
  // order of declaration.
  DosFiles()
      : dos(fixed_settings({{"KESTREL_DRIVE_A", (t / "a").string()}, {"KESTREL_DRIVE_A_SIZE", "4000"}}),
            t / "data") {}
  // Runs after the constructor, so Dos is built before data and a exist. The spellings are mixed
  // on purpose: persnl.dbf is lower case on disk while tests also ask for it in other cases.
  void SetUp() override {
    put(t / "data/TNAMEM.DBF", "company table");
    put(t / "data/persnl.dbf", "employees");
    put(t / "data/NOTE.TXT", "note");
    put(t / "data/TNAMEM.SAV", "old copy");
    put(t / "data/zzz/TNAMEM.DBF", "practice");
    fs::create_directories(t / "a");
  }
  TempDir t;
  Dos dos;
};

TEST_F(DosFiles, ExistsIsCaseBlindAndTakesPatterns) {
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {
      {"tnamem.dbf", true}, {"TNAMEM.DBF", true}, {"Persnl.Dbf", true}, {"zzz\\tnamem.dbf", true},
      {"zzz", false},       {"*.dbf", true},      {"?NAMEM.*", true},   {"*.xyz", false},
      {"B:\\X.DBF", false}, {"A:\\X.DBF", false}, {"nodir\\x", false},  {"Q:\\X", false},
  };
  // A plain directory name does not count as an existing file, and a missing disk, directory or
  // drive gives false instead of an exception.
  for (const Case& c : cases) EXPECT_EQ(dos.exists(c.path), c.exists) << c.path;
  EXPECT_TRUE(dos.is_directory("ZZZ"));
  EXPECT_FALSE(dos.is_directory("tnamem.dbf"));
}

// The first row turns persnl.dbf into STAFF.DBF, which later rows try to rename and then erase;
// moving a row changes the codes expected after it.
TEST_F(DosFiles, EraseAndRenameAnswerWithDosErrorCodes) {
  put(t / "data/lower.txt", "x");
  struct Case {
    const char* name;
    std::function<bool(Dos&)> op;
    bool ok;
    int code;
  } cases[] = {
      {"rename to a new name", [](Dos& d) { return d.rename("persnl.dbf", "staff.dbf"); }, true, 0},
      {"rename onto a file", [](Dos& d) { return d.rename("staff.dbf", "tnamem.dbf"); }, false,
       kAccessDenied},
      {"rename of nothing", [](Dos& d) { return d.rename("nothere.dbf", "x.dbf"); }, false, kFileNotFound},
      {"rename to another drive", [](Dos& d) { return d.rename("note.txt", "A:\\NOTE.TXT"); }, false,
       kNotSameDevice},
      {"rename into a missing directory", [](Dos& d) { return d.rename("note.txt", "nodir\\n.txt"); }, false,
       kPathNotFound},
      {"rename to a new spelling", [](Dos& d) { return d.rename("lower.txt", "lower.txt"); }, true, 0},
      {"erase", [](Dos& d) { return d.erase("Staff.Dbf"); }, true, 0},
      {"erase again", [](Dos& d) { return d.erase("staff.dbf"); }, false, kFileNotFound},
      {"erase in a missing directory", [](Dos& d) { return d.erase("nodir\\x.dbf"); }, false, kPathNotFound},
      {"erase a directory", [](Dos& d) { return d.erase("zzz"); }, false, kAccessDenied},
      {"erase without a disk", [](Dos& d) { return d.erase("B:X.DBF"); }, false, kDriveNotReady},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.op(dos), c.ok) << c.name;
    // The code is read after every operation, successful ones too: a success that follows a
    // failure must bring it back to 0.
    EXPECT_EQ(dos.ferror(), c.code) << c.name;
  }
  // Renaming lower.txt to its own name is not refused as a rename onto an existing file; it leaves
  // the file with the upper-case spelling.
  EXPECT_TRUE(fs::exists(t / "data/LOWER.TXT"));
  EXPECT_FALSE(fs::exists(t / "data/lower.txt"));
  EXPECT_FALSE(fs::exists(t / "data/STAFF.DBF"));
  // Two failed renames had this file as their source, so it must still be here under its old name.
  EXPECT_EQ(get(t / "data/NOTE.TXT"), "note");
}

// Name and extension are filled in separately: a ? takes the source character at its position, a *
// takes the rest of that part, and the result is upper case. With A.DBF and ?X.*, the ? gives A, X
// stays and * gives DBF, so the target is AX.DBF. With REPORT.PRN and X*.*, X stands in for R and
// * adds EPORT.
TEST(CopyTargetName, FollowsDosRules) {
  struct Case {
    const char* source;
    const char* pattern;
    const char* target;
  } cases[] = {
      {"TNAMEM.DBF", "*.SAV", "TNAMEM.SAV"},
      {"tnamem.dbf", "*.sav", "TNAMEM.SAV"},
      {"A.DBF", "?X.*", "AX.DBF"},
      {"LONGNAME.DBF", "*.", "LONGNAME"},
      {"FILE.TXT", "NEW.*", "NEW.TXT"},
      {"FILE", "*.BAK", "FILE.BAK"},
      {"A.B", "*.*", "A.B"},
      {"README", "*", "README"},
      {"REPORT.PRN", "X*.*", "XEPORT.PRN"},
      {"PERSNL.DBF", "????.*", "PERS.DBF"},
      {"TAHIST.DBF", "T*.OLD", "TAHIST.OLD"},
      {"DATA.DBF", "COPY.DBF", "COPY.DBF"},
  };
  for (const Case& c : cases) EXPECT_EQ(copy_target_name(c.source, c.pattern), c.target) << c.pattern;
}

// A ? at the end of a part may match nothing, so A?.DBF takes A.DBF, and *.* takes a name without
// a dot. The last row sets many stars against a long run of A with no B; a matcher that tried
// every way to split the run would take very long to say no.
TEST(NameMatches, DosPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.dbf", "TNAMEM.DBF", true},
      {"*.DBF", "tnamem.dbf", true},
      {"*.dbf", "TNAMEM.DBT", false},
      {"*.dbf", "X.DBF.BAK", false},
      {"*.*", "README", true},
      {"*", "A.B", true},
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"?NAMEM.*", "TNAMEM.NTX", true},
      {"A?.DBF", "A.DBF", true},
      {"A?.DBF", "AB.DBF", true},
      {"A?.DBF", "ABC.DBF", false},
      {"Q???????.*", "Q1234567.DBF", true},
      {"Q???????.*", "Q12.DBF", true},
      {"T*", "TAHIST.DBF", true},
      {"*A*A*A*A*B", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosFiles, CopyByPatternLikeDos) {
  // Sets access and modification time far in the past, so the later comparison can only hold if
  // copy carries the time over and does not leave the moment of copying.
  timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, (t / "data/persnl.dbf").c_str(), old_times, 0);

  // The result is the number of files copied. Only the two .DBF files directly in data count; the
  // one in zzz is not reached.
  EXPECT_EQ(dos.copy("*.dbf", "*.sav"), 2);
  EXPECT_EQ(get(t / "data/TNAMEM.SAV"), "company table");  // the old copy replaced
  EXPECT_EQ(get(t / "data/PERSNL.SAV"), "employees");      // new files get upper-case names
  EXPECT_EQ(fs::last_write_time(t / "data/PERSNL.SAV"), fs::last_write_time(t / "data/persnl.dbf"));
  EXPECT_FALSE(fs::exists(t / "data/NOTE.SAV"));
  EXPECT_FALSE(has_temp_files(t.path()));

  EXPECT_EQ(dos.run_command("copy *.dbf *.sav >nul"), 2);
  EXPECT_EQ(dos.copy("tnamem.dbf", "zzz\\backup.dbf"), 1);
  EXPECT_EQ(get(t / "data/zzz/BACKUP.DBF"), "company table");
  EXPECT_EQ(dos.copy("*.DBF", "A:"), 2);
  EXPECT_EQ(get(t / "a/PERSNL.DBF"), "employees");
  // zzz now holds two files, its own TNAMEM.DBF and the BACKUP.DBF copied there above. Its
  // TNAMEM.DBF also replaces the one the previous copy put on A, hence the changed content below.
  EXPECT_EQ(dos.copy("zzz", "A:\\"), 2);  // a directory: all its files
  EXPECT_EQ(get(t / "a/TNAMEM.DBF"), "practice");
  // A pattern that matches nothing copies 0 files without an error, while a plain name that is
  // missing throws, as the table below shows.
  EXPECT_EQ(dos.copy("*.xyz", "*.sav"), 0);

  struct Bad {
    const char* source;
    const char* target;
    int code;
  } bad[] = {
      {"*.dbf", "one.dbf", kAccessDenied},      {"tnamem.dbf", "TNAMEM.DBF", kAccessDenied},
      {"missing.dbf", "x.dbf", kFileNotFound},  {"nodir\\*.dbf", "*.sav", kPathNotFound},
      {"*.dbf", "nodir\\*.sav", kPathNotFound}, {"*.dbf", "B:", kDriveNotReady},
  };
  // ADD_FAILURE is reached only if copy returns, so a bad pair that is accepted fails the test
  // just as a wrong code does.
  for (const Bad& b : bad) {
    try {
      dos.copy(b.source, b.target);
      ADD_FAILURE() << b.source << " -> " << b.target;
    } catch (const DosError& e) {
      EXPECT_EQ(e.code(), b.code) << b.source << " -> " << b.target << ": " << e.what();
    }
  }
  // Several sources onto one plain name must be refused before the first file is written, so no
  // target may appear.
  EXPECT_FALSE(fs::exists(t / "data/ONE.DBF"));
}

TEST_F(DosFiles, CopyToAFullDisketteFailsWithoutAPartialFile) {
  // Leaves 4000 - 3000 = 1000 bytes free on A, too few for the 2000 of BIG.DAT.
  put(t / "a/OLD.DAT", std::string(3000, 'o'));
  put(t / "data/BIG.DAT", std::string(2000, 'b'));
  put(t / "data/HUGE.DAT", std::string(4500, 'h'));
  put(t / "data/NEWER.DAT", std::string(3500, 'n'));
  try {
    dos.copy("big.dat", "A:\\");
    ADD_FAILURE() << "2000 bytes fit in 1000";
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kDiskFull) << e.what();
  }
  EXPECT_FALSE(fs::exists(t / "a/BIG.DAT"));
  // 4500 bytes exceed the whole drive, so even giving up the 3000 of the old file would not make
  // room. The copy must find this out without having damaged the target.
  EXPECT_THROW(dos.copy("huge.dat", "A:\\OLD.DAT"), DosError);
  EXPECT_EQ(get(t / "a/OLD.DAT"), std::string(3000, 'o')) << "the old file stays whole";
  // Replacing a file may use the room the old one takes.
  EXPECT_EQ(dos.copy("newer.dat", "A:\\OLD.DAT"), 1);
  EXPECT_EQ(get(t / "a/OLD.DAT"), std::string(3500, 'n'));
  EXPECT_FALSE(has_temp_files(t.path()));
  // 4000 - 3500: the replaced file's 3000 bytes are no longer counted.
  EXPECT_EQ(dos.free_space('A'), 500u);
}

TEST_F(DosFiles, ListingShowsNamesSizesDatesAndDirectories) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and the date reads 20260314.
  tm.tm_year = 2026 - 1900, tm.tm_mon = 2, tm.tm_mday = 14, tm.tm_hour = 9, tm.tm_min = 26, tm.tm_sec = 53;
  // A negative value lets mktime work out whether daylight saving applies, so the local hour stays
  // 9 in whatever zone the test runs.
  tm.tm_isdst = -1;
  timespec when[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  utimensat(AT_FDCWD, (t / "data/TNAMEM.DBF").c_str(), when, 0);
  // A name that starts with a dot must stay out of the *.* listings below.
  put(t / "data/.hidden", "x");

  std::vector<DirEntry> dbf = dos.list("*.dbf");
  // Stops the test on a mismatch, because the next lines index both entries. persnl.dbf is listed
  // in upper case and sorted by that name.
  ASSERT_EQ(names_of(dbf), (std::vector<std::string>{"PERSNL.DBF", "TNAMEM.DBF"}));
  EXPECT_EQ(dbf[0].size, 9u);
  EXPECT_EQ(dbf[1].size, 13u);
  EXPECT_EQ(dbf[1].date.dtos(), "20260314");
  EXPECT_EQ(dbf[1].time, "09:26:53");
  EXPECT_FALSE(dbf[1].directory);

  // The entries . and .. come only when directories are asked for, and not in the root of A. A
  // bare directory name lists what is inside it.
  struct Case {
    const char* pattern;
    bool directories;
    std::vector<std::string> names;
  } cases[] = {
      {"*.*", true, {".", "..", "NOTE.TXT", "PERSNL.DBF", "TNAMEM.DBF", "TNAMEM.SAV", "ZZZ"}},
      {"*.*", false, {"NOTE.TXT", "PERSNL.DBF", "TNAMEM.DBF", "TNAMEM.SAV"}},
      {"?NAMEM.*", false, {"TNAMEM.DBF", "TNAMEM.SAV"}},
      {"zzz", false, {"TNAMEM.DBF"}},
      {"ZZZ\\", true, {".", "..", "TNAMEM.DBF"}},
      {"A:\\*.*", true, {}},
      {"tnamem.dbf", false, {"TNAMEM.DBF"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(dos.list(c.pattern, c.directories)), c.names) << c.pattern;
  std::vector<DirEntry> with_dirs = dos.list("*.*", true);
  // Entries are sorted by name, so the last one is ZZZ, the only subdirectory of data.
  EXPECT_TRUE(with_dirs.back().directory);

  struct Bad {
    const char* pattern;
    int code;
  } bad[] = {{"B:*.*", kDriveNotReady}, {"nodir\\*.*", kPathNotFound}, {"E:\\*.*", kInvalidDrive}};
  for (const Bad& b : bad) {
    try {
      dos.list(b.pattern);
      ADD_FAILURE() << b.pattern;
    } catch (const DosError& e) {
      EXPECT_EQ(e.code(), b.code) << b.pattern;
    }
  }
}

// Files in subdirectories use up room as well: 4000 - 1500 - 600 leaves 1900.
TEST_F(DosFiles, FreeSpaceOfASizedDriveCountsItsWholeTree) {
  EXPECT_EQ(dos.free_space('A'), 4000u);
  put(t / "a/SUB/PART.DAT", std::string(1500, 'x'));
  put(t / "a/ROOT.DAT", std::string(600, 'x'));
  EXPECT_EQ(dos.free_space('A'), 1900u);
  put(t / "a/MORE.DAT", std::string(3000, 'x'));  // written past the drive's back
  // The files now add up to 5100 bytes on a drive of 4000; the answer stops at 0 and must not go
  // negative or wrap round.
  EXPECT_EQ(dos.free_space('A'), 0u);
  // No size is set for C, so the exact figure is unknown here and only a positive one can be
  // expected.
  EXPECT_GT(dos.free_space('C'), 0u);
  EXPECT_THROW(dos.free_space('B'), DosError);
}

TEST_F(DosFiles, WipingADisketteErasesOnlyItsOwnPlainFiles) {
  put(t / "a/OLD.DAT", "old");
  put(t / "a/.hidden", "h");
  put(t / "a/SUB/KEEP.DAT", "below");
  put(t / "outside.dat", "outside");
  // Both links lead out of the diskette directory. Following either would delete files that are
  // not on the diskette, so links are neither erased nor counted.
  fs::create_symlink(t / "outside.dat", t / "a/LINK.DAT");
  fs::create_directory_symlink(t / "data", t / "a/DATA");
  // Counts OLD.DAT and .hidden: unlike a listing, the wipe includes dot files, but it does not go
  // down into SUB.
  EXPECT_EQ(dos.erase_plain_files('A'), 2);
  EXPECT_FALSE(fs::exists(t / "a/OLD.DAT"));
  EXPECT_FALSE(fs::exists(t / "a/.hidden"));
  EXPECT_EQ(get(t / "a/SUB/KEEP.DAT"), "below");
  EXPECT_TRUE(fs::is_symlink(t / "a/LINK.DAT"));
  EXPECT_EQ(get(t / "outside.dat"), "outside");
  EXPECT_EQ(get(t / "data/TNAMEM.DBF"), "company table");
  EXPECT_THROW(dos.erase_plain_files('B'), DosError);  // no drive B
  // C is ready and holds files, yet it is refused, so the wipe cannot empty the data directory.
  EXPECT_THROW(dos.erase_plain_files('C'), DosError);
}

// The {n} in the setting is replaced by the diskette number. disk2 is left out on purpose, to act
// as an empty drive.
TEST(DosDiskettes, APatternSettingNamesOneDirectoryPerDiskette) {
  TempDir t;
  fs::create_directories(t / "disk1");
  fs::create_directories(t / "disk3");
  Dos dos(fixed_settings({{"KESTREL_DRIVE_A", (t / "disk{n}").string()}, {"KESTREL_DRIVE_A_SIZE", "100"}}),
          t.path());
  EXPECT_TRUE(dos.per_diskette('A'));
  EXPECT_FALSE(dos.per_diskette('B'));
  // No diskette has been chosen yet, so this shows that the drive starts with number 1.
  dos.write_file("A:ONE.DAT", "1");
  EXPECT_EQ(get(t / "disk1/ONE.DAT"), "1");
  dos.set_diskette('A', 2);  // no such directory: no diskette in the drive
  EXPECT_FALSE(dos.drive_ready('A'));
  EXPECT_FALSE(dos.exists("A:ONE.DAT"));
  dos.set_diskette('A', 3);
  EXPECT_TRUE(dos.drive_ready('A'));
  EXPECT_EQ(dos.free_space('A'), 100u);  // each diskette has the whole capacity
  dos.write_file("A:THREE.DAT", std::string(60, 'x'));
  EXPECT_EQ(dos.free_space('A'), 40u);
  // The real path is turned back into DOS form through the directory of the diskette now in the
  // drive.
  EXPECT_EQ(dos.to_dos(t / "disk3/THREE.DAT"), "A:\\THREE.DAT");
  dos.set_diskette('A', 1);
  EXPECT_EQ(dos.read_file("A:ONE.DAT"), "1");
}

TEST_F(DosFiles, DirectoriesAndWholeFiles) {
  dos.make_dir("A:\\new");
  EXPECT_TRUE(fs::is_directory(t / "a/NEW"));
  EXPECT_THROW(dos.make_dir("A:\\NEW"), DosError);
  EXPECT_THROW(dos.make_dir("nodir\\sub"), DosError);
  dos.write_file("A:\\new\\zxq.set", "settings");
  EXPECT_EQ(dos.read_file("a:\\NEW\\ZXQ.SET"), "settings");
  // The directory still holds ZXQ.SET, so removing it must fail; it succeeds further down once
  // that file is erased.
  try {
    dos.remove_dir("A:\\NEW");
    ADD_FAILURE();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kAccessDenied) << e.what();
  }
  // Makes zzz current, so the dot below names the current directory, which has an error code of
  // its own. It stays current for the rest of the test.
  dos.change_dir("zzz");
  try {
    dos.remove_dir(".");
    ADD_FAILURE();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kRemoveCurrentDir);
  }
  EXPECT_TRUE(dos.erase("A:\\NEW\\ZXQ.SET"));
  dos.remove_dir("A:\\NEW");
  EXPECT_FALSE(fs::exists(t / "a/NEW"));

  try {
    // A is empty again by now, so 4001 bytes is exactly one more than it can hold.
    dos.write_file("A:\\BIG.DAT", std::string(4001, 'x'));
    ADD_FAILURE();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kDiskFull);
  }
  EXPECT_FALSE(fs::exists(t / "a/BIG.DAT"));
  try {
    dos.read_file("missing.mem");
    ADD_FAILURE();
  } catch (const DosError& e) {
    EXPECT_EQ(e.code(), kFileNotFound);
  }
}

// The result is the number of files handled, or 0 for directory and drive commands. Rows depend on
// each other: del *.sav finds the two files the first copy left, and cd .. must come before rd,
// since the current directory cannot be removed.
TEST_F(DosFiles, CommandLinesRunInProcess) {
  put(t / "data/a.txt", "a");
  struct Case {
    const char* line;
    int result;
  } cases[] = {
      {"copy *.dbf *.sav > nul", 2},
      {"COPY /Y note.txt A:", 1},
      {"del *.sav", 2},
      {"ren *.txt *.bak", 2},
      {"md work", 0},
      {"cd work", 0},
      {"cd ..", 0},
      {"rd work", 0},
      {"erase a.bak", 1},
      {"", 0},
      {"A:", 0},
      {"C:", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dos.run_command(c.line), c.result) << c.line;
  EXPECT_TRUE(fs::exists(t / "data/NOTE.BAK"));
  EXPECT_TRUE(fs::exists(t / "a/NOTE.TXT"));
  EXPECT_FALSE(fs::exists(t / "data/TNAMEM.SAV"));
  // Lines the runner does not support must throw; a plain 0 would look like the success of md or
  // cd.
  for (const char* line : {"format c:", "copy a+b c", "del", "ren x.txt ..\\y.txt", "dir | more"}) {
    EXPECT_THROW(dos.run_command(line), DosError) << line;
  }
  try {
    dos.run_command("echo hello");
    ADD_FAILURE();
  } catch (const DosError& e) {
    EXPECT_STREQ(e.what(), "Bad command or file name");
  }
}

// An error names a file of this machine by its real path, as the user knows it, and one on a diskette drive
// in DOS form, as the diskette screens show it.
TEST_F(DosFiles, ErrorsNameFilesByTheirRealPath) {
  // Messages carry the resolved path, so the expected text has to be resolved too in case the
  // temporary directory is reached through a link.
  const std::string data = fs::canonical(t / "data").string();
  struct Case {
    const char* what;
    std::function<void()> fails;
    std::string named;
  };
  // A missing name is expected in upper case, as it would be created, and an existing one in its
  // spelling on disk, such as zzz.
  const std::vector<Case> cases = {
      {"read of a missing file", [&] { dos.read_file("nosuch.txt"); }, data + "/NOSUCH.TXT"},
      {"read of a directory", [&] { dos.read_file("zzz"); }, data + "/zzz"},
      {"write into a missing directory", [&] { dos.write_file("nodir\\x.txt", "x"); }, data + "/NODIR/X.TXT"},
      {"directory that exists", [&] { dos.make_dir("zzz"); }, data + "/zzz"},
      {"copy from a missing directory", [&] { dos.copy("nodir\\*.*", "zzz"); }, data + "/NODIR"},
      {"copy of a missing file", [&] { dos.copy("gone.dbf", "zzz"); }, data + "/GONE.DBF"},
      {"diskette", [&] { dos.read_file("A:\\NOSUCH.TXT"); }, "A:\\NOSUCH.TXT"},
  };
  for (const Case& c : cases) {
    try {
      c.fails();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const DosError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(c.named), std::string::npos) << c.what << ": " << text;
      // rfind from position 0 is a test for a prefix. For the rows not on A, the message must not
      // show the DOS form of the path either.
      if (c.named.rfind("A:", 0) != 0) {
        EXPECT_EQ(text.find("C:\\"), std::string::npos) << c.what << ": " << text;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::dos
