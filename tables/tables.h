// The tables menu: the six code tables that steer the system (job classes, time codes, override codes,
// holidays, workrules, company setup), each printed or edited in the generic table editor.
#pragma once

#include <string>
#include <vector>

#include "foundation/host.h"

namespace kestrel::tables {

// MTMAIN: the menu loop; only QUIT leaves it.
void mtmain(Host& host);

// PRNTABL: the workrule printout of the workrule table in the current work area, from its current record.
void prntabl(Host& host);

// The editor's column headings of a table of the menu, by field position.
const std::vector<std::string>& headings(std::string_view table);

}  // namespace kestrel::tables
