/*
 * Hands the host five pairs of name and function, through which the menu reaches a report by name.
 */
#include "reports/register.h"

#include "reports/reports.h"

namespace kestrel::reports {

void register_reports(Host& host) {
  host.add_procedure("ADHOCRP", adhocrp);
  host.add_procedure("EMPLST", emplst);
  host.add_procedure("APPOVT", appovt);
  host.add_procedure("EMPSHED", empshed);
  host.add_procedure("HISTREP", histrep);
}

}  // namespace kestrel::reports
