// The transfer of clock punches: cutting the lines of a transfer file into the work table's fields, dating
// the punches by the falling times that mark a new day, checking each badge and its holder, and the cards
// that result. Written over plain data; clockmn.cpp reads and writes the tables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value/value.h"

namespace kestrel::clocks {

// How a line is cut: the work table's leading fields with their widths, in order, and where the links sit.
struct LineCut {
  std::vector<std::pair<std::string, int>> fields;
  int recid = -1, badge = -1, time = -1, punch = -1;
  int jobclass = -1;  // a job class read from the line, when the layout has one
  // Fields are cut from the line at these offsets (the sum of the widths before).
  std::vector<size_t> offsets() const;
};

// One punch read from the file.
struct ClockPunch {
  size_t line = 0;                  // line number in the file, from 1
  std::vector<std::string> values;  // the line's fields as cut
  std::string badge;                // trimmed
  int minutes = 0;                  // after midnight
  Date date;
  std::string punch;     // "1" when the clock's punch code starts with a blank, else "4"
  std::string jobclass;  // from the line (blank without), then the employee's
  std::string socsecnum;
  std::string hour() const;    // "00" to "23"
  std::string minute() const;  // "00" to "59"
};

// A line or a badge's punch that was left out, with its reason.
struct LeftOut {
  std::string badge;
  std::string reason;
  size_t line = 0;
};

struct ReadPunches {
  std::vector<ClockPunch> punches;  // in file order
  std::vector<LeftOut> left_out;    // lines whose time is not a time of day
  size_t lines = 0;                 // lines of the file
};

// Reads the lines whose RECID is "A" (LF or CR LF line ends; a Ctrl+Z ends the file). A line shorter than the
// layout gives blanks for the fields it lacks. A line whose TIME is not a time of day is left out; the others
// are dated: first_date, plus one day for every punch (from the second on) whose time is smaller than the
// time of the punch before it.
ReadPunches read_punches(std::string_view text, const LineCut& cut, Date first_date);

// What the badge table and the employee master say, for the checks.
struct BadgeHolder {
  std::string status;
  std::string socsecnum;
};
struct Employee {
  std::string status;
  std::string job_class;
};
struct Lookups {
  std::function<std::optional<BadgeHolder>(const std::string& badge)> badge;
  std::function<std::optional<Employee>(const std::string& socsecnum)> employee;
};

// Checks the punches in badge order (file order within a badge): a badge that is unknown, not active, held
// by nobody known or by an employee who is not active leaves all its punches out with that reason ("no
// badge", "inactive badge", "no socsec", "inactive employee"). The accepted punches get the holder's social
// security number and, without one of their own, the employee's job class. Returns the accepted punches in
// file order; the rejected ones are added to `left_out` in badge order.
std::vector<ClockPunch> check_badges(std::vector<ClockPunch> punches, const Lookups& lookups,
                                     std::vector<LeftOut>& left_out);

// The time card key of a punch, as the card index "TASSN" builds it
// (socsecnum+dtos(date)+acthr+actmin+punch).
std::string card_key(const ClockPunch& p);

}  // namespace kestrel::clocks
