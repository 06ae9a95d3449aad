// The pictures of the time sheet report's numbers and numbers-as-text.
#include "timesheet/pictures.h"

#include <cctype>
#include <string_view>

#include "foundation/value/value.h"

namespace kestrel::timesheet {

std::string picture_number(double value, std::string_view picture) {
  int digits = 0;
  int decimals = 0;
  bool after_point = false;
  for (char c : picture) {
    if (c == '.') {
      after_point = true;
    } else if (c == '9') {
      (after_point ? decimals : digits) += 1;
    }
  }
  const int width = digits + decimals + (after_point ? 1 : 0);
  char text[64];
  std::string big;
  char* buf = text;
  if (static_cast<size_t>(width) > sizeof text) {
    big.resize(static_cast<size_t>(width));
    buf = big.data();
  }
  str_number_to(buf, value, width, decimals);
  const std::string_view number(buf, static_cast<size_t>(width < 1 ? 10 : width));
  const bool overflow = number.find('*') != std::string_view::npos;
  std::string out(picture);
  int from = static_cast<int>(number.size()) - 1;
  for (int i = static_cast<int>(out.size()) - 1; i >= 0; --i) {
    const char p = out[static_cast<size_t>(i)];
    if (p == '9' || p == '.') {
      const char n = from >= 0 ? number[static_cast<size_t>(from--)] : ' ';
      out[static_cast<size_t>(i)] = overflow && p == '9' ? '*' : (overflow ? '.' : n);
    } else if (p == ',') {
      const char left = from >= 0 ? number[static_cast<size_t>(from)] : ' ';
      const bool digit_left = left >= '0' && left <= '9';
      out[static_cast<size_t>(i)] = overflow || digit_left ? ',' : ' ';
    }
  }
  return out;
}

std::string picture_text(std::string_view text, std::string_view picture) {
  std::string out(picture);
  for (size_t i = 0; i < out.size(); ++i) {
    const char p = out[i];
    const bool place = p == '9' || p == '!' || p == 'X' || p == 'A' || p == 'N' || p == '#';
    if (!place) continue;
    const char c = i < text.size() ? text[i] : ' ';
    out[i] = p == '!' ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
  }
  return out;
}

}  // namespace kestrel::timesheet
