/*
 * Checks dates, number formatting and value equality against independent references: std::chrono
 * decides which days exist, and snprintf supplies the expected text for dates and numbers. Fixed
 * examples sit beside these sweeps and pin single edge cases. The two largest sweeps use ASSERT,
 * so the first mismatch ends them, while the calendar loop uses EXPECT and goes on to report
 * further bad days. The random numbers come from a fixed seed, so a failing case comes up again on
 * the next run.
 */
#include "foundation/value/value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kestrel {
namespace {

TEST(Date, RoundTripsAndWeekdays) {
  Date d = Date::from_ymd(2026, 12, 20);
  EXPECT_EQ(d.dtos(), "20261220");
  EXPECT_EQ(d.dtoc(), "12/20/26");
  EXPECT_EQ(d.dow(), 1);  // a Sunday
  // Twelve days after 20 December is one day past the 31st, so the sum must carry into both the
  // month and the year.
  EXPECT_EQ((d + 12).dtos(), "20270101");
  EXPECT_EQ(Date::from_dtos("20240229").day(), 29);
  EXPECT_TRUE(Date::from_dtos("20230229").empty());
  EXPECT_TRUE(Date::from_dtos("        ").empty());
  // Any byte that is not a digit, wherever it stands, and impossible days give the empty date.
  for (const char* bad : {"2024022a", "/0240229", "2024:229", "20241301", "20240100", "00000101", "2024 229",
                          "\xb0"
                          "0240229",
                          "2024022"}) {
    EXPECT_TRUE(Date::from_dtos(bad).empty()) << bad;
    EXPECT_FALSE(Date::valid_dtos(bad)) << bad;
  }
  EXPECT_EQ(Date::from_dtos("99991231").dtos(), "99991231");
  EXPECT_EQ(Date::from_dtos("00010101").dtos(), "00010101");
  EXPECT_EQ(Date().dtoc(), "  /  /  ");
  EXPECT_EQ(Date().dtos(), "        ");
}

// Days 0 and 27 to 32 of every month in leap and common years (1900 and 2100 are not leap years, 2000 is)
// give a date exactly when the calendar has that day.
TEST(Date, MonthEndsFollowTheCalendar) {
  for (int year : {1, 4, 1900, 2000, 2023, 2024, 2100, 9996, 9999})
    for (int month = 0; month <= 13; ++month)
      for (int day : {0, 1, 27, 28, 29, 30, 31, 32}) {
        // year_month_day accepts impossible parts such as month 13 or day 0 and only reports them
        // through ok(), which makes it usable as the reference here.
        const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                                              std::chrono::day(day)};
        char dtos[16];
        std::snprintf(dtos, sizeof dtos, "%04d%02d%02d", year, month, day);
        const bool ok = month >= 1 && ymd.ok();
        EXPECT_EQ(!Date::from_ymd(year, month, day).empty(), ok) << dtos;
        EXPECT_EQ(!Date::from_dtos(dtos).empty(), ok) << dtos;
        EXPECT_EQ(Date::valid_dtos(dtos), ok) << dtos;
        if (ok) {
          EXPECT_EQ(Date::from_dtos(dtos).dtos(), dtos);
        }
      }
}

TEST(Date, DtocGivesTheBytesPrintfGave) {
  for (int32_t jd = 1; jd < 6000000; jd += 997) {
    const Date d = Date::from_julian(jd);
    // An int prints in at most 11 characters, so three of them, two slashes and the terminator
    // need 36 bytes and fit whatever the accessors return.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.month(), d.day(), d.year() % 100);
    ASSERT_EQ(d.dtoc(), buf) << jd;
  }
}

