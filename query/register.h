// Registers the query writer's procedures: RW (the main-menu entry), ZXQ, REDRAW (the colour samples the
// palette redraws) and CONVLOG, which the sort index key of a logical field calls.
#pragma once

#include "foundation/host.h"

namespace kestrel::query {

void register_query(Host& host);

}  // namespace kestrel::query
