// Text helpers for field texts and names: padding, trimming, ASCII case, VAL, clock minutes, cents.
#include "foundation/value/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrel {
namespace {

char up(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string pad(std::string_view s, size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

bool any_same_padded(const std::vector<std::string_view>& texts, size_t width) {
  // Texts in their order, each above the one before (a list in key order), are told without a copy.
  bool rising = true;
  for (size_t i = 1; i < texts.size() && rising; ++i)
    rising = compare_padded(texts[i - 1], texts[i], width) < 0;
  if (rising) return false;
  std::vector<std::string> padded;
  padded.reserve(texts.size());
  for (std::string_view t : texts) padded.push_back(pad(t, width));
  if (!std::is_sorted(padded.begin(), padded.end())) std::sort(padded.begin(), padded.end());
  return std::adjacent_find(padded.begin(), padded.end()) != padded.end();
}

std::string rtrim(std::string_view s, std::string_view chars) {
  const size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string ltrim(std::string_view s, std::string_view chars) {
  const size_t b = s.find_first_not_of(chars);
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string trim(std::string_view s, std::string_view chars) {
  return std::string(trim_view(s, chars));
}

std::string_view trim_view(std::string_view s, std::string_view chars) {
  const size_t b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

bool is_blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = up(c);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool same_code(std::string_view a, std::string_view b) {
  const size_t ea = a.find_last_not_of(' '), eb = b.find_last_not_of(' ');
  return a.substr(0, ea == std::string_view::npos ? 0 : ea + 1) ==
         b.substr(0, eb == std::string_view::npos ? 0 : eb + 1);
}

double val(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  double n = 0;
  while (i < s.size() && digit(s[i])) n = n * 10 + (s[i++] - '0');
  if (i < s.size() && s[i] == '.') {
    double scale = 0.1;
    for (++i; i < s.size() && digit(s[i]); ++i, scale /= 10) n += (s[i] - '0') * scale;
  }
  return negative ? -n : n;
}

int two_digit_number(std::string_view s) {
  if (s.size() != 2 || !digit(s[0]) || !digit(s[1])) return -1;
  return (s[0] - '0') * 10 + (s[1] - '0');
}

int minutes_of(std::string_view hour, std::string_view minute) {
  // Mostly two digits each, read at once.
  if (const int h = two_digit_number(hour), m = two_digit_number(minute); h >= 0 && m >= 0) return h * 60 + m;
  return static_cast<int>(val(hour)) * 60 + static_cast<int>(val(minute));
}

double round_cents(double x) {
  // The nudge keeps a product that should end in exactly half a cent (10.125 x 1.5 x 0.33) from rounding down
  // because of its binary form; it is far below any amount the inputs' decimals can express.
  const double cents = x * 100.0;
  const double nudged = cents + (cents >= 0 ? 1e-7 : -1e-7);
  double whole;
  if (std::fabs(nudged) < 4503599627370496.0) {  // 2^52
    // What std::round gives, without its call: the whole part by integer conversion and the rest (exact in
    // this range) rounded half away from zero.
    whole = static_cast<double>(static_cast<int64_t>(nudged));
    const double rest = nudged - whole;
    if (rest >= 0.5) whole += 1;
    if (rest <= -0.5) whole -= 1;
  } else {
    whole = std::round(nudged);
  }
  const double r = whole / 100.0;
  return r == 0 ? 0.0 : r;
}

}  // namespace kestrel
