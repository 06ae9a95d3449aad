// The holiday calendar of an installation: the US federal holidays of a year (observed days), the holiday
// table of the demo year, and the demo week that ends on the first Saturday on or after today.
#include <algorithm>

#include "catalog/install_parts.h"

namespace kestrel::catalog {

Date week_end_for(Date today) {
  if (today.empty()) throw InstallError("The installation needs today's date");
  return today + (7 - today.dow());
}

namespace {

Date nth_weekday(int year, int month, int dow, int n) {
  Date first = Date::from_ymd(year, month, 1);
  const int shift = (dow - first.dow() + 7) % 7;
  return first + (shift + 7 * (n - 1));
}

Date last_weekday(int year, int month, int dow) {
  const Date next_first = month == 12 ? Date::from_ymd(year + 1, 1, 1) : Date::from_ymd(year, month + 1, 1);
  const Date last = next_first - 1;
  return last - ((last.dow() - dow + 7) % 7);
}

constexpr int kSunday = 1, kMonday = 2, kThursday = 5, kSaturday = 7;

Holiday observed(Date actual, const char* name) {
  if (actual.dow() == kSaturday) return {actual - 1, std::string(name) + " (observed)"};
  if (actual.dow() == kSunday) return {actual + 1, std::string(name) + " (observed)"};
  return {actual, name};
}

}  // namespace

std::vector<Holiday> federal_holidays(int year) {
  std::vector<Holiday> all = {
      observed(Date::from_ymd(year, 1, 1), "New Year's Day"),
      {nth_weekday(year, 1, kMonday, 3), "Martin Luther King Jr. Day"},
      {nth_weekday(year, 2, kMonday, 3), "Washington's Birthday"},
      {last_weekday(year, 5, kMonday), "Memorial Day"},
      observed(Date::from_ymd(year, 6, 19), "Juneteenth"),
      observed(Date::from_ymd(year, 7, 4), "Independence Day"),
      {nth_weekday(year, 9, kMonday, 1), "Labor Day"},
      {nth_weekday(year, 10, kMonday, 2), "Columbus Day"},
      observed(Date::from_ymd(year, 11, 11), "Veterans Day"),
      {nth_weekday(year, 11, kThursday, 4), "Thanksgiving Day"},
      observed(Date::from_ymd(year, 12, 25), "Christmas Day"),
      observed(Date::from_ymd(year + 1, 1, 1), "New Year's Day"),
  };
  std::vector<Holiday> out;
  for (Holiday& h : all) {
    if (h.date.year() == year) out.push_back(std::move(h));
  }
  std::sort(out.begin(), out.end(), [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
  return out;
}

namespace install_detail {

Week make_week(Date today, const std::vector<Holiday>& holidays) {
  Week w{week_end_for(today), {}};
  for (const Holiday& h : holidays) {
    const int offset = h.date.julian() - w.day(0).julian();
    if (offset >= 0 && offset < 7) w.holidays.emplace(offset, h);
  }
  return w;
}

// The holiday table: the year of today and the next one, so that the first period close into the new year
// keeps its holidays, and any holiday of the year before inside the demo week so that the week always sees
// its holidays.
std::vector<Holiday> holiday_table(Date today) {
  std::vector<Holiday> out = federal_holidays(today.year());
  for (Holiday& h : federal_holidays(today.year() + 1)) out.push_back(std::move(h));
  const Date end = week_end_for(today);
  for (Holiday& h : federal_holidays(today.year() - 1)) {
    if (h.date >= end - 6 && h.date <= end) out.push_back(std::move(h));
  }
  std::sort(out.begin(), out.end(), [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
  return out;
}

void add_holidays(TableRecords& out, const std::vector<Holiday>& holidays) {
  for (const Holiday& h : holidays) {
    out["TAHOLD"].push_back(RecordBuilder(table("TAHOLD")).d("DATE", h.date).c("DESCR", h.name).done());
  }
}

}  // namespace install_detail
}  // namespace kestrel::catalog
