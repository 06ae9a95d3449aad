// Field-text helpers: padding and trimming, ASCII case, code comparison, VAL, clock minutes and cents.
#include "foundation/value/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrel {
namespace {

TEST(Text, PadTrimAndCase) {
  EXPECT_EQ(pad("AB", 4), "AB  ");
  EXPECT_EQ(pad("ABCDE", 3), "ABC");
  EXPECT_EQ(pad("", 0), "");
  // Texts the same once padded or cut: a trailing blank or a byte past the width does not tell them apart.
  EXPECT_TRUE(any_same_padded({"900-11-1002", "900-11-1001", "900-11-1002 "}, 11));
  EXPECT_TRUE(any_same_padded({"AB", "ABX"}, 2));
  EXPECT_FALSE(any_same_padded({"B", "A", "AB"}, 2));
  EXPECT_FALSE(any_same_padded({}, 11));
  EXPECT_EQ(rtrim("  a b  "), "  a b");
  EXPECT_EQ(ltrim("  a b  "), "a b  ");
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_EQ(trim("    "), "");
  EXPECT_EQ(trim("\t x\r\n", kWhitespace), "x");
  EXPECT_EQ(trim("\tx"), "\tx");  // field texts trim blanks only
  EXPECT_TRUE(is_blank("   "));
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank(" 0 "));
  // Code page 437 letters keep their byte.
  EXPECT_EQ(upper("persnl.ntx \x82"), "PERSNL.NTX \x82");
  EXPECT_EQ(lower("TNAMEM \x90"), "tnamem \x90");
  EXPECT_TRUE(iequals("TaCards", "TACARDS"));
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      auto up = [](int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
      const char a = static_cast<char>(x), b = static_cast<char>(y);
      ASSERT_EQ(iequals(std::string_view(&a, 1), std::string_view(&b, 1)), up(x) == up(y)) << x << " " << y;
    }
  EXPECT_FALSE(iequals("TACARD", "TACARDS"));
  EXPECT_TRUE(same_code("REG  ", "REG"));
  EXPECT_TRUE(same_code("", "   "));
  EXPECT_FALSE(same_code(" REG", "REG"));
  EXPECT_FALSE(same_code("reg", "REG"));
}

TEST(Text, NumbersTimesAndCents) {
  struct Case {
    const char* text;
    double value;
  };
  for (const Case& c : {Case{"  12.50", 12.5}, Case{"-3abc", -3}, Case{"abc", 0}, Case{"", 0}, Case{"+7", 7},
                        Case{" 8 9", 8}}) {
    EXPECT_DOUBLE_EQ(val(c.text), c.value) << c.text;
  }
  EXPECT_EQ(minutes_of("07", "55"), 7 * 60 + 55);
  EXPECT_EQ(minutes_of(" 8", "  "), 8 * 60);
  EXPECT_EQ(minutes_of("", "xx"), 0);
  EXPECT_DOUBLE_EQ(round_cents(10.125 * 1.5 * 0.33), 5.01);
  EXPECT_DOUBLE_EQ(round_cents(2.345), 2.35);
  EXPECT_DOUBLE_EQ(round_cents(-2.345), -2.35);
  EXPECT_FALSE(std::signbit(round_cents(-0.001)));
}

}  // namespace
}  // namespace kestrel
