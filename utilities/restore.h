// RESTORE: copies a backup set from its diskettes in drive A or B back into a directory, diskette by
// diskette in the order of the set, appending the pieces of a file that was split. The files reach the
// directory together when the whole set is in (see restore_set.h); a run stopped by Esc or a disk error
// leaves the directory as it was. HREST copies the files of one diskette.
#pragma once

#include "foundation/host.h"
#include "utilities/restore_set.h"
#include "utilities/transfer.h"

namespace kestrel::utilities {

inline constexpr const char* kRestoreTitle = " Restore Utility ";

// Returns whether the run ended (LEXIT): complete, or stopped by a disk error. `hooks` are for the
// interruption tests ("block" after every block written, then the points of RestoreSet).
bool restore(Host& host, const RestoreHooks& hooks = {});

// HREST: the files of the diskette in the drive into `set`; true when the run is over (complete, or stopped
// by a disk error), false when the next diskette is needed.
bool hrest(Host& host, TransferRun& run, RestoreSet& set, const RestoreHooks& hooks = {});

}  // namespace kestrel::utilities
