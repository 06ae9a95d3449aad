#include "timesheet/table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "timesheet/test_fixture.h"
#include "timesheet/time_sheet.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;

Session session() {
  return {"ABC", "Kestrel Test Company", sat(), "09:30:00", day(1990, 1, 15)};
}

Selection week(std::string order) {
  Selection s;
  s.ws_start_d = sun();
  s.ws_end_dat = sat();
  s.ws_alp_soc = std::move(order);
  return s;
}

// Two employees of ABC and one of XYZ: a long Monday (daily overtime), a job change at noon, a lunch pair, a
// break pair, weekly overtime, a card after the week, an unknown time code, and one employee without cards.
MemoryTables small_week() {
  MemoryTables t = tables();
  t.tawork[0].wr_wk_hr = 10;
  t.tnamem.push_back(company("XYZ"));
  t.tnamem[0].gohead = "1";
  t.persnl.push_back(employee(kJones, "Jones", "Mary"));
  t.persnl.push_back(employee("345-67-8901", "Adams", "Zoe", "XYZ", "WELDER", 14.5));
  t.persnl.push_back(employee("456-78-9012", "Brown", "Al"));
  t.tacards = {card(mon(), "07:00", '1'),
               card(mon(), "17:00", '9'),
               card(tue(), "08:00", '1'),
               card(tue(), "12:00", '2', "WELDER"),
               card(tue(), "17:00", '9', "WELDER"),
               card(wed(), "08:00", '1', "CLERK", "REG", kJones),
               card(wed(), "12:00", ' ', "CLERK", "REG", kJones),
               card(wed(), "12:45", ' ', "CLERK", "REG", kJones),
               card(wed(), "15:00", 'B', "CLERK", "REG", kJones),
               card(wed(), "15:15", 'B', "CLERK", "REG", kJones),
               card(wed(), "18:00", '9', "CLERK", "REG", kJones),
               card(day(1990, 1, 15), "08:00", '1', "CLERK", "REG", kJones),
               card(day(1990, 1, 15), "16:00", '9', "CLERK", "REG", kJones),
               card(mon(), "22:00", '1', "WELDER", "NIT", "345-67-8901"),
               card(tue(), "06:00", '9', "WELDER", "NIT", "345-67-8901")};
  // The cards go in out of key order, as clocks and hand entry append them.
  std::reverse(t.tacards.begin(), t.tacards.end());
  return t;
}

std::vector<SheetLine> sorted(std::vector<SheetLine> v) {
  std::sort(v.begin(), v.end(),
            [](const SheetLine& a, const SheetLine& b) { return sheet_key(a) < sheet_key(b); });
  return v;
}

// Runs the week over the memory tables and over the real ones installed from them in `dir`, and expects the
// same time sheet, the same report and the same "TEMP" (the last employee's summary); the real tables' Host.
std::unique_ptr<Host> expect_same_run(MemoryTables& mem, const TempDir& dir, const char* order) {
  install_with(dir.path, mem, day(1990, 1, 15));
  shell::MemoryPages mem_out;
  EXPECT_EQ(timsrep_body(mem, mem_out, session(), week(order)), RunOutcome::kCompleted);

  auto host = make_host(dir.path);
  shell::MemoryPages host_out;
  {
    HostTimeSheetTables tables(*host);
    EXPECT_EQ(timsrep_body(tables, host_out, session(), week(order)), RunOutcome::kCompleted);
    tables.finish();
  }
  host->db().close_all();
  EXPECT_EQ(sheet_table(*host, "TASHEET"), sorted(mem.tasheet));
  EXPECT_EQ(host_out.pages(), mem_out.pages());
  EXPECT_EQ(sheet_table(*host, "TEMP"), mem.temp);
  return host;
}

