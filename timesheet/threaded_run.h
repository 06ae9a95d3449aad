// The time sheet run's employees priced on several threads, the report and the tables coming out as the run
// on one thread makes them.
//
// The employees are priced in parts of a few dozen, in order (parallel::ordered). A part is priced on a
// worker thread with its own TimeSheetRun over tables of its own: it reads the cards and the code tables'
// records read before the parts start, records its text and its page checks in a SayLog, and holds the sheet
// lines it posts. On the calling thread, part after part in order, the record is said into the report (the
// page checks acted on where the report stands, the part's rows moved by what they did) and the held lines
// are put into the sheet, in the order the run on one thread puts them.
//
// A part that cannot be priced so (it read what the employee before it left, or met a code or a number only
// the real tables answer) is priced again on the calling thread, over the real tables and the report itself.
#pragma once

#include <functional>
#include <vector>

#include "timesheet/time_sheet.h"

namespace kestrel::timesheet {

// The threads price_employees() prices on for `selection`: 1, the calling thread alone, or more.
unsigned pricing_threads(const Selection& selection);

// Prices the selected employees in their order with `run` (its report run.printer, its tables run.tables),
// on the threads selection.threads asks for. `begin` runs on the calling thread before the first employee is
// said into the report or his sheet lines reach the tables (once, also when there are none); the other
// threads may be pricing the first parts meanwhile, reading only the cards and the code tables.
void price_employees(TimeSheetRun& run, const std::vector<const Employee*>& employees,
                     const Selection& selection, const std::function<void()>& begin);

}  // namespace kestrel::timesheet
