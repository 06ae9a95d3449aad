#include <gtest/gtest.h>

#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

const char* const kA = "123-45-6789";

enum class Day { kClean, kError, kTjOnly, kErrorSkipped };

void setup(Fixture& f, Day kind, bool forcerun, std::string previous) {
  f.data = MemoryValidationData();
  f.data.add_company({.company = "ABC", .forcerun = forcerun, .gohead = std::move(previous)});
  f.data.add_job_class({"CLERK", "Clerk", 10});
  f.data.add_job_class({"DRIVER", "Driver", 12});
  Workrule w = standard_rule();
  w.wr_wk_dal = 9;
  w.wr_sk_edit = kind == Day::kErrorSkipped ? "Y" : "N";
  f.data.add_workrule(w);
  f.data.add_employee(employee(kA, "Baker", "Ann"));
  const std::string job = kind == Day::kTjOnly ? "DRIVER" : "CLERK";
  const std::string start = kind == Day::kError || kind == Day::kErrorSkipped ? "07:00" : "08:00";
  f.data.add_card(punch_card(kA, mon(), start, "1", job));
  f.data.add_card(punch_card(kA, mon(), "17:00", "9", job));
}

TEST(VrTsStatus, FollowsErrorsAndForceRun) {
  struct Case {
    Day day;
    bool forcerun;
    const char* previous;
    const char* expected;
    bool errors;
  };
  const Case cases[] = {
      {Day::kClean, true, "2", "1", false},         {Day::kClean, false, "0", "1", false},
      {Day::kError, true, "2", "0", true},          {Day::kError, true, "1", "0", true},
      {Day::kError, false, "2", "2", true},         {Day::kError, false, "1", "1", true},
      {Day::kTjOnly, true, "0", "1", false},        {Day::kErrorSkipped, true, "0", "1", false},
      {Day::kErrorSkipped, false, "2", "1", false},
  };
  for (const Case& c : cases) {
    Fixture f;
    setup(f, c.day, c.forcerun, c.previous);
    RunResult r = f.run(mon(), mon());
    const std::string what = "day " + std::to_string(static_cast<int>(c.day)) +
                             (c.forcerun ? " forced" : "") + " previous " + c.previous;
    EXPECT_EQ(r.errors_printed, c.errors) << what;
    EXPECT_EQ(r.gohead, c.expected) << what;
    EXPECT_EQ(f.data.company("ABC")->gohead, c.expected) << what;
  }
}

TEST(VrTsStatus, RuleByItself) {
  EXPECT_EQ(vr_ts_status(false, false, "2"), "1");
  EXPECT_EQ(vr_ts_status(false, true, "0"), "1");
  EXPECT_EQ(vr_ts_status(true, true, "2"), "0");
  EXPECT_EQ(vr_ts_status(true, false, "2"), "2");
}

TEST(Run, PrinterNotReadyEndsTheRunWithOnlyTheMarksCleared) {
  Fixture f;
  setup(f, Day::kError, true, "2");
  Card marked = punch_card(kA, mon() + 1, "07:00", "1");
  marked.procflg = true;
  marked.adjhr = "  ";
  const int recno = f.data.add_card(marked);
  shell::MemoryPages offline(false);
  Selection s;
  s.ws_start_d = mon();
  s.ws_end_dat = mon() + 1;
  RunResult r = timcrep(f.data, offline, fixed_session(), s);
  EXPECT_EQ(r.outcome, RunOutcome::kPrinterNotReady);
  EXPECT_EQ(r.gohead, "2");
  EXPECT_EQ(f.data.company("ABC")->gohead, "2");
  EXPECT_FALSE(f.data.card(recno).procflg);
  EXPECT_EQ(f.data.card(recno).adjhr, "  ");
  EXPECT_EQ(f.data.cards().size(), 3u);
  EXPECT_FALSE(offline.started());
  EXPECT_EQ(offline.page_count(), 0u);
}

TEST(Run, RangeRules) {
  EXPECT_EQ(range_error(mon(), mon() + 6), std::nullopt);
  EXPECT_EQ(range_error(mon(), mon() + 7), std::string(kRangeTooLong));
  EXPECT_EQ(range_error(mon() + 1, mon()), std::string(kRangeBackwards));
  EXPECT_EQ(range_error(Date(), mon()), std::string(kRangeIncomplete));
  EXPECT_EQ(range_error(mon(), Date()), std::string(kRangeIncomplete));

  Fixture f;
  setup(f, Day::kClean, true, "2");
  Card marked = punch_card(kA, mon() + 1, "07:00", "1");
  marked.procflg = true;
  const int recno = f.data.add_card(marked);
  // Too long, and ending before it starts (which would print nothing and record a clean week): refused,
  // nothing changes.
  const struct {
    Date from, to;
    std::string_view message;
  } refused[] = {{mon(), mon() + 7, kRangeTooLong}, {mon() + 1, mon(), kRangeBackwards}};
  for (const auto& c : refused) {
    RunResult r = f.run(c.from, c.to);
    EXPECT_EQ(r.outcome, RunOutcome::kRefused);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.gohead, "2");
    EXPECT_EQ(f.data.company("ABC")->gohead, "2");
    EXPECT_TRUE(f.data.card(recno).procflg) << "a refused range changes nothing";
    EXPECT_EQ(f.printer.page_count(), 0u);
  }
}

}  // namespace
}  // namespace kestrel::validation
