// The time sheet run and the period close as menu procedures.
#include "timesheet/register.h"

#include "timesheet/screens.h"

namespace kestrel::timesheet {

void register_timesheet(Host& host) {
  host.add_procedure("TIMSREP", timsrep);
  host.add_procedure("ENDPERD", endperd);
}

}  // namespace kestrel::timesheet
