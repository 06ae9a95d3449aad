// The clock module's menu procedure.
#pragma once

#include "foundation/host.h"

namespace kestrel::clocks {

// Registers "CLOCKMN".
void register_clocks(Host& host);

}  // namespace kestrel::clocks
