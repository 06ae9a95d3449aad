#include "timesheet/threaded_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "timesheet/test_fixture.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;

Session session() {
  return {"ABC", "Kestrel Test Company", sat(), "09:30:00", day(1990, 1, 15)};
}

std::string number(int i) {
  char b[12];
  std::snprintf(b, sizeof b, "100-00-%04d", i);
  return b;
}

// Employees in parts of one or two on several threads, with what crosses from one employee to the next and
// from one page to the next: employees without cards, a week of a job change every hour (a new page inside
// the employee), daily and weekly overtime, an unknown and a blank job class, a missing workrule, and an
// employee whose cards all lie after the week under a workrule whose weekly overtime takes the rate and the
// card the employee before him left.
MemoryTables busy_week() {
  MemoryTables t = tables();
  t.tnamem.push_back(company("XYZ"));
  Workrule after = workrule();
  after.code = "02";
  after.wr_wk_hr = -1;
  t.tawork.push_back(after);
  t.persnl.clear();
  for (int i = 0; i < 30; ++i) {
    const std::string s = number(i);
    const char* wr = i == 10 ? "02" : i == 17 ? "77" : "01";
    t.persnl.push_back(employee(s, "Name" + std::to_string(i % 7), "First" + std::to_string(i),
                                i % 5 == 4 ? "XYZ" : "ABC", i % 3 == 0 ? "WELDER" : "CLERK", 9.5 + i, wr));
    if (i % 6 == 5) continue;  // no cards
    if (i == 10) {
      t.tacards.push_back(card(day(1990, 1, 15), "08:00", '1', "CLERK", "REG", s));
      t.tacards.push_back(card(day(1990, 1, 15), "16:00", '9', "CLERK", "REG", s));
      continue;
    }
    const int days = i == 8 ? 7 : 1 + i % 4;
    for (int d = 0; d < days; ++d) {
      const Date on = sun() + d;
      t.tacards.push_back(card(on, "06:00", '1', "CLERK", "REG", s));
      if (i == 8) {
        for (int h = 7; h < 17; ++h)
          t.tacards.push_back(card(on, (h < 10 ? "0" : "") + std::to_string(h) + ":00", '2',
                                   h % 2 ? "WELDER" : "CLERK", h % 3 ? "REG" : "SIC", s));
      }
      const char* lunch_class = i == 13 ? "NOJOB" : i == 14 ? "" : "CLERK";
      t.tacards.push_back(card(on, "12:00", ' ', lunch_class, "REG", s));
      t.tacards.push_back(card(on, "12:30", ' ', lunch_class, "REG", s));
      t.tacards.push_back(card(on, d == 2 ? "20:00" : "16:00", '9', "CLERK", "REG", s));
    }
  }
  return t;
}

struct Outcome {
  std::vector<std::vector<std::string>> pages;
  std::vector<SheetLine> sheet, temp;
};

Outcome run(Selection selection, unsigned threads) {
  MemoryTables t = busy_week();
  t.tasheet = {line("OLD", "CLERK", 5, 50, number(4)), line("OLD", "CLERK", 7, 70, number(1))};
  shell::MemoryPages out;
  selection.threads = threads;
  EXPECT_EQ(timsrep_body(t, out, session(), selection), RunOutcome::kCompleted);
  return {out.pages(), t.tasheet, t.temp};
}

// The run on several threads gives the report, the sheet and "TEMP" of the run on one thread, in either
// order, with a page for each employee, for one company or one workrule.
TEST(ThreadedTimeSheet, SameReportAndSheetAsOneThread) {
  struct Case {
    const char* order;
    bool skipag;
    const char* comp;
    const char* workrule;
  };
  for (const Case& c :
       {Case{"S", false, "ALL", "99"}, Case{"A", false, "ALL", "99"}, Case{"S", true, "ALL", "99"},
        Case{"A", true, "ABC", "99"}, Case{"S", false, "XYZ", "01"}}) {
    Selection s;
    s.ws_start_d = sun();
    s.ws_end_dat = sat();
    s.ws_alp_soc = c.order;
    s.skipag = c.skipag;
    s.ws_comp = c.comp;
    s.ws_wrk_cod = c.workrule;
    const Outcome one = run(s, 1);
    ASSERT_GE(one.pages.size(), 2u);
    for (unsigned threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(std::string(c.order) + (c.skipag ? " skipag " : " ") + c.comp + " " + c.workrule + " " +
                   std::to_string(threads) + " threads");
      const Outcome many = run(s, threads);
      EXPECT_EQ(many.pages, one.pages);
      EXPECT_EQ(many.sheet, one.sheet);
      EXPECT_EQ(many.temp, one.temp);
    }
  }
  // The employee with the hourly job changes goes on over a page, named again on the new page.
  Selection s;
  s.ws_start_d = sun();
  s.ws_end_dat = sat();
  size_t named = 0;
  for (const auto& page : run(s, 8).pages)
    for (const std::string& row : page)
      if (row.starts_with("100-00-0008")) ++named;
  EXPECT_GE(named, 2u);
}

