// The tables menu and its six tables.
#include <string>
#include <vector>

#include "catalog/tables.h"
#include "foundation/screen/helpers.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/table_editor.h"
#include "shell/table_print.h"
#include "tables/tables.h"

namespace kestrel::tables {

namespace {

// The four code tables share this one area, which works because run_table closes its table before
// the menu can open another.
constexpr int kCodeArea = 9;
constexpr int kWorkruleArea = 7;

// What one menu choice needs: the table to open and where, the editor's title, and the layout used
// if the user asks for a printout.
struct TableChoice {
  const char* table;
  int area;  // 0: the first free one
  const char* editor_title;
  shell::TablePrintout printout;
};

// The position in this list, counted from 1, is the choice mtmain acts on. A new or moved item
// needs the same change in choices() and in the choice numbers tested in run_table.
const std::vector<shell::MenuItem>& menu_items() {
  static const std::vector<shell::MenuItem> items = {
      {" QUIT return to MAIN MENU  ", ""},
      {" JC. Job Class Table       ", "Employee job classes"},
      {" TC. Time Code Table       ", "Valid time codes used in recording time cards"},
      {" OC. Override Code Table   ", "Used to authorize time card exceptions"},
      {" HL. Holiday Table         ", "Used to enter holidays for current year"},
      {" WR. Workrule Table        ", "Stores edit rules used to validate time punches "},
      {" SW. Setup table           ", "Company, password, screen and report headings, week dates,..."},
  };
  return items;
}

// By menu choice 2 to 7.
const std::vector<TableChoice>& choices() {
  // Entry 0 belongs to choice 2, so the order must follow the menu. The workrule entry has no
  // fields because choice 6 prints through prntabl. For the setup table, PASSW is named again as
  // the password field so that its column comes out as asterisks.
  static const std::vector<TableChoice> all = {
      {"TAJOBC",
       kCodeArea,
       " Job class Table ",
       {"Job Class Table", "Code     Description            Rate", {"code", "descr", "rate"}, ""}},
      {"TATCODE",
       kCodeArea,
       " Time Code Table ",
       {"Time Code Table",
        "Code  Description          Factor  Type",
        {"code", "descr", "factor", "type"},
        ""}},
      {"TAOCODE",
       kCodeArea,
       " Override Code Table ",
       {"Override Code Table", "Code  Description", {"code", "descr"}, ""}},
      {"TAHOLD",
       kCodeArea,
       " Holiday Table ",
       {"Holiday Table", "Date       Holiday", {"date", "descr"}, ""}},
      {"TAWORK", kWorkruleArea, " Workrule Table ", {"Workrule Table", "", {}, ""}},
      {"TNAMEM",
       0,
       " Setup Table ",
       {"Company Setup Table",
        "Comp   Week    Passwd      Screen Head               Print Head              Restore Force Sta Corp "
        "Barcode",
        {"company", "asofdt", "passw", "scrhead", "prthead", "restflg", "autoflg", "forcerun", "gohead",
         "corpacc", "barcode"},
        "PASSW"}},
  };
  return all;
}

// Looks up the signed-on company's own record; a company that is not found has no corporate
// access. The table is left on its first record, ready for a printout or the editor.
bool corporate_access(Host& host, db::WorkArea& setup) {
  const uint32_t here = setup.eof() ? 0 : setup.recno();
  const bool corporate = setup.seek(Value::chr(shell::comp(host))) && setup.get("CORPACC").logical();
  if (here != 0) setup.go_to(here);
  setup.go_top();
  return corporate;
}

// Without corporate access the setup table shows the signed-on company's record only.
void own_record_only(Host& host, db::WorkArea& setup) {
  const std::string company = shell::comp(host);
  db::WorkArea* area = &setup;
  // The filter is evaluated long after this function has returned, so the lambda keeps its own
  // copy of the company code; a reference would dangle.
  setup.set_filter(
      {[area, company] { return area->get("COMPANY").str() == company; }, "COMPANY == \"" + company + "\""});
  // Setting a filter does not move the record pointer, which could still rest on another company's
  // record.
  setup.go_top();
}

// Takes one table from opening to closing. `choice` must be 2 to 7, since it indexes choices()
// after 2 is subtracted; mtmain filters out the smaller values.
void run_table(Host& host, int choice) {
  const TableChoice& c = choices()[static_cast<size_t>(choice - 2)];
  const bool setup = choice == 7;
  db::WorkArea& area = catalog::use(host, c.area, c.table, {.exclusive = true});
  // The printouts run from the current record to the end, so they have to start at the top to be
  // complete.
  area.go_top();
  bool corporate = true;
  if (setup) {
    // Has to come before the printer question, so that the filter limits the printout as well as
    // the editor.
    corporate = corporate_access(host, area);
    if (!corporate) own_record_only(host, area);
  }
  if (shell::yes_no(host, "Send to the printer")) {
    if (choice == 6) {
      prntabl(host);
    } else {
      shell::prntbl(host, c.printout);
    }
  } else {
    shell::EditorOptions options;
    // The headings go by field position, so their order must match the table's fields.
    options.headings = headings(c.table);
    if (setup) {
      options.password_field = "PASSW";
      if (!corporate) {
        options.can_add = false;
        options.can_delete = false;
        // The company code is what the sign-on and every selection find the company by.
        options.read_only = {"CORPACC", "COMPANY"};
      }
    }
    shell::memed(host, c.editor_title, options);
  }
  if (setup) {
    // A changed week date takes effect at once.
    area.clear_filter();
    // The table must still be open here, and its filter gone. If the signed-on company's record is
    // no longer found, ASDTE keeps its former value.
    if (area.seek(Value::chr(shell::comp(host))))
      shell::set_var(host, "ASDTE", Value::date(area.get("ASOFDT").date()));
  }
  area.close();
}

}  // namespace

// Returns references to lists built once and kept for the whole run, so callers may hold on to
// them. A table outside the menu gets an empty list.
const std::vector<std::string>& headings(std::string_view table) {
  static const std::vector<std::string> jobc = {"Job Class", "Description", "Rate"};
  static const std::vector<std::string> tcode = {"Time Code", "Description", "Factor", "Type"};
  static const std::vector<std::string> ocode = {"Override Code", "Description"};
  static const std::vector<std::string> hold = {"Holiday Date", "Description"};
  static const std::vector<std::string> setup = {"Week Date",         "Company",        "Password",
                                                 "Number of periods", "Current Period", "Screen Header",
                                                 "Report Header",     "Printer Code",   "Auto Restore?",
                                                 "Auto Backup?",      "Force VR/TS?",   "VR/TS Status",
                                                 "Corporate Access?", "Barcode"};
  // Built by code because of its repeating groups: 25 fixed headings, 7 days with a factor and a
  // rate, the overtime switch, 3 bands of three and the weekly factor make 50.
  static const std::vector<std::string> work = [] {
    std::vector<std::string> h = {"Workrule",
                                  "Description",
                                  "Skip Edits",
                                  "Weekly Hours",
                                  "Daily Hours",
                                  "Time Unit",
                                  "Daily Round",
                                  "Start Hour",
                                  "Start Min",
                                  "End Hour",
                                  "End Min",
                                  "Holiday Pay",
                                  "Minimal Punches",
                                  "Break Duration",
                                  "Roll Schedule",
                                  "??",
                                  "??",
                                  "Lunch Punch Reqd?",
                                  "Paid for Lunch",
                                  "Arrival Grace B4",
                                  "Arrival Grace A",
                                  "Lunch Grace",
                                  "Depart Grace B4",
                                  "Depart Grace A",
                                  "Differential?"};
    for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}) {
      h.push_back(std::string(day) + " factor");
      h.push_back(std::string(day) + " rate");
    }
    h.push_back("Daily OT?");
    for (int band = 0; band < 3; ++band) {
      h.push_back("Over");
      h.push_back("Under");
      h.push_back("Factor");
    }
    h.push_back("Weekly Factor");
    return h;
  }();
  static const std::vector<std::string> none;
  // The comparison uses the name the catalog gives the table, not the caller's text.
  const std::string name = catalog::table(table).name.data();
  if (name == "TAJOBC") return jobc;
  if (name == "TATCODE") return tcode;
  if (name == "TAOCODE") return ocode;
  if (name == "TAHOLD") return hold;
  if (name == "TAWORK") return work;
  if (name == "TNAMEM") return setup;
  return none;
}

void mtmain(Host& host) {
  ProcScope scope(host.keyboard(), "MTMAIN");
  Screen& scr = host.screen();
  for (;;) {
    // Every pass starts with all tables closed, so nothing left open by the previous choice can
    // stand in the way of an exclusive open.
    host.db().close_all();
    shell::set_var(host, "SLE", Value::num(1));
    // Opening a table changes the current area; the number is noted so that the area can be
    // selected again after the choice has run.
    const int entry_area = host.db().current_number();
    const int choice = shell::menu_pass(host, " Maintenance Menu ", 6, 15, menu_items());
    if (choice == 1) {
      newcurs(scr, 32, 0);
      host.db().close_all();
      return;
    }
    // Leaving the menu without a choice, as with Esc, shows it again. The test also keeps
    // run_table from indexing choices() with a negative number.
    if (choice < 2) continue;
    run_table(host, choice);
    host.db().select(entry_area);
  }
}

}  // namespace kestrel::tables
