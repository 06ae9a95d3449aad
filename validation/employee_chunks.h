// The validation run's employees evaluated in chunks on several threads, with the report, the cards and the
// status as evaluating them one after another gives them.
#pragma once

#include <vector>

#include "validation/validation_run.h"

namespace kestrel::validation {

// The threads the run takes at most: a program killed after it ran five threads or more at once has been seen
// to hold its table locks some 60 ms after it was gone (Linux 6.18, tables mapped for reading), so that a
// Kestrel started at once finds them in use. Four keep up with the run's serial part.
inline constexpr unsigned kMaxThreads = 4;

// Evaluates `employees` in their order, each as validate_employee() does, on up to `threads` threads: the
// chunks of employees are evaluated apart (their text into a SayLog, their writes held), then said into the
// report and written to the tables one chunk after another in order.
void validate_employees(ValidationRun& run, const std::vector<Employee>& employees, unsigned threads);

}  // namespace kestrel::validation
