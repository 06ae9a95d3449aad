/*
 * Drives the clock menu through scripted keys on an installed data directory and checks the
 * screen, the tables and the printout it leaves. ClockTest fills in a record layout, two employees
 * and three badges; a test then queues keys and checks on the terminal, and ck() runs clockmn()
 * over that queue, so queuing comes before ck(). Setup has to run before a transfer, since it
 * builds the TAXREF work table the transfer needs. The kill test goes round the menu: it calls
 * transfer_text() in a forked child and compares file bytes after recovery.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "clocks/clocks.h"
#include "foundation/db/transaction.h"
#include "foundation/term/keys.h"
#include "shell/module_fixture.h"

namespace kestrel::clocks {
namespace {

using shell::testing::C;
using shell::testing::N;

// The installed layout: RECID 1, CLOCK 3-5, BADGE 7-12, TIME 14-17, PUNCH 19, DEPT 21-24.
const char* const kLine = "A C01 %-6s %s %c 0100";

// Builds one punch line on the installed layout. The badge is padded to six characters so that the
// time stays in columns 14-17; a longer badge, or a time that is not four characters, would push
// the later fields out of their columns.
std::string line(const std::string& badge, const std::string& time, char punch = ' ') {
  char buf[64];
  std::snprintf(buf, sizeof buf, kLine, badge.c_str(), time.c_str(), punch);
  return buf;
}

// Base of the clock tests. Each test gets its own setup, but calls of ck() within one test share
// the data directory, so a setup or transfer done by one call is still there for the next.
class ClockTest : public shell::testing::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    struct Link {
      const char* name;
      int first, last;
    };
    // The length is worked out from the columns, both ends included: BADGE in 7 to 12 gives 6. The
    // links leave columns 2, 6, 13, 18 and 20 uncovered, which is where setup puts its fillers.
    for (const Link& l : {Link{"RECID", 1, 1}, Link{"CLOCK", 3, 5}, Link{"BADGE", 7, 12},
                          Link{"TIME", 14, 17}, Link{"PUNCH", 19, 19}, Link{"DEPT", 21, 24}}) {
      add("TAFLDS", {{"FIELDNAM", C(l.name)},
                     {"FIELDST", N(l.first)},
                     {"FIELDED", N(l.last)},
                     {"FIELDTY", C("C")},
                     {"FIELDLEN", N(l.last - l.first + 1)}});
    }
    // Each bad badge has a single thing wrong, so a refusal can have one cause: B02 is active but
    // its employee has status T, while B99 is inactive on an active employee. B01 is good on both
    // counts.
    employee("111-11-1111", "A ", "CLERK");
    employee("222-22-2222", "T ", "DRIVER");
    badge("B01", "111-11-1111", "A");
    badge("B02", "222-22-2222", "A");
    badge("B99", "111-11-1111", "I");
    sign_on("AAA");
  }
  std::vector<std::pair<std::string, std::string>> extra_settings() override { return settings_; }

  void employee(const std::string& ssn, const std::string& status, const std::string& job) {
    add("PERSNL",
        {{"SOCSECNUM", C(ssn)}, {"COMPANY", C("AAA")}, {"STATUS", C(status)}, {"JOB_CLASS", C(job)}});
  }
  void badge(const std::string& number, const std::string& ssn, const std::string& status) {
    add("TABADGE", {{"BADGENUM", C(number)}, {"SOCSECNUM", C(ssn)}, {"STATUS", C(status)}});
  }
  // Binary mode keeps the "\r\n" endings exactly as written; an empty list gives a file of no
  // bytes.
  void write_file(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(dir_ / name, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }

  // Runs the clock menu: `keys` work in it; QUIT is chosen afterwards unless `leaves`.
  void ck(const std::string& keys, bool leaves = false) {
    vt().type(keys);
    // Home puts the bar on QUIT wherever the last choice left it. With `leaves` nothing is added,
    // so a menu that wrongly stays open runs out of keys and fails below.
    if (!leaves) vt().type("{Home}{Enter}");
    try {
      clockmn(host());
    } catch (const KeyScriptExhausted&) {
      ADD_FAILURE() << "keys ran out on\n" << screen();
    }
  }
  static constexpr const char* kSetup = "{Down}{Enter}";
  static constexpr const char* kTransfer = "{Down}{Down}{Enter}";
  // TR of `file` from Monday 03/04/24; the list of what was left out is closed with Esc.
  std::string transfer(const std::string& file) { return kTransfer + file + "{Enter}03/04/24"; }

  std::vector<std::string> cards() {
    return rows("TACARDS", {"SOCSECNUM", "DATE", "ACTHR", "ACTMIN", "PUNCH", "JOBCLASS", "TIMECODE"});
  }

  std::vector<std::pair<std::string, std::string>> settings_;
};

TEST_F(ClockTest, SetupRebuildsTheFillersAndTheTransferTable) {
  // Cells only: "+", "-" and letters do nothing; Enter changes a cell.
  vt().type(kSetup);
  // Queued between two batches of keys, so it looks at the editor while ck() is running, after the
  // keys before it and ahead of those that follow.
  vt().then([&] {
    EXPECT_NE(row(7).find("Field Link"), std::string::npos);
    EXPECT_EQ(row(4).substr(67, 8), "Record 1");
  });
  vt().type("+-b{Down}{Down}{Down}{Down}{Down}{Enter}DEPTNO{Enter}{Esc}");
  ck("");
  // Six links and five one-column fillers.
  EXPECT_EQ(rows("TAFLDS", {"FIELDNAM", "FIELDST", "FIELDED", "FIELDLEN"}).size(), 11u);
  host().db().close_all();
  db::WorkArea& x = host().db().select(1);
  x.open("TAXREF");
  std::string fields;
  for (const db::FieldDef& f : x.fields()) fields += f.name + ":" + std::to_string(f.len) + " ";
  // A filler is numbered by its place among the fields, not by its column: the gap at column 13 is
  // the sixth field, so FILL6. After the layout's fields come the ones a time card needs. DEPTNO
  // shows that the cell edited above reached the new table.
  EXPECT_EQ(fields,
            "RECID:1 FILL2:1 CLOCK:3 FILL4:1 BADGE:6 FILL6:1 TIME:4 FILL8:1 PUNCH:1 FILL10:1 DEPTNO:4 DATE:8 "
            "SOCSECNUM:11 ACTHR:2 ACTMIN:2 JOBCLASS:6 ");
  x.close();
  // A second setup drops the fillers of the first before it makes them again.
  ck(std::string(kSetup) + "{Esc}");
  EXPECT_EQ(rows("TAFLDS", {"FIELDNAM"}).size(), 11u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TEMPT.DBF"));
}

TEST_F(ClockTest, ARefusedLayoutKeepsTheTransferTable) {
  ck(std::string(kSetup) + "{Esc}");
  // The write time is compared rather than the content, so even a rebuild with the same fields
  // would be noticed.
  const auto before = std::filesystem::last_write_time(dir_ / "TAXREF.DBF");
  // BADGE (third in column order) from column 3: its width no longer matches.
  vt().type(std::string(kSetup) + "{Down}{Down}{Right}{Enter}3{Enter}{Esc}");
  // Columns 3 to 12 are ten wide, while the length cell still says 6.
  vt().then([&] { EXPECT_TRUE(on_screen("width 6 does not match columns 3 to 12")) << screen(); });
  vt().type(" ");
  vt().then([&] { EXPECT_TRUE(on_screen("not rebuilt")); });
  vt().type(" ");
  ck("");
  EXPECT_EQ(std::filesystem::last_write_time(dir_ / "TAXREF.DBF"), before);
}

TEST_F(ClockTest, TransferTakesTheGoodBadgesListsTheOthersAndNeverDoubles) {
  // A card from before the transfer, to show that it is kept as it was.
  add("TACARDS", {{"SOCSECNUM", C("111-11-1111")},
                  {"DATE", Value::date(Date::from_ymd(2024, 3, 1))},
                  {"ACTHR", C("09")},
                  {"ACTMIN", C("00")},
                  {"PUNCH", C("1")}});
  ck(std::string(kSetup) + "{Esc}");
  write_file("CLOCK.TXT", {"H C01 EXPORT", line("B02", "0750"), line("B01", "0800"), line("B77", "0810"),
                           line("B01", "1200", 'L'), line("B99", "1210"), line("B01", "2561"),
                           line("B01", "1630", 'O'), line("B01", "0805"), "T C01 END"});
  struct Run {
    const char* name;
    std::vector<std::string> listed;
  };
  const std::vector<std::string> first_listed = {"B01 time not a time of day: \"2561\" (line 7)",
                                                 "B02 inactive employee (line 2)", "B77 no badge (line 4)",
                                                 "B99 inactive badge (line 6)"};
  // On the second run the four good punches are refused as already present, on top of the same
  // four faults, which makes eight left out and none transferred.
  std::vector<std::string> second_listed = first_listed;
  for (const char* l : {"B01 already in the time cards (line 3)", "B01 already in the time cards (line 5)",
                        "B01 already in the time cards (line 8)", "B01 already in the time cards (line 9)"})
    second_listed.push_back(l);
  for (const Run& run : {Run{"first", first_listed}, Run{"second", second_listed}}) {
    SCOPED_TRACE(run.name);
    vt().type(transfer("CLOCK.TXT"));
    vt().then([&] {
      for (const std::string& l : run.listed) EXPECT_TRUE(on_screen(l)) << l << "\n" << screen();
      EXPECT_TRUE(on_screen(run.listed.size() == 4 ? "4 punches transferred, 4 left out"
                                                   : "0 punches transferred, 8 left out"));
    });
    vt().type("{Enter}{Down}{Esc}");  // the list stays until Esc
    ck("");
    // A blank punch becomes code 1, and both L and O become 4. The list is the same after both
    // runs, which is the proof that nothing doubles.
    EXPECT_EQ(cards(),
              (std::vector<std::string>{
                  "111-11-1111|03/01/24|09|00|1|      |REG", "111-11-1111|03/04/24|08|00|1|CLERK |REG",
                  "111-11-1111|03/04/24|12|00|4|CLERK |REG", "111-11-1111|03/04/24|16|30|4|CLERK |REG",
                  "111-11-1111|03/05/24|08|05|1|CLERK |REG"}));
  }
  // The work table also ends with four rows, not eight, after the two runs.
  EXPECT_EQ(rows("TAXREF", {"BADGE", "PUNCH", "SOCSECNUM", "ACTHR", "ACTMIN"}).size(), 4u);
}

int g_points = 0;
int g_kill_at = 0;
// Ends the child at once with status 3. _exit() runs no destructors, so the transaction gets no
// chance to roll itself back and its files stay as a sudden stop leaves them. With g_kill_at at 0
// it never fires, since the count is already 1 at the first comparison.
void kill_point(const char*) {
  if (++g_points == g_kill_at) ::_exit(3);
}

std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A transfer killed part way (at the n-th point where it can be cut off) leaves the time cards and the work
// table all as they were or all as the transfer makes them, once the next start has rolled it back.
TEST_F(ClockTest, AKilledTransferIsAllOrNothing) {
  ck(std::string(kSetup) + "{Esc}");
  // Closes the tables so that the bytes read below, and the copies made from this directory, are
  // not taken while tables are open.
  host().db().close_all();
  const std::string text = line("B01", "0800") + "\r\n" + line("B01", "1200", 'L') + "\r\n";
  const std::vector<std::string> files = {"TACARDS.DBF", "TASSN.NTX", "TAXREF.DBF"};
  auto snapshot = [&files](const std::filesystem::path& d) {
    std::vector<std::string> out;
    for (const std::string& f : files) out.push_back(bytes_of(d / f));
    return out;
  };
  const std::vector<std::string> before = snapshot(dir_);
  // Runs the transfer on a copy of the data directory, killed at point `at` (0: not killed); gives the
  // number of points it passed (or 255 when killed) and the files after the next start's recovery.
  auto run = [&](int at, std::vector<std::string>& after) {
    const std::filesystem::path copy = dir_ / ("run" + std::to_string(at));
    std::filesystem::create_directories(copy);
    // Only plain files are copied, so the run directories made inside dir_ by earlier calls are
    // left out.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), copy / e.path().filename());
    // The hook, the counters and the changed data directory live in the child alone; the parent's
    // own recovery below passes no kill point.
    const pid_t child = ::fork();
    if (child == 0) {
      host().set_data_dir(copy);
      g_points = 0;
      g_kill_at = at;
      db::Transaction::set_hook(kill_point);
      transfer_text(host(), text, Date::from_ymd(2024, 3, 4));
      ::_exit(g_points);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    db::recover(copy);
    after = snapshot(copy);
    // Status 3 means killed, any other status is the count of points passed, and -1 means the
    // child did not exit normally. An exit status keeps eight bits, so a count comes through whole
    // only up to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::vector<std::string> done;
  const int points = run(0, done);
  // More than 3, so that a finished run's count cannot be taken for the kill status 3; it also
  // keeps the points chosen below at 1 or more.
  ASSERT_GT(points, 3);
  // If the transfer changed no card, before and after would be equal and the loop would prove
  // nothing.
  ASSERT_NE(done[0], before[0]);
  for (int at : {1, 2, points / 2, points - 2, points - 1, points}) {
    std::vector<std::string> after;
    EXPECT_EQ(run(at, after), 3) << at;
    // The three files are compared as one set, so new cards beside an old index or work table
    // match neither state and fail.
    EXPECT_TRUE(after == before || after == done) << "killed at point " << at << " of " << points;
  }
}

TEST_F(ClockTest, AMissingImportFileLeavesTheClockMenu) {
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"NOSUCH.TXT", "Import file NOSUCH.TXT   not found"},
                        Case{"", "Import file              not found"}}) {
    // The second Enter accepts the date as offered; with an empty name the first one accepts a
    // blank file name.
    vt().type(std::string(kTransfer) + c.name + "{Enter}{Enter}");
    vt().then([&] { EXPECT_TRUE(on_screen(c.message)) << screen(); });
    // The space answers the message. No QUIT is typed, because the failed transfer has already
    // ended the menu.
    ck(" ", true);
  }
  EXPECT_TRUE(cards().empty());
}

TEST_F(ClockTest, AFileWithoutPunchesOrATransferWithoutSetupChangesNothing) {
  write_file("EMPTY.TXT", {});
  write_file("HEAD.TXT", {"H C01 EXPORT", "T C01 END"});
  struct Case {
    bool setup_first;
    const char* file;
    const char* message;
  };
  // The case without setup has to come first, since a setup stays in the data directory for the
  // cases after it.
  for (const Case& c : {Case{false, "HEAD.TXT", "run SU"}, Case{true, "EMPTY.TXT", "holds no punches"},
                        Case{true, "HEAD.TXT", "holds no punches"}}) {
    if (c.setup_first) ck(std::string(kSetup) + "{Esc}");
    vt().type(transfer(c.file));
    vt().then([&] { EXPECT_TRUE(on_screen(c.message)) << screen(); });
    ck(" ");
  }
  EXPECT_TRUE(cards().empty());
}

TEST_F(ClockTest, BadgeAndClockPrintoutsListTheirColumns) {
  add("TACLOCK",
      {{"CLOCKID", C("C01")}, {"LOCATION", C("Front office")}, {"TYPE", C("BADGE")}, {"CONNECT", C("COM1")}});
  // CT is three down from the top. The menu comes back with the bar on the last choice, so BT is
  // then only one further down.
  ck("{Down}{Down}{Down}{Enter}Y{Down}{Enter}Y");
  const std::string text = printout();
  EXPECT_NE(text.find("Clock   Location    Type    Connect"), std::string::npos);
  EXPECT_NE(text.find("  C01   Front office          BADGE   COM1                "), std::string::npos)
      << text;
  EXPECT_NE(text.find("Social   Badge   Status"), std::string::npos);
  EXPECT_NE(text.find("  111-11-1111  B01     A"), std::string::npos) << text;
  EXPECT_NE(text.find("  111-11-1111  B99     I"), std::string::npos);
}

class PollTest : public ClockTest {
 protected:
  void SetUp() override {
    // Filled before the base SetUp, because extra_settings() hands out whatever settings_ holds
    // when it is called. The command writes a file, prints a line and fails with status 3, so one
    // run covers all three parts of the report.
    settings_ = {
        {"KESTREL_POLL", "printf 'A C01 B01    0800  \\n' > POLL.TXT; echo fetched 1 punch; exit 3"}};
    ClockTest::SetUp();
  }
};

TEST_F(PollTest, PollRunsTheCommandInTheDataDirectoryAndSaysWhatItWrote) {
  vt().type("{End}{Enter}");
  vt().then([&] {
    EXPECT_TRUE(on_screen("exit status 3")) << screen();
    EXPECT_TRUE(on_screen("It wrote POLL.TXT"));
    EXPECT_TRUE(on_screen("fetched 1 punch"));
  });
  ck(" ");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "POLL.TXT"));
}

// Here settings_ is left empty, so PL has no command to run and the message names the setting that
// is wanted.
TEST_F(ClockTest, PollWithoutTheSettingSaysSoAndChangesNothing) {
  const auto before = std::filesystem::last_write_time(dir_ / "TACARDS.DBF");
  vt().type("{End}{Enter}");
  vt().then([&] { EXPECT_TRUE(on_screen("KESTREL_POLL")) << screen(); });
  ck(" ");
  EXPECT_EQ(std::filesystem::last_write_time(dir_ / "TACARDS.DBF"), before);
}

}  // namespace
}  // namespace kestrel::clocks
