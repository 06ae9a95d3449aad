// Text helpers for the fixed-width character fields of the tables and for names typed by users: padding and
// trimming, ASCII case, code comparison, VAL of a text, clock times and amounts rounded to the cent.
//
// Field texts are blank-padded, so trimming takes blanks only unless other characters are named (settings and
// command lines use kWhitespace). Case is changed for ASCII letters only: the other bytes are code page 437
// characters and keep their value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// Pads with blanks or cuts to `width` characters, as a character field of that width holds the text.
std::string pad(std::string_view s, size_t width);
// Two texts compared as key fields of `width` bytes hold them (cut or padded with blanks): below 0, 0 or
// above 0.
inline int compare_padded(std::string_view a, std::string_view b, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    const unsigned char x = i < a.size() ? a[i] : ' ';
    const unsigned char y = i < b.size() ? b[i] : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
// Whether two of `texts` are the same once padded or cut to `width`, as key fields of that width hold them.
bool any_same_padded(const std::vector<std::string_view>& texts, size_t width);
std::string rtrim(std::string_view s, std::string_view chars = " ");
std::string ltrim(std::string_view s, std::string_view chars = " ");
std::string trim(std::string_view s, std::string_view chars = " ");
// What trim() gives, as a view into `s`.
std::string_view trim_view(std::string_view s, std::string_view chars = " ");
bool is_blank(std::string_view s);

std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Equal regardless of the case of ASCII letters (names of files, fields, aliases, codes typed in lower case).
inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i], y = b[i];
    if (x == y) continue;
    // Different bytes are equal only as the two cases of one letter.
    const char lower = static_cast<char>(x | 0x20);
    if ((x ^ y) != 0x20 || lower < 'a' || lower > 'z') return false;
  }
  return true;
}
// Equal as two codes in padded fields compare: trailing blanks do not count, case does.
bool same_code(std::string_view a, std::string_view b);

// VAL(): leading blanks, an optional sign, the digits and decimals that follow; anything else ends the
// number, and a text without digits counts 0.
double val(std::string_view s);
// A text of exactly two digits as its number ("07" gives 7); -1 for any other text (blanks, one digit, a
// sign).
int two_digit_number(std::string_view s);
// Minutes after midnight of an hour and a minute text ("07", "55"), each read as VAL reads it.
int minutes_of(std::string_view hour, std::string_view minute);
// Rounded half away from zero to two decimals, as amounts and hours are kept; never gives -0.
double round_cents(double x);

}  // namespace kestrel
