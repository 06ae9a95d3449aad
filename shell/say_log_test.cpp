#include "shell/say_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::shell {
namespace {

std::vector<std::string> replayed(const SayLog& log) {
  std::vector<std::string> out;
  log.replay(
      [&](int row, int col, std::string_view text) {
        out.push_back(std::to_string(row) + "," + std::to_string(col) + ":" + std::string(text));
      },
      [&](int kind, int row) { out.push_back("mark " + std::to_string(kind) + "@" + std::to_string(row)); });
  return out;
}

TEST(SayLog, ReplaysSaysAndMarksInTheirOrder) {
  SayLog log;
  EXPECT_TRUE(log.empty());
  log.say(3, 1, "123-45-6789");
  log.mark(0, 3);
  log.say(3, 37, "");
  log.mark(2, 4);
  log.say(70, 12, "   8.00 Hrs");
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(replayed(log), (std::vector<std::string>{"3,1:123-45-6789", "mark 0@3", "3,37:", "mark 2@4",
                                                     "70,12:   8.00 Hrs"}));
  log.clear();
  EXPECT_TRUE(log.empty());
  log.say(1, 2, "again");
  EXPECT_EQ(replayed(log), (std::vector<std::string>{"1,2:again"}));
}

}  // namespace
}  // namespace kestrel::shell
