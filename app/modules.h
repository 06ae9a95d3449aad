// Registers every subsystem's procedures (menus run modules by name; stored texts call procedures by name).
#pragma once

#include <string>
#include <vector>

#include "foundation/host.h"

namespace kestrel {
void register_modules(Host& host);
// Finishes an interrupted restore, then rolls back the runs that a crash, a kill or a full disk interrupted,
// in the data directory and in its practice directory, before anyone works on the tables, and removes
// temporary files nothing holds. Gives what the user is told: each run rolled back, and a journal that could
// not be followed (a table in use by another Kestrel, or a name outside the data directory), which is then
// left as it is.
std::vector<std::string> recover_interrupted_work(Host& host);
}  // namespace kestrel
