// Registers every subsystem's procedures (menus run modules by name; stored texts call procedures by name).
#pragma once

#include <functional>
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
// Has `tell` say, once per table, when a table opened for exclusive use holds whole records past its header's
// count (a run cut off between writing records and their count): which table, how many, and that the reindex
// recovers them. `on_screen`: the file's name and the utility menu's reindex, short enough for a box;
// otherwise the path as given and the reindex command.
void report_uncounted_records(Host& host, std::function<void(const std::string&)> tell, bool on_screen);
}  // namespace kestrel
