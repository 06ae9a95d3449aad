#include "shell/say_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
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

// Each block of composed lines as "[", each line as "row:text|" and the texts it was composed of, and "]";
// and the marks.
std::vector<std::string> replayed_lines(const SayLog& log) {
  std::vector<std::string> out;
  log.replay_blocks(
      [&](const SayLog::Block& block) {
        out.emplace_back("[");
        for (size_t k = 0; k < block.size(); ++k) {
          std::string entry = std::to_string(block.row(k)) + ":" + std::string(block.text(k)) + "|";
          block.each_said(k, [&](int r, int col, std::string_view text) {
            entry += " " + std::to_string(r) + "," + std::to_string(col) + ":" + std::string(text);
          });
          out.push_back(entry);
        }
        out.emplace_back("]");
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
  log.say(3, 5, "x");   // the same row after a mark: a line of its own
  log.say(4, 0, "ab");  // a column below 1 is column 1
  log.say(4, 6, "");    // an empty text still lengthens the line with blanks
  log.say(2, 3, "up");  // a row above is a line of its own too
  log.compose();
  EXPECT_EQ(replayed_lines(log),
            (std::vector<std::string>{"[", "3:123-45-6789  SOOTH| 3,1:123-45-6789 3,14:SMITH 3,15:OO", "]",
                                      "mark 1@3", "[", "3:    x| 3,5:x",
                                      "4:ab   | 4,0:ab 4,6:", "2:  up| 2,3:up", "]"}));
  // The texts replay as they were said.
  EXPECT_EQ(replayed(log), (std::vector<std::string>{"3,1:123-45-6789", "3,14:SMITH", "3,15:OO", "mark 1@3",
                                                     "3,5:x", "4,0:ab", "4,6:", "2,3:up"}));
  log.clear();
  log.say(1, 2, "again");
  EXPECT_THROW(replayed_lines(log), std::logic_error);  // not composed since
  log.compose();
  EXPECT_EQ(replayed_lines(log), (std::vector<std::string>{"[", "1: again| 1,2:again", "]"}));
}

TEST(SayLog, CodesItsLinesForThePrinterWhenComposedWithACode) {
  SayLog log;
  log.say(1, 3,
          "\x9c"
          "5");  // the pound sign of code page 437
  log.say(2, 1, "ok");
  const auto coded = [&] {
    std::vector<std::string> out;
    log.replay_blocks(
        [&](const SayLog::Block& block) {
          for (size_t k = 0; k < block.size(); ++k) out.emplace_back(block.coded(k));
        },
        [](int, int) {});
    return out;
  };
  log.compose();
  EXPECT_FALSE(log.code());
  EXPECT_EQ(coded(), (std::vector<std::string>{"", ""}));
  log.compose(print::TextCode::kCp437Utf8);
  EXPECT_EQ(coded(), (std::vector<std::string>{"  \u00a35", "ok"}));
  log.compose(print::TextCode::kRaw);
  EXPECT_EQ(coded(), (std::vector<std::string>{"  \x9c"
                                               "5",
                                               "ok"}));
  EXPECT_EQ(log.code(), print::TextCode::kRaw);
}

}  // namespace
}  // namespace kestrel::shell
