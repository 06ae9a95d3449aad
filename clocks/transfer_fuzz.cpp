// Feeds fuzz bytes to the fixed-column import as a transfer file: the first bytes choose a layout (checked,
// with its fillers laid over the gaps), the rest is the file. Every punch read must be a time of day on a day
// no earlier than the first date, a day after the punch before it at most, and the checks must leave out or
// accept every punch exactly once.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "clocks/layout.h"
#include "clocks/transfer.h"

using namespace kestrel;
using namespace kestrel::clocks;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

LineCut cut_of(const std::vector<LayoutField>& columns) {
  LineCut cut;
  for (const LayoutField& f : columns) {
    const int at = static_cast<int>(cut.fields.size());
    cut.fields.emplace_back(f.name, f.width);
    if (f.name == "RECID") cut.recid = at;
    if (f.name == "BADGE") cut.badge = at;
    if (f.name == "TIME") cut.time = at;
    if (f.name == "PUNCH") cut.punch = at;
  }
  return cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // Four links at columns from the first bytes, each 1 to 8 wide.
  std::vector<LayoutField> links;
  const char* names[] = {"RECID", "BADGE", "TIME", "PUNCH"};
  for (int i = 0; i < 4; ++i) {
    const int first = 1 + data[2 * i] % 40;
    const int width = 1 + data[2 * i + 1] % 8;
    links.push_back({names[i], first, first + width - 1, "C", width});
  }
  data += 8;
  size -= 8;
  if (!layout_fault(links).empty()) return 0;
  const std::vector<LayoutField> columns = with_fillers(links);
  int next = 1;
  for (const LayoutField& f : columns) {
    check(f.first == next && f.width == f.last - f.first + 1 && f.width > 0);
    next = f.last + 1;
  }
  const LineCut cut = cut_of(columns);
  check(cut.recid >= 0 && cut.badge >= 0 && cut.time >= 0 && cut.punch >= 0);

  const Date first = Date::from_ymd(2024, 3, 4);
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadPunches read = read_punches(text, cut, first);
  Date previous = first;
  for (const ClockPunch& p : read.punches) {
    check(p.minutes >= 0 && p.minutes < 24 * 60);
    check(p.hour() <= "23" && p.minute() <= "59" && p.hour().size() == 2 && p.minute().size() == 2);
    check(p.date >= previous && p.date.julian() - previous.julian() <= 1);
    check(p.punch == "1" || p.punch == "4");
    check(p.values.size() == cut.fields.size());
    previous = p.date;
  }
  const size_t punches = read.punches.size();
  const size_t bad_lines = read.left_out.size();
  Lookups lookups;
  lookups.badge = [](const std::string& b) -> std::optional<BadgeHolder> {
    if (b.empty() || b[0] % 3 == 0) return std::nullopt;
    return BadgeHolder{b[0] % 3 == 1 ? "A" : "I", b};
  };
  lookups.employee = [](const std::string& s) -> std::optional<Employee> {
    if (s.size() % 2 == 0) return std::nullopt;
    return Employee{"A", "JOB"};
  };
  std::vector<LeftOut> left = std::move(read.left_out);
  const std::vector<ClockPunch> accepted = check_badges(std::move(read.punches), lookups, left);
  check(accepted.size() + left.size() - bad_lines == punches);
  for (const ClockPunch& p : accepted) check(card_key(p).size() == 24);
  return 0;
}
