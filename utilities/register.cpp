#include "utilities/register.h"

#include "catalog/installer.h"
#include "utilities/backup.h"
#include "utilities/reindex.h"
#include "utilities/restore.h"
#include "utilities/utmenu.h"

namespace kestrel::utilities {

void register_utilities(Host& host) {
  host.add_procedure("UTMENU", utmenu);
  host.add_procedure("BACKITU", backitu);
  host.add_procedure("RESTORE", [](Host& h) {
    const bool ended = restore(h);
    if (h.memvars().value("LEXIT")) h.memvars().set("LEXIT", Value::logical(ended));
  });
  host.add_procedure("REINDEX", reindex);
}

void recover_interrupted_restores(Host& host) {
  recover_interrupted_restore(host.data_dir());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(host.data_dir(), ec)) {
    if (entry.is_directory() && db::iequals(entry.path().filename().string(), catalog::kPracticeDir))
      recover_interrupted_restore(entry.path());
  }
}

}  // namespace kestrel::utilities
