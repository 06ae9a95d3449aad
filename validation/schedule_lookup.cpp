// The schedule tests of the validation run: whether the employee has a schedule, and the scheduled start and
// end of the day being validated.
#include <algorithm>
#include "validation/validation_run.h"

namespace kestrel::validation {

bool nsw_test(ValidationRun& run, const Value& /*any*/) {
  return run.data.schedule_of(run.ws_soc_num) != nullptr;
}

std::optional<bool> find_slot(const Schedule& s, Date day, ScheduleSlot& slot) {
  for (size_t n = 0; n < 7; ++n) {
    // A slot counts only with a code; a blank first character marks the day as not scheduled.
    if (s.date[n] != day || s.cod[n].empty() || s.cod[n][0] == ' ') continue;
    // The times are "HH:MM": the hour is the first two characters, the minute the two after the colon.
    const std::string_view start = s.t1[n], end = s.t2[n];
    assign_padded(slot.ws_tim_cod, s.cod[n], kCodeWidth);
    slot.ws_date = s.date[n];
    assign_padded(slot.ws_hr1, start.substr(0, 2), 2);
    assign_padded(slot.ws_min1, start.substr(std::min<size_t>(3, start.size()), 2), 2);
    assign_padded(slot.ws_hr2, end.substr(0, 2), 2);
    assign_padded(slot.ws_min2, end.substr(std::min<size_t>(3, end.size()), 2), 2);
    assign_padded(slot.ws_job, s.job[n], kJobWidth);
    return s.writ[n];
  }
  return std::nullopt;
}

bool nsw_test(ValidationRun& run) {
  const Schedule* s = run.data.schedule_of(run.ws_soc_num);
  return s != nullptr && find_slot(*s, run.ws_var_dat, run).value_or(false);
}

}  // namespace kestrel::validation
