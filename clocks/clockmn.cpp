// The clock menu and its clock and badge tables.
#include <string>
#include <vector>

#include "catalog/tables.h"
#include "clocks/clocks.h"
#include "foundation/screen/helpers.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/table_editor.h"
#include "shell/table_print.h"

namespace kestrel::clocks {

namespace {

// The order of the items is tied to the case numbers in clockmn(): the choice is a position
// counted from 1, so SU is 2 and PL is 6. An item put in between shifts the number of those after
// it.
const std::vector<shell::MenuItem>& menu_items() {
  static const std::vector<shell::MenuItem> items = {
      {" QUIT return to MAIN MENU  ", ""},
      {" SU. Set up Transfer File  ", "Coordinates transfer of data from Time Clocks and other systems."},
      {" TR. Transfer Time Cards   ", "Validates Badges and employee statuses and transfers good records"},
      {" CT. Clock Table           ", "Keeps data about Clock locations, etc..   "},
      {" BT. Badge Table           ", "Assigns valid badges/identfications to employees"},
      {" PL. Poll Clock(s)         ", "This will poll the clocks using communication software"},
  };
  return items;
}

// What table_function() needs to show one table either way: the headings serve the editor, while
// the printout carries its own heading line and field list.
struct ClockTable {
  const char* table;
  std::vector<std::string> headings;
  shell::TablePrintout printout;
  const char* editor_title;
};

// Opens the table in the first free work area and leaves that area selected, because neither
// prntbl() nor memed() is handed the area.
void table_function(Host& host, const ClockTable& t) {
  db::WorkArea& area = catalog::use(host, 0, t.table, {.exclusive = true});
  area.go_top();
  if (shell::yes_no(host, "Send to the printer")) {
    shell::prntbl(host, t.printout);
  } else {
    shell::EditorOptions options;
    options.headings = t.headings;
    shell::memed(host, t.editor_title, options);
  }
  area.close();
}

const ClockTable& clock_table() {
  static const ClockTable t{
      "TACLOCK",
      {"Clock Id", "Location", "Type", "Connect"},
      {"Clock Table", "Clock   Location    Type    Connect", {"clockid", "location", "type", "connect"}, ""},
      " Clock Table "};
  return t;
}

const ClockTable& badge_table() {
  static const ClockTable t{
      "TABADGE",
      {"Socsecnum", "Badge Number", "Status"},
      {"Badge Table", "Social   Badge   Status", {"socsecnum", "badgenum", "status"}, ""},
      " Badge Table "};
  return t;
}

}  // namespace

void clockmn(Host& host) {
  ProcScope scope(host.keyboard(), "CLOCKMN");
  // Set once, before the loop, and not reset between passes.
  shell::set_var(host, "SLE", Value::num(1));
  for (;;) {
    // Each pass starts with no table open, so nothing a choice left behind keeps its work area or
    // its exclusive use.
    host.db().close_all();
    const int choice = shell::menu_pass(host, " Clock Menu ", 6, 14, menu_items());
    switch (choice) {
      case 1:
        newcurs(host.screen(), 32, 0);
        host.db().close_all();
        return;
      case 2:
        setup_transfer(host);
        break;
      case 3:
        // A false result ends the whole menu, as when the import file is not found; a file without
        // punches still comes back to the menu.
        if (!transfer_cards(host)) {
          host.db().close_all();
          return;
        }
        break;
      case 4:
        table_function(host, clock_table());
        break;
      case 5:
        table_function(host, badge_table());
        break;
      case 6:
        poll_clocks(host);
        break;
      default:
        break;
    }
  }
}

}  // namespace kestrel::clocks
