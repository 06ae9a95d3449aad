/*
 * Turns schedules into lines of text, with no access to tables, screen or printer. shift_bar
 * converts two times into columns, and chart_lines and detail_lines lay the results on PrintLines.
 * A returned empty string is a row to leave blank, so callers must count it when they place the
 * next line.
 */
#include "reports/gantt.h"

#include <algorithm>

#include "foundation/value/text.h"

namespace kestrel::reports {

namespace {

// Folds the hour into 0 to 23, so "24" becomes 0.
int hour_of(std::string_view time) {
  return (static_cast<int>(val(time.substr(0, 2))) % 24 + 24) % 24;
}

std::string mmdd(Date d) {
  return d.dtoc().substr(0, 5);
}

}  // namespace

// The scale starts at 06:00, and adding 24 is needed because % keeps the sign in C++: midnight
// gives -6, then 18, hence column 4 + 5 * 18 = 94.
int hour_column(int hour) {
  return kChartLeft + kColumnsPerHour * (((hour - 6) % 24 + 24) % 24);
}

Bar shift_bar(std::string_view start, std::string_view end) {
  const int from = hour_of(start);
  int to = hour_of(end);
  // Strictly less, so equal hours keep a length of 0 rather than a full day.
  if (to < from) to += 24;
  Bar b;
  b.column = hour_column(from);
  const int length = kColumnsPerHour * (to - from);
  // The column is at most 119, so at least 5 columns remain. For 20:00 to 08:00 the length is 60
  // from column 74: 50 fit and 10 wrap.
  b.length = std::min(length, kChartRight - b.column);
  b.wrap = length - b.length;
  return b;
}

void PrintLine::put(int column, std::string_view text) {
  const size_t at = static_cast<size_t>(column > 1 ? column - 1 : 0);
  // The line must grow first, because replace() throws when the position lies past the end.
  if (chars_.size() < at + text.size()) chars_.resize(at + text.size(), ' ');
  chars_.replace(at, text.size(), text);
}

std::string PrintLine::text() const {
  const size_t last = chars_.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : chars_.substr(0, last + 1);
}

std::array<std::string, 2> chart_scale() {
  PrintLine labels;
  labels.put(3, "06:00am   08:00am   10:00am   12:00     02:00pm   04:00pm   06:00pm   08:00pm");
  labels.put(83, "10:00pm   12:00     02:00am   04:00am   06:00");
  PrintLine ticks;
  ticks.put(3, " |    |    |    |    |    |    |    |    |    |    |    |    |    |    |    |");
  ticks.put(83, " |    |    |    |    |    |    |    |    |   ");
  return {labels.text(), ticks.text()};
}

std::vector<std::string> chart_lines(const ScheduleRow& s, char bar, Date day) {
  std::vector<std::string> lines;
  PrintLine name;
  name.put(1, s.week.socsecnum + " " + s.fname + "  " + s.lname);
  lines.push_back(name.text());
  // The row comes by value with any date already on it, and the bar may overwrite that: a 06:00
  // start at column 4 leaves only "03/" of "03/08".
  auto draw = [&](PrintLine row, const Bar& b) {
    row.put(b.column, std::string(static_cast<size_t>(b.length), bar));
    lines.push_back(row.text());
    if (b.wrap > 0) {
      PrintLine rest;
      rest.put(kChartLeft, std::string(static_cast<size_t>(b.wrap), bar));
      lines.push_back(rest.text());
    }
  };
  if (!day.empty()) {
    for (int d = 0; d < 7; ++d) {
      if (s.week.date[d] != day) continue;
      const Bar b = shift_bar(s.week.t1[d], s.week.t2[d]);
      if (b.drawn()) {
        draw(PrintLine(), b);
        return lines;
      }
      break;
    }
    lines.emplace_back();
    return lines;
  }
  for (int d = 0; d < 7; ++d) {
    PrintLine row;
    row.put(1, mmdd(s.week.date[d]));
    const Bar b = shift_bar(s.week.t1[d], s.week.t2[d]);
    if (b.drawn()) {
      draw(row, b);
    } else {
      row.put(9, "<Off>");
      lines.push_back(row.text());
    }
  }
  lines.emplace_back();
  return lines;
}

std::vector<std::string> detail_lines(const ScheduleRow& s) {
  // Each item takes its field's width, so the columns hold whatever the record keeps.
  auto join = [](std::string head, const std::array<std::string, 7>& items, size_t width,
                 std::string_view gap) {
    for (size_t d = 0; d < items.size(); ++d) {
      if (d) head += gap;
      // Cutting and padding make item plus gap ten columns in each call: 5 + 5, 3 + 7, 1 + 9 and 6
      // + 4.
      std::string item = items[d].substr(0, width);
      item.resize(width, ' ');
      head += item;
    }
    return head;
  };
  std::array<std::string, 7> flags;
  for (size_t d = 0; d < 7; ++d) flags[d] = s.week.writ[d] ? "T" : "F";
  std::string name = s.lname;
  // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole name
  // is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
  auto at = [](int column, const std::string& text) {
    PrintLine line;
    line.put(column, text);
    return line.text();
  };
  // Every day's items start in the same ten-column slot as its date in the heading (from column 33).
  return {at(7, s.week.socsecnum + " Name: " + name + "," + s.fname),
          "",
          at(28, join("Start  ", s.week.t1, 5, "     ")),
          at(28, join("End    ", s.week.t2, 5, "     ")),
          at(28, join("Code     ", s.week.cod, 3, "       ")),
          at(28, join("Add       ", flags, 1, "         ")),
          at(28, join("Job    ", s.week.job, 6, "    ")),
          ""};
}

}  // namespace kestrel::reports
