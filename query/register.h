// Registers the query writer's procedures: RW (the main-menu entry), ZXQ, REDRAW (the colour samples the
// palette redraws) and CONVLOG, which the sort index key of a logical field calls.
#pragma once

#include <string_view>

#include "foundation/host.h"

namespace kestrel::query {

void register_query(Host& host);

// Makes the query writer's OPEN_ERROR and PRINT_ERROR boxes the program's error callbacks
// (Host::set_open_error, Host::set_print_error). The interactive program does this at start; the batch
// commands, which have no screen, do not.
void use_error_callbacks(Host& host);

// OPEN_ERROR: the open-error box for `file` with the message of `dos_error`, a key, then every table of the
// program closed; false (no retry).
bool open_error_callback(Host& host, int dos_error, std::string_view file);

}  // namespace kestrel::query
