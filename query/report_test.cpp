/*
 * Checks the query report from its layout to the bytes it sends. Most tests fill a QueryState by
 * hand, print the records of area 1 into memory pages and compare lines, columns and exact totals.
 * The last ones queue keystrokes first and then call qprint(), so the dialogs, the output file and
 * the handling of printer errors run as they do for a user. Tests that need other records write a
 * table of their own and open it in area 1 in place of the people table, while the QueryState
 * stays the one from open_people().
 */
#include <gtest/gtest.h>

#include <fstream>

#include "query/commands.h"
#include "query/report.h"
#include "query/test_fixture.h"
#include "shell/listing.h"

namespace kestrel::query::testing {
namespace {

class ReportTest : public QueryTest {
 protected:
  // What one run left behind: the lines of each page by row, the grand totals in units, the layout
  // used, and whether the report ran to its end.
  struct Printed {
    std::vector<std::vector<std::string>> pages;
    std::vector<int64_t> grand;
    ReportLayout layout;
    bool completed = false;
  };
  // Replaces the selected fields and their headings together, since the two lists are matched by
  // position. Each heading is simply the field's name.
  static void columns(QueryState& q, const std::vector<std::string>& names) {
    q.dbflds.clear();
    q.dbhdrs.clear();
    for (const std::string& n : names) {
      q.dbflds.push_back(upper(n));
      q.dbhdrs.push_back(upper(n));
    }
  }
  // Follows the order of qprint() without its dialogs: top record, layout, start, records, finish.
  // The pages are read after finish(), also when the report was interrupted.
  Printed print(QueryState& q) {
    Printed p;
    host().area(1).go_top();
    p.layout = layout_report(host(), q);
    shell::MemoryPages out;
    EXPECT_TRUE(out.start());
    p.completed = print_records(host(), q, p.layout, out, p.grand);
    out.finish();
    p.pages = out.pages();
    return p;
  }
  // Groups break where the value changes from one record to the next, so a grouped test needs its
  // records in this order.
  void sort_by(const std::string& key) {
    host().area(1).create_index((dir_ / "data" / "SORTKEY.NTX").string(), host().key_expr(key));
  }
};

TEST_F(ReportTest, GroupsSubtotalsAndGrandTotals) {
  QueryState q = open_people();
  columns(q, {"lname", "job", "rate", "hired", "active", "notes"});
  // The form a marked entry has after gettotals(): the mark in the first position, then the field
  // name in capitals.
  q.tot_list = {std::string(1, kTagMark) + "RATE"};
  q.groupby = "JOB";
  q.subtotals = true;
  sort_by("job");
  const Printed p = print(q);
  ASSERT_EQ(p.pages.size(), 1u);
  const std::vector<std::string> want = {
      "",
      "",
      "        File: PEOPLE.DBF                                 Page 1",
      "                                                January 7, 2026",
      "",
      "          LNAME         JOB       RATE       HIRED     ACTIVE",
      "        -------------------------------------------------------",
      "          SMITH         CLERK         11.50  01/15/20    Y",
      "          Smithers      CLERK          9.75  03/03/19    N",
      "          \"x\"           CLERK         10.00  08/08/18    N",
      "          1.OR..T.      CLERK          8.00    /  /      Y",
      "                                  ---------",
      "                                      39.25",
      "",
      "          O'BRIEN       DRIVER        14.25  06/01/24    Y",
      "          a]b           DRIVER        12.00  02/01/25    Y",
      "          &MACRO        DRIVER        13.00  05/05/25    Y",
      "                                  ---------",
      "                                      39.25",
      "",
      "          ADAMS         MANAGER       30.00  10/10/10    Y",
      "                                  ---------",
      "                                      30.00",
      "",
      "                                  =========",
      "                                     108.50",
  };
  EXPECT_EQ(p.pages[0], want);
  // The three subtotals 39.25, 39.25 and 30.00 add up to 108.50, which is 10850 units at 2
  // decimals.
  EXPECT_EQ(p.grand, (std::vector<int64_t>{10850}));
  EXPECT_EQ(q.manymemos, 0) << "the memo column did not fit and was left out";
}

TEST_F(ReportTest, HeadingLineKeepsTheColumnsThatFit) {
  struct Case {
    int lmargin, pwidth;
    size_t kept;
    size_t length;
  } cases[] = {
      {8, 80, 6, 67},    // the memo column does not fit
      {0, 132, 7, 109},  // it does, at its widest
      {30, 80, 3, 38},
  };
  QueryState q = open_people();
  columns(q, {"lname", "fname", "job", "rate", "hired", "active", "notes"});
  for (const Case& c : cases) {
    // The heading line may take pwidth - lmargin - 2 characters: 70, 130 and 48 for the three
    // cases. The kept columns have to stay within that.
    q.lmargin = c.lmargin;
    q.pwidth = c.pwidth;
    host().area(1).go_top();
    const ReportLayout l = layout_report(host(), q);
    EXPECT_EQ(l.cols.size(), c.kept) << c.pwidth;
    EXPECT_EQ(l.colheader.size(), c.length) << c.pwidth;
    EXPECT_LE(static_cast<int>(l.colheader.size()), c.pwidth - c.lmargin - 2);
  }
}

TEST_F(ReportTest, NumericColumnsWidenByTheDigitsOfTheRecordCount) {
  // 1234 records have a four-digit count, so the numeric column gets 4 more places than its usual
  // 8, room for a total over that many records.
  std::vector<Person> many(1234, people()[0]);
  make_people("MANY", many);
  QueryState q = open_people();
  host().area(1).close();
  host().area(1).open("MANY", db::OpenOptions::exclusive_use(false));
  columns(q, {"rate"});
  const ReportLayout l = layout_report(host(), q);
  EXPECT_EQ(l.num_offset, 4);
  EXPECT_EQ(l.cols.at(0).width, 8 + 4);
}

TEST_F(ReportTest, NewPageOnceTheRowPassesTheLengthLessEleven) {
  std::vector<Person> many(70, people()[1]);
  make_people("MANY", many);
  for (int plength : {66, 30}) {
    QueryState q = open_people();
    host().area(1).close();
    host().area(1).open("MANY", db::OpenOptions::exclusive_use(false));
    q.plength = plength;
    columns(q, {"lname"});
    const Printed p = print(q);
    ASSERT_GE(p.pages.size(), 2u);
    // A line's index is its row, so size() - 1 is the last row used: 56 for a length of 66. That
    // is the first row past 66 - 11 = 55, and the page ends once it is printed. For 30 it is row
    // 20.
    EXPECT_EQ(static_cast<int>(p.pages[0].size()) - 1, plength - 10) << plength;
    EXPECT_NE(p.pages[0].back().find("O'BRIEN"), std::string::npos);
    EXPECT_NE(p.pages[1].at(2).find("Page 2"), std::string::npos);
    // The loop opens the people table again, so area 1 is released first.
    host().area(1).close();
  }
}

TEST_F(ReportTest, ReportHeaderLinesUpToTheLastFilledOne) {
  QueryState q = open_people();
  columns(q, {"lname", "job"});
  q.rptheader[0] = "Staff by job";
  q.rptheader[2] = "Second part";
  const Printed p = print(q);
  const std::vector<std::string>& page = p.pages.at(0);
  EXPECT_EQ(page.at(2), "        January 7, 2026     Page 1");
  EXPECT_EQ(page.at(3), "               Staff by job");
  EXPECT_EQ(page.at(4), "");
  EXPECT_EQ(page.at(5), "                Second part");
  EXPECT_EQ(page.at(7), "          LNAME         JOB");
}

TEST_F(ReportTest, TotalsWithoutGroupsAreTheSameEveryRun) {
  QueryState q = open_people();
  columns(q, {"lname", "rate"});
  q.tot_list = {std::string(1, kTagMark) + "RATE"};
  // Both runs share one QueryState, so a sum carried over from the first would show up in the
  // second.
  const Printed first = print(q), second = print(q);
  EXPECT_EQ(first.grand, second.grand);
  EXPECT_EQ(first.pages, second.pages);
  const std::vector<std::string>& page = first.pages.at(0);
  EXPECT_EQ(page.at(page.size() - 2), "                        =========");
  EXPECT_EQ(page.back(), "                           108.50");
  // Without groups there are no subtotals, so the "=" line stands once, above the grand total.
  EXPECT_EQ(std::count(page.begin(), page.end(), page.at(page.size() - 2)), 1);
}

TEST_F(ReportTest, MemoLinesContinueUnderTheirColumn) {
  std::vector<Person> rows = {people()[0]};
  // At a width of 22, "one two three four" takes 18 and "five" would make 23, so it wraps. "nine
  // ten eleven twelve" is exactly 22 and stays whole. The line end in the memo puts "last" on its
  // own line.
  rows[0].notes = "one two three four five six seven eight nine ten eleven twelve\r\nlast";
  make_people("MEMOS", rows);
  QueryState q = open_people();
  host().area(1).close();
  host().area(1).open("MEMOS", db::OpenOptions::exclusive_use(false));
  columns(q, {"lname", "notes"});
  q.pwidth = 50;  // the memo column is 50 - 8 - 16 - 4 = 22 wide
  const Printed p = print(q);
  const std::vector<std::string>& page = p.pages.at(0);
  EXPECT_EQ(q.manymemos, 1);
  EXPECT_EQ(q.memolength[0], 22);
  // Counted from the left margin: 8 + 16 gives the 24 blanks in front of the continued lines.
  EXPECT_EQ(q.memocolumn[0], 16);
  const std::vector<std::string> want = {
      "          SMITH         one two three four",
      "                        five six seven eight",
      "                        nine ten eleven twelve",
      "                        last",
  };
  EXPECT_EQ(std::vector<std::string>(page.end() - 4, page.end()), want);
}

TEST_F(ReportTest, EscapeAndYesInterruptsTheReport) {
  QueryState q = open_people();
  columns(q, {"lname"});
  // Queued before printing starts, so the report finds the Esc while it runs; the Y answers its
  // question.
  vt().type("{Esc}Y");
  const Printed p = print(q);
  EXPECT_FALSE(p.completed);
  EXPECT_EQ(p.pages.at(0).back(), "        *** REPORT INTERRUPTED ***");
  EXPECT_EQ(vt().pending(), 0u);
}

TEST_F(ReportTest, CalculationsAreExactToTheFieldsDecimals) {
  // The expected units are hundredths. As doubles 0.1 + 0.2 + 0.3 is slightly more than 0.6, yet
  // the sum has to be 60. The negative rows catch a maximum that starts from 0, and 5 / 3 gives
  // 167 where cutting off would give 166.
  struct Case {
    std::vector<double> rates;
    int op;
    int64_t units;
  } cases[] = {
      {{0.1, 0.2, 0.3}, kSum, 60},
      {{-5.25, -1.5, -3}, kMaximum, -150},
      {{-5.25, -1.5, -3}, kMinimum, -525},
      {{1, 2, 2}, kAverage, 167},
      {{-1, -2, -2}, kAverage, -167},
  };
  for (const Case& c : cases) {
    std::vector<Person> rows;
    for (double r : c.rates) rows.push_back({"X", "", "", r, Date(), true, ""});
    make_people("NUMS", rows);
    QueryState q = open_people();
    host().area(1).close();
    host().area(1).open("NUMS", db::OpenOptions::exclusive_use(false));
    const MathResult r = compute_math(host(), "RATE", c.op);
    EXPECT_EQ(r.units, c.units) << c.op;
    EXPECT_EQ(r.decimals, 2);
    host().area(1).close();
  }
}

TEST_F(ReportTest, NumberAndControlTexts) {
  EXPECT_EQ(units_comma(123450, 2), "1,234.50");
  EXPECT_EQ(units_comma(1234, 0), "1,234");
  EXPECT_EQ(units_comma(-123456789, 3), "-123,456.789");
  EXPECT_EQ(units_comma(5, 2), "0.05");
  EXPECT_EQ(units_text(-5, 2, 6), " -0.05");
  EXPECT_EQ(units_text(1234567, 2, 6), "******");
  // The digits are decimal, so 027 is character 27, the escape character. The expected literal is
  // split in two because E is a hexadecimal digit and would otherwise be read as part of \x1B.
  EXPECT_EQ(pconvert("\\027E   "), "\x1B" "E");
  EXPECT_EQ(pconvert("\\013\\010"), "\r\n");
  EXPECT_EQ(strdate(Date::from_ymd(2026, 1, 7)), "January 7, 2026");
  EXPECT_EQ(lennum(-1234), 5);
}

TEST_F(ReportTest, ReportToAFileWithSetupAndResetStrings) {
  QueryState q = open_people();
  columns(q, {"lname", "rate"});
  vt().type("{Down}{Enter}");  // File
  vt().type("OUT{Enter}");
  // Three steps down from the first option reach the fourth. After an edit the list reopens on the
  // same option, so one more step is enough for the reset string.
  vt().type("{Down}{Down}{Down}{Enter}");  // setup string
  vt().type("\\027E{Enter}");
  vt().type("{Down}{Enter}");  // reset string
  vt().type("\\027@{Enter}");
  vt().type("{F10}");
  qprint(host(), q);
  // Opened as binary, so the line ends and control characters are compared as written.
  std::ifstream in(dir_ / "data" / "OUT.PRN", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Guards the substr() below, whose start is counted back from the end.
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), "\x1B" "E");
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1B@\f");
  // The reset string follows the last record directly: a line end is written ahead of the next
  // line and not after the last one.
  EXPECT_NE(bytes.find("\r\n          ADAMS             30.00  \x1B@"), std::string::npos) << bytes;
  EXPECT_EQ(q.psetup.substr(0, 5), "\\027E") << "the setting keeps what was typed";
  EXPECT_EQ(vt().pending(), 0u);
  // qprint() goes back to the record that was current before it printed.
  EXPECT_EQ(host().area(1).recno(), 1u);
}

TEST_F(ReportTest, NoPrintedLinePassesColumn132) {
  QueryState q = open_people();
  columns(q, {"job"});
  // 22 columns remain to the right of this margin, so the settings hold a legal pair, but a header
  // line of 60 characters cannot fit there and has to be cut.
  q.lmargin = 110;
  q.pwidth = 132;
  q.rptheader[0] = std::string(60, 'H');
  vt().type("{Down}{Enter}WIDE{Enter}{F10}");
  qprint(host(), q);
  std::ifstream in(dir_ / "data" / "WIDE.PRN", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Makes sure records were printed, so that the loop below does not pass on an empty file.
  ASSERT_NE(bytes.find("CLERK"), std::string::npos);
  for (size_t p = 0, e = 0; p < bytes.size(); p = e + 2) {
    // find() gives npos after the last line end; min() turns that into the end of the text, and p
    // = e + 2 then ends the loop.
    e = std::min(bytes.find("\r\n", p), bytes.size());
    std::string line = bytes.substr(p, e - p);
    // A form feed takes up no print column, so it is left out of the length.
    line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
    EXPECT_LE(line.size(), 132u) << line;
  }
}

TEST_F(ReportTest, APrinterErrorOffersRetryAndCancelEndsTheReport) {
  make_people("MANY", std::vector<Person>(5, people()[0]));
  // The printer setting is given when a Host is built, so the fixture's host is replaced by one
  // whose printer is /dev/full, a Linux device that fails each write for lack of space. The query
  // commands have to be registered again on the new host.
  host_.reset();
  HostOptions o;
  o.data_dir = dir_ / "data";
  o.settings = dos::fixed_settings({{"KESTREL_PRINTER", "/dev/full"}});
  host_ = std::make_unique<Host>(std::move(o));
  register_query(host());
  QueryState q = open_people();
  host().area(1).close();
  host().area(1).open("MANY", db::OpenOptions::exclusive_use(false));
  columns(q, {"lname", "fname", "job"});
  vt().type("{Enter}{F10}");  // the printer, the settings as they are
  for (int i = 0; i < 5; ++i) vt().pause();  // no Esc while the records print
  expect_seen(" Error writing to the printer!");
  // Any key but Esc asks for another try, which fails too and brings the box back for the Esc
  // below.
  vt().type(" ");  // try again: it fails again
  expect_seen("Correct the problem, then press");
  vt().type("{Esc}");
  qprint(host(), q);
  // The halted flag outlives qprint() and is cleared when the next report starts, whereas the
  // route and the printer are already given back when it returns.
  EXPECT_TRUE(host().print_halted());
  EXPECT_FALSE(host().route().device_printer);
  EXPECT_FALSE(host().printer().is_open());
  EXPECT_EQ(vt().pending(), 0u);
}

}  // namespace
}  // namespace kestrel::query::testing
