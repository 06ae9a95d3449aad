/*
 * Checks the saved query file from three sides: the exact lines written, a query saved and opened
 * again through the dialogs, and altered files that must be refused without a trace. Most tests
 * start from the query that clerks() builds over the PEOPLE table. Keys and expected screen texts
 * are queued before the call that uses them, since qsave and qrestore run to their end in one
 * call. A pending count of 0 afterwards shows that the whole queue was used up. Tables are closed
 * before a query is opened again, so that an open area can only come from qrestore.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "query/commands.h"
#include "query/saved.h"
#include "query/test_fixture.h"

namespace kestrel::query::testing {
namespace {

class SavedTest : public QueryTest {
 protected:
  // The query of the people who are clerks, by last name, with two columns and a total on RATE.
  QueryState clerks() {
    QueryState q = open_people();
    q.qs_desc = "Clerks by name";
    q.a_fldsel = {"lname", "rate"};
    q.fscnt = 2;
    q.sel_fld.erase(q.sel_fld.begin() + 1);  // lname taken
    q.selstrg = "SELECT lname, rate";
    q.indxby = "lname";
    q.srtstrg = "SORTED BY lname";
    q.critext = "(trim(job)== 'CLERK')";
    q.swrstrg = "WHERE job = 'CLERK'";
    q.whr_fld.erase(q.whr_fld.begin());
    // Mark first, then the name in upper case, the form in which the reader compares totals with
    // the numeric fields.
    q.tot_list = {std::string(1, kTagMark) + "RATE"};
    q.anytotals = true;
    return q;
  }
  // Needs a text whose last line ends with CR LF, as query_file_text gives it.
  std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (size_t p = 0; p < text.size();) {
      const size_t e = text.find("\r\n", p);
      out.push_back(text.substr(p, e - p));
      p = e + 2;
    }
    return out;
  }
  // Binary mode writes the CR LF pairs as they are. The stream is a temporary, so the file is
  // closed and complete when the statement ends.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "data" / name, std::ios::binary) << text;
  }
};

TEST_F(SavedTest, FileLinesOfAOneTableQuery) {
  const QueryState q = clerks();
  const std::vector<std::string> l = lines_of(query_file_text(q));
  // Stops the test here if lines are missing, before the indexes below go past the end.
  ASSERT_GT(l.size(), 40u);
  EXPECT_EQ(l[0], "Clerks by name                          ");
  EXPECT_EQ(l[1], q.defaultdir);
  EXPECT_EQ(l[2], "QFILES");
  // The two blanks at the end are the separators of the empty link fields.
  EXPECT_EQ(l[3], "PEOPLE.DBF  ");
  EXPECT_EQ(l[4], "QSTRUCTURE 7");
  // "lname" filled to 20 characters, then the type, a blank and the heading.
  EXPECT_EQ(l[5], "lname               C LNAME");
  EXPECT_EQ(l[8], "rate                N RATE");
  EXPECT_EQ(l.back(), std::string(1, kTagMark) + "RATE");
  EXPECT_EQ(l[l.size() - 2], "TOTALS 1");
}

TEST_F(SavedTest, FileLinesOfALinkedQuery) {
  QueryState q = open_people();
  q.pickfiles[0] = "PEOPLE.DBF";
  q.pickfiles[1] = "JOBS.DBF";
  q.pickparfld[1] = "JOB";
  q.pickchdfld[1] = "JOB";
  q.c_fld.push_back("JOBS->title");
  q.c_typ.push_back('C');
  q.h_fld.push_back("JOBS->title");
  const std::vector<std::string> l = lines_of(query_file_text(q));
  EXPECT_EQ(l[3], "PEOPLE.DBF  ");
  EXPECT_EQ(l[4], "JOBS.DBF JOB JOB");
  EXPECT_EQ(l[5], "QSTRUCTURE 8");
  EXPECT_EQ(l[13], "JOBS->title         C JOBS->title");
}

TEST_F(SavedTest, SaveAndOpenAgain) {
  QueryState q = clerks();
  vt().type("WEEK{Enter}");
  vt().type("{Enter}");  // the description as it stands
  qsave(host(), q);
  ASSERT_TRUE(std::filesystem::exists(dir_ / "data" / "WEEK.QRY"));
  // Without this, used() below could be true from the tables clerks() opened.
  host().db().close_all();
  QueryState back = init_public();
  back.defaultdir = q.defaultdir;
  ASSERT_TRUE(qrestore(host(), back, "WEEK"));
  // Comparing the written texts covers all that the file carries in one step.
  EXPECT_EQ(query_file_text(back), query_file_text(q));
  EXPECT_TRUE(host().area(1).used());
  EXPECT_EQ(back.mainfile, "PEOPLE.DBF");
  EXPECT_EQ(back.pickfiles[1], std::string(12, ' '));
  EXPECT_EQ(back.pickparfld[0], "");
  EXPECT_EQ(back.tot_list, q.tot_list);
  EXPECT_EQ(vt().pending(), 0u);
}

TEST_F(SavedTest, ALinkedQueryIsLinkedAgain) {
  // Written by hand, with link fields in lower case. Two fields mean two lines under A_FLDSEL and
  // three each under SEL_FLD and SRT_FLD; the blank line after the SEL_FLD entries is the sort
  // key.
  std::string text =
      "Linked                                  \r\n" + host().dos().full_path(".") + "\\\r\nQFILES\r\n"
      "PEOPLE.DBF  \r\nJOBS.DBF job job\r\nQSTRUCTURE 2\r\nlname               C LNAME\r\n"
      "JOBS->title         C TITLE\r\n2\r\nN\r\n0\r\nSELECT lname, JOBS->title\r\nA_FLDSEL\r\nlname\r\n"
      "JOBS->title\r\nSEL_FLD\r\n\r\n\r\n\r\n\r\n0\r\nSORTED BY ___\r\nSRT_FLD\r\n\r\n\r\n\r\n \r\n0\r\n"
      "WHERE ___\r\nREPORTS\r\n\r\n\r\n\r\n\r\n8\r\n80\r\n66\r\n\r\n\r\n\r\nN\r\nN\r\n0\r\n";
  write("LINKED.QRY", text);
  QueryState q = init_public();
  q.defaultdir = host().dos().full_path(".") + "\\";
  ASSERT_TRUE(qrestore(host(), q, q.defaultdir + "LINKED.QRY"));
  EXPECT_EQ(q.pickfiles[1], "JOBS.DBF");
  // Moves only the main table. The title of the matching job can be right only if the relation
  // moved JOBS along.
  host().area(1).go_to(1);
  EXPECT_EQ(trim(host().eval("JOBS->title").str()), "Office clerk");
  // The heading comes from the file and is not replaced by the field name.
  EXPECT_EQ(q.h_fld[1], "TITLE");
}

TEST_F(SavedTest, FilesThatAreNotAFaithfulSavedQueryAreRefused) {
  const std::string good = query_file_text(clerks());
  host().db().close_all();
  // Changes the first occurrence only. `from` must be in the text, or replace throws
  // std::out_of_range.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  auto replaced_all = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    // Goes on after the inserted text, so the loop also ends when `to` contains `from`.
    for (size_t p = t.find(from); p != std::string::npos; p = t.find(from, p + to.size())) t.replace(p, from.size(), to);
    return t;
  };
  // Each case spoils one thing in a good file. With "QSTRUCTURE 8" the line holding the column
  // count is read as an eighth field and is too short. The NUL case gives its length of 7, since
  // the literal would otherwise end at the NUL. The GONE.DBF and hirex files pass the reader and
  // fail only when the tables are opened.
  struct Case {
    std::string text, message;
  } cases[] = {
      {good.substr(0, good.size() / 2), "cut short"},
      {good.substr(0, good.size() - 1), "cut short"},
      {replaced("QFILES", std::string("QF\0ILES", 7)), "control character"},
      {replaced("Clerks", std::string(5000, 'x')), "too long"},
      {replaced("(trim(job)== 'CLERK')", "corpac(job)"), "calls CORPAC()"},
      {replaced("(trim(job)== 'CLERK')", "&crit"), "macro"},
      {replaced("(trim(job)== 'CLERK')", "(job=="), "not a valid expression"},
      {replaced("\r\nlname\r\n", "\r\nlname;rm\r\n"), "not in the field list"},
      {replaced("PEOPLE.DBF  ", "..\\PEOPLE.DBF  "), "is not a table"},
      {replaced("QSTRUCTURE 7", "QSTRUCTURE 99999"), "field count is out of range"},
      {replaced("QSTRUCTURE 7", "QSTRUCTURE 8"), "not laid out as a field"},
      {replaced("\r\n80\r\n", "\r\n200\r\n"), "page width is out of range"},
      {good + "extra\r\n", "more lines"},
      {replaced("PEOPLE.DBF  ", "GONE.DBF  "), "The table GONE.DBF of WEEK.QRY no longer exists"},
      {replaced_all("hired", "hirex"), "names the field PEOPLE->HIREX"},
  };
  for (const Case& c : cases) {
    write("WEEK.QRY", c.text);
    QueryState q = init_public();
    // The same directory as the file, so the full name passed below also leads to the tables
    // there.
    q.defaultdir = host().dos().full_path(".") + "\\";
    q.qs_desc = "unchanged";
    vt().pause();  // the opening's short pause
    expect_seen(c.message);
    vt().type(" ");
    EXPECT_FALSE(qrestore(host(), q, q.defaultdir + "WEEK.QRY")) << c.message;
    // A refusal must leave the query as it was, no table open and no temporary index behind, also
    // in the last case, where PEOPLE had already been opened.
    EXPECT_EQ(q.qs_desc, "unchanged");
    EXPECT_EQ(q.mainfile, "");
    EXPECT_FALSE(host().area(1).used()) << c.message;
    EXPECT_TRUE(temp_files().empty()) << c.message;
    EXPECT_EQ(vt().pending(), 0u) << c.message;
  }
}

TEST_F(SavedTest, OpeningFromThePickerAQueryWhoseTableIsGoneGoesBackToThePicker) {
  std::string text = query_file_text(clerks());
  host().db().close_all();
  // 12 is the length of "PEOPLE.DBF" with its two blanks.
  text.replace(text.find("PEOPLE.DBF  "), 12, "GONE.DBF  ");
  write("OLD.QRY", text);
  expect_seen("[Enter]=tag file");
  vt().type("{Down}{Down}{Enter}");  // OLD.QRY
  vt().pause();
  expect_seen("The table GONE.DBF of OLD.QRY no longer exists");
  vt().type(" ");
  // Seen only after the message is dismissed, which shows that the failed opening led back to the
  // picker.
  expect_seen("[     CHOOSE FROM     ]");
  vt().type("{Esc}Y");
  host().call("RW");
  EXPECT_EQ(vt().pending(), 0u);
}

TEST_F(SavedTest, ASavedQueryTheSystemWillNotOpenIsAnOpenError) {
  QueryState q = clerks();
  write("SHUT.QRY", query_file_text(clerks()));
  host().db().close_all();
  // No descriptor left for the process: the open is refused with EMFILE.
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  // dup returns the lowest free descriptor number. All numbers below it are in use, so a limit of
  // that number leaves none to open.
  const int lowest = ::dup(0);
  ::close(lowest);
  rlimit none = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again.
  none.rlim_cur = static_cast<rlim_t>(lowest);
  setrlimit(RLIMIT_NOFILE, &none);
  expect_seen("the file: SHUT.QRY");
  expect_seen("Too many open files - modify CONFIG.SYS");
  vt().type(" ");
  const bool opened = qrestore(host(), q, "SHUT");
  // Put back before the checks, because clerks() below opens the table again and needs
  // descriptors.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(opened);
  EXPECT_EQ(q.critext, clerks().critext);
  EXPECT_EQ(vt().pending(), 0u);
}

TEST_F(SavedTest, ASaveThatCannotCreateItsFileSaysSo) {
  QueryState q = clerks();
  // A name with drive and path is taken as typed. The second Enter accepts the description.
  vt().type("C:\\NOSUCH\\DIR\\WEEK{Enter}{Enter}");
  expect_seen("The query could not be saved in");
  vt().type(" ");
  qsave(host(), q);
  EXPECT_EQ(vt().pending(), 0u);
}

TEST_F(SavedTest, TablesAreLookedForBesideAFullNameElseInTheSavedDirectory) {
  struct Case {
    std::string file, dir;
  } cases[] = {
      {"D:\\QUERIES\\WEEK.QRY", "D:\\QUERIES\\"},  // beside the query file
      {"D:WEEK.QRY", "D:\\DATA\\KESTREL\\"},          // the saved directory on the file's drive
      {"WEEK.QRY", "E:\\DATA\\KESTREL\\"},            // the saved directory on the current drive
  };
  for (const Case& c : cases) EXPECT_EQ(restore_dir(c.file, "C:\\DATA\\KESTREL\\", "E:\\WORK\\"), c.dir) << c.file;
}

TEST_F(SavedTest, MemoColumnsAndAllColumnsComeBack) {
  QueryState q = clerks();
  q.selall = true;
  q.manymemos = 1;
  q.memofield[0] = "notes";
  q.memocolumn[0] = 16;
  q.memolength[0] = 22;
  const std::string text = query_file_text(q);
  // The memo count, the block with name, start and width, and the totals directly after it.
  EXPECT_NE(text.find("\r\n1\r\nMEMOS\r\nnotes\r\n16\r\n22\r\nTOTALS 1\r\n"), std::string::npos);
  QueryState back = init_public();
  // Calls the reader directly, so no table is opened from the file and no dialog is involved.
  back.defaultdir = read_query_file(text, back, host());
  EXPECT_TRUE(back.selall);
  EXPECT_EQ(back.manymemos, 1);
  EXPECT_EQ(back.memofield[0], "notes");
  EXPECT_EQ(back.memocolumn[0], 16);
  EXPECT_EQ(back.memolength[0], 22);
  EXPECT_EQ(query_file_text(back), text);
}

TEST_F(SavedTest, RestrictedTexts) {
  // The third text is allowed because its call stands inside a literal. "trim(corpac (job))" is
  // refused although the call is nested and has a blank before its parenthesis.
  struct Case {
    std::string text;
    bool allowed;
  } cases[] = {
      {"(trim(job)== 'CLERK').AND.(rate>= 10)", true},
      {"str(rate)+DTOS(hired)+convlog(active)", true},
      {"(at('corpac(x)',upper(lname))>0)", true},
      {"PEOPLE->lname='A'.OR.empty(notes)", true},
      {"lookupt(job,'F')", false},
      {"trim(corpac (job))", false},
      {"lname=&x", false},
      {"type('x')=='C'.and.f(@x)", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!restricted_fault(c.text, host()).has_value(), c.allowed) << c.text;
}

}  // namespace
}  // namespace kestrel::query::testing
