/*
 * Runs ordered() and thread_count() against their promises. The consumer callbacks append to plain
 * vectors because they run on the calling thread, while counters raised in produce are atomic
 * because workers share them. The two failure tests check that a throw from either callback
 * reaches the caller and that the workers stop soon after.
 */
#include "foundation/parallel/ordered.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrel::parallel {
namespace {

// The cases choose different paths: n of 0 or 1, or one thread, runs without workers; ahead 1
// leaves a single slot, so parts go one at a time; 5 parts with 16 threads start only 5 workers.
TEST(Ordered, PartsAreConsumedInOrderWhateverOrderTheyAreProducedIn) {
  struct Case {
    size_t n;
    unsigned threads;
    size_t ahead;
  };
  for (const Case& c : {Case{0, 4, 4}, Case{1, 4, 4}, Case{200, 1, 4}, Case{200, 4, 1}, Case{200, 8, 3},
                        Case{200, 3, 64}, Case{5, 16, 2}}) {
    std::vector<size_t> seen;
    ordered<std::vector<size_t>>(
        c.n, c.threads, c.ahead,
        [&](size_t i) {
          // Later parts are often ready first.
          if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          return std::vector<size_t>{i, i * i};
        },
        [&](size_t i, std::vector<size_t>& r) {
          // A fatal assertion here leaves only this callback, not the test; the part is then
          // missing from `seen`, which the size check after the loop catches.
          ASSERT_EQ(r.size(), 2u);
          EXPECT_EQ(r[0], i);
          EXPECT_EQ(r[1], i * i);
          seen.push_back(i);
        });
    ASSERT_EQ(seen.size(), c.n) << c.threads;
    for (size_t i = 0; i < c.n; ++i) EXPECT_EQ(seen[i], i);
  }
}

TEST(Ordered, OneThreadRunsEverythingOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  int parts = 0;
  ordered<int>(
      10, 1, 4,
      [&](size_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        return static_cast<int>(i);
      },
      [&](size_t i, int& r) {
        EXPECT_EQ(r, static_cast<int>(i));
        ++parts;
      });
  EXPECT_EQ(parts, 10);
}

TEST(Ordered, AFailedPartIsThrownAtItsTurnAndTheWorkersStop) {
  for (unsigned threads : {1u, 4u}) {
    std::vector<size_t> seen;
    std::atomic<size_t> produced{0};
    EXPECT_THROW(ordered<int>(
                     1000, threads, 4,
                     [&](size_t i) {
                       ++produced;
                       if (i == 5) throw std::runtime_error("part 5");
                       return 0;
                     },
                     [&](size_t i, int&) { seen.push_back(i); }),
                 std::runtime_error);
    // Part 5 throws at its turn, so parts 0 to 4 are consumed and nothing later is, even if it was
    // already produced.
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2, 3, 4})) << threads;
    // No more than the look-ahead beyond the failed part was started.
    EXPECT_LE(produced.load(), 5u + 1 + 4 + threads) << threads;
  }
}

TEST(Ordered, AFailureWhileConsumingStopsTheWorkers) {
  std::atomic<size_t> produced{0};
  EXPECT_THROW(ordered<int>(
                   1000, 4, 2, [&](size_t) { return static_cast<int>(++produced); },
                   [&](size_t i, int&) {
                     if (i == 3) throw std::logic_error("consume 3");
                   }),
               std::logic_error);
  // Part 3 counts as consumed before its callback throws, so with ahead 2 parts 0 to 5 may start:
  // 6, within the bound of 10.
  EXPECT_LE(produced.load(), 3u + 1 + 2 + 4);
}

// A setting counts only if all of it is a number above 0: "4x" parses 4 but leaves the x unread,
// so the machine's count is used.
TEST(Ordered, ThreadCountComesFromTheSettingOrTheMachine) {
  const unsigned machine = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const struct {
    std::optional<std::string> setting;
    unsigned want;
  } cases[] = {{std::nullopt, machine}, {"", machine},   {"1", 1},       {"3", 3},
               {"0", machine},          {"-2", machine}, {"x", machine}, {"4x", machine}};
  for (const auto& c : cases) EXPECT_EQ(thread_count(c.setting), c.want) << c.setting.value_or("(unset)");
}

}  // namespace
}  // namespace kestrel::parallel
