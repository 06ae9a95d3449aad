/*
 * Shows the utility menu in a loop and runs the chosen module by name until the user quits. The
 * private variable LEXIT carries the result back: it is cleared before the call, and a restore
 * that sets it true brings the reindex notice.
 */
#include "utilities/utmenu.h"

#include <string>
#include <vector>

#include "foundation/value/text.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::utilities {

namespace {

const std::vector<shell::MenuItem>& items() {
  static const std::vector<shell::MenuItem> kItems = {
      {" QUIT Return to Main Menu   ", ""},
      {" BU. Backup to diskette     ", "Copies all files to diskettes "},
      {" RS. Restore from backup    ", "Restore files from backup diskettes"},
      {" IX. Reindex files          ", "Rebuilds files."},
      {" HP. Help and Documentation ", "Access to help text and documentation on-line"},
  };
  return kItems;
}

std::string module_of(int choice) {
  // Choice 2 takes characters 7 to 13, "backitu"; choice 5 takes "hlpdoc " and loses the blank.
  // The items must therefore stay in the order of the dispatch string.
  return rtrim(std::string_view(kUtilityDispatch).substr(static_cast<size_t>(7 * choice - 7), 7));
}

}  // namespace

void utmenu(Host& host) {
  auto frame = host.memvars().push_frame();
  host.memvars().declare_private("LEXIT", Value::logical(false));
  for (;;) {
    // The light bar starts on the first item on every pass.
    host.memvars().set("SLE", Value::num(1));
    const int choice = shell::menu_pass(host, kUtilityTitle, 6, 13, items());
    if (choice <= 1) return;
    host.screen().clear_rect(5, 0, 24, 79);
    host.memvars().set("LEXIT", Value::logical(false));
    const std::string module = module_of(choice);
    {
      // Help and the error handler name the module that runs.
      ProcScope scope(host.keyboard(), upper(module));
      host.call(module);
    }
    // Looked up again after the call because the module may have changed it; a value that is not
    // logical brings no notice.
    const Value* ended = host.memvars().value("LEXIT");
    if (module == "restore" && ended && ended->is_logical() && ended->logical())
      shell::error_box(host, kReindexNotice);
  }
}

}  // namespace kestrel::utilities
