// The Gantt chart of schedules: shift bars on a 24-hour scale from 06:00 to 06:00 the next morning, five
// printer columns an hour (counted from 1), a bar that passes the right edge going on in a wrap row.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/rows.h"
#include "foundation/value/value.h"

namespace kestrel::reports {

inline constexpr int kChartLeft = 4;     // 06:00
inline constexpr int kChartRight = 124;  // 06:00 the next morning; bars end at column 123
inline constexpr int kColumnsPerHour = 5;

// The column where hour `hour` (0 to 23) starts: 06:00 at 4, noon at 34, midnight at 94, 05:00 at 119.
int hour_column(int hour);

// Where a day's bar is drawn: `length` columns from `column` on the day's row, and `wrap` more columns from
// kChartLeft on the row below when the bar passes the right edge. A length of 0 means no bar.
struct Bar {
  int column = kChartLeft;
  int length = 0;
  int wrap = 0;
  bool drawn() const { return length > 0; }
};

// The bar of a shift from `start` to `end` ("HH:MM" texts; a blank hour counts 0). The chart works in whole
// hours, so minutes are ignored. An end hour before the start hour is the next morning (a night shift);
// equal hours (blank times among them) draw no bar.
Bar shift_bar(std::string_view start, std::string_view end);

// One printed line built by columns counted from 1; text laid over earlier text replaces it.
class PrintLine {
 public:
  PrintLine() { chars_.reserve(132); }
  void put(int column, std::string_view text);
  // The line without trailing blanks.
  std::string text() const;

 private:
  std::string chars_;
};

// The two scale rows printed above the chart: hour labels and a tick at every hour.
std::array<std::string, 2> chart_scale();

// One schedule as the chart and the detail listing see it, with the name from the employee master (blank when
// the employee has no master record). Texts are the fields as stored, blank-padded to their widths.
struct ScheduleRow {
  catalog::rows::Schedule week;
  std::string fname;
  std::string lname;
};

// The chart lines of one schedule: the name line, then for the week each day's row (date MM/DD at column 1,
// "<Off>" at 9 or the bar) with its wrap row, and one empty line; for one day (`day` not empty) the bar row
// of that day, with its wrap row, or an empty row when the schedule does not hold the day.
std::vector<std::string> chart_lines(const ScheduleRow& s, char bar, Date day = Date());

// The detail lines of one schedule (the name line, an empty line, start, end, code, add and job lines).
std::vector<std::string> detail_lines(const ScheduleRow& s);

}  // namespace kestrel::reports
