// The tables module's menu procedure.
#pragma once

#include "foundation/host.h"

namespace kestrel::tables {

// Registers "MTMAIN".
void register_tables(Host& host);

}  // namespace kestrel::tables
