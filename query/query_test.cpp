/*
 * Runs the query writer on small dBASE tables and checks the screen, the query state and the files
 * left on disk. A scripted test queues keys, awaited texts and callbacks on the virtual terminal;
 * the later call of RW, ZXQ or one section then works through them in order. The script must
 * therefore be complete before the call, and locals captured by reference are filled during it and
 * compared afterwards. A pending count of zero shows that no queued step was left over. Other
 * tests fill a QueryState and call the index, naming or listing functions directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/dos/memfile.h"
#include "foundation/term/keys.h"
#include "query/test_fixture.h"

namespace kestrel::query::testing {
namespace {

TEST_F(QueryTest, TagSelectSortWhereAndBrowse) {
  // Holds more names than the query should return: ADAMS, O'BRIEN and a]b must be missing from the
  // browse.
  const std::vector<std::string> all = {"\"x\"", "1.OR..T.", "SMITH", "Smithers", "O'BRIEN", "ADAMS", "a]b"};
  expect_seen("[Enter]=tag file");
  vt().then([&] {
    EXPECT_NE(row(6).find(".. <PARENT>  <DIR>"), std::string::npos) << screen();
    EXPECT_NE(row(7).find(" JOBS.DBF"), std::string::npos);
    EXPECT_NE(row(8).find(" PEOPLE.DBF"), std::string::npos);
    EXPECT_NE(row(9).find("SUB          <DIR>"), std::string::npos);
  });
  vt().type("{Down}{Down}{Enter}");
  vt().then([&] {
    // A tagged file trades the blank before its name for the mark \x10, while its copy in the
    // tagged list keeps the blank.
    EXPECT_EQ(raw_row(8).substr(11, 11), "\x10PEOPLE.DBF");
    EXPECT_EQ(raw_row(6).substr(44, 11), " PEOPLE.DBF");
  });
  vt().type("{F10}");
  expect_seen("[SELECT]");
  vt().type("{Down}{Enter}{Enter}");  // lname, then fname (the list closed up)
  vt().then([&] { EXPECT_TRUE(seen("SELECT lname, fname")) << screen(); });
  vt().type("{F10}");
  vt().then([&] {
    EXPECT_TRUE(seen("[SORTED BY]"));
    EXPECT_FALSE(seen("notes")) << "memo fields are not offered for sorting\n" << screen();
  });
  vt().type("{Down}{Enter}{F10}");  // by lname
  expect_seen("[WHERE]");
  // The first entry of the list is not a field, so lname, fname and job are one, two and three
  // Downs away.
  vt().type("{Down}{Down}{Down}{Enter}");  // job
  expect_seen("   IS   ");
  vt().type("{Enter}");  // IS
  vt().type("{Enter}");  // EQ
  expect_seen("job = ");
  vt().type("CLERK{Enter}");
  vt().then(
      [&] { EXPECT_TRUE(seen("SELECT lname, fname SORTED BY lname WHERE job = 'CLERK'")) << screen(); });
  vt().type("{F10}");
  std::vector<std::string> browsed;
  vt().then([&] {
    // The rows are read while the browse is up, because other screens have replaced it by the time
    // RW returns.
    browsed = shown_in_order(all);
    EXPECT_TRUE(seen("LNAME")) << screen();
    EXPECT_TRUE(seen("FNAME"));
    EXPECT_FALSE(seen("RATE"));
  });
  vt().type("{F7}");
  expect_seen(" Printer ");
  vt().type("{Esc}{Esc}");  // no report; back to WHERE
  expect_seen("[WHERE]");
  vt().type("{Esc}{Esc}{Esc}");
  expect_seen("[EXIT]");
  vt().type("{End}{Enter}");
  bool f6 = false;
  host().keyboard().bind(key::f(6), [&](const HotKeyContext&) { f6 = true; });
  host().call("RW");
  // The index compares bytes: the quote (22 hex) comes before the digit 1 (31 hex), and SMITH
  // before Smithers because M (4D hex) is lower than m (6D hex).
  EXPECT_EQ(browsed, (std::vector<std::string>{"\"x\"", "1.OR..T.", "SMITH", "Smithers"}));
  EXPECT_TRUE(temp_files().empty());
  EXPECT_TRUE(host().keyboard().bound(key::f(6)));
  EXPECT_FALSE(host().area(1).used());
  EXPECT_EQ(vt().pending(), 0u);
}

// The parent entry comes first, then DBF and QRY files with a blank where the tag mark goes, then
// subdirectories. An empty directory still gives the parent entry, and notes.txt must not appear.
TEST_F(QueryTest, DirectoryListings) {
  std::filesystem::create_directories(dir_ / "data" / "sub" / "deeper");
  std::ofstream(dir_ / "data" / "sub" / "notes.txt") << "x";
  std::ofstream(dir_ / "data" / "sub" / "week.qry") << "Week query\r\nC:\\\r\n";
  QueryState q = init_public();
  struct Case {
    std::string dir;
    std::vector<std::string> entries;
  } cases[] = {
      {host().dos().full_path("sub") + "\\", {".. <PARENT>  <DIR>", " WEEK.QRY", "DEEPER       <DIR>"}},
      {host().dos().full_path("sub\\deeper") + "\\", {".. <PARENT>  <DIR>"}},
      {host().dos().full_path(".") + "\\",
       {".. <PARENT>  <DIR>", " JOBS.DBF", " PEOPLE.DBF", "SUB          <DIR>"}},
  };
  for (const Case& c : cases) {
    q.defaultdir = c.dir;
    EXPECT_EQ(directory_entries(host(), q), c.entries) << c.dir;
  }
}

TEST_F(QueryTest, TaggingTwiceUntagsAndTheListClosesUp) {
  vt().type("{Down}{Enter}{Down}{Enter}");  // JOBS, PEOPLE
  vt().then([&] {
    EXPECT_EQ(raw_row(6).substr(44, 12), " JOBS.DBF   ");
    EXPECT_EQ(raw_row(7).substr(44, 12), " PEOPLE.DBF ");
  });
  vt().type("{Up}{Enter}");  // JOBS again
  vt().then([&] {
    EXPECT_EQ(raw_row(6).substr(44, 12), " PEOPLE.DBF ");
    EXPECT_EQ(raw_row(7).substr(44, 12), std::string(12, ' '));
    // Row 14 is the ninth and last place of the tagged list, which begins at row 6.
    EXPECT_EQ(raw_row(14).substr(44, 12), std::string(12, ' '));
  });
  vt().type("{Down}{Enter}");  // untag PEOPLE: nothing tagged
  vt().type("{Esc}");
  expect_seen("No files were selected!");
  vt().type("N");
  vt().type("{Esc}");
  expect_seen("Exit Query now (Y/N)?");
  vt().type("Y");
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
  EXPECT_TRUE(temp_files().empty());
}

// Names sort as text, so the list runs T1, T10, T2 and on to T9. Nine Downs and Enters tag
// everything up to T8, and the table refused as the tenth is T9 in row 16, not T10.
TEST_F(QueryTest, ATenthTableIsRefused) {
  for (int i = 1; i <= 10; ++i) make_people("sub\\T" + std::to_string(i), {people()[0]});
  vt().type("{End}{Enter}");  // into SUB
  vt().then([&] { EXPECT_TRUE(seen(" T1.DBF")) << screen(); });
  vt().type("{Down}{Enter}{Down}{Enter}{Down}{Enter}{Down}{Enter}{Down}{Enter}");
  vt().type("{Down}{Enter}{Down}{Enter}{Down}{Enter}{Down}{Enter}");
  vt().then([&] { EXPECT_TRUE(seen(" T9.DBF")) << screen(); });
  vt().type("{Down}{Enter}");
  expect_seen("No more than nine tables can be tagged");
  vt().type(" ");
  vt().then([&] {
    EXPECT_EQ(raw_row(16).substr(11, 3), " T9") << screen();  // the tenth table stays untagged
    EXPECT_EQ(raw_row(14).substr(44, 8), " T8.DBF ");
  });
  vt().type("{Home}{Enter}");  // to the parent: every tag goes
  vt().then([&] { EXPECT_EQ(raw_row(6).substr(44, 12), std::string(12, ' ')) << screen(); });
  vt().type("{Esc}Y");
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
}

// The first table tagged becomes the main one, whatever its place in the list, so JOBS is the
// linked table here. F10 is refused with no pair picked and again with text against a number,
// before JOB to JOB goes through.
TEST_F(QueryTest, LinkingRefusesIncompleteAndMismatchedPairs) {
  vt().type("{Down}{Down}{Enter}{Up}{Enter}{F10}");  // PEOPLE first, then JOBS
  expect_seen("Pick fields which relate");
  vt().type("{F10}");
  expect_seen("A field from each file must be selected");
  vt().type(" ");
  // The child list is active now: GRADE (numeric), then the main table's JOB (text).
  vt().type("{Down}{Down}{Enter}");
  vt().type("{Down}{Down}{Enter}");
  vt().then([&] {
    EXPECT_EQ(raw_row(9).substr(9, 4), "\x10JOB") << screen();
    EXPECT_EQ(raw_row(9).substr(39, 6), "\x10GRADE");
  });
  vt().type("{F10}");
  expect_seen("The selected field types do not match");
  vt().type(" ");
  vt().type("{Esc}{Home}{Enter}{F10}");  // past the main list to the child's JOB
  expect_seen("[SELECT]");
  vt().then([&] { EXPECT_TRUE(seen("JOBS->title")) << screen(); });
  vt().type("{Down}{Enter}");                    // lname
  vt().type("{End}{Up}{Enter}{F10}{F10}{F10}");  // JOBS->title, no sort, no criteria
  std::vector<std::string> titles;
  vt().then([&] {
    titles = shown_in_order({"Office clerk", "Truck driver", "Manager"});
    EXPECT_TRUE(seen("JOBS->TITLE")) << screen();
  });
  vt().type("{F10}");
  expect_seen("[EXIT]");
  vt().type("{End}{Enter}");
  host().call("RW");
  // One title for each of the eight people, in record order because no sort was chosen; the
  // repeats show that the link follows the main table's record.
  EXPECT_EQ(titles, (std::vector<std::string>{"Office clerk", "Truck driver", "Office clerk", "Truck driver",
                                              "Office clerk", "Truck driver", "Office clerk", "Manager"}));
  EXPECT_TRUE(temp_files().empty());
  EXPECT_EQ(vt().pending(), 0u);
}

// Runs the WHERE section by itself. mainsect returns the number of the section to go to next: 4
// means that the browse may follow, 3 that WHERE is to be run again.
TEST_F(QueryTest, WhereLevelConnectivesAndParentheses) {
  QueryState q = open_people();
  query_scaffold(q);
  // "(" , lname EQ SMITH, "~", Enter on rate: GT 10, ")" then F10.
  vt().type("({Down}{Enter}{Enter}{Enter}SMITH{Enter}");
  // The ~ key puts in OR. The cursor is still on lname, so three Downs reach rate; GT is one below
  // EQ in the operator list.
  vt().type("~{Down}{Down}{Down}{Enter}{Enter}{Down}{Enter}10{Enter}){F10}");
  EXPECT_EQ(mainsect(host(), q, 3), 4);
  // The same keys build two texts: critext is the expression tested on the records, with trimmed
  // text fields and padded numbers, and swrstrg is the readable clause, where the byte FF stands
  // before the connective.
  EXPECT_EQ(q.critext, " ((trim(lname)== 'SMITH').OR.(rate >  10.00))");
  EXPECT_EQ(q.swrstrg, "WHERE (lname = 'SMITH'\xFFOR rate > 10.00)");

  // Enter right after a complete condition adds the AND first; a second Enter picks the field.
  vt().type("{Enter}");
  vt().then([&] { EXPECT_EQ(q.critext.substr(q.critext.size() - 6), ".AND. "); });
  vt().type(
      "{Down}{Enter}{Enter}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Enter}{F10}");  // BLANK
  EXPECT_EQ(mainsect(host(), q, 3), 4);
  // BLANK, nine places below EQ, takes no value and becomes empty(); the new condition goes
  // outside the closed parentheses.
  EXPECT_EQ(q.critext, " ((trim(lname)== 'SMITH').OR.(rate >  10.00)).AND. empty(fname)");

  // Unbalanced: "(" and a condition, then F10.
  q = open_people();
  vt().type("(");
  vt().type("{Down}{Enter}{Enter}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Enter}{F10}");
  expect_seen("Unbalanced parentheses in WHERE clause");
  vt().type(" ");
  // The section hands back its own number and q keeps the text so far, so a lone closing
  // parenthesis is enough in the next run.
  EXPECT_EQ(mainsect(host(), q, 3), 3);
  vt().type("){F10}");
  EXPECT_EQ(mainsect(host(), q, 3), 4);
  EXPECT_EQ(paren_balance(q.critext), 0);
  EXPECT_EQ(vt().pending(), 0u);
}

// Taking the last field ends the section without F10. On a return to it, Backspace takes the
// latest field off the SELECT line and puts it back on offer, as sel_fld shows.
TEST_F(QueryTest, ChoosingEveryFieldMovesOnAndShowsNoMoreFields) {
  QueryState q = open_people();
  query_scaffold(q);
  vt().type("{Down}{Enter}");
  // Starts at 1 because the first of the seven fields is already taken; the list closes up, so
  // Enter alone takes the next.
  for (int i = 1; i < q.numflds(); ++i) vt().type("{Enter}");
  EXPECT_EQ(mainsect(host(), q, 1), 2);
  EXPECT_EQ(q.fscnt, 7);
  EXPECT_EQ(q.selstrg, "SELECT lname, fname, job, rate, hired, active, notes");
  vt().then([&] { EXPECT_TRUE(seen(std::string(kNoMoreFields))) << screen(); });
  vt().type("{BS}");
  vt().then([&] { EXPECT_TRUE(seen("SELECT lname, fname, job, rate, hired, active ")) << screen(); });
  vt().type("{F10}");
  EXPECT_EQ(mainsect(host(), q, 1), 2);
  EXPECT_EQ(q.sel_fld, std::vector<std::string>{"notes"});
}

TEST_F(QueryTest, GaugeThresholdAndFilteredIndex) {
  struct Case {
    int records;
    bool gauge;
  } cases[] = {{49, false}, {50, true}, {120, true}};
  for (const Case& c : cases) {
    std::vector<Person> rows;
    for (int i = 0; i < c.records; ++i) {
      Person p = people()[0];
      p.last = "N" + strzero(c.records - i, 4);
      // One record in ten is a clerk: i = 3, 13, 23 and so on. The last record of the two gauge
      // tables (i = 49 and 119) is a driver.
      p.job = i % 10 == 3 ? "CLERK" : "DRIVER";
      rows.push_back(p);
    }
    const std::string name = "BIG" + std::to_string(c.records);
    make_people(name, rows);
    QueryState q = init_public();
    q.defaultdir = host().dos().full_path(".") + "\\";
    q.mainfile = name + ".DBF";
    host().db().close_all();
    host().area(1).open(name, db::OpenOptions::exclusive_use(false));
    q.indxby = "lname";
    q.critext = " (trim(job)== 'CLERK')";
    host().screen().clear();
    ASSERT_TRUE(build_sort_index(host(), q));
    EXPECT_EQ(raw_row(20).find("0%") != std::string::npos, c.gauge) << c.records;
    if (c.gauge) {
      EXPECT_EQ(raw_row(20).substr(15, 52), "0%  10%  20%  30%  40%  50%  60%  70%  80%  90% 100%");
      EXPECT_LE(q.indxmarker, 50);
    }
    // With the gauge the index holds the qualifying records (and the table's last one); without it, all.
    db::WorkArea& a = host().area(1);
    uint32_t entries = 0;
    for (a.go_top(); !a.eof(); a.skip(1)) ++entries;
    // Adding 6 before dividing counts the values of i that end in 3: 50 records give 5 and 120
    // give 12. The gauge cases expect one more, 6 and 13, because their last record does not
    // qualify but is indexed too.
    const uint32_t qualifying = static_cast<uint32_t>((c.records + 6) / 10);
    EXPECT_EQ(entries, c.gauge ? qualifying + 1 : static_cast<uint32_t>(c.records)) << c.records;
    host().db().close_all();
    cleanup(host(), q);
  }
  EXPECT_TRUE(temp_files().empty());
}

// Y makes build_sort_index return false, N lets it run to the end. Both runs use the same state
// and open table, so an aborted run has to leave them fit for another.
TEST_F(QueryTest, EscDuringIndexingAsksAndAborts) {
  std::vector<Person> rows(200, people()[0]);
  make_people("BIG", rows);
  QueryState q = init_public();
  q.defaultdir = host().dos().full_path(".") + "\\";
  host().area(1).open("BIG", db::OpenOptions::exclusive_use(false));
  q.indxby = "lname";
  q.critext = " ";
  vt().type("{Esc}");
  expect_seen("Abort this process (Y/N)?");
  vt().type("Y");
  EXPECT_FALSE(build_sort_index(host(), q));
  vt().type("{Esc}N");
  EXPECT_TRUE(build_sort_index(host(), q));
  cleanup(host(), q);
}

// A name is reserved by a file on disk, as the count of two shows, so a second call at the same
// clock time has to find another.
TEST_F(QueryTest, TemporaryNamesAreNeverTakenTwice) {
  QueryState q = init_public();
  q.defaultdir = host().dos().full_path(".") + "\\";
  const std::string first = rand_name(host(), q, ".NTX");
  // 10:30:00 gives 3780000 hundredths.
  EXPECT_EQ(first, q.defaultdir + "Q3780000.NTX");
  const std::string second = rand_name(host(), q, ".NTX");
  EXPECT_NE(first, second);
  EXPECT_EQ(temp_files().size(), 2u);
  cleanup(host(), q);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(QueryTest, SettingsFileLivesInTheUsersConfiguration) {
  EXPECT_EQ(settings_file(host(), "C:\\OPT\\KESTREL\\"), config_ / "kestrel" / "ZXQ.SET");
  std::filesystem::create_directories(config_ / "kestrel");
  std::ofstream(config_ / "kestrel" / "ZXQ.SET", std::ios::binary)
      << dos::encode_mem({{"COLOR1", Value::chr("W/B,GR+/R,,,W/B")}, {"COLOR2", Value::chr("GR+/G")}});
  vt().then([&] { EXPECT_EQ(host().screen().colour().substr(0, 3), "W/B") << host().screen().colour(); });
  vt().type("{Esc}Y");
  host().call("RW");
  // On a monochrome display the file is not read.
  vt().set_colour(false);
  vt().then([&] { EXPECT_EQ(host().screen().colour().substr(0, 4), "W+/N") << host().screen().colour(); });
  vt().type("{Esc}Y");
  host().call("RW");
  // A settings file that is there but cannot be read is an open error; the query goes on in the standard
  // colours.
  vt().set_colour(true);
  std::filesystem::remove(config_ / "kestrel" / "ZXQ.SET");
  // A directory under the file's name exists but cannot be read as a file, which gives the access
  // error. The real file must be removed first, or the directory could not be made.
  std::filesystem::create_directory(config_ / "kestrel" / "ZXQ.SET");
  expect_seen("the file: ZXQ.SET");
  expect_seen("Access denied - file may be Read Only");
  vt().type(" ");
  vt().then([&] { EXPECT_EQ(host().screen().colour().substr(0, 5), "BG+/N") << host().screen().colour(); });
  vt().type("{Esc}Y");
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
}

}  // namespace
}  // namespace kestrel::query::testing

namespace kestrel::query::testing {
namespace {

// A second Host on the same data directory plays the other program and holds PEOPLE in exclusive
// use. After Esc, open_file returns false and its message is off the screen.
TEST_F(QueryTest, ATableInUseIsTriedAgainUntilTheUserGivesUp) {
  HostOptions o;
  o.data_dir = dir_ / "data";
  o.settings = dos::fixed_settings({});
  Host other(std::move(o));
  other.area(1).open("PEOPLE", db::OpenOptions::exclusive_use(true));
  vt().type("xx");  // two more tries, each after a key (or a second)
  expect_seen("Query will continue its attempts to open it.");
  vt().type("{Esc}");
  EXPECT_FALSE(open_file(host(), "PEOPLE.DBF"));
  EXPECT_FALSE(seen("Query will continue"));
  // Once the other program lets go, the next attempt opens it.
  other.area(1).close();
  EXPECT_TRUE(open_file(host(), "PEOPLE.DBF"));
  EXPECT_EQ(vt().pending(), 0u);
}

// The eleven bytes written are too few for the 32-byte start of a dBASE header. The picker comes
// back with the tag still set and the cursor on the file, so one Enter takes the tag off.
TEST_F(QueryTest, ADamagedTableIsReportedAndTheUserPicksAgain) {
  std::ofstream(dir_ / "data" / "BAD.DBF", std::ios::binary) << "not a table";
  vt().type("{Down}{Enter}{F10}");  // BAD.DBF is the first table
  expect_seen("An error has occurred opening");
  vt().then([&] { EXPECT_TRUE(seen("the file: BAD.DBF")) << screen(); });
  vt().type(" ");
  expect_seen("[     CHOOSE FROM     ]");
  vt().then([&] { EXPECT_EQ(raw_row(6).substr(44, 9), " BAD.DBF ") << screen(); });
  vt().type("{Enter}{Esc}Y");  // untag it; nothing tagged: leave
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
}

TEST_F(QueryTest, ViewingATableAndChangingDrive) {
  vt().type("{Down}{Down}{F4}");
  expect_seen("[PEOPLE.DBF]");
  vt().then([&] {
    EXPECT_TRUE(seen("LNAME")) << screen();
    EXPECT_TRUE(seen("NOTES"));
  });
  vt().type("{Esc}{F5}");
  expect_seen("Select new drive");
  vt().then([&] {
    EXPECT_EQ(raw_row(7).substr(37, 2), "A:") << screen();
    EXPECT_EQ(raw_row(9).substr(37, 2), "C:");
  });
  vt().type("{Esc}{Esc}Y");
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
}

// Switches are accepted in small letters, and week becomes WEEK.QRY. When that query is not found
// the run goes on in the picker, and the empty report file is gone once ZXQ returns.
TEST_F(QueryTest, StartUpArguments) {
  std::ofstream(dir_ / "data" / "OUT.PRN").close();  // the report file of "/a=": left empty, it goes
  expect_seen("  Query settings  ");
  vt().type("{Esc}");  // colours for this run only
  expect_seen("The saved query WEEK.QRY does not exist");
  vt().type(" ");
  expect_seen("[     CHOOSE FROM     ]");
  vt().type("{Esc}Y");
  host().call("ZXQ", {Value::chr("/s"), Value::chr("/d=week"), Value::chr("/a=OUT.PRN")});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "OUT.PRN"));
  EXPECT_EQ(vt().pending(), 0u);
}

TEST_F(QueryTest, ExitMenuChoices) {
  vt().type("{Down}{Down}{Enter}{F10}");
  expect_seen("[SELECT]");
  // F10 moves between the sections here, so the main program's own F10 binding must be out of the
  // way meanwhile.
  vt().then([&] { EXPECT_FALSE(host().keyboard().bound(key::f(10))); });
  vt().type("{Esc}");
  expect_seen("[EXIT]");
  vt().type("{Down}{Enter}");  // Save Query definition
  expect_seen("(Include PATH if necessary)");
  vt().type("{Esc}");  // no file name: nothing saved
  expect_seen("[SELECT]");
  vt().type("{Esc}{Esc}");  // Esc at the menu: back to the query
  expect_seen("[SELECT]");
  vt().type("{Esc}{Down}{Down}{Enter}");  // Build another Query
  expect_seen("[     CHOOSE FROM     ]");
  vt().then([&] {
    EXPECT_EQ(raw_row(6).substr(44, 12), std::string(12, ' ')) << screen();
    // The work files of the first query must go when the second is begun, before RW ends.
    EXPECT_TRUE(temp_files().empty());
  });
  vt().type("{Down}{Enter}{F10}");  // JOBS this time
  expect_seen("FILE: JOBS.DBF");
  vt().type("{Esc}{End}{Enter}");
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
}

}  // namespace
}  // namespace kestrel::query::testing

namespace kestrel::query::testing {
namespace {

// With a sort key set, dispsect needs an index file in the queried directory. When that cannot be
// made it returns 3, which sends the user back to WHERE.
TEST_F(QueryTest, NoWorkFileInTheQueriedDirectoryIsReported) {
  QueryState q = open_people();
  q.indxby = "lname";
  q.defaultdir = host().dos().full_path("gone") + "\\";  // a directory that is not there
  expect_seen("The sort index cannot be made");
  vt().type(" ");
  EXPECT_EQ(dispsect(host(), q), 3);
  EXPECT_EQ(vt().pending(), 0u);
}

}  // namespace
}  // namespace kestrel::query::testing

namespace kestrel::query::testing {
namespace {

// Sorts the same eight people by number, date, logical and combined keys. With active and lname
// the list falls into a group of two and a group of six, each in byte order of the name, so a]b
// follows SMITH.
TEST_F(QueryTest, SortKeysOfEveryType) {
  struct Case {
    std::vector<std::pair<std::string, char>> fields;
    std::vector<std::string> order;  // last names, top to bottom
  } cases[] = {
      {{{"rate", 'N'}}, {"1.OR..T.", "Smithers", "\"x\"", "SMITH", "a]b", "&MACRO", "O'BRIEN", "ADAMS"}},
      {{{"hired", 'D'}}, {"1.OR..T.", "ADAMS", "\"x\"", "Smithers", "SMITH", "O'BRIEN", "a]b", "&MACRO"}},
      {{{"active", 'L'}, {"lname", 'C'}},
       {"\"x\"", "Smithers", "&MACRO", "1.OR..T.", "ADAMS", "O'BRIEN", "SMITH", "a]b"}},
      {{{"job", 'C'}, {"rate", 'N'}},
       {"1.OR..T.", "Smithers", "\"x\"", "SMITH", "a]b", "&MACRO", "O'BRIEN", "ADAMS"}},
  };
  for (const Case& c : cases) {
    QueryState q = open_people();
    // indx gives a text key for fields of different types, so + can join them into one key in
    // which the first field counts most.
    for (const auto& [name, type] : c.fields) q.indxby += (q.indxby.empty() ? "" : "+") + indx(name, type);
    ASSERT_TRUE(build_sort_index(host(), q)) << q.indxby;
    std::vector<std::string> got;
    db::WorkArea& a = host().area(1);
    for (a.go_top(); !a.eof(); a.skip(1)) got.push_back(trim(a.get("LNAME").str()));
    EXPECT_EQ(got, c.order) << q.indxby;
    cleanup(host(), q);
  }
}

}  // namespace
}  // namespace kestrel::query::testing

namespace kestrel::query::testing {
namespace {

// Drive A: is a directory of its own; drive B: has no setting, so no diskette is in it.
class DriveTest : public QueryTest {
 protected:
  // The base set-up runs first because it provides dir_ and config_. Its Host is then replaced by
  // one with a setting for drive A:, and since that is a new object, shared opening and the
  // registration of RW have to be done again.
  void SetUp() override {
    QueryTest::SetUp();
    floppy_ = dir_ / "floppy";
    std::filesystem::create_directories(floppy_);
    HostOptions o;
    o.data_dir = dir_ / "data";
    o.settings =
        dos::fixed_settings({{"XDG_CONFIG_HOME", config_.string()}, {"KESTREL_DRIVE_A", floppy_.string()}});
    host_ = std::make_unique<Host>(std::move(o));
    host_->db_settings().exclusive = false;
    register_query(host());
  }
  std::filesystem::path floppy_;
};

TEST_F(DriveTest, ChangingDrive) {
  // An empty diskette: the drive list comes back with its reason; Esc leaves the parent entry to go on from.
  vt().type("{F5}{Enter}");
  expect_seen("No DBF or QRY files found - Select new drive");
  vt().type("{Esc}");
  vt().then([&] {
    EXPECT_TRUE(seen("Current directory = A:\\")) << screen();
    EXPECT_EQ(raw_row(6).substr(11, 18), ".. <PARENT>  <DIR>");
    EXPECT_EQ(raw_row(7).substr(11, 18), std::string(18, ' '));
  });
  // A table on the diskette is listed once it is there.
  vt().then([&] { make_people("A:\\DISK", {people()[0]}); });
  vt().type("{F5}{Enter}");
  vt().then([&] { EXPECT_TRUE(seen(" DISK.DBF")) << screen(); });
  // No diskette in B: said so, and the picker stays where it was.
  vt().type("{F5}{Down}{Enter}");
  expect_seen("Drive B: is not ready");
  vt().type(" ");
  vt().then([&] {
    EXPECT_TRUE(seen("Current directory = A:\\")) << screen();
    EXPECT_TRUE(seen(" DISK.DBF"));
  });
  // C: goes back to the file system.
  vt().type("{F5}{Down}{Down}{Enter}");
  vt().then([&] { EXPECT_TRUE(seen("Current directory = C:\\")) << screen(); });
  vt().type("{Esc}Y");
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
}

// F4 on a saved query shows its description, which is the first line of the file.
TEST_F(QueryTest, ViewingASavedQuerysDescription) {
  std::ofstream(dir_ / "data" / "WEEK.QRY", std::ios::binary)
      << "Drivers hired this year\r\nC:\\DATA\\\r\nQFILES\r\n";
  vt().type("{Down}{Down}{Down}{F4}");
  expect_seen("[WEEK.QRY]");
  vt().then([&] { EXPECT_TRUE(seen("Drivers hired this year")) << screen(); });
  vt().type(" {Esc}Y");
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
}

}  // namespace
}  // namespace kestrel::query::testing