// With 2026 as the reference year the window runs from 1976 to 2075: "75" reads as 2075 and "76"
// as 1976. A four-digit year is taken as written, and an impossible date gives the empty date,
// whose dtos is eight blanks.
TEST(Date, TwoDigitYearsReadInAWindowAroundThisYear) {
  struct Case {
    const char* text;
    const char* dtos;
  } cases[] = {
      {"01/05/27", "20270105"}, {"12/31/75", "20751231"},   {"01/01/76", "19760101"},
      {"06/15/99", "19990615"}, {"02/29/2024", "20240229"}, {"13/01/26", "        "},
      {"  /  /  ", "        "}, {"02/30/26", "        "},
  };
  for (const Case& c : cases) EXPECT_EQ(ctod(c.text, 2026).dtos(), c.dtos) << c.text;
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A number too wide for its field
// becomes asterisks, and without a width the field is 10 wide.
TEST(Value, StrRoundsAndOverflows) {
  EXPECT_EQ(str_number(2.5, 3, 0), "  3");
  EXPECT_EQ(str_number(-2.5, 4, 0), "  -3");
  EXPECT_EQ(str_number(12.345, 6, 2), " 12.35");
  EXPECT_EQ(str_number(12345, 3, 0), "***");
  EXPECT_EQ(str_number(42), "        42");
  EXPECT_EQ(num_text(Value::num(7.5, 6, 3)), " 7.500");
}

// STR as it was written first, through printf: the fast formatting must give the same bytes.
std::string printf_str(double n, int width, int decimals) {
  if (width < 1) width = 10;
  if (decimals < 0) decimals = 0;
  // Decimals give way to the width, keeping room for one digit and the point: width 4 with 5
  // decimals asked gives 2, and width 2 or less gives none.
  if (decimals > 0 && decimals > width - 2) decimals = width > 2 ? width - 2 : 0;
  double scale = std::pow(10.0, decimals);
  // The small nudge away from zero makes up for binary fractions: 1.005 * 100 is slightly below
  // 100.5 and would round down to 1.00, but with the nudge it gives 1.01.
  double r = std::round(n * scale + (n >= 0 ? 1e-9 : -1e-9)) / scale;
  // Scaling can overflow for a finite number, as 1e300 at 20 decimals does; the number is then
  // printed unrounded.
  if (!std::isfinite(r)) r = n;
  // Negative zero also compares equal to 0, so this drops its sign: -0.001 at 2 decimals prints
  // 0.00 and not -0.00.
  if (r == 0) r = 0;
  if (!std::isfinite(n)) return std::string(static_cast<size_t>(width), '*');
  std::vector<char> buf(1024);
  int len = std::snprintf(buf.data(), buf.size(), "%*.*f", width, decimals, r);
  // snprintf returns the length the whole text needs, even if it was cut to the buffer, so an
  // overlong number is recognised here.
  if (len < 0 || len > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(buf.data(), static_cast<size_t>(len));
}

TEST(Value, StrGivesTheBytesPrintfGave) {
  const double values[] = {0,          -0.0,  0.5,      -0.5,          1.005,  2.675,  0.125,   -0.125,
                           1.5,        2.5,   -2.5,     9.995,         99.5,   -99.5,  12.345,  0.001,
                           -0.001,     7.25,  40.0,     123456789.125, 1e15,   -1e15,  4.5e15,  9.1e15,
                           1e17,       -1e17, 1e22,     1e300,         -1e300, 5e-324, 1.0 / 3, -2.0 / 3,
                           999999.995, 0.045, HUGE_VAL, -HUGE_VAL,     NAN};
  const int widths[] = {-1, 1, 2, 3, 4, 5, 6, 8, 10, 12, 20, 30, 60};
  for (double v : values)
    for (int w : widths)
      for (int d = -1; d <= 20; ++d)
        ASSERT_EQ(str_number(v, w, d), printf_str(v, w, d)) << v << " " << w << " " << d;
  std::mt19937_64 rng(5);
  for (int i = 0; i < 200000; ++i) {
    double scale = std::pow(10.0, static_cast<int>(rng() % 16) - 4);
    // Gives multiples of 0.001 between -1000 and 1000, scaled by a power of ten from -4 to 11.
    double v = (static_cast<double>(rng() % 2000001) - 1000000.0) / 1000.0 * scale;
    if (i % 3 == 0) v = (static_cast<double>(rng() % 200001) - 100000.0) / 200.0;  // halves at 2 decimals
    int w = 1 + static_cast<int>(rng() % 24);
    int d = static_cast<int>(rng() % 8);
    ASSERT_EQ(str_number(v, w, d), printf_str(v, w, d)) << v << " " << w << " " << d;
  }
  // 10 to the power 590 overflows a double, so this also covers the unrounded fallback, at a width
  // far beyond those of the loops.
  EXPECT_EQ(str_number(1.5, 600, 590), printf_str(1.5, 600, 590));
}

TEST(Value, EmptinessAndEquality) {
  EXPECT_TRUE(Value().is_empty());
  EXPECT_TRUE(Value::chr("   ").is_empty());
  EXPECT_FALSE(Value::chr(" a ").is_empty());
  EXPECT_TRUE(Value::num(0).is_empty());
  EXPECT_TRUE(Value::date(Date()).is_empty());
  EXPECT_EQ(Value::chr("ab"), Value::memo("ab"));
  EXPECT_FALSE(Value::chr("1") == Value::num(1));
}

}  // namespace
}  // namespace kestrel
