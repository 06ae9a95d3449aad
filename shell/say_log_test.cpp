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

// Each composed line as "row:text|" followed by the texts it was composed of, and the marks.
std::vector<std::string> replayed_lines(const SayLog& log) {
  std::vector<std::string> out;
  log.replay_lines(
      [&](int row, std::string_view line, const SayLog::Said& said) {
        std::string entry = std::to_string(row) + ":" + std::string(line) + "|";
        said.each([&](int r, int col, std::string_view text) {
          entry += " " + std::to_string(r) + "," + std::to_string(col) + ":" + std::string(text);
        });
        out.push_back(entry);
      },
      [&](int kind, int row) { out.push_back("mark " + std::to_string(kind) + "@" + std::to_string(row)); });
  return out;
}

TEST(SayLog, ComposesTheTextsOfARowBetweenMarksAsASinkLaysThem) {
  SayLog log;
  log.say(3, 1, "123-45-6789");
  log.say(3, 14, "SMITH");
  log.say(3, 15, "OO");  // over the text before
  log.mark(1, 3);
  log.say(3, 5, "x");  // the same row after a mark: a line of its own
  log.say(4, 0, "ab");  // a column below 1 is column 1
  log.say(4, 6, "");    // an empty text still lengthens the line with blanks
  log.say(2, 3, "up");  // a row above is a line of its own too
  EXPECT_EQ(replayed_lines(log),
            (std::vector<std::string>{"3:123-45-6789  SOOTH| 3,1:123-45-6789 3,14:SMITH 3,15:OO", "mark 1@3",
                                      "3:    x| 3,5:x", "4:ab   | 4,0:ab 4,6:", "2:  up| 2,3:up"}));
  // The texts replay as they were said.
  EXPECT_EQ(replayed(log), (std::vector<std::string>{"3,1:123-45-6789", "3,14:SMITH", "3,15:OO", "mark 1@3",
                                                     "3,5:x", "4,0:ab", "4,6:", "2,3:up"}));
  log.clear();
  log.say(1, 2, "again");
  EXPECT_EQ(replayed_lines(log), (std::vector<std::string>{"1: again| 1,2:again"}));
}

}  // namespace
}  // namespace kestrel::shell
