// Colour strings and attribute bytes.
#include "foundation/screen/colour.h"

#include <cctype>
#include <vector>

namespace kestrel {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// One side of a pair: the colour number 0-7 (brightness and blink are collected separately), or -1 for X.
int side_colour(std::string_view s, bool& bright, bool& blink, bool& inverse, bool& underline) {
  int colour = 0;
  int number = -1;
  bool blank = false;
  for (char ch : s) {
    switch (std::toupper(static_cast<unsigned char>(ch))) {
      case '+':
        bright = true;
        break;
      case '*':
        blink = true;
        break;
      case 'B':
        colour |= 1;
        break;
      case 'G':
        colour |= 2;
        break;
      case 'R':
        colour |= 4;
        break;
      case 'W':
        colour |= 7;
        break;
      case 'N':
        break;
      case 'U':
        underline = true;
        break;
      case 'I':
        inverse = true;
        break;
      case 'X':
        blank = true;
        break;
      default:
        if (std::isdigit(static_cast<unsigned char>(ch)))
          number = (number < 0 ? 0 : number * 10) + (ch - '0');
        break;
    }
  }
  if (blank) return -1;
  if (number >= 0) {
    if (number & 8) bright = true;
    return number & 7;
  }
  return colour;
}

}  // namespace

std::optional<uint8_t> parse_colour_pair(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  auto slash = text.find('/');
  std::string_view fore = slash == std::string_view::npos ? text : text.substr(0, slash);
  std::string_view back = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  bool bright = false, blink = false, inverse = false, underline = false;
  int fg = side_colour(fore, bright, blink, inverse, underline);
  bool back_inverse = false, back_underline = false;
  int bg = side_colour(back, bright, blink, back_inverse, back_underline);
  if (inverse || back_inverse) {
    fg = 0;
    bg = 7;
  } else if (underline) {
    fg = 1;
  }
  if (fg < 0) fg = bg < 0 ? 0 : bg;  // X: the text takes the ground's colour, so nothing shows
  if (bg < 0) bg = 0;
  return attr::make(fg | (bright ? attr::kBright : 0), bg, blink);
}

std::string colour_pair_text(uint8_t a) {
  static constexpr const char* kNames[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
  std::string s = kNames[attr::fg(a) & 7];
  if (attr::fg(a) & attr::kBright) s += '+';
  if (attr::blink(a)) s += '*';
  s += '/';
  s += kNames[attr::bg(a)];
  return s;
}

ColourSet::ColourSet()
    : attrs_{attr::make(7, 0), attr::make(0, 7), attr::make(0, 0), attr::make(0, 0), attr::make(0, 7)} {}

ColourSet ColourSet::parse(std::string_view text, const ColourSet& base) {
  ColourSet out = base;
  size_t slot = 0;
  size_t start = 0;
  while (slot < 5) {
    size_t comma = text.find(',', start);
    std::string_view part =
        text.substr(start, comma == std::string_view::npos ? text.size() - start : comma - start);
    if (auto a = parse_colour_pair(part)) out.attrs_[slot] = *a;
    ++slot;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string ColourSet::text() const {
  std::string s;
  for (size_t i = 0; i < attrs_.size(); ++i) {
    if (i) s += ',';
    s += colour_pair_text(attrs_[i]);
  }
  return s;
}

}  // namespace kestrel
