#include "validation/table_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/tables.h"

#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

Selection week(std::string order = "S") {
  Selection s;
  s.ws_start_d = mon();
  s.ws_end_dat = mon() + 6;
  s.ws_alp_soc = std::move(order);
  return s;
}

RunResult run_on_tables(TableFixture& f, shell::MemoryPages& printer, const Selection& s) {
  TableValidationData data(f.host());
  RunResult r = timcrep(data, printer, fixed_session(), s);
  data.flush();
  return r;
}

TEST(TableData, RunOverTablesPrintsWhatTheMemoryRunPrints) {
  for (const char* order : {"S", "A"}) {
    TableFixture f("same");
    small_week(f);
    shell::MemoryPages on_tables, in_memory;
    RunResult rt = run_on_tables(f, on_tables, week(order));
    RunResult rm = timcrep(f.memory, in_memory, fixed_session(), week(order));
    EXPECT_EQ(on_tables.lines(), in_memory.lines()) << order;
    EXPECT_GT(on_tables.lines().size(), 20u);
    EXPECT_EQ(rt.errors_printed, rm.errors_printed);
    EXPECT_EQ(rt.gohead, rm.gohead);
    // The adjusted times, the generated cards and the status were written back to the files.
    EXPECT_EQ(f.stored_cards(), memory_cards(f.memory)) << order;
    EXPECT_EQ(f.gohead("ABC"), rm.gohead);
  }
}

// The evaluated flag of every stored card, in index order.
std::vector<bool> stored_flags(TableFixture& f) {
  db::WorkArea& a = catalog::use(f.host(), 9, "TACARDS");
  std::vector<bool> out;
  for (a.go_top(); !a.eof(); a.skip()) out.push_back(a.get("PROCFLG").logical());
  a.close();
  return out;
}

TEST(TableData, TheFileKeepsTheEvaluatedFlagOnTheCardsTheRunEvaluatedOnly) {
  // All employees, or only Dunn's workrule: the cards of the others must lose the flag an earlier run set.
  for (const char* workrule : {"99", "W2"}) {
    TableFixture f("flags");
    small_week(f);
    {
      TableValidationData data(f.host());
      for (const char* ssn : {kA, kB, kC, kD}) {
        for (Card c : data.cards_of(ssn)) {
          c.procflg = true;
          data.update_card(c);
          f.memory.update_card(c);
        }
      }
      data.flush();
    }
    ASSERT_EQ(stored_flags(f), std::vector<bool>(12, true));
    Selection s = week();
    s.ws_wrk_cod = workrule;
    shell::MemoryPages on_tables, in_memory;
    run_on_tables(f, on_tables, s);
    timcrep(f.memory, in_memory, fixed_session(), s);
    std::vector<bool> expected;
    for (const Card& c : f.memory.cards()) expected.push_back(c.procflg);
    EXPECT_EQ(stored_flags(f), expected) << workrule;
    EXPECT_GT(std::count(expected.begin(), expected.end(), true), 0) << workrule;
    EXPECT_GT(std::count(expected.begin(), expected.end(), false), 0) << workrule;
  }
}

TEST(TableData, GeneratedCardsLandInIndexOrderAndASecondRunAddsNone) {
  TableFixture f("second");
  small_week(f);
  shell::MemoryPages first;
  run_on_tables(f, first, week());
  const std::vector<std::string> after_first = f.stored_cards();
  std::vector<std::string> generated;
  for (const std::string& c : after_first) {
    if (c.substr(c.size() - 3) == "GEN") generated.push_back(c);
  }
  EXPECT_EQ(generated, (std::vector<std::string>{
                           "123-45-6789 20240306 08:00>08:00 1 CLERK |HOL|GEN",
                           "123-45-6789 20240306 17:00>17:00 9 CLERK |HOL|GEN",
                           "234-56-7890 20240304 07:00>07:00 1 CLERK |REG|GEN",
                           "234-56-7890 20240304 15:00>15:00 9 CLERK |REG|GEN",
                           "234-56-7890 20240306 08:00>08:00 1 CLERK |HOL|GEN",
                           "234-56-7890 20240306 17:00>17:00 9 CLERK |HOL|GEN",
                       }));
  EXPECT_EQ(after_first.size(), 12u + 6u);

  shell::MemoryPages second;
  run_on_tables(f, second, week());
  EXPECT_EQ(f.stored_cards(), after_first);
}

