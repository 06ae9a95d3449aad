// Values of the run time: character, numeric, date, logical, memo and nil.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrel {

// A calendar date held as a Julian day number; 0 is the empty date ("  /  /  ").
class Date {
 public:
  constexpr Date() = default;
  static constexpr Date from_julian(int32_t jd) { return Date(jd); }
  // An invalid day (February 30th, month 13) gives the empty date.
  static Date from_ymd(int year, int month, int day) {
    if (!valid_ymd(year, month, day)) return Date();
    return Date(to_jd(year, month, day));
  }
  // "YYYYMMDD"; blanks or anything invalid give the empty date. Inline: table passes read every date field.
  static Date from_dtos(std::string_view yyyymmdd) {
    uint64_t t;
    if (!dtos_pairs(yyyymmdd, t)) return Date();
    return from_ymd(pair(t, 0) * 100 + pair(t, 2), pair(t, 4), pair(t, 6));
  }
  // As !from_dtos(yyyymmdd).empty() (every valid day has a day number above 0), without the day number.
  static bool valid_dtos(std::string_view yyyymmdd) {
    uint64_t t;
    if (!dtos_pairs(yyyymmdd, t)) return false;
    // Four digits make a year of 0 to 9999: only 0000 is none (its two pairs are 0).
    const int month = pair(t, 4), day = pair(t, 6);
    return (t & 0xFF00FF) != 0 && month >= 1 && month <= 12 && day >= 1 &&
           (day <= 28 || day <= days_in_month(pair(t, 0) * 100 + pair(t, 2), month));
  }

  constexpr bool empty() const { return jd_ == 0; }
  constexpr int32_t julian() const { return jd_; }
  int year() const;
  int month() const;
  int day() const;
  // 1 = Sunday ... 7 = Saturday; 0 for the empty date.
  int dow() const;
  // "YYYYMMDD", or eight blanks for the empty date.
  std::string dtos() const;
  // The same eight characters written to `out` (no terminator), for callers that build keys in place.
  void write_dtos(char* out) const;
  // "MM/DD/YY", or "  /  /  " for the empty date.
  std::string dtoc() const;

  constexpr Date operator+(int32_t days) const { return empty() ? *this : Date(jd_ + days); }
  constexpr Date operator-(int32_t days) const { return empty() ? *this : Date(jd_ - days); }
  constexpr auto operator<=>(const Date&) const = default;

 private:
  constexpr explicit Date(int32_t jd) : jd_(jd) {}
  static bool valid_ymd(int year, int month, int day) {
    // Every month has 28 days: only a later day needs the month's length (and February's the leap year).
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           (day <= 28 || day <= days_in_month(year, month));
  }
  // Eight digits "YYYYMMDD" (false for anything else) as four numbers of two digits: byte k of `t` (k = 0, 2,
  // 4, 6) is ten times digit k plus digit k + 1, so the year's halves are pairs 0 and 2, the month 4, the
  // day 6.
  static bool dtos_pairs(std::string_view yyyymmdd, uint64_t& t) {
    if (yyyymmdd.size() != 8) return false;
    // All eight bytes at once: each less '0' must be 0 to 9 (a byte below '0' borrows and sets its top bit).
    uint64_t v;
    std::memcpy(&v, yyyymmdd.data(), 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    const uint64_t d = v - 0x3030303030303030ull;
    if (((d + 0x7676767676767676ull) | d) & 0x8080808080808080ull) return false;
    t = d * 10 + (d >> 8);  // at most 99 a byte: nothing carries
    return true;
  }
  static int pair(uint64_t t, int k) { return static_cast<int>(t >> (8 * k) & 0xFF); }
  static constexpr int32_t to_jd(int y, int m, int d) {
    const int a = (14 - m) / 12;
    const int yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  }
  // A table of the class, not of the function: a local one is built on the stack at every call.
  static constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  static constexpr int days_in_month(int y, int m) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDaysInMonth[m - 1];
  }
  int32_t jd_ = 0;
};

