#include <gtest/gtest.h>

#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

struct Lookup {
  Lookup() : run(data, printer, fixed_session()) {}
  MemoryValidationData data;
  shell::MemoryPages printer;
  ValidationRun run;
  bool ask(std::string ssn, Date d) {
    run.ws_soc_num = std::move(ssn);
    run.ws_var_dat = d;
    return nsw_test(run);
  }
  std::string slot() const {
    return run.ws_tim_cod + " " + run.ws_hr1 + ":" + run.ws_min1 + "-" + run.ws_hr2 + ":" + run.ws_min2 +
           " " + run.ws_job;
  }
};

TEST(NswTest, WithAnArgumentAsksOnlyForTheRecord) {
  Lookup l;
  Schedule s = week_schedule("111-11-1111");
  set_slot(s, 0, "07:00", "15:00", true);
  l.data.add_schedule(s);
  l.run.ws_var_dat = mon();
  l.run.ws_soc_num = "111-11-1111";
  EXPECT_TRUE(nsw_test(l.run, Value::chr("x")));
  EXPECT_EQ(l.run.ws_hr1, "  ") << "the record question must not take a slot";
  l.run.ws_soc_num = "222-22-2222";
  EXPECT_FALSE(nsw_test(l.run, Value()));
}

TEST(NswTest, EachSlotDeliversItsOwnTimesCodeAndJob) {
  Lookup l;
  Schedule s = week_schedule("111-11-1111");
  for (size_t n = 0; n < 7; ++n) {
    set_slot(s, n, "0" + std::to_string(n + 1) + ":1" + std::to_string(n),
             "1" + std::to_string(n + 1) + ":2" + std::to_string(n), n % 2 == 0, "C" + std::to_string(n + 1),
             "JOB" + std::to_string(n + 1));
  }
  l.data.add_schedule(s);
  for (size_t n = 0; n < 7; ++n) {
    const bool writes = l.ask("111-11-1111", mon() + static_cast<int>(n));
    EXPECT_EQ(writes, n % 2 == 0) << "slot " << n + 1;
    const std::string k = std::to_string(n + 1), m = std::to_string(n);
    EXPECT_EQ(l.slot(), "C" + k + "  0" + k + ":1" + m + "-1" + k + ":2" + m + " JOB" + k + "  ")
        << "slot " << k;
    EXPECT_EQ(l.run.ws_date, mon() + static_cast<int>(n));
  }
}

TEST(NswTest, BlankCodeIsPassedOverForALaterSlotOfTheSameDate) {
  Lookup l;
  Schedule s = week_schedule("111-11-1111");
  set_slot(s, 0, "05:00", "13:00", true, "   ");
  s.date[3] = mon();
  set_slot(s, 3, "07:00", "16:00", false, "VAC");
  l.data.add_schedule(s);
  EXPECT_FALSE(l.ask("111-11-1111", mon()));
  EXPECT_EQ(l.slot(), "VAC 07:00-16:00 CLERK ");
}

TEST(NswTest, OnlyTheFirstMatchingSlotCounts) {
  Lookup l;
  Schedule s = week_schedule("111-11-1111");
  set_slot(s, 0, "06:00", "14:00", false);
  s.date[1] = mon();
  set_slot(s, 1, "07:00", "15:00", true);
  l.data.add_schedule(s);
  EXPECT_FALSE(l.ask("111-11-1111", mon()));
  EXPECT_EQ(l.run.ws_hr1, "06");
}

TEST(NswTest, ResultsStayUntilTheNextSlotIsFoundAcrossDaysAndEmployees) {
  Lookup l;
  Schedule a = week_schedule("111-11-1111");
  set_slot(a, 0, "06:00", "14:00", true);
  l.data.add_schedule(a);
  l.data.add_schedule(week_schedule("222-22-2222"));  // a record with no scheduled day
  EXPECT_TRUE(l.ask("111-11-1111", mon()));
  EXPECT_FALSE(l.ask("111-11-1111", mon() + 1));
  EXPECT_EQ(l.slot(), "REG 06:00-14:00 CLERK ");
  EXPECT_FALSE(l.ask("222-22-2222", mon()));
  EXPECT_EQ(l.slot(), "REG 06:00-14:00 CLERK ");
  EXPECT_FALSE(l.ask("333-33-3333", mon()));  // no record at all
  EXPECT_EQ(l.slot(), "REG 06:00-14:00 CLERK ");
}

TEST(NswTest, OnlyTheEmployeesFirstRecordIsRead) {
  Lookup l;
  Schedule first = week_schedule("111-11-1111");
  Schedule second = week_schedule("111-11-1111");
  set_slot(second, 0, "06:00", "14:00", true);
  l.data.add_schedule(first);
  l.data.add_schedule(second);
  EXPECT_FALSE(l.ask("111-11-1111", mon()));
}

}  // namespace
}  // namespace kestrel::validation
