/*
 * Checks the chart and detail layout on hand-built schedules, without tables or a printer. week()
 * builds one schedule whose dates run from 3 March 2024, and at() places expected text by column,
 * so the expected lines can be compared whole. Columns count from 1 while string indexes count
 * from 0, hence index 3 for column 4.
 */
#include "reports/gantt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::reports {
namespace {

// Hours on both sides of the 06:00 start are covered: 23:00 is 17 hours in, 4 + 5 * 17 = 89, and
// 05:00 is 23 hours in, at 119.
TEST(Gantt, HourColumns) {
  const std::vector<std::pair<int, int>> cases = {{6, 4}, {12, 34}, {0, 94}, {5, 119}, {23, 89}, {7, 9}};
  for (auto [hour, column] : cases) EXPECT_EQ(hour_column(hour), column) << hour;
}

TEST(Gantt, Bars) {
  struct Case {
    const char *start, *end;
    int column, length, wrap;
  };
  const std::vector<Case> cases = {
      {"08:00", "17:00", 14, 45, 0},
      {"08:30", "17:59", 14, 45, 0},    // whole hours
      {"04:00", "08:00", 114, 10, 10},  // past the right edge: the rest on the wrap row
      {"00:00", "08:00", 94, 30, 10},
      {"06:00", "14:00", 4, 40, 0},
      {"22:00", "06:00", 84, 40, 0},   // a night shift ends at the right edge
      {"20:00", "08:00", 74, 50, 10},  // a night shift past 06:00 wraps
      {"16:00", "00:00", 54, 40, 0},   // ending at midnight
      {"08:00", "08:00", 14, 0, 0},
      {"     ", "     ", 94, 0, 0},
      {"", "", 94, 0, 0},
  };
  for (const Case& c : cases) {
    const Bar b = shift_bar(c.start, c.end);
    EXPECT_EQ(b.column, c.column) << c.start << "-" << c.end;
    EXPECT_EQ(b.length, c.length) << c.start << "-" << c.end;
    EXPECT_EQ(b.wrap, c.wrap) << c.start << "-" << c.end;
    // Holds for wrapped bars too, since only the part up to the right edge counts in length.
    EXPECT_LE(b.column + b.length, kChartRight);
  }
}

// The names and jobs are padded with blanks, as records hold them, so the trimming in the line
// builders is exercised.
ScheduleRow week(std::array<std::pair<const char*, const char*>, 7> times) {
  ScheduleRow s;
  s.week.socsecnum = "123-45-6789";
  s.fname = "Ann            ";
  s.lname = "Lee                 ";
  for (int d = 0; d < 7; ++d) {
    s.week.date[d] = Date::from_ymd(2024, 3, 3) + d;
    s.week.t1[d] = times[d].first;
    s.week.t2[d] = times[d].second;
    s.week.cod[d] = "REG";
    // Only the third day is set, so a flag printed under the wrong day would show.
    s.week.writ[d] = d == 2;
    s.week.job[d] = "CLERK ";
  }
  return s;
}

std::string at(int column, std::string text) {
  return std::string(static_cast<size_t>(column - 1), ' ') + text;
}

TEST(Gantt, WeeklyChartOfOneSchedule) {
  const ScheduleRow s = week({{{"     ", "     "},
                               {"08:00", "12:00"},
                               {"04:00", "08:00"},
                               {"22:00", "06:00"},
                               {"00:00", "01:00"},
                               {"06:00", "07:00"},
                               {"09:00", "09:00"}}});
  // The date takes the first five characters, so at() gets the column less 5: 14 - 5 gives 8
  // blanks, and the bar starts in column 14. The last day's equal hours count as no shift.
  const std::vector<std::string> expected = {
      "123-45-6789 Ann              Lee",
      "03/03   <Off>",
      "03/04" + at(14 - 5, std::string(20, '#')),
      "03/05" + at(114 - 5, std::string(10, '#')),
      at(4, std::string(10, '#')),
      "03/06" + at(84 - 5, std::string(40, '#')),
      "03/07" + at(94 - 5, std::string(5, '#')),
      "03/" + std::string(5, '#'),  // a bar from 06:00 starts in the date's columns
      "03/09   <Off>",
      "",
  };
  EXPECT_EQ(chart_lines(s, '#'), expected);
}

TEST(Gantt, DailyChart) {
  ScheduleRow s = week({{{"", ""}, {"20:00", "08:00"}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}});
  struct Case {
    Date day;
    std::vector<std::string> lines;
  };
  const std::string name = "123-45-6789 Ann              Lee";
  // The night shift lasts 12 hours, 60 columns: 50 from column 74 and 10 on the wrap row.
  const std::vector<Case> cases = {
      {Date::from_ymd(2024, 3, 4), {name, at(74, std::string(50, '*')), at(4, std::string(10, '*'))}},
      {Date::from_ymd(2024, 3, 3), {name, ""}},   // blank times: no bar
      {Date::from_ymd(2024, 3, 12), {name, ""}},  // not a day of the schedule
  };
  for (const Case& c : cases) EXPECT_EQ(chart_lines(s, '*', c.day), c.lines) << c.day.dtoc();
}

TEST(Gantt, ScaleAndEveryLineFits) {
  const auto scale = chart_scale();
  EXPECT_EQ(scale[0].substr(2, 7), "06:00am");
  EXPECT_EQ(scale[1][3], '|');                  // 06:00 at column 4
  EXPECT_EQ(scale[1][93], '|');                 // midnight at column 94
  EXPECT_EQ(scale[1][118], '|');                // 05:00 at column 119
  EXPECT_EQ(scale[1].find_last_of('|'), 123u);  // the right edge, 06:00, at column 124
  for (const auto& line : scale) EXPECT_LE(line.size(), 132u);
  // The longest possible shift, 23 hours or 115 columns, starts in the last hour column: 5 columns
  // fit at 119 and 110 wrap.
  ScheduleRow s = week({{{"05:00", "04:00"},
                         {"05:00", "04:00"},
                         {"05:00", "04:00"},
                         {"05:00", "04:00"},
                         {"05:00", "04:00"},
                         {"05:00", "04:00"},
                         {"05:00", "04:00"}}});
  for (const auto& line : chart_lines(s, '#')) EXPECT_LE(line.size(), 123u) << line;
  // Full-width names, codes and jobs give the longest detail lines.
  s.lname = std::string(20, 'L');
  s.fname = std::string(15, 'F');
  s.week.cod.fill("XYZ");
  s.week.job.fill("ABCDEF");
  for (const auto& line : detail_lines(s)) EXPECT_LE(line.size(), 132u) << line;
}

TEST(Gantt, DetailLines) {
  ScheduleRow s = week({{{"", ""}, {"08:00", "16:30"}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}});
  // Blanks on both sides show that the name is trimmed at both ends.
  s.lname = "  Lee               ";
  const std::vector<std::string> lines = detail_lines(s);
  // Trailing blanks are cut from each line, so on the start and end lines nothing follows Monday's
  // time, which begins at column 45 in its ten-column slot.
  const std::vector<std::string> expected = {
      at(7, "123-45-6789 Name: Lee,Ann"),
      "",
      at(28, "Start            08:00"),
      at(28, "End              16:30"),
      at(28, "Code     REG       REG       REG       REG       REG       REG       REG"),
      at(28, "Add       F         F         T         F         F         F         F"),
      at(28, "Job    CLERK     CLERK     CLERK     CLERK     CLERK     CLERK     CLERK"),
      "",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace kestrel::reports