// Reads "MM/DD/YY" or "MM/DD/YYYY" (also with other separators); a two-digit year lies in the window of
// 50 years before to 49 years after `pivot_year` (the current year), so "01/05/27" typed in 2026 is 2027.
// Anything that is not a valid date gives the empty date.
Date ctod(std::string_view text, int pivot_year);

enum class Type : char {
  kNil = 'U',
  kChar = 'C',
  kNum = 'N',
  kDate = 'D',
  kLogical = 'L',
  kMemo = 'M',
};

// One value. Numbers keep the width and decimals they came with (a field's, or those an expression gives)
// so that STR() and pictures print them as the field would; width -1 means "not known, use the default".
class Value {
 public:
  Value() = default;  // nil
  static Value chr(std::string s) {
    Value v(Type::kChar);
    v.s_ = std::move(s);
    return v;
  }
  static Value memo(std::string s) {
    Value v(Type::kMemo);
    v.s_ = std::move(s);
    return v;
  }
  static Value num(double d, int width = -1, int decimals = -1) {
    Value v(Type::kNum);
    v.n_ = d;
    v.width_ = static_cast<int16_t>(width);
    v.dec_ = static_cast<int16_t>(decimals);
    return v;
  }
  static Value date(Date d) {
    Value v(Type::kDate);
    v.d_ = d;
    return v;
  }
  static Value logical(bool b) {
    Value v(Type::kLogical);
    v.b_ = b;
    return v;
  }

  Type type() const { return type_; }
  bool is_nil() const { return type_ == Type::kNil; }
  bool is_char() const { return type_ == Type::kChar; }
  // Character or memo: both are text.
  bool is_text() const { return type_ == Type::kChar || type_ == Type::kMemo; }
  bool is_num() const { return type_ == Type::kNum; }
  bool is_date() const { return type_ == Type::kDate; }
  bool is_logical() const { return type_ == Type::kLogical; }
  bool is_memo() const { return type_ == Type::kMemo; }

  // Accessors of the value's own type; asking the wrong type gives the neutral value ("", 0, empty, false).
  const std::string& str() const { return s_; }
  std::string& str_mut() { return s_; }
  double num() const { return type_ == Type::kNum ? n_ : 0.0; }
  Date date() const { return type_ == Type::kDate ? d_ : Date(); }
  bool logical() const { return type_ == Type::kLogical && b_; }
  int width() const { return width_; }
  int decimals() const { return dec_; }
  void set_format(int width, int decimals) {
    width_ = static_cast<int16_t>(width);
    dec_ = static_cast<int16_t>(decimals);
  }

  // The one-letter type as TYPE() and VALTYPE() report it.
  char type_letter() const { return static_cast<char>(type_); }
  // EMPTY(): blank text, zero, empty date, false, nil.
  bool is_empty() const;

  // Display form as "?" would show it: text as is, numbers by STR rules, dates MM/DD/YY, logicals .T./.F.
  std::string to_display() const;

  // Same type and equal content (texts compared in full, numbers by value).
  bool operator==(const Value& o) const;

 private:
  explicit Value(Type t) : type_(t) {}
  Type type_ = Type::kNil;
  bool b_ = false;
  int16_t width_ = -1;
  int16_t dec_ = -1;
  Date d_;
  double n_ = 0.0;
  std::string s_;
};

// STR(n, width, decimals): right-aligned in `width` (default 10), rounded half away from zero to `decimals`
// (default 0); a number that does not fit gives `width` asterisks.
std::string str_number(double n, int width = 10, int decimals = 0);
// The same text written to `out`, which holds `width` characters (10 when width < 1); no terminator.
void str_number_to(char* out, double n, int width, int decimals);

// The number's text as a field of that width and decimals would hold it (as STR, but default width/decimals
// from the value's own format: numbers of unknown width print in 10 columns with their decimals).
std::string num_text(const Value& v);

}  // namespace kestrel
