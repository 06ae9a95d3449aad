/*
 * Checks a clock's line layout, turns it into the column list of the transfer work table and reads
 * clock times. The calls build on each other: layout_fault first, then with_fillers on the same
 * links, then work_fields on its result, and the last two check nothing themselves. The overlap
 * check and the fillers both start from in_column_order, so they see the same normalised fields.
 * clock_minutes stands apart and needs only the text it is given.
 */
#include "clocks/layout.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "foundation/value/text.h"

namespace kestrel::clocks {

namespace {

// Type and width are ignored, so a row holding only those still counts as unused. A name without
// columns does not, and layout_fault refuses it for its starting column.
bool unused(const LayoutField& f) {
  return trim(f.name).empty() && f.first == 0 && f.last == 0;
}

int last_column(const LayoutField& f) {
  return f.last == 0 ? f.first : f.last;
}

bool field_name(std::string_view n) {
  // The cast matters for bytes above 127: passing a negative char to isalpha or isalnum is
  // undefined.
  if (n.empty() || n.size() > 10 || !std::isalpha(static_cast<unsigned char>(n[0]))) return false;
  return std::all_of(n.begin(), n.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Works on copies and fills in what a link may leave open: TIME at 14 to 17 with width 0 comes out
// with width 17 - 14 + 1 = 4.
std::vector<LayoutField> in_column_order(const std::vector<LayoutField>& links) {
  std::vector<LayoutField> used;
  for (const LayoutField& f : links) {
    if (unused(f)) continue;
    LayoutField g = f;
    g.name = upper(trim(f.name));
    g.last = last_column(f);
    if (trim(g.type).empty()) g.type = "C";
    if (g.width == 0) g.width = g.last - g.first + 1;
    used.push_back(std::move(g));
  }
  std::stable_sort(used.begin(), used.end(),
                   [](const LayoutField& a, const LayoutField& b) { return a.first < b.first; });
  return used;
}

}  // namespace

std::string layout_fault(const std::vector<LayoutField>& links) {
  // work_fields appends these four itself, so a link of the same name would give the table two
  // fields alike. JOBCLASS is not listed because a layout may bring its own.
  static const std::set<std::string> kTaken = {"DATE", "SOCSECNUM", "ACTHR", "ACTMIN"};
  std::set<std::string> names;
  for (const LayoutField& f : links) {
    if (unused(f)) continue;
    const std::string name = upper(trim(f.name));
    const std::string label = name.empty() ? "A field without a name" : "Field " + name;
    if (name.empty()) return label + " has columns: give it a name";
    if (!field_name(name)) return label + ": a name is letters, digits and _, starting with a letter";
    if (kTaken.count(name) != 0) return label + ": the name is taken by the transfer's own fields";
    // Names are compared after trimming and upper-casing, so "time" and "TIME" count as the same
    // field.
    if (!names.insert(name).second) return label + " is named twice";
    if (f.first < 1) return label + ": the starting column must be 1 or more";
    const int last = last_column(f);
    if (last < f.first) return label + ": the ending column lies before the starting column";
    if (last > kLastColumn) return label + ": a column past 255";
    // Width 0 means not stated and passes; in_column_order derives it later.
    if (f.width != 0 && f.width != last - f.first + 1)
      return label + ": width " + std::to_string(f.width) + " does not match columns " +
             std::to_string(f.first) + " to " + std::to_string(last);
    if (upper(trim(f.type)) != "C" && !trim(f.type).empty())
      return label + ": only character fields (type C)";
    if (name == "JOBCLASS" && last - f.first + 1 > 6) return label + ": a job class is at most 6 characters";
  }
  for (std::string_view link : {kRecordId, kBadge, kTime, kPunch}) {
    if (names.count(std::string(link)) == 0)
      return "The layout needs the links RECID, BADGE, TIME and PUNCH: " + std::string(link) + " is missing";
  }
  const std::vector<LayoutField> sorted = in_column_order(links);
  // Once sorted by first column, comparing neighbours is enough. BADGE 3-8 and TIME 8-11 share
  // column 8, and 8 <= 8 reports them.
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].first <= sorted[i - 1].last)
      return "Fields " + sorted[i - 1].name + " and " + sorted[i].name + " overlap";
  }
  return {};
}

std::vector<LayoutField> with_fillers(const std::vector<LayoutField>& links) {
  const std::vector<LayoutField> sorted = in_column_order(links);
  std::vector<LayoutField> out;
  if (sorted.empty()) return out;
  auto filler = [](int k, int from, int to) {
    return LayoutField{"FILL" + std::to_string(k), from, to, "C", to - from + 1};
  };
  if (sorted.front().first > 1) out.push_back(filler(1, 1, sorted.front().first - 1));
  out.push_back(sorted.front());
  int end = sorted.front().last;
  int k = 2;
  // k rises on every pass, i only when a field is placed. After RECID 1-1 with BADGE 5-13 next,
  // the first pass adds FILL2 for 2-4 and sets end to 4; the second finds no gap and adds BADGE.
  for (size_t i = 1; i < sorted.size(); ++k) {
    const LayoutField& next = sorted[i];
    if (next.first > end + 1) {
      // The filler takes this position in column order; the field that showed the gap comes next.
      out.push_back(filler(k, end + 1, next.first - 1));
      end = next.first - 1;
      continue;
    }
    out.push_back(next);
    end = next.last;
    ++i;
  }
  return out;
}

std::vector<WorkField> work_fields(const std::vector<LayoutField>& columns) {
  std::vector<WorkField> out;
  bool own_job_class = false;
  for (const LayoutField& f : columns) {
    out.push_back({upper(f.name), 'C', f.width});
    own_job_class = own_job_class || upper(f.name) == "JOBCLASS";
  }
  out.push_back({"DATE", 'D', 8});
  out.push_back({"SOCSECNUM", 'C', 11});
  out.push_back({"ACTHR", 'C', 2});
  out.push_back({"ACTMIN", 'C', 2});
  if (!own_job_class) out.push_back({"JOBCLASS", 'C', 6});
  return out;
}

std::optional<int> clock_minutes(std::string_view text) {
  const std::string t = trim(text);
  std::string hh, mm;
  const size_t colon = t.find(':');
  if (colon != std::string::npos) {
    hh = t.substr(0, colon);
    mm = t.substr(colon + 1);
  } else if (t.size() == 3 || t.size() == 4) {
    // The last two digits are the minutes, so "800" splits into "8" and "00" and gives 480.
    hh = t.substr(0, t.size() - 2);
    mm = t.substr(t.size() - 2);
  } else {
    return std::nullopt;
  }
  auto digits = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Checking length and digits first keeps stoi from throwing and refuses "-100", whose hour part
  // would be "-1".
  if (hh.empty() || hh.size() > 2 || mm.size() != 2 || !digits(hh) || !digits(mm)) return std::nullopt;
  const int hour = std::stoi(hh);
  const int minute = std::stoi(mm);
  if (hour > 23 || minute > 59) return std::nullopt;
  return hour * 60 + minute;
}

}  // namespace kestrel::clocks