// The same run over the memory tables and over the real ones gives the same time sheet and the same report.
TEST(TimeSheetOverRealTables, SameSheetAndReportAsTheMemoryTables) {
  for (const char* order : {"S", "A"}) {
    SCOPED_TRACE(order);
    MemoryTables mem = small_week();
    TempDir dir("sheet");
    auto host = expect_same_run(mem, dir, order);
    // The status of the signed-on company is "2"; the other company's is untouched.
    SeekSettings s(*host);
    db::WorkArea& m = catalog::use(*host, 0, "TNAMEM");
    ASSERT_TRUE(m.seek(Value::chr("ABC")));
    EXPECT_EQ(m.get("GOHEAD").str(), "2");
    ASSERT_TRUE(m.seek(Value::chr("XYZ")));
    EXPECT_EQ(m.get("GOHEAD").str(), "2");
    host->db().close_all();
  }
}

// An employee listed twice (two records of one number) posts his cards twice into the same lines, also when
// other employees' lines come between his two records (name order).
TEST(TimeSheetOverRealTables, AnEmployeeListedTwicePostsIntoTheSameLines) {
  for (const char* order : {"S", "A"}) {
    SCOPED_TRACE(order);
    MemoryTables mem = small_week();
    mem.persnl.push_back(employee(kSmith, "Aaron", "John"));
    TempDir dir("twice");
    expect_same_run(mem, dir, order);
    EXPECT_FALSE(mem.tasheet.empty());
  }
}

// A run for one company replaces that company's sheet and leaves the others for their own period close; a
// run for all companies starts the whole sheet afresh.
TEST(TimeSheetOverRealTables, RunReplacesTheSheetOfTheCompaniesItCovers) {
  MemoryTables mem = small_week();
  mem.tasheet = {line("OLD", "CLERK", 99, 999, "999-99-9999"), line("OLD", "CLERK", 5, 50, "345-67-8901")};
  TempDir dir("resheet");
  install_with(dir.path, mem, day(1990, 1, 15));
  auto host = make_host(dir.path);
  shell::MemoryPages out;
  Selection sel = week("S");
  sel.ws_comp = "XYZ";
  {
    HostTimeSheetTables tables(*host);
    timsrep_body(tables, out, session(), sel);
  }
  host->db().close_all();
  std::vector<SheetLine> sheet = sheet_table(*host, "TASHEET");
  ASSERT_FALSE(sheet.empty());
  int others = 0;
  for (const SheetLine& l : sheet) {
    if (l.socsecnum == "999-99-9999") {
      ++others;
    } else {
      EXPECT_EQ(l.socsecnum, "345-67-8901");
      EXPECT_NE(l.timecode, "OLD");
    }
  }
  EXPECT_EQ(others, 1);
  sel.ws_comp = "ALL";
  {
    HostTimeSheetTables tables(*host);
    timsrep_body(tables, out, session(), sel);
  }
  host->db().close_all();
  sheet = sheet_table(*host, "TASHEET");
  ASSERT_FALSE(sheet.empty());
  for (const SheetLine& l : sheet) EXPECT_NE(l.socsecnum, "999-99-9999");
}

TEST(TimeSheetOverRealTables, PrinterGivenUpLeavesSheetAndStatus) {
  MemoryTables mem = small_week();
  mem.tasheet = {line("REG", "CLERK", 8, 80)};
  TempDir dir("noprint");
  install_with(dir.path, mem, day(1990, 1, 15));
  auto host = make_host(dir.path);
  shell::MemoryPages out;
  out.ready = false;
  {
    HostTimeSheetTables tables(*host);
    EXPECT_EQ(timsrep_body(tables, out, session(), week("S")), RunOutcome::kPrinterAbandoned);
  }
  host->db().close_all();
  EXPECT_EQ(sheet_table(*host, "TASHEET"), mem.tasheet);
}

