/*
 * Offers the report menu and prints one of its reports, the history text. adhocrp turns the choice
 * into a procedure name through report_name and calls it by that name, then shows the menu again
 * until a choice yields no name. histrep lists the HIST lines of the TEXT table, scrolling when
 * the screen is full.
 */
#include <chrono>

#include "catalog/tables.h"
#include "reports/reports.h"
#include "shell/session.h"

namespace kestrel::reports {

namespace {

// Choice n runs the report named by the 7 characters at 7 x (n - 1).
constexpr std::string_view kDispatch = "       emplst appovt empshedhistreprrrrrrrtttttttyyyyyyyiiiiiii";

const std::vector<shell::MenuItem>& items() {
  static const std::vector<shell::MenuItem> kItems = {
      {" QUIT Return to Main Menu   ", ""},
      {" EL. Employee Listing       ", "List all time cards records without edits"},
      {" OT. Approaching Overtime   ", "Lists all employees approaching overtime"},
      {" SR. Employee Schedules     ", "Print employee schedules"},
      {" HR. History Reports        ", "Print Time Sheet data as selected by parameters"},
  };
  return kItems;
}

}  // namespace

// Choice 3 takes the 7 characters from position 14, "appovt ", and returns "APPOVT". Quit, Esc and
// numbers beyond the menu give an empty name, even where kDispatch has further slots.
std::string report_name(int choice) {
  if (choice < 2 || choice > static_cast<int>(items().size())) return "";
  std::string name(kDispatch.substr(static_cast<size_t>(7 * (choice - 1)), 7));
  name.erase(name.find_last_not_of(' ') + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

void adhocrp(Host& host) {
  ProcScope scope(host.keyboard(), "ADHOCRP");
  for (;;) {
    host.memvars().set("SLE", Value::num(1));
    const int choice = shell::menu_pass(host, " Report Menu ", 6, 13, items());
    const std::string name = report_name(choice);
    if (name.empty()) {
      // Quit clears the screen; leaving without a choice keeps it.
      if (choice == 1) host.screen().clear();
      return;
    }
    host.screen().clear_rect(5, 0, 24, 79);
    host.call(name);
  }
}

void histrep(Host& host) {
  ProcScope scope(host.keyboard(), "HISTREP");
  Screen& scr = host.screen();
  scr.clear_rect(6, 0, 24, 79);
  int row = 6 + 2;  // two empty lines after the cleared row
  {
    // Takes the first unused work area so that tables already open stay open; if none is free, the
    // last area is used.
    const int free_area = [&host] {
      for (int n = 1; n <= db::WorkAreas::kMaxAreas; ++n)
        if (!host.area(n).used()) return n;
      return db::WorkAreas::kMaxAreas;
    }();
    db::WorkArea& text = catalog::use(host, free_area, "TEXT");
    const int code = text.field_index("CODE"), line = text.field_index("TEXT");
    // Stops at the first other code, so it relies on the HIST records following one another in
    // seek order.
    for (text.seek(Value::chr("HIST"), false); !text.eof() && text.raw(code).starts_with("HIST");
         text.skip()) {
      if (++row > 24) {
        // The screen scrolls like any line output: everything moves up one row.
        scr.restore_at(0, 0, scr.save(1, 0, 24, 79));
        scr.clear_rect(24, 0, 24, 79);
        row = 24;
      }
      // 66 characters from column 13 end at column 78, inside the 80-column screen.
      scr.say(row, 13, text.raw(line).substr(0, 66));
    }
    text.close();
  }
  host.keyboard().inkey(std::chrono::seconds(17));
}

}  // namespace kestrel::reports
