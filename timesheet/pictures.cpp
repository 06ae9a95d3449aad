// The pictures of the time sheet report's numbers and numbers-as-text.
#include "timesheet/pictures.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "foundation/value/value.h"

namespace kestrel::timesheet {

NumberPicture::NumberPicture(std::string_view picture) : picture_(picture) {
  int digits = 0;
  bool after_point = false;
  for (char c : picture) {
    if (c == '.') {
      after_point = true;
    } else if (c == '9') {
      (after_point ? decimals_ : digits) += 1;
    }
  }
  width_ = digits + decimals_ + (after_point ? 1 : 0);
  plain_ = width_ > 0 && static_cast<size_t>(width_) == picture_.size();
}

void NumberPicture::format(double value, char* out) const {
  if (plain_) {
    str_number_to(out, value, width_, decimals_);
    if (std::find(out, out + width_, '*') != out + width_) {
      for (size_t i = 0; i < picture_.size(); ++i) out[i] = picture_[i] == '.' ? '.' : '*';
    }
    return;
  }
  char text[64];
  std::string big;
  char* buf = text;
  if (static_cast<size_t>(width_) > sizeof text) {
    big.resize(static_cast<size_t>(width_));
    buf = big.data();
  }
  str_number_to(buf, value, width_, decimals_);
  const std::string_view number(buf, static_cast<size_t>(width_ < 1 ? 10 : width_));
  const bool overflow = std::find(number.begin(), number.end(), '*') != number.end();
  int from = static_cast<int>(number.size()) - 1;
  for (int i = static_cast<int>(picture_.size()) - 1; i >= 0; --i) {
    const char p = picture_[static_cast<size_t>(i)];
    char& o = out[i];
    if (p == '9' || p == '.') {
      const char n = from >= 0 ? number[static_cast<size_t>(from--)] : ' ';
      o = overflow && p == '9' ? '*' : (overflow ? '.' : n);
    } else if (p == ',') {
      const char left = from >= 0 ? number[static_cast<size_t>(from)] : ' ';
      const bool digit_left = left >= '0' && left <= '9';
      o = overflow || digit_left ? ',' : ' ';
    } else {
      o = p;
    }
  }
}

std::string picture_number(double value, std::string_view picture) {
  const NumberPicture p(picture);
  std::string out(p.size(), ' ');
  p.format(value, out.data());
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
