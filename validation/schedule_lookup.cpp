// The schedule tests of the validation run: whether the employee has a schedule, and the scheduled start and
// end of the day being validated.
#include "validation/validation_run.h"

namespace kestrel::validation {

bool nsw_test(ValidationRun& run, const Value& /*any*/) {
  return run.data.schedule_of(run.ws_soc_num).has_value();
}

bool nsw_test(ValidationRun& run) {
  std::optional<Schedule> s = run.data.schedule_of(run.ws_soc_num);
  if (!s) return false;
  for (size_t n = 0; n < 7; ++n) {
    // A slot counts only with a code; a blank first character marks the day as not scheduled.
    if (s->date[n] != run.ws_var_dat || s->cod[n].empty() || s->cod[n][0] == ' ') continue;
    const std::string start = pad(s->t1[n], 5);
    const std::string end = pad(s->t2[n], 5);
    run.ws_tim_cod = pad(s->cod[n], kCodeWidth);
    run.ws_date = s->date[n];
    run.ws_hr1 = start.substr(0, 2);
    run.ws_min1 = start.substr(3, 2);
    run.ws_hr2 = end.substr(0, 2);
    run.ws_min2 = end.substr(3, 2);
    run.ws_job = pad(s->job[n], kJobWidth);
    return s->writ[n];
  }
  return false;
}

}  // namespace kestrel::validation
