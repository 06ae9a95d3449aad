// BACKITU: copies the files of a directory that match a pattern to a set of backup diskettes in drive A or
// B, each diskette wiped and marked with PER_BACK.MEM first; a file that does not fit on what is left of a
// diskette goes on on the next one. HNEW asks for the next diskette.
#pragma once

#include "foundation/host.h"
#include "utilities/transfer.h"

namespace kestrel::utilities {

inline constexpr const char* kBackupTitle = " Backup Utility ";

void backitu(Host& host);

// HNEW: asks for diskette `run.ldisk_no` in drive `run.ldrive`; true with a usable diskette in the drive
// (wiped and marked), false when the user pressed Esc. `source` is the host directory being backed up: a
// diskette that holds it is refused, so the wipe never reaches the files being copied.
bool hnew(Host& host, TransferRun& run, const std::filesystem::path& source);

}  // namespace kestrel::utilities
