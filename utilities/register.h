// The utility procedures.
#pragma once

#include "foundation/host.h"

namespace kestrel::utilities {

// UTMENU, BACKITU, RESTORE and REINDEX (HLPDOC, which the menu also runs, is the help system's).
void register_utilities(Host& host);

// Resolves a restore cut off in the host's data directory and in its practice directory; the program calls
// it at every start, before anyone works on the tables.
void recover_interrupted_restores(Host& host);

}  // namespace kestrel::utilities
