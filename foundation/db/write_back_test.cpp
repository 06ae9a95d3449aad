// Record changes held back in the read-ahead window: reads see them at once, and every way out of the window
// (moving it, appending, flushing, closing, the wait for a key) puts them in the file exactly as written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/db/test_util.h"
#include "foundation/db/workarea.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/print/file_size_limit.h"
#include "foundation/term/keys.h"
#include "foundation/term/virtual_terminal.h"

namespace kestrel::db {
namespace {

using testing::DbTest;
using testing::read_file;

// NAME C30, N N6: 37-byte records, so 64 KiB of read-ahead holds about 1,770 of them.
constexpr int kHeader = 32 * 2 + 33;
constexpr int kRecord = 37;
const std::vector<FieldDef> kFields = {{"name", 'C', 30, 0}, {"n", 'N', 6, 0}};

std::string padded(const std::string& s, size_t width) {
  std::string t = s.substr(0, width);
  t.resize(width, ' ');
  return t;
}

std::string record_bytes(const std::string& name, int n) {
  char num[16];
  std::snprintf(num, sizeof num, "%6d", n);
  return " " + padded(name, 30) + num;
}

uint32_t header_count(const std::string& file) {
  const auto* p = reinterpret_cast<const unsigned char*>(file.data() + 4);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string disk_record(const std::string& file, uint32_t recno) {
  size_t at = kHeader + static_cast<size_t>(recno - 1) * kRecord;
  return at + kRecord <= file.size() ? file.substr(at, kRecord) : std::string();
}

// The file as a whole: a header count, that many records and the end mark, nothing else.
void expect_file_holds(const std::filesystem::path& path, const std::vector<std::string>& records) {
  std::string f = read_file(path);
  ASSERT_EQ(header_count(f), records.size());
  ASSERT_EQ(f.size(), kHeader + records.size() * kRecord + 1);
  EXPECT_EQ(static_cast<unsigned char>(f.back()), 0x1A);
  for (size_t i = 0; i < records.size(); ++i)
    ASSERT_EQ(disk_record(f, static_cast<uint32_t>(i + 1)), records[i]) << "record " << i + 1;
}

class WriteBack : public DbTest {
 protected:
  // A table of `n` records "R<i>", i; gives their bytes.
  std::vector<std::string> make_table(const std::string& name, int n) {
    DbfWriter w(dir / (name + ".dbf"), kFields, Date::from_ymd(2026, 3, 14));
    std::vector<std::string> recs;
    for (int i = 1; i <= n; ++i) {
      recs.push_back(record_bytes("R" + std::to_string(i), i));
      w.add(recs.back().data());
    }
    w.commit();
    return recs;
  }
  // Moves to record `r` the way a scan does, so that it lies inside the read-ahead window.
  static void scan_to(WorkArea& a, uint32_t r) {
    for (a.go_top(); a.recno() < r; a.skip()) {
    }
  }
  std::string on_disk(const std::string& name, uint32_t recno) {
    return disk_record(read_file(dir / (name + ".dbf")), recno);
  }
};

TEST_F(WriteBack, ChangeIsSeenThroughAnotherAreaAndReachesTheFile) {
  struct Case {
    const char* how;
    void (*write)(WorkAreas&, WorkArea&);
  } cases[] = {
      {"flush", [](WorkAreas&, WorkArea& a) { a.flush(); }},
      {"close", [](WorkAreas&, WorkArea& a) { a.close(); }},
      {"unlock", [](WorkAreas&, WorkArea& a) { a.unlock(); }},
      {"write_pending", [](WorkAreas& w, WorkArea&) { w.write_pending(); }},
      {"close_all", [](WorkAreas& w, WorkArea&) { w.close_all(); }},
  };
  settings.exclusive = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::vector<std::string> recs = make_table("t", 300);
    WorkArea& a = areas.select(1);
    a.open("t");
    WorkArea& b = areas.select(2);
    b.open("t", OpenOptions::as("b"));
    scan_to(a, 5);
    a.put("name", Value::chr("CHANGED"));
    a.skip();  // the change leaves the record buffer
    b.go_to(5);
    EXPECT_EQ(text(b, "name"), "CHANGED");
    b.go_to(250);  // past the window: read from the file itself
    EXPECT_EQ(text(b, "name"), "R250");
    c.write(areas, a);
    EXPECT_EQ(on_disk("t", 5), record_bytes("CHANGED", 5));
    recs[4] = record_bytes("CHANGED", 5);
    areas.close_all();
    expect_file_holds(dir / "t.dbf", recs);
  }
}

// Random walks of scans, jumps and changes over several windows, on an exclusive table (a held-back run may
// span unchanged records) and a shared one (only neighbours are held together). Every read must give the last
// bytes written, and the file must end as the model.
TEST_F(WriteBack, ChangesOverManyWindowsEndOnDiskExactlyAsWritten) {
  constexpr int kRecords = 4000;
  for (bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    std::vector<std::string> model = make_table("w", kRecords);
    WorkArea& a = areas.select(1);
    a.open("w", OpenOptions::exclusive_use(exclusive));
    std::mt19937 rng(exclusive ? 11 : 12);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto change = [&](int step) {
      std::string name = "S" + std::to_string(step);
      a.put("name", Value::chr(name));
      model[a.recno() - 1] = record_bytes(name, static_cast<int>(a.recno()));
    };
    // Whole scans first (the window moves on while changes are held), then a walk that jumps about.
    for (int pass = 0; pass < 2; ++pass)
      for (a.go_top(); !a.eof(); a.skip())
        if (pick(3) != 0) change(-pass - 1);
    for (int step = 0; step < 20000; ++step) {
      uint32_t op = pick(10);
      if (op < 6) {
        a.skip();
        if (a.eof()) a.go_top();
        if (pick(3) != 0) change(step);
      } else if (op < 8) {
        a.go_to(1 + pick(kRecords));
        change(step);
      } else if (op < 9) {
        a.skip(-static_cast<int64_t>(pick(50)));
      } else {
        a.go_to(1 + pick(kRecords));
      }
      if (!a.eof()) {
        std::string want = model[a.recno() - 1].substr(1, 30);
        ASSERT_EQ(a.get("name").str(), want) << "step " << step << " record " << a.recno();
      }
    }
    a.commit();
    for (a.go_top(); !a.eof(); a.skip())
      ASSERT_EQ(a.get("name").str(), model[a.recno() - 1].substr(1, 30)) << "record " << a.recno();
    a.close();
    expect_file_holds(dir / "w.dbf", model);
  }
}

// On a shared table another program may change a record between two that this one changed: the held-back
// write must not carry this program's old copy of it back over the other's change.
TEST_F(WriteBack, SharedTableKeepsAnotherWritersRecordBetweenHeldChanges) {
  settings.exclusive = false;
  std::vector<std::string> model = make_table("t", 40);
  WorkArea& a = areas.select(1);
  a.open("t");
  scan_to(a, 10);
  a.put("name", Value::chr("MINE10"));
  scan_to(a, 20);  // the scan reads 15 into the window as it is now
  a.put("name", Value::chr("MINE20"));
  a.go_top();
  model[9] = record_bytes("MINE10", 10);
  model[19] = record_bytes("MINE20", 20);

  std::shared_ptr<DbfFile> other = DbfFile::open(dir / "t.dbf", true, Share::kShared);
  model[14] = record_bytes("THEIRS", 15);
  other->write(15, model[14].data());
  other.reset();

  a.close();
  expect_file_holds(dir / "t.dbf", model);
}

TEST_F(WriteBack, AppendAfterHeldBackChangesKeepsTheHeaderCountTrue) {
  std::vector<std::string> model = make_table("t", 50);
  WorkArea& a = areas.select(1);
  a.open("t");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    for (scan_to(a, 2); a.recno() <= 10; a.skip()) {
      std::string name = "ROUND" + std::to_string(round);
      a.put("name", Value::chr(name));
      model[a.recno() - 1] = record_bytes(name, static_cast<int>(a.recno()));
    }
    const std::string before = read_file(dir / "t.dbf");
    a.append_blank();
    a.put("name", Value::chr("NEW"));
    a.put("n", Value::num(static_cast<double>(a.recno())));
    model.push_back(record_bytes("NEW", static_cast<int>(a.recno())));
    a.commit();
    // The appended record and the changes are held back: the file is as it was, its count true.
    EXPECT_EQ(read_file(dir / "t.dbf"), before);
    // Written back with the table still open: the count, the records before it and the new one.
    areas.write_pending();
    expect_file_holds(dir / "t.dbf", model);
  }
}

// Appended records are held back and reach the file in whole runs followed by their count: a program killed
// at any moment leaves a table whose header counts exactly the records written whole before it, as written.
TEST_F(WriteBack, AProgramKilledWhileAppendingLeavesItsCountTrue) {
  struct Case {
    const char* what;
    int flushed;  // appended and flushed before the kill
    int held;     // appended after the flush
    bool kill_in_run;
  } cases[] = {
      {"kill with appends held back", 600, 400, false},
      {"kill part way through a run longer than the hold", 0, 30000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> model = make_table("k", 10);
    for (int i = 1; i <= c.flushed + c.held; ++i) model.push_back(record_bytes("A" + std::to_string(i), i));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      WorkArea& a = areas.select(1);
      a.open("k");
      a.create_index("kname", field(a, "name"));
      for (size_t i = 10; i < model.size(); ++i) {
        if (c.kill_in_run && i == 12000) kill(getpid(), SIGKILL);  // between two runs reaching the file
        a.append_blank();
        a.put("name", Value::chr("A" + std::to_string(i - 9)));
        a.put("n", Value::num(static_cast<double>(i - 9)));
        if (static_cast<int>(i) == 9 + c.flushed) a.flush();
      }
      kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string f = read_file(dir / "k.dbf");
    const uint32_t n = header_count(f);
    if (c.kill_in_run) {
      EXPECT_GT(n, 10u) << "runs longer than the hold reach the file";
      EXPECT_LT(n, 10u + 12000u);
    } else {
      EXPECT_EQ(n, 10u + static_cast<uint32_t>(c.flushed));
    }
    ASSERT_EQ(f.size(), kHeader + n * kRecord + 1) << "nothing past the counted records but the end mark";
    model.resize(n);
    expect_file_holds(dir / "k.dbf", model);
    WorkArea& a = areas.select(1);
    a.open("k");
    EXPECT_EQ(a.lastrec(), n);
    EXPECT_EQ(a.count_uncounted(), 0u);
    a.close();
  }
}

// Records read out of order come through a mapping of the file: it must show every write at once, this
// program's and another's, and the records appended past its end.
TEST_F(WriteBack, RecordsReadOutOfOrderSeeEveryWriteAndTheGrownFile) {
  settings.exclusive = false;
  std::vector<std::string> model = make_table("m", 5000);
  WorkArea& a = areas.select(1);
  a.open("m");
  std::mt19937 rng(3);
  auto check = [&](uint32_t r) {
    a.go_to(r);
    ASSERT_EQ(a.get("name").str(), model[r - 1].substr(1, 30)) << "record " << r;
  };
  for (int i = 0; i < 200; ++i) check(1 + rng() % 5000);  // enough to read through the mapping
  a.go_to(1234);
  a.put("name", Value::chr("MINE"));
  a.commit();
  model[1233] = record_bytes("MINE", 1234);
  a.flush();
  check(1234);
  std::shared_ptr<DbfFile> other = DbfFile::open(dir / "m.dbf", true, Share::kShared);
  model[2999] = record_bytes("THEIRS", 3000);
  other->write(3000, model[2999].data());
  for (int i = 1; i <= 3000; ++i) {
    model.push_back(record_bytes("MORE" + std::to_string(i), i));
    other->append(model.back().data());
  }
  other.reset();  // written back, the file grown past the mapping
  check(3000);
  // The other program's appends are not in this one's count; reopened, they are read out of order too.
  a.close();
  a.open("m");
  for (int i = 0; i < 500; ++i) check(1 + rng() % 8000);
  for (uint32_t r = 8000; r > 7990; --r) check(r);
  a.close();
  expect_file_holds(dir / "m.dbf", model);
}

// Held appended records are read, sought, changed and deleted like any other, through every area that has
// the table open, before they reach the file.
TEST_F(WriteBack, HeldAppendsAreSeenAndChangedBeforeTheyReachTheFile) {
  settings.exclusive = false;
  std::vector<std::string> model = make_table("h", 3);
  WorkArea& a = areas.select(1);
  a.open("h");
  a.create_index("hname", field(a, "name"));
  WorkArea& b = areas.select(2);
  b.open("h", OpenOptions::as("b"));
  b.open_index("hname", field(b, "name"));
  for (int i = 4; i <= 8; ++i) {
    a.append_blank();
    a.put("name", Value::chr("NEW" + std::to_string(i)));
    a.put("n", Value::num(i));
    model.push_back(record_bytes("NEW" + std::to_string(i), i));
  }
  a.commit();
  // On a shared open each append first writes the ones held before it (another program may append next),
  // so only the last is still held back.
  EXPECT_EQ(header_count(read_file(dir / "h.dbf")), 7u) << "the last append is still held back";
  EXPECT_TRUE(b.seek(Value::chr("NEW6")));
  EXPECT_EQ(b.recno(), 6u);
  b.put("name", Value::chr("CHANGED6"));
  b.go_to(7);
  b.delete_record();
  model[5] = record_bytes("CHANGED6", 6);
  model[6][0] = '*';
  a.go_to(6);
  EXPECT_EQ(text(a, "name"), "CHANGED6");
  EXPECT_EQ(b.lastrec(), 8u);
  b.set_order(0);
  EXPECT_EQ(walk(b), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  areas.close_all();
  expect_file_holds(dir / "h.dbf", model);
}

TEST(WriteBackHost, ChangesReachTheFileBeforeTheProgramWaitsForAKey) {
  testing::TempDir dir;
  HostOptions o;
  o.data_dir = dir.path();
  o.settings = dos::fixed_settings({});
  Host host(std::move(o));
  host.db().create("t", kFields);
  db::WorkArea& a = host.area();
  a.open("t");
  for (int i = 1; i <= 5; ++i) {
    a.append_blank();
    a.put("name", Value::chr("R" + std::to_string(i)));
  }
  a.go_top();
  a.skip();
  a.put("name", Value::chr("SAVED"));
  a.skip();  // record 2 is written, into the window
  std::filesystem::path file = a.path();
  ASSERT_EQ(disk_record(read_file(file), 2).find("SAVED"), std::string::npos)
      << "the change should still be held back";

  std::string seen;
  host.virtual_terminal()->then([&] { seen = disk_record(read_file(file), 2).substr(1, 5); });
  host.virtual_terminal()->type("x");
  EXPECT_EQ(host.keyboard().inkey(), 'x');
  EXPECT_EQ(seen, "SAVED");
}

TEST(WriteBackHost, TheHookRunsOnlyWhereTheKeyboardReallyWaits) {
  Screen screen;
  VirtualTerminal vt;
  Keyboard kb(screen, vt);
  int runs = 0;
  kb.set_before_wait([&] { ++runs; });
  kb.stuff('a');
  EXPECT_EQ(kb.inkey(), 'a');
  EXPECT_EQ(runs, 0) << "a stuffed key needs no wait";
  EXPECT_EQ(kb.inkey(std::chrono::milliseconds(0)), key::kNone);
  EXPECT_EQ(runs, 0) << "a look at the keyboard does not wait";
  vt.type("b");
  EXPECT_EQ(kb.read("X"), 'b');
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(kb.inkey(std::chrono::milliseconds(5)), key::kNone);
  EXPECT_EQ(runs, 2);
}

// A table in exclusive use (one area only) is read where its file's mapping holds the records while it holds
// nothing back: a change held back, one written at once and an append are each seen by the next read, a
// record read in place reads right after the mapping is renewed (and a view of it taken before still holds
// it), and the stored records read whole hold every change.
TEST_F(WriteBack, RecordsReadInPlaceSeeEveryChange) {
  std::vector<std::string> model = make_table("t", 300);
  WorkArea& a = areas.select(1);
  a.open("t");
  scan_to(a, 300);  // a pass past its first read-ahead: from here on in place
  scan_to(a, 5);
  a.put("name", Value::chr("HELD"));
  a.skip();  // the change is held back in the window
  a.skip(-1);
  EXPECT_EQ(text(a, "name"), "HELD");
  model[4] = record_bytes("HELD", 5);
  areas.write_pending();  // in the file: read in place again
  a.go_to(6);
  a.go_to(5);
  EXPECT_EQ(text(a, "name"), "HELD");
  a.go_to(200);  // outside the window: written to the file at once
  a.put("name", Value::chr("DIRECT"));
  a.go_to(201);
  a.go_to(200);
  EXPECT_EQ(text(a, "name"), "DIRECT");
  model[199] = record_bytes("DIRECT", 200);
  const auto append = [&](const char* name) {  // a record with its number blank
    a.append_blank();
    a.put("name", Value::chr(name));
    a.commit();
    model.push_back(" " + padded(name, 30) + std::string(6, ' '));
  };
  append("NEW");  // held as appended
  a.go_to(300);
  a.go_to(301);
  EXPECT_EQ(text(a, "name"), "NEW");
  for (int i = 0; i < 100; ++i) append("MORE");
  areas.write_pending();
  a.go_to(7);  // in place, in a mapping of the file as it was before the appends
  const std::string_view seven = a.raw(0);
  const std::string_view all = a.stored_records();  // the mapping renewed
  EXPECT_EQ(text(a, "name"), "R7");
  EXPECT_EQ(seven.substr(0, 2), "R7");
  ASSERT_EQ(all.size(), model.size() * kRecord);
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(all.substr(i * kRecord, kRecord), model[i]) << i + 1;
  a.close();
  expect_file_holds(dir / "t.dbf", model);
}

// A pass that reads in place steps onto the changes made ahead of it, held back or written, and skips the
// deleted records from the moment deleted ones are hidden.
TEST_F(WriteBack, APassInPlaceSeesChangesMadeAheadOfIt) {
  make_table("t", 300);
  WorkArea& a = areas.select(1);
  a.open("t");
  scan_to(a, 300);  // a pass past its first read-ahead: from here on in place
  scan_to(a, 100);
  a.go_to(102);
  a.put("name", Value::chr("HELD"));
  a.go_to(100);  // the change is held back in the window
  a.skip();
  a.skip();
  EXPECT_EQ(a.recno(), 102u);
  EXPECT_EQ(text(a, "name"), "HELD");
  a.go_to(104);
  a.put("name", Value::chr("WRITTEN"));
  a.delete_record();
  areas.write_pending();  // in the file: read in place again
  a.go_to(102);
  a.skip();
  a.skip();
  EXPECT_EQ(text(a, "name"), "WRITTEN");
  a.go_to(102);
  a.skip();
  settings.deleted = true;
  a.skip();
  EXPECT_EQ(a.recno(), 105u);
  EXPECT_EQ(text(a, "name"), "R105");
}

TEST_F(WriteBack, EveryAreaClosesWhenOneCannotWriteWhatItHeld) {
  make_table("big", 300);
  std::vector<std::string> small = make_table("small", 10);
  const auto big_size = std::filesystem::file_size(dir / "big.dbf");
  WorkArea& a = areas.select(1);
  a.open("big");
  a.append_blank();  // held as appended: it reaches the file when the area closes
  a.put("name", Value::chr("LOST"));
  a.commit();
  WorkArea& b = areas.select(2);
  b.open("small");
  scan_to(b, 3);
  b.put("name", Value::chr("KEPT"));
  b.skip();
  small[2] = record_bytes("KEPT", 3);
  ASSERT_EQ(std::filesystem::file_size(dir / "big.dbf"), big_size);
  {
    print::testing::FileSizeLimit limit(big_size);  // the big table cannot grow; the small one has room
    EXPECT_THROW(areas.close_all(), Error);
  }
  // An area left open would write what it holds later, over whatever has been put back meanwhile.
  EXPECT_FALSE(a.used());
  EXPECT_FALSE(b.used());
  expect_file_holds(dir / "small.dbf", small);
}

}  // namespace
}  // namespace kestrel::db
