/*
 * Checks the UTF-8 conversion in three ways: against literal characters, whole lines against
 * byte-by-byte conversion, and the upper half for distinct values. The literals are the
 * independent reference, since the whole-line test takes its expected text from cp437_to_unicode()
 * itself.
 */
#include "foundation/print/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/screen/cp437.h"

namespace kestrel::print {
namespace {

TEST(Cp437, TranslatesTheCharactersReportsUse) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {'A', "A"},       {0x0C, "\f"},     {0x1B, "\x1B"},   {0x80, "\u00C7"}, {0x9B, "\u00A2"},
      {0xAB, "\u00BD"}, {0xAC, "\u00BC"}, {0xB0, "\u2591"}, {0xB3, "\u2502"}, {0xC4, "\u2500"},
      {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xE3, "\u03C0"},
      {0xF8, "\u00B0"}, {0xFA, "\u00B7"}, {0xFB, "\u221A"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_utf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
  }
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB Total \xFB"), "\u2554\u2550\u2557 Total \u221A");
}

TEST(Cp437, WholeLinesConvertAsEachCharacterDoes) {
  std::string line, expected;
  for (int b = 0; b < 256; ++b) {
    line += static_cast<char>(b);
    line += "ab";
    kestrel::append_utf8(expected, cp437_to_unicode(static_cast<unsigned char>(b)));
    expected += "ab";
  }
  // The first 384 bytes are ASCII, twelve steps of 32; from there every third byte needs the
  // table.
  EXPECT_EQ(cp437_to_utf8(line), expected);
  std::string out = "x";
  append_cp437_utf8(out, "\xC4\xC4 ok");
  EXPECT_EQ(out, "x\u2500\u2500 ok");
  // A character above 0x7F at every place of a long ASCII line, the line's end included.
  for (size_t at = 0; at < 20; ++at) {
    // Twenty bytes stay below the 32-byte step: places 0 to 15 fall in two eight-byte words, 16 to
    // 19 in the single-byte tail.
    std::string ascii(20, '-');
    ascii[at] = static_cast<char>(0xC4);
    EXPECT_EQ(cp437_to_utf8(ascii), std::string(at, '-') + "\u2500" + std::string(19 - at, '-')) << at;
  }
}

TEST(Cp437, HighHalfMapsToDistinctNonAsciiCharacters) {
  std::set<char32_t> seen;
  // The counter is an int because an unsigned char could never pass 0xFF to end the loop.
  for (int b = 0x80; b <= 0xFF; ++b) {
    char32_t u = cp437_to_unicode(static_cast<unsigned char>(b));
    EXPECT_GE(u, 0xA0u) << b;
    EXPECT_TRUE(seen.insert(u).second) << "byte " << b << " repeats a character";
  }
}

}  // namespace
}  // namespace kestrel::print
