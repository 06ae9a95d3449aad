// The transfer layout: the fields of a clock's fixed-column text line, the filler fields that keep the
// columns of later fields in place, the checks a layout must pass before the transfer work table is built
// from it, and the way a line is cut into the work table's fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::clocks {

struct LayoutField {
  std::string name;
  int first = 0;  // first column, counted from 1
  int last = 0;   // last column; 0 is taken as the first
  std::string type = "C";
  int width = 0;
};

// The links the transfer relies on by name.
inline constexpr std::string_view kRecordId = "RECID";
inline constexpr std::string_view kBadge = "BADGE";
inline constexpr std::string_view kTime = "TIME";
inline constexpr std::string_view kPunch = "PUNCH";
inline constexpr int kLastColumn = 255;

// What is wrong with a layout ("" when nothing is): a link without columns or with bad ones, a column past
// 255, a width that does not match the columns, overlapping fields, a type other than character, a name that
// is no field name or is taken by the work table's own fields, or a missing RECID, BADGE, TIME or PUNCH link.
// Links without a name and without columns are unused and pass.
std::string layout_fault(const std::vector<LayoutField>& links);

// The links in column order with filler fields ("fill" and the position in column order) over every gap,
// before the first field too, so that cutting a line by the widths in order puts each field at its columns.
// Unused links are left out. Expects a layout that passes layout_fault.
std::vector<LayoutField> with_fillers(const std::vector<LayoutField>& links);

// The field list of the transfer work table: the layout's fields in column order, then DATE (D 8),
// SOCSECNUM (C 11), ACTHR (C 2), ACTMIN (C 2) and JOBCLASS (C 6) unless the layout has a JOBCLASS link of its
// own.
struct WorkField {
  std::string name;
  char type;
  int width;
};
std::vector<WorkField> work_fields(const std::vector<LayoutField>& columns);

// A time of the clock's TIME field as minutes after midnight: "HHMM", "HMM", "HH:MM" or "H:MM" with blanks
// around; nothing for anything else or a time that is not a time of day (hour above 23, minute above 59).
std::optional<int> clock_minutes(std::string_view text);

}  // namespace kestrel::clocks
