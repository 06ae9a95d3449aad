#include "validation/table_data.h"

#include <gtest/gtest.h>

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
