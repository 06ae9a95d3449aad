// UTMENU: the utility menu (backup, restore, reindex, documentation), run from the main menu's "UT".
#pragma once

#include "foundation/host.h"

namespace kestrel::utilities {

inline constexpr const char* kUtilityTitle = " Utility Menu ";
inline constexpr const char* kReindexNotice = "Must do a reindex if only data files were restored";
// Choice n runs the module named by the 7 characters at 7 x (n - 1).
inline constexpr const char* kUtilityDispatch = "       backiturestorereindexhlpdoc ";

void utmenu(Host& host);

}  // namespace kestrel::utilities
