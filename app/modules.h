// Registers every subsystem's procedures (menus run modules by name; stored texts call procedures by name).
#pragma once

#include "foundation/host.h"

namespace kestrel {
void register_modules(Host& host);
// Finishes or rolls back work that a crash or a kill interrupted (a restore, a period close), in the data
// directory and in its practice directory, before anyone works on the tables.
void recover_interrupted_work(Host& host);
}  // namespace kestrel
