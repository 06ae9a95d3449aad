// Values of the run time: character, numeric, date, logical, memo and nil.
#include "foundation/value/value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kestrel {
namespace {

struct Ymd {
  int y, m, d;
};

Ymd from_jd(int32_t jd) {
  int a = jd + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int d = (4 * c + 3) / 1461;
  int e = c - 1461 * d / 4;
  int m = (5 * e + 2) / 153;
  return {100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1};
}

int to_int(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

int Date::year() const {
  return empty() ? 0 : from_jd(jd_).y;
}
int Date::month() const {
  return empty() ? 0 : from_jd(jd_).m;
}
int Date::day() const {
  return empty() ? 0 : from_jd(jd_).d;
}
int Date::dow() const {
  return empty() ? 0 : static_cast<int>((jd_ + 1) % 7) + 1;
}

std::string Date::dtos() const {
  std::string out(8, ' ');
  write_dtos(out.data());
  return out;
}

void Date::write_dtos(char* out) const {
  if (empty()) {
    std::memset(out, ' ', 8);
    return;
  }
  Ymd v = from_jd(jd_);
  if (v.y < 0 || v.y > 9999) {  // only a day number far outside the calendar gets here
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.y % 10000 < 0 ? 0 : v.y % 10000, v.m, v.d);
    std::memcpy(out, buf, 8);
    return;
  }
  const int digits[8] = {v.y / 1000, v.y / 100 % 10, v.y / 10 % 10, v.y % 10,
                         v.m / 10,   v.m % 10,       v.d / 10,      v.d % 10};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>('0' + digits[i]);
}

std::string Date::dtoc() const {
  if (empty()) return "  /  /  ";
  Ymd v = from_jd(jd_);
  if (v.y < 0) {  // only a day number far outside the calendar gets here
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", v.m, v.d, v.y % 100);
    return buf;
  }
  const int yy = v.y % 100;
  const char out[8] = {static_cast<char>('0' + v.m / 10), static_cast<char>('0' + v.m % 10), '/',
                       static_cast<char>('0' + v.d / 10), static_cast<char>('0' + v.d % 10), '/',
                       static_cast<char>('0' + yy / 10),  static_cast<char>('0' + yy % 10)};
  return std::string(out, 8);
}

Date ctod(std::string_view text, int pivot_year) {
  // Split on any non-digit into month, day, year.
  std::string_view parts[3];
  int n = 0;
  size_t i = 0;
  while (i < text.size() && n < 3) {
    while (i < text.size() && (text[i] < '0' || text[i] > '9')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i > start) parts[n++] = text.substr(start, i - start);
  }
  if (n != 3 || parts[0].size() > 2 || parts[1].size() > 2 || parts[2].size() > 4) return Date();
  int year = to_int(parts[2]);
  if (parts[2].size() <= 2) {
    int lo = pivot_year - 50;
    year = lo - lo % 100 + year;
    if (year < lo) year += 100;
  }
  return Date::from_ymd(year, to_int(parts[0]), to_int(parts[1]));
}

bool Value::is_empty() const {
  switch (type_) {
    case Type::kNil:
      return true;
    case Type::kChar:
    case Type::kMemo:
      for (char c : s_)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      return true;
    case Type::kNum:
      return n_ == 0.0;
    case Type::kDate:
      return d_.empty();
    case Type::kLogical:
      return !b_;
  }
  return true;
}

std::string Value::to_display() const {
  switch (type_) {
    case Type::kNil:
      return "NIL";
    case Type::kChar:
    case Type::kMemo:
      return s_;
    case Type::kNum:
      return num_text(*this);
    case Type::kDate:
      return d_.dtoc();
    case Type::kLogical:
      return b_ ? ".T." : ".F.";
  }
  return "";
}

bool Value::operator==(const Value& o) const {
  bool text = is_text() && o.is_text();
  if (!text && type_ != o.type_) return false;
  switch (type_) {
    case Type::kNil:
      return true;
    case Type::kChar:
    case Type::kMemo:
      return s_ == o.s_;
    case Type::kNum:
      return n_ == o.n_;
    case Type::kDate:
      return d_ == o.d_;
    case Type::kLogical:
      return b_ == o.b_;
  }
  return false;
}

namespace {

// The text of k / 10^decimals (decimals at most 18) as "%.*f" writes it, at the end of tmp[48]; its length.
int digits_of(char (&tmp)[48], int64_t k, int decimals) {
  const bool negative = k < 0;
  uint64_t u = negative ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
  char* const end = tmp + sizeof tmp;
  char* p = end;
  for (int d = 0; d < decimals; ++d) {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  if (decimals > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative) *--p = '-';
  return static_cast<int>(end - p);
}

// `r`, finite and already rounded to `decimals`, as "%.*f" writes it, into `buf` (no padding); the length.
// When the scaled number is a whole number below 2^52 its double is close enough to k / 10^decimals that
// the digits of k are exactly what "%.*f" prints; anything larger goes through std::to_chars, which prints
// the same digits as "%.*f" by definition. Gives -1 when `cap` bytes are too few.
int fixed_text(char* buf, size_t cap, double r, double k, int decimals) {
  if (decimals <= 18 && std::fabs(k) < 4503599627370496.0) {  // 2^52
    char tmp[48];
    const size_t len = static_cast<size_t>(digits_of(tmp, static_cast<int64_t>(k), decimals));
    if (len > cap) return -1;
    std::memcpy(buf, tmp + sizeof tmp - len, len);
    return static_cast<int>(len);
  }
  auto res = std::to_chars(buf, buf + cap, r, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return -1;
  return static_cast<int>(res.ptr - buf);
}

}  // namespace

namespace {
void stars(char* out, size_t width) {
  std::memset(out, '*', width);
}
}  // namespace

void str_number_to(char* out, double n, int width, int decimals) {
  if (width < 1) width = 10;
  if (decimals < 0) decimals = 0;
  if (decimals > 0 && decimals > width - 2) decimals = width > 2 ? width - 2 : 0;
  const size_t w = static_cast<size_t>(width);
  if (!std::isfinite(n)) {
    std::memset(out, '*', w);
    return;
  }
  // Round half away from zero at the requested decimals before formatting, so 2.5 -> 3 and -2.5 -> -3.
  // The powers of ten a double holds exactly, as pow gives them.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double scale = decimals <= 22 ? kPow10[decimals] : std::pow(10.0, decimals);
  const double scaled = n * scale + (n >= 0 ? 1e-9 : -1e-9);
  if (decimals <= 18 && std::fabs(scaled) < 2251799813685248.0) {  // 2^51: k below 2^52
    // The common case, a number of everyday size: rounded by integer conversion (what std::round gives in
    // this range) and its digits written at once.
    int64_t k = static_cast<int64_t>(scaled);  // toward zero
    const double rest = scaled - static_cast<double>(k);
    if (rest >= 0.5) ++k;
    if (rest <= -0.5) --k;
    // The digits written from the right end of the field (the decimals and the point always fit), blanks
    // before them; asterisks when the rest does not fit.
    const bool negative = k < 0;
    uint64_t u = negative ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
    char* p = out + w;
    for (int d = 0; d < decimals; ++d) {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    }
    if (decimals > 0) *--p = '.';
    do {
      if (p == out) return stars(out, w);
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (negative) {
      if (p == out) return stars(out, w);
      *--p = '-';
    }
    while (p != out) *--p = ' ';
    return;
  }
  double k = std::round(scaled);
  double r = k / scale;
  if (!std::isfinite(r)) r = n;  // scaling overflowed: the number is far too large to round at all
  if (r == 0) r = 0, k = 0;      // no "-0"
  // The longest text a double can give at the largest decimals a field can ask for still fits.
  char small[512];
  std::string big;
  char* buf = small;
  if (w > sizeof small) {  // only a field wider than any number's text needs more
    big.resize(w);
    buf = big.data();
  }
  int len = fixed_text(buf, std::min(std::max(sizeof small, big.size()), w), r, k, decimals);
  if (len < 0) {
    std::memset(out, '*', w);
    return;
  }
  const size_t l = static_cast<size_t>(len);
  std::memset(out, ' ', w - l);
  std::memcpy(out + (w - l), buf, l);
}

std::string str_number(double n, int width, int decimals) {
  std::string out(static_cast<size_t>(width < 1 ? 10 : width), ' ');
  str_number_to(out.data(), n, width, decimals);
  return out;
}

std::string num_text(const Value& v) {
  int dec = v.decimals() >= 0 ? v.decimals() : 0;
  int width = v.width() >= 0 ? v.width() : (dec > 0 ? 11 + dec : 10);
  return str_number(v.num(), width, dec);
}

}  // namespace kestrel