// A cost too large for the sheet's field stops the run with the table's error where it is posted: the
// day that made it is not printed, the days before it are.
TEST(TimeSheetOverRealTables, AnAmountTooLargeForTheSheetStopsTheRunWhereItIsPosted) {
  MemoryTables mem = tables();
  mem.tatcode[0].factor = 99.99;  // REG
  mem.tawork[0].wr_use_ot = "N";
  mem.persnl = {employee(kSmith, "Smith", "John", "ABC", "CLERK", 999.999)};
  mem.tacards.clear();
  for (int d = 0; d < 6; ++d) {  // about 2.3 million a day: the fifth day passes 9,999,999.99
    mem.tacards.push_back(card(sun() + d, "00:00", '1'));
    mem.tacards.push_back(card(sun() + d, "23:59", '9'));
  }
  TempDir dir("toolarge");
  install_with(dir.path, mem, day(1990, 1, 15));
  auto host = make_host(dir.path);
  shell::MemoryPages out;
  {
    HostTimeSheetTables tables(*host);
    try {
      timsrep_body(tables, out, session(), week("S"));
      ADD_FAILURE() << "the run went through";
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find("COST"), std::string::npos) << e.what();
    }
  }
  const std::vector<std::string> lines = out.lines();
  auto printed = [&lines](Date d) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(d.dtoc()) != std::string::npos; });
  };
  EXPECT_TRUE(printed(wed()));
  EXPECT_FALSE(printed(sun() + 4));
}

// The entries of an index file in its order: key and record number.
std::vector<std::pair<std::string, uint32_t>> entries(const std::filesystem::path& file) {
  std::shared_ptr<db::IndexFile> x = db::IndexFile::open(file, false, db::Share::kNone);
  std::vector<std::pair<std::string, uint32_t>> out;
  db::IndexFile::Cursor c;
  for (bool ok = x->first(c); ok; ok = x->next(c)) out.emplace_back(std::string(x->key(c)), x->recno(c));
  EXPECT_EQ(x->check(), out.size());
  return out;
}

// The many lines a run writes into the sheet it emptied have its index built over them at once: every line's
// key and record number in the order of the key (equal keys in record order), a whole tree the check at
// open passes, which takes the lines the program adds afterwards. On one thread and on several.
TEST(TimeSheetOverRealTables, TheIndexOfASheetWrittenAfreshHoldsEveryLineInKeyOrder) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    MemoryTables mem = tables();
    mem.persnl.clear();
    // Enough lines for a tree of several levels; each employee's lines are appended OT1, REG, then WELDER's,
    // which is not the order of their keys.
    for (int i = 0; i < 1400; ++i) {
      char ssn[12];
      std::snprintf(ssn, sizeof ssn, "%03d-00-%04d", i % 7, i);
      mem.persnl.push_back(employee(ssn, "Name", "First"));
      mem.tacards.push_back(card(mon(), "07:00", '1', "CLERK", "REG", ssn));
      mem.tacards.push_back(card(mon(), "17:00", '9', "CLERK", "REG", ssn));
      mem.tacards.push_back(card(tue(), "08:00", '1', "WELDER", "REG", ssn));
      mem.tacards.push_back(card(tue(), "12:00", '9', "WELDER", "REG", ssn));
    }
    mem.tasheet = {line("OLD", "CLERK", 1, 10)};  // emptied by the run
    TempDir dir("fresh");
    install_with(dir.path, mem, day(1990, 1, 15));
    auto host = make_host(dir.path);
    shell::MemoryPages out;
    Selection sel = week("S");
    sel.threads = threads;
    {
      HostTimeSheetTables tables(*host);
      ASSERT_EQ(timsrep_body(tables, out, session(), sel), RunOutcome::kCompleted);
      tables.finish();
    }
    host->db().close_all();
    const std::filesystem::path file = host->resolve("TASHEET", "NTX");
    const auto expected = [&] {
      SeekSettings s(*host);
      db::WorkArea& a = host->db().select(0);
      a.open("TASHEET", db::OpenOptions::exclusive_use(true));
      catalog::rows::TableRows<SheetLine> rows(a);
      std::vector<std::pair<std::string, uint32_t>> keys;
      for (uint32_t r = 1; r <= a.lastrec(); ++r) {
        a.go_to(r);
        keys.emplace_back(catalog::rows::key(rows.read(), "TASHEET"), r);
      }
      a.close();
      std::sort(keys.begin(), keys.end());
      return keys;
    };
    const auto built = entries(file);
    EXPECT_EQ(built.size(), 4200u);
    EXPECT_EQ(built, expected());
    // Lines added by the program go into it where their keys belong, and are found.
    {
      SeekSettings s(*host);
      db::WorkArea& a = catalog::use(*host, 0, "TASHEET");
      catalog::rows::TableRows<SheetLine> rows(a);
      for (const SheetLine& l :
           {line("OT1", "CLERK", 1, 15, "003-00-0150"), line("AAA", "", 2, 20, "000-00-0000")}) {
        a.append_blank();
        rows.write(l);
      }
      a.commit();
      // The first of a key is the run's own line; the new key is found at the new record.
      ASSERT_TRUE(
          a.seek(Value::chr(catalog::rows::key(line("OT1", "CLERK", 0, 0, "003-00-0150"), "TASHEET"))));
      EXPECT_DOUBLE_EQ(rows.read().hours, 1.5);
      ASSERT_TRUE(a.seek(Value::chr(catalog::rows::key(line("AAA", "", 0, 0, "000-00-0000"), "TASHEET"))));
      EXPECT_EQ(a.recno(), a.lastrec());
      host->db().close_all();
    }
    EXPECT_EQ(entries(file), expected());
  }
}

