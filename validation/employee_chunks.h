// The validation run's employees evaluated in chunks on several threads, with the report, the cards and the
// status as evaluating them one after another gives them.
#pragma once

#include <vector>

#include "validation/validation_run.h"

namespace kestrel::validation {

// Evaluates `employees` in their order, each as validate_employee() does, on up to `threads` threads: the
// chunks of employees are evaluated apart (their text into a SayLog, their writes held), then said into the
// report and written to the tables one chunk after another in order. It takes at most
// parallel::kRunThreadsAtMost threads.
void validate_employees(ValidationRun& run, const std::vector<Employee>& employees, unsigned threads);

}  // namespace kestrel::validation