std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The run of the week over the real tables installed from it: its report and the sheet's table and index
// files.
struct FilesOutcome {
  std::vector<std::vector<std::string>> pages;
  std::string sheet, index;
};

// The cards numbered in `deleted` are marked deleted before the run.
FilesOutcome run_on_files(const MemoryTables& week, const char* order, unsigned threads,
                          const std::vector<uint32_t>& deleted = {}) {
  TempDir dir("threads");
  install_with(dir.path, week, day(1990, 1, 15));
  auto host = make_host(dir.path);
  if (!deleted.empty()) {
    db::WorkArea& a = host->db().select(0);
    a.open("TACARDS", db::OpenOptions::exclusive_use(true));
    for (uint32_t r : deleted) {
      a.go_to(r);
      a.delete_record();
    }
    a.close();
  }
  shell::MemoryPages out;
  Selection s;
  s.ws_start_d = sun();
  s.ws_end_dat = sat();
  s.ws_alp_soc = order;
  s.threads = threads;
  {
    HostTimeSheetTables tables(*host);
    EXPECT_EQ(timsrep_body(tables, out, session(), s), RunOutcome::kCompleted);
    tables.finish();
  }
  host->db().close_all();
  return {out.pages(), bytes_of(host->resolve("TASHEET", "DBF")), bytes_of(host->resolve("TASHEET", "NTX"))};
}

void expect_same_files(const MemoryTables& week, const char* order,
                       const std::vector<uint32_t>& deleted = {}) {
  const FilesOutcome one = run_on_files(week, order, 1, deleted),
                     many = run_on_files(week, order, 4, deleted);
  ASSERT_FALSE(one.index.empty());
  EXPECT_EQ(many.pages, one.pages);
  EXPECT_TRUE(many.sheet == one.sheet);
  EXPECT_TRUE(many.index == one.index);
}

// Over the real tables the sheet's table and index files come out byte for byte as with one thread.
TEST(ThreadedTimeSheet, SameSheetFilesAsOneThread) {
  expect_same_files(busy_week(), "A");
}

// A card table long enough to be read in pieces on several threads, an employee's cards running over a
// piece's end, gives what it gives read in one piece; so does one with deleted cards where the pieces meet
// (the last of an employee's and the first of the next one's), and one whose last cards stand out of order.
TEST(ThreadedTimeSheet, CardsReadInPiecesAsInOne) {
  MemoryTables week = tables();
  week.persnl.clear();
  for (int i = 0; i < 1201; ++i) {
    const std::string s = number(i);
    week.persnl.push_back(employee(s, "Name", "First" + std::to_string(i)));
    for (int d = 0; d < 7; ++d) {
      week.tacards.push_back(card(sun() + d, "08:00", '1', "CLERK", "REG", s));
      week.tacards.push_back(card(sun() + d, "12:00", ' ', "CLERK", "REG", s));
      week.tacards.push_back(card(sun() + d, "12:30", ' ', "CLERK", "REG", s));
      week.tacards.push_back(card(sun() + d, "17:00", '9', "WELDER", "REG", s));
    }
  }
  expect_same_files(week, "S");
  // The halves meet at card 16,815, in the cards of the employee of cards 16,801 to 16,828.
  std::vector<uint32_t> deleted;
  for (uint32_t r = 16'812; r <= 16'832; ++r) deleted.push_back(r);
  expect_same_files(week, "S", deleted);
  std::swap(week.tacards[week.tacards.size() - 1], week.tacards[week.tacards.size() - 3]);
  expect_same_files(week, "S");
}

}  // namespace
}  // namespace kestrel::timesheet
