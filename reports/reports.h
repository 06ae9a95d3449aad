// The ad hoc reports: the report menu, the approaching-overtime list, the employee listing of time cards,
// the history notice, and the schedule report with its Gantt chart.
#pragma once

#include <string>
#include <string_view>

#include "foundation/host.h"

namespace kestrel::reports {

// ADHOCRP: the report menu; runs the reports by name until QUIT or Esc.
void adhocrp(Host& host);
// The report of report-menu choice `choice` (2 to 5), "" for QUIT or a choice out of range.
std::string report_name(int choice);

// APPOVT: the approaching-overtime list of the current week.
void appovt(Host& host);
// EMPLST: the time cards of a range of employees and dates as they were punched.
void emplst(Host& host);
// HISTREP: the history notice (the "HIST" lines of the text table) on the screen.
void histrep(Host& host);
// EMPSHED: the schedules as a detail listing or a Gantt chart (the week or one day).
void empshed(Host& host);

}  // namespace kestrel::reports
