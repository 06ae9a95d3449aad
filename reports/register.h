// Registers the ad hoc reports' procedures: ADHOCRP (the report menu the main menu runs) and the reports it
// runs by name (EMPLST, APPOVT, EMPSHED, HISTREP).
#pragma once

#include "foundation/host.h"

namespace kestrel::reports {

void register_reports(Host& host);

}  // namespace kestrel::reports