TEST(TableData, LookupsAndCardsOfOneEmployee) {
  TableFixture f("lookups");
  small_week(f);
  TableValidationData data(f.host());
  EXPECT_TRUE(data.job_class_exists("CLERK"));
  EXPECT_FALSE(data.job_class_exists("LOADER"));
  EXPECT_FALSE(data.job_class_exists("CLER"));  // a shorter code is not a prefix match
  EXPECT_TRUE(data.is_holiday(mon() + 2));
  EXPECT_FALSE(data.is_holiday(mon() + 3));
  ASSERT_TRUE(data.workrule("W2"));
  EXPECT_EQ(data.workrule("W2")->wr_strt_hr, "22");
  EXPECT_EQ(data.workrule("W2")->wr_wk_hr, 10);
  EXPECT_FALSE(data.workrule("W"));
  EXPECT_FALSE(data.workrule("W9"));
  ASSERT_TRUE(data.schedule_of(kB));
  EXPECT_EQ(data.schedule_of(kB)->t1[0], "07:00");
  EXPECT_TRUE(data.schedule_of(kB)->writ[0]);
  EXPECT_FALSE(data.schedule_of(kB)->writ[1]);
  EXPECT_FALSE(data.schedule_of(kA));
  EXPECT_FALSE(data.company("ZZZ"));
  EXPECT_EQ(data.company("ABC")->gohead, "2");

  std::vector<Card> cards = data.cards_of(kA);
  ASSERT_EQ(cards.size(), 8u);
  std::vector<std::string> keys;
  for (const Card& c : cards) {
    keys.push_back(tassn_key(c));
    EXPECT_EQ(keys.back(), catalog::rows::key(c, "TASSN"));  // the run's fast key is the index's key
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(cards.front().acthr + cards.front().actmin, "0758");
  EXPECT_EQ(cards.front().recno, 4);
  EXPECT_TRUE(data.cards_of("999-99-9999").empty());
  EXPECT_TRUE(data.cards_of("123-45").empty());  // never a part of a number

  // Writing back by record number touches only that card's adjusted time and flag.
  Card c = cards.front();
  c.adjhr = "08";
  c.adjmin = "00";
  c.procflg = true;
  data.update_card(c);
  Card other = cards[1];
  other.procflg = true;
  data.update_card(other);
  EXPECT_EQ(data.cards_of(kA).front().adjmin, "00");
  EXPECT_TRUE(data.cards_of(kA).front().procflg);
  data.clear_procflg();
  for (const char* ssn : {kA, kB, kC}) {
    for (const Card& k : data.cards_of(ssn)) EXPECT_FALSE(k.procflg);
  }
  EXPECT_THROW(data.update_card(Card{}), std::out_of_range);

  std::vector<Employee> by_name = data.employees(EmployeeOrder::kName);
  ASSERT_EQ(by_name.size(), 4u);
  EXPECT_EQ(rtrim(by_name[0].lname), "Baker");
  EXPECT_EQ(rtrim(by_name[3].lname), "Ellis");
  std::vector<Employee> by_ssn = data.employees(EmployeeOrder::kSocial);
  EXPECT_EQ(by_ssn[0].socsecnum, kA);
  EXPECT_EQ(by_ssn[3].socsecnum, kD);
}

// The cards are read once into memory: their order must still be the index's, duplicates of a key in record
// order, deleted cards as the deleted setting says; what the run changed and generated is seen before it is
// written.
TEST(TableData, CardsOfFollowTheIndexAndSeeTheRunsChanges) {
  TableFixture f("index-order");
  small_week(f);
  f.add_card(punch_card(kA, mon(), "07:58", "1"));  // the same key as an earlier card
  f.add_card(punch_card(kA, mon() - 1, "23:00", "9"));
  {
    db::WorkArea& a = catalog::use(f.host(), 9, "TACARDS");
    a.go_to(5);  // kA's 12:35 lunch card
    a.delete_record();
    a.close();
  }
  auto index_order = [&f] {
    std::vector<int> out;
    db::WorkArea& a = catalog::use(f.host(), 9, "TACARDS");
    for (a.seek(Value::chr(kA)); !a.eof() && a.get("SOCSECNUM").str() == kA; a.skip())
      out.push_back(static_cast<int>(a.recno()));
    a.close();
    return out;
  };
  for (const bool hide_deleted : {false, true}) {
    f.host().db_settings().deleted = hide_deleted;
    const std::vector<int> by_index = index_order();
    TableValidationData data(f.host());
    std::vector<int> read;
    for (const Card& c : data.cards_of(kA)) read.push_back(c.recno);
    EXPECT_EQ(read, by_index) << hide_deleted;
    EXPECT_EQ(std::count(read.begin(), read.end(), 5), hide_deleted ? 0 : 1);
  }
  f.host().db_settings().deleted = false;
  {
    TableValidationData data(f.host());
    Card generated = data.cards_of(kA).front();
    generated.acthr = "00";
    EXPECT_EQ(data.append_card(generated), 15);
    Card changed = data.cards_of(kA).back();
    changed.adjmin = "30";
    data.update_card(changed);
    const std::vector<Card> now = data.cards_of(kA);
    EXPECT_EQ(now.front().recno, 15);  // 00:00 sorts first
    EXPECT_EQ(now.back().adjmin, "30");
    // Written when the tables close.
  }
  const std::vector<int> written = index_order();
  EXPECT_EQ(written.front(), 15);
  TableValidationData data(f.host());
  std::vector<int> read;
  for (const Card& c : data.cards_of(kA)) read.push_back(c.recno);
  EXPECT_EQ(read, written);
  EXPECT_EQ(data.cards_of(kA).back().adjmin, "30");
}

// The schedule table is read once: an employee's schedule must still be his first record in the index,
// a deleted one passed over as the deleted setting says.
TEST(TableData, ScheduleOfIsTheFirstRecordInTheIndex) {
  TableFixture f("schedules");
  small_week(f);  // kB's schedule is record 1
  for (const char* start : {"05:00", "06:00", "07:00"}) {
    Schedule s = week_schedule(kD);
    set_slot(s, 0, start, "15:00", true);
    f.add_schedule(s);  // records 2, 3, 4
  }
  {
    db::WorkArea& a = catalog::use(f.host(), 9, "TASCHED");
    a.go_to(2);
    a.delete_record();
    a.close();
  }
  for (const bool hide_deleted : {false, true}) {
    f.host().db_settings().deleted = hide_deleted;
    TableValidationData data(f.host());
    ASSERT_TRUE(data.schedule_of(kD));
    EXPECT_EQ(data.schedule_of(kD)->t1[0], hide_deleted ? "06:00" : "05:00");
    EXPECT_EQ(data.schedule_of(kB)->t1[0], "07:00");
    EXPECT_FALSE(data.schedule_of(kC));
    EXPECT_FALSE(data.schedule_of("456-78"));  // never a part of a number
  }
  f.host().db_settings().deleted = false;
}

TEST(TableData, PrinterNotReadyKeepsTheStatusAndTheCards) {
  TableFixture f("notready");
  small_week(f);
  const std::vector<std::string> before = f.stored_cards();
  shell::MemoryPages abandoned(false);
  RunResult r = run_on_tables(f, abandoned, week());
  EXPECT_EQ(r.outcome, RunOutcome::kPrinterNotReady);
  EXPECT_EQ(f.gohead("ABC"), "2");
  EXPECT_EQ(f.stored_cards(), before);
}

}  // namespace
}  // namespace kestrel::validation
