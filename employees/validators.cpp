// The time checks that the time card form names in its validation texts.
#include <cmath>
#include <cstdlib>

#include "employees/employees.h"
#include "employees/internal.h"
#include "foundation/screen/say.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::employees {

using namespace detail;

namespace {

std::string text_of(const Value& v) {
  return v.is_text() ? v.str() : v.to_display();
}

bool two_digits(std::string_view s) {
  return s.size() >= 2 && std::isdigit(static_cast<unsigned char>(s[0])) &&
         std::isdigit(static_cast<unsigned char>(s[1]));
}

int value_of(std::string_view s) {
  std::string t = trim(s);
  return t.empty() ? 0 : std::atoi(t.c_str());
}

std::string two_digit_text(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

bool valid_hour(std::string_view s) {
  return two_digits(s) && value_of(s.substr(0, 2)) <= 23;
}

}  // namespace

bool vtime(Host& host, const Value& time) {
  std::string t = pad(text_of(time), 5);
  if (t[0] == ' ' && t[1] == ' ') return true;
  if (!valid_hour(t)) {
    shell::error_box(host, "Invalid Hours entered 00-23");
    return false;
  }
  if (value_of(t.substr(3, 2)) > 59) {
    shell::error_box(host, "Invalid Minutes entered 00-59");
    return false;
  }
  return true;
}

bool htime(Host& host, const Value& hour) {
  std::string h = pad(text_of(hour), 2);
  if (h == "  ") return true;
  if (!valid_hour(h)) {
    shell::error_box(host, "Invalid Hours entered 00-23");
    return false;
  }
  set_text(host, "MADJHR", h);
  return true;
}

AdjustedTime adjust_time(std::string_view hour, std::string_view minute, int unit) {
  AdjustedTime t{pad(hour, 2), pad(minute, 2)};
  int m = value_of(minute);
  if (unit <= 0 || m % unit == 0) return t;
  int rounded = (m / unit + 1) * unit;
  // Both parts are stored as two digits ("09", "06"), as every other time is. A rounding that would pass
  // midnight stops at the last minute of the day: the punch belongs to the day it was made on, and 00:00 on
  // that date would put it at the start of its own day.
  if (rounded >= 60) {
    int h = value_of(hour) + 1;
    if (h >= 24) return {"23", "59"};
    t.hour = two_digit_text(h);
    t.minute = "00";
  } else {
    t.minute = two_digit_text(rounded);
  }
  return t;
}

bool mtime(Host& host, const Value& minute) {
  std::string m = pad(text_of(minute), 2);
  if (m == "  ") return true;
  if (value_of(m) > 59) {
    shell::error_box(host, "Invalid Minutes entered 00-59");
    return false;
  }
  int unit = 0;
  db::WorkArea& wr = host.area(kWorkrules);
  if (wr.used() && !wr.eof()) unit = static_cast<int>(std::lround(wr.get("WR_TIM_ACT").num()));
  AdjustedTime t = adjust_time(var_text(host, "MACTHR"), m, unit);
  set_text(host, "MADJHR", t.hour);
  set_text(host, "MADJMIN", t.minute);
  host.screen().say(static_cast<int>(var_num(host, "CUR_ROW")), 31, t.hour + ":" + t.minute);
  return true;
}

}  // namespace kestrel::employees
