// The period close over the real tables as one run that changes tables (catalog::TableRun): a close cut off
// half way (power lost, program killed, disk full) leaves the tables either as they were before it or as the
// close leaves them, never in between. The "*.sav" copies are the user's own; the journal undoes the close.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "foundation/host.h"
#include "timesheet/period_close.h"

namespace kestrel::timesheet {

// "copy *.dbf *.sav" in the data directory; every copy is on disk when this returns. Gives the number of
// tables copied.
int save_copies(Host& host);

// Points the close passes, for the interruption tests: "change" before every change to a table, and
// "changed", "rebuilt", "committed" after each phase.
struct CloseHooks {
  std::function<void(std::string_view point)> at;
};

// The close after the copies and the choice of scope (end_of_period over the real tables) and `reindex` (the
// reindex utility; catalog::reindex_all when empty), all one transaction: "End of Period Complete" is shown
// once it is committed. Every table is taken for exclusive use before the first change; a table another
// program holds ends the close with nothing changed. A refused close changes nothing.
CloseOutcome close_period(Host& host, CloseDialog& dialog, CloseScope scope, std::string_view comp,
                          const std::function<void()>& reindex = {}, const CloseHooks& hooks = {});

}  // namespace kestrel::timesheet
