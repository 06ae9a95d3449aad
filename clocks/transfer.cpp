#include "clocks/transfer.h"

#include <algorithm>

#include "clocks/layout.h"
#include "foundation/value/text.h"

namespace kestrel::clocks {

namespace {

std::string two_digits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

std::vector<size_t> LineCut::offsets() const {
  std::vector<size_t> out;
  size_t at = 0;
  for (const auto& [name, width] : fields) {
    out.push_back(at);
    at += static_cast<size_t>(width);
  }
  return out;
}

std::string ClockPunch::hour() const {
  return two_digits(minutes / 60);
}
std::string ClockPunch::minute() const {
  return two_digits(minutes % 60);
}

ReadPunches read_punches(std::string_view text, const LineCut& cut, Date first_date) {
  ReadPunches out;
  const std::vector<size_t> at = cut.offsets();
  const size_t eof_mark = text.find('\x1A');
  if (eof_mark != std::string_view::npos) text = text.substr(0, eof_mark);
  int day = 0;
  std::optional<int> previous;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++out.lines;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ClockPunch p;
    p.line = out.lines;
    p.values.reserve(cut.fields.size());
    for (size_t i = 0; i < cut.fields.size(); ++i) {
      const size_t width = static_cast<size_t>(cut.fields[i].second);
      p.values.push_back(
          pad(at[i] < line.size() ? std::string(line.substr(at[i], width)) : std::string(), width));
    }
    auto value = [&p](int i) { return i < 0 ? std::string() : p.values[static_cast<size_t>(i)]; };
    if (trim(value(cut.recid)) != "A") continue;
    p.badge = trim(value(cut.badge));
    const std::optional<int> minutes = clock_minutes(value(cut.time));
    if (!minutes) {
      out.left_out.push_back({p.badge, "time not a time of day: \"" + trim(value(cut.time)) + "\"", p.line});
      continue;
    }
    p.minutes = *minutes;
    if (previous && p.minutes < *previous) ++day;
    previous = p.minutes;
    p.date = first_date + day;
    const std::string code = value(cut.punch);
    p.punch = code.empty() || code[0] == ' ' ? "1" : "4";
    p.jobclass = trim(value(cut.jobclass));
    out.punches.push_back(std::move(p));
  }
  return out;
}

std::vector<ClockPunch> check_badges(std::vector<ClockPunch> punches, const Lookups& lookups,
                                     std::vector<LeftOut>& left_out) {
  std::vector<size_t> order(punches.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&punches](size_t a, size_t b) { return punches[a].badge < punches[b].badge; });
  std::vector<bool> accepted(punches.size(), false);
  for (size_t i = 0; i < order.size();) {
    const std::string& badge = punches[order[i]].badge;
    size_t j = i;
    while (j < order.size() && punches[order[j]].badge == badge) ++j;
    std::string reason;
    std::optional<Employee> employee;
    const std::optional<BadgeHolder> holder = badge.empty() ? std::nullopt : lookups.badge(badge);
    if (!holder) {
      reason = "no badge";
    } else if (trim(holder->status) != "A") {
      reason = "inactive badge";
    } else if (!(employee = lookups.employee(holder->socsecnum))) {
      reason = "no socsec";
    } else if (trim(employee->status) != "A") {
      reason = "inactive employee";
    }
    for (; i < j; ++i) {
      ClockPunch& p = punches[order[i]];
      if (!reason.empty()) {
        left_out.push_back({p.badge, reason, p.line});
        continue;
      }
      p.socsecnum = holder->socsecnum;
      if (p.jobclass.empty()) p.jobclass = employee->job_class;
      accepted[order[i]] = true;
    }
  }
  std::vector<ClockPunch> out;
  out.reserve(punches.size());
  for (size_t i = 0; i < punches.size(); ++i)
    if (accepted[i]) out.push_back(std::move(punches[i]));
  return out;
}

std::string card_key(const ClockPunch& p) {
  return pad(p.socsecnum, 11) + p.date.dtos() + p.hour() + p.minute() + pad(p.punch, 1);
}

}  // namespace kestrel::clocks