TEST(TimeSheetOverRealTables, LookupsByCodeIgnoreTrailingBlanksAndMissCleanly) {
  TempDir dir("lookup");
  install_with(dir.path, tables(), day(1990, 1, 15));
  auto host = make_host(dir.path);
  HostTimeSheetTables t(*host);
  ASSERT_TRUE(t.find_time_code("OT1").has_value());
  EXPECT_DOUBLE_EQ(t.find_time_code("OT1 ")->factor, 1.5);
  EXPECT_FALSE(t.find_time_code("OT").has_value());  // no prefix matches
  EXPECT_FALSE(t.find_job_class("CLER").has_value());
  EXPECT_DOUBLE_EQ(t.find_job_class("WELDER")->rate, 12.0);
  ASSERT_TRUE(t.find_workrule("01").has_value());
  EXPECT_EQ(t.find_workrule("01")->bands[0].factor, "OT1");
  EXPECT_FALSE(t.find_workrule("0").has_value());
  EXPECT_TRUE(t.cards_of(kSmith).empty());
}

}  // namespace
}  // namespace kestrel::timesheet

namespace kestrel::timesheet {
namespace {

using namespace fixture;

// The memory tables keep their orders with keys of their own, for speed: they are the keys the real indexes
// compute from the catalogue's key texts.
TEST(MemoryTableKeys, AreTheKeysOfTheIndexes) {
  Card short_texts = card(mon(), "07:05", ' ');
  short_texts.acthr = "7";
  short_texts.socsecnum = "1";
  for (const Card& c : {card(mon(), "07:00", '1'), card(tue(), "12:30", ' '), card(wed(), "16:00", '9'),
                        short_texts, Card{}}) {
    EXPECT_EQ(card_key(c), catalog::rows::key(c, "TASSN")) << c.socsecnum << c.acthr;
  }
  for (const SheetLine& l : {line("REG", "CLERK", 8, 80), line("OT1", "", 1.5, 22.5), SheetLine{}}) {
    EXPECT_EQ(sheet_key(l), catalog::rows::key(l, "TASHEET")) << l.timecode;
    EXPECT_EQ(sheet_key(l), catalog::rows::key(l, "TAHIST", "TAHIST")) << l.timecode;
  }
}

}  // namespace
}  // namespace kestrel::timesheet
