// The employee list: selection window, browse of the master, add/edit/delete, function keys, address
// window and the bookkeeping of the company's "VR/TS Status" when the list closes.
#include <cctype>
#include <optional>
#include <string>

#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "employees/employees.h"
#include "employees/internal.h"
#include "foundation/screen/helpers.h"
#include "foundation/screen/say.h"
#include "foundation/term/keys.h"
#include "foundation/ui/browse.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/validators.h"

namespace kestrel::employees {

using namespace detail;

namespace {

constexpr const char* kListColumn =
    "socsecnum+chr(179)+substr(lname,1,20)+chr(179)+substr(fname,1,5)+chr(179)+workrule+chr(179)+job_class+"
    "chr(179)+company";
constexpr const char* kListHeading = "Soc Sec Num  Employee Name             WR  Job    Company";

const char* const kExplanation[] = {
    "This screen allows you to select only those individuals",
    "related to a particular workrule and/or company.",
    "The default values, as they appear, will provide all",
    "employees in the system.",
};

// F1 goes back to the help procedure the shell registered, when there is one.
void bind_help(Host& host) {
  host.keyboard().bind(key::kF1, [&host](const HotKeyContext& ctx) {
    if (host.registry().find("HELP")) {
      host.call("HELP", {Value::chr(ctx.proc), Value::num(ctx.line), Value::chr(ctx.var)});
    }
  });
}

// The record of area 1 is hidden by the list's filter (after an add or edit into another company): the
// highlight moves to a record the list shows.
void settle_on_visible(Host& host) {
  db::WorkArea& mas = host.area(kMaster);
  if (mas.eof() || mas.filter_text().empty()) return;
  bool visible;
  {
    AreaGuard back(host);
    host.db().select(kMaster);
    visible = host.eval_logical(mas.filter_text());
  }
  if (visible) return;
  mas.skip(1);
  if (mas.eof()) mas.go_bottom();
}

// The form's four required inputs: number, workrule, job class and company.
bool required_filled(Host& host) {
  return !trim(var_text(host, "MSSN")).empty() && !trim(var_text(host, "MWORKR")).empty() &&
         !trim(var_text(host, "MJOB")).empty() && !trim(var_text(host, "WS_COMP")).empty();
}

// A number is stored only when it fills its picture: nine digits. A blank one is left to the save's check.
bool complete_ssn(Host& host) {
  const std::string ssn = var_text(host, "MSSN");
  if (trim(ssn).empty()) return true;
  int digits = 0;
  for (char ch : ssn) digits += std::isdigit(static_cast<unsigned char>(ch)) ? 1 : 0;
  if (digits == 9) return true;
  shell::error_box(host, "Social security number needs all nine digits");
  return false;
}

std::string selhead(Host& host) {
  return "Company: " + var_text(host, "WS_COMP") + " Workrule: " + var_text(host, "WR");
}

void draw_list_legend(Host& host) {
  Screen& scr = host.screen();
  scr.set_colour(colour(host, "YELBLU"));
  scr.clear_rect(22, 0, 24, 79);
  scr.say(22, 7, "Address info       Print report         Schedule         Time Card");
  std::string red = colour(host, "YELRED");
  say_in(host, 22, 4, "F2", red);
  say_in(host, 22, 22, "F3", red);
  say_in(host, 22, 43, "F4", red);
  say_in(host, 22, 61, "F5", red);
  listmenu1(host);
}

// Leaving the list: the company's "VR/TS Status" tells the validation and time sheet runs whether the
// employee data changed.
void update_gohead(Host& host) {
  host.db().close_all();
  db::WorkArea& mem = catalog::use(host, 0, "TNAMEM");
  mem.seek(Value::chr(var_text(host, "COMP")));
  if (mem.found()) {
    bool susp = var_logical(host, "WS_SUSP");
    bool force = mem.get("FORCERUN").logical();
    const char* status = nullptr;
    if (susp && force) status = "0";
    if (!susp) status = "1";
    if (status && mem.lock_record()) {
      mem.put("GOHEAD", Value::chr(status));
      mem.unlock();
      mem.flush();
    }
  }
  mem.close();
}

}  // namespace

void listmenu1(Host& host) {
  Screen& scr = host.screen();
  std::string blu = colour(host, "YELBLU");
  std::string red = colour(host, "YELRED");
  say_in(host, 24, 8, "Find", blu);
  say_in(host, 24, 16, "Add", blu);
  say_in(host, 24, 29, "Edit", blu);
  say_in(host, 24, 41, "Delete", blu);
  say_in(host, 24, 56, "to move", blu);
  say_in(host, 24, 72, "to exit", blu);
  say_in(host, 24, 4, "B-Z", red);
  say_in(host, 24, 14, "A", red);
  say_in(host, 24, 27, "E", red);
  say_in(host, 24, 39, "D", red);
  say_in(host, 24, 53, "\x18\x19", red);
  say_in(host, 24, 68, "Esc", red);
  (void)scr;
}

void tamain(Host& host) {
  ProcScope scope(host.keyboard(), "TAMAIN");
  Screen& scr = host.screen();
  SavedRegion whole = scr.save_all();
  int cur_row = scr.row();
  int cur_col = scr.col();
  int entry_area = host.db().current_number();
  int shape_top = curs_top(scr);
  int shape_bot = curs_bot(scr);
  ColourKeeper colours_back(host);
  host.db().close_all();
  bool help = host.keyboard().bound(key::kF1);
  host.keyboard().unbind(key::kF1);
  bool exclusive = host.db_settings().exclusive;

  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  mv.declare_private("WR", Value::chr("99"));
  mv.declare_private("SELHEAD", Value::chr(""));
  mv.declare_private_array("FIELDS", {1})[1] = Value::chr(kListColumn);
  mv.declare_private_array("HEADS", {1})[1] = Value::chr(kListHeading);
  mv.declare_private("ADDCASE", Value::chr("fkeys"));
  mv.declare_private("SPECIALDEL", Value::chr("tadel"));
  mv.declare_private("ADD_EDIT", Value::chr("tamaint"));
  mv.declare_private("WS_SUSP", Value::logical(false));
  mv.declare_private("MODE", Value::chr(" "));
  mv.declare_private("CUR_ROW", Value::num(0));

  open_employee_tables(host);
  shell::scrhead(host, " Employee Records ");
  say_in(host, 4, 31, "Week end " + shell::asdte(host).dtoc(), colour(host, "YELRED"));

  // The selection window.
  scr.set_colour(colours(host, "YELBLU", "WHTRED"));
  set_text(host, "WS_COMP", "ALL");
  set_text(host, "WR", "99");
  shell::exbox(host, 9, 32, 12, 47, 4, 4);
  scr.say(10, 33, "Workrule: ");
  scr.say(11, 33, "Company: ");
  for (int i = 0; i < 4; ++i) scr.say(14 + i, 12, pad(kExplanation[i], 55));
  Form sel(host.keyboard());
  add_input(host, sel, 10, 43, "WR", "");
  add_input(host, sel, 11, 42, "WS_COMP", "!!!", "corpac(comp)");
  newcurs(scr, 6, 7);
  ReadResult r = sel.read();
  if (r.escaped()) {
    host.db().close_all();
    reopen_master(host, exclusive);
    if (help) bind_help(host);
    return;
  }
  reopen_master(host, true);
  db::WorkArea& mas = host.area(kMaster);
  std::string filter = selection_filter(var_text(host, "WS_COMP"), var_text(host, "WR"));
  if (!filter.empty()) mas.set_filter(host.condition(filter));
  mas.go_top();
  set_text(host, "SELHEAD", selhead(host));

  // The list.
  draw_list_legend(host);
  scr.set_colour(colours(host, "YELBLU", "WHTRED"));
  shell::exbox(host, 5, 1, 20, 77, 4, 4);
  set_text(host, "ADD_EDIT", "tamaint");
  set_var(host, "WS_SUSP", Value::logical(false));

  Expr column = host.compile(kListColumn);
  std::vector<BrowseColumn> cols(1);
  cols[0].heading = kListHeading;
  cols[0].value = [&host, column] {
    AreaGuard back(host);
    host.db().select(kMaster);
    Value v = column.eval(host);
    return v.is_text() ? v.str() : v.to_display();
  };
  BrowseOptions opts;
  opts.heading_sep = "\xC4";
  opts.column_sep = "\xB3";
  opts.user = [&host](int mode, int col) { return acti(host, mode, col); };
  AreaRows rows(mas);
  newcurs(scr, 32, 0);
  run_browse(host.keyboard(), 6, 2, 19, 76, rows, cols, opts);

  // Leaving the list.
  host.area(kMaster).close();
  scr.restore(whole);
  host.db().select(entry_area);
  scr.move(cur_row, cur_col);
  newcurs(scr, shape_top, shape_bot);
  update_gohead(host);
  reopen_master(host, exclusive);
  if (help) bind_help(host);
}

int acti(Host& host, int mode, int /*column*/) {
  Screen& scr = host.screen();
  scr.set_colour("I");
  set_var(host, "CUR_ROW", Value::num(scr.row()));
  int k = host.keyboard().last_key();
  int result = browse::kGoOn;
  if (mode == browse::kException) {
    host.db().select(kMaster);
    if (k == key::kEsc) {
      result = browse::kEnd;
    } else if (k == key::kEnter) {
      host.keyboard().stuff(key::kLeft);
      host.keyboard().stuff(key::kDown);
    } else if (k == 'D' || k == 'd') {
      if (var_exists(host, "SPECIALDEL")) {
        host.call(var_text(host, "SPECIALDEL"));
      } else {
        plain_delete(host);
      }
      result = browse::kRedraw;
    } else if (k == 'A' || k == 'a') {
      set_text(host, "MODE", "A");
      status(host);
    } else if (k == 'E' || k == 'e') {
      // Nothing to edit on an empty list.
      if (!no_row(host, kMaster)) {
        set_text(host, "MODE", "E");
        status(host);
      }
    } else if ((k >= 'B' && k <= 'Z') || (k >= 'b' && k <= 'z')) {
      // The list is in social security order: the box takes a whole number and says what it searches by.
      find_box(host, 16, 17, 11, "social security number");
      result = browse::kRedraw;
    } else if (var_exists(host, "ADDCASE")) {
      result = static_cast<int>(host.eval(var_text(host, "ADDCASE") + "()").num());
    }
    host.db().select(kMaster);
  }
  scr.set_colour(colours(host, "YELBLU", "WHTRED"));
  return result;
}

void status(Host& host) {
  Screen& scr = host.screen();
  int cur = static_cast<int>(var_num(host, "CUR_ROW"));
  SavedRegion under = scr.save(std::max(cur - 2, 0), 0, 24, 79);
  scr.set_colour(colour(host, "YELBLU"));
  scr.clear_rect(23, 0, 24, 79);
  scr.say(23, 25, "save edits        exit without saving");
  say_in(host, 23, 18, "Ctrl-W", colour(host, "YELRED"));
  say_in(host, 23, 39, "Esc", colour(host, "YELRED"));
  host.call(var_text(host, "ADD_EDIT"));
  scr.restore(under);
}

void tamaint(Host& host) {
  ProcScope scope(host.keyboard(), "TAMAINT");
  Screen& scr = host.screen();
  ColourKeeper colours_back(host);
  db::WorkArea& mas = host.area(kMaster);
  bool add = var_text(host, "MODE") == "A";
  int cur = static_cast<int>(var_num(host, "CUR_ROW"));
  std::string selection = var_text(host, "WS_COMP");

  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  auto buffer = [&](const char* name, const char* field, Value blank) {
    mv.declare_private(name, add ? std::move(blank) : mas.get(field));
  };
  buffer("MSSN", "SOCSECNUM", Value::chr(std::string(11, ' ')));
  buffer("MFNAME", "FNAME", Value::chr(std::string(15, ' ')));
  buffer("MLNAME", "LNAME", Value::chr(std::string(20, ' ')));
  buffer("MWORKR", "WORKRULE", Value::chr("  "));
  buffer("MJOB", "JOB_CLASS", Value::chr(std::string(6, ' ')));
  buffer("MSTATUS", "STATUS", Value::chr("A"));
  buffer("MTYPE", "TYPE", Value::chr("F"));
  buffer("MRECFLAG", "RECFLAG", Value::logical(true));
  std::string old_company = add ? "   " : mas.get("COMPANY").str();
  set_text(host, "WS_COMP", old_company);

  scr.set_colour(colour(host, "YELBLU"));
  scr.say(22, 4, std::string(71, ' '));
  scr.set_colour(host.is_colour() ? colours(host, "WHTCYN", "YELBLU") : colour(host, "WHTCYN") + ",i");
  shell::exbox(host, cur - 1, 1, cur + 1, 77, 4, 3);
  scr.say(cur - 1, 2, "(SSN)");
  scr.say(cur - 1, 14, "(First)");
  scr.say(cur - 1, 30, "(Last)");
  scr.say(cur - 1, 53, "(WR)");
  scr.say(cur - 1, 57, "(Job)");
  scr.say(cur - 1, 63, "(Comp)");

  int last = 0;
  while (last != key::kCtrlW && last != key::kEsc) {
    Form form(host.keyboard());
    GetField& ssn = add_input(host, form, cur, 2, "MSSN", "999-99-9999", add ? "there(mssn,'A')" : "");
    ssn.display_only = !add;
    if (add) {
      auto there = ssn.valid;
      ssn.valid = [&host, there] { return complete_ssn(host) && there(); };
    }
    add_input(host, form, cur, 14, "MFNAME", "!XXXXXXXXXXXXX");
    add_input(host, form, cur, 30, "MLNAME", "!XXXXXXXXXXXXXXXXXXX");
    add_input(host, form, cur, 54, "MWORKR", "!!", "lookupt(mworkr,'F')");
    add_input(host, form, cur, 57, "MJOB", "!!!!!!", "lookupt(mjob,'E')");
    add_input(host, form, cur, 65, "WS_COMP", "!!!", "corpac(comp)");
    newcurs(scr, 6, 7);
    last = form.read().last_key;
    if (last == key::kCtrlW) {
      // A save that cannot be made keeps the form open with what was typed, so that it can be completed
      // and saved again.
      if (!required_filled(host)) {
        shell::err_msg(host, "Number, workrule, job class and company are needed to save");
        last = 0;
      } else if (!shell::corpac(host, Value::chr(var_text(host, "COMP")))) {
        // The company the form ends with is checked however the form was left.
        last = 0;
      }
    }
  }
  newcurs(scr, 32, 0);

  // The employee, his index entries and the company's status are saved together, the status locked first.
  const std::optional<int> status = last == key::kCtrlW ? lock_company_status(host) : std::nullopt;
  if (status) {
    catalog::TableRun run(host, "employee save");
    std::string ssn = var_text(host, "MSSN");
    std::string company = var_text(host, "WS_COMP");
    bool locked = false;
    if (add) {
      mas.append_blank();
      locked = true;
    } else {
      locked = mas.lock_record();
    }
    if (locked) {
      mas.put("FNAME", var_value(host, "MFNAME"));
      mas.put("LNAME", var_value(host, "MLNAME"));
      mas.put("SOCSECNUM", Value::chr(ssn));
      mas.put("TYPE", var_value(host, "MTYPE"));
      mas.put("STATUS", var_value(host, "MSTATUS"));
      mas.put("JOB_CLASS", var_value(host, "MJOB"));
      mas.put("RECFLAG", Value::logical(var_logical(host, "MRECFLAG")));
      mas.put("WORKRULE", var_value(host, "MWORKR"));
      mas.put("COMPANY", Value::chr(company));
      mas.unlock();
      mas.flush();
      mark_status_changed(host, *status);
      host.area(*status).close();
      run.commit(true);  // before the notice below: the save is on disk
      if (rtrim(company) != rtrim(old_company) && !trim(old_company).empty() &&
          host.area(kCards).seek(Value::chr(ssn))) {
        shell::error_box(host, "Company changed for employee with time cards!");
      }
    } else {
      host.area(*status).close();
      run.commit(true);
      shell::err_msg(host, add ? "Could not lock file, record not added at this time"
                               : "Could not lock record, record not edited at this time");
    }
  }
  set_text(host, "WS_COMP", selection);
  settle_on_visible(host);
  host.db().select(kMaster);
}

void tadel(Host& host) {
  db::WorkArea& mas = host.area(kMaster);
  if (mas.eof()) return;
  if (!shell::yes_no(host, "This record will be deleted from the file",
                     std::string("Do you want to do this")))
    return;
  std::string ssn = mas.get("SOCSECNUM").str();
  if (host.area(kCards).seek(Value::chr(ssn))) {
    shell::error_box(host, ssn + " has Time Cards!");
    host.db().select(kMaster);
    return;
  }
  if (host.area(kSchedules).seek(Value::chr(ssn))) {
    shell::error_box(host, ssn + " has Schedule Entries!");
    host.db().select(kMaster);
    return;
  }
  host.db().select(kMaster);
  if (mas.lock_record()) {
    mas.delete_record();
    mas.unlock();
    mas.skip(-1);
  } else {
    shell::err_msg(host, "Unable to lock record, record not deleted");
  }
}

int fkeys(Host& host) {
  Screen& scr = host.screen();
  ColourKeeper colours_back(host);
  int k = host.keyboard().last_key();
  // The employee's windows need an employee; the printout does not.
  bool employee = !no_row(host, kMaster);
  if (k == key::f(2) && employee) {
    SavedRegion under = scr.save(6, 12, 19, 68);
    viewaddr(host);
    scr.restore(under);
  } else if (k == key::f(3)) {
    printmas(host);
  } else if (k == key::f(4) && employee) {
    SavedRegion under = scr.save(6, 4, 19, 74);
    schedule(host);
    scr.restore(under);
  } else if (k == key::f(5) && employee) {
    SavedRegion under = scr.save_all();
    timecards(host);
    scr.restore(under);
  }
  return 1;
}

void viewaddr(Host& host) {
  ProcScope scope(host.keyboard(), "VIEWADDR");
  Screen& scr = host.screen();
  ColourKeeper colours_back(host);
  db::WorkArea& mas = host.area(kMaster);
  SavedRegion legend = scr.save(22, 0, 24, 79);
  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  mv.declare_private("MSTREET", mas.get("STREET"));
  mv.declare_private("MCITY", mas.get("CITY"));
  mv.declare_private("MSTATE", mas.get("STATE"));
  mv.declare_private("MZIP", mas.get("ZIP"));
  mv.declare_private("MHIREDATE", mas.get("HIREDATE"));
  mv.declare_private("MSTATUS", mas.get("STATUS"));
  mv.declare_private("MTYPE", mas.get("TYPE"));
  mv.declare_private("MRATE", mas.get("RATE"));

  std::string blu = colour(host, "YELBLU");
  std::string red = colour(host, "YELRED");
  scr.set_colour(blu);
  scr.clear_rect(22, 0, 24, 79);
  scr.say(22, 23, "save edits             exit without saving");
  say_in(host, 22, 16, "Ctrl-W", red);
  say_in(host, 22, 42, "Esc", red);
  shell::exbox(host, 6, 12, 18, 66, 4, 3);
  say_in(host, 6, 26, "<< ADDRESS INFORMATION >>", red);
  scr.set_colour(blu);
  scr.say(7, 15, "Name:      " + trim(mas.get("FNAME").str()) + " " + mas.get("LNAME").str());
  scr.say(8, 15, "Workrule:  " + mas.get("WORKRULE").str());
  scr.say(8, 35, "Socsec#: ");
  say_value(scr, 8, 43, mas.get("SOCSECNUM"), "999-99-9999");
  scr.say(9, 15, "Job Class: " + mas.get("JOB_CLASS").str());
  scr.say(9, 35, "Company:   " + mas.get("COMPANY").str());
  scr.say(11, 15, "Street:    ");
  scr.say(12, 15, "City:                     St:     Zip:");
  scr.say(13, 15, "Rate:               Hiredate:");
  scr.say(14, 15, "Type  :");
  scr.say(15, 15, "Status:");

  scr.set_colour(colours(host, "YELBLU", "YELRED"));
  int last = 0;
  while (last != key::kEsc && last != key::kCtrlW) {
    Form form(host.keyboard());
    add_input(host, form, 11, 28, "MSTREET", std::string(30, 'X'));
    add_input(host, form, 12, 24, "MCITY", "!XXXXXXXXXXXXXX");
    add_input(host, form, 12, 46, "MSTATE", "!!", "isstate(mstate)");
    add_input(host, form, 12, 54, "MZIP", "99999-9999");
    add_input(host, form, 13, 20, "MRATE", "99.999");
    add_input(host, form, 13, 46, "MHIREDATE", "");
    add_input(host, form, 14, 22, "MTYPE", "!");
    add_input(host, form, 15, 22, "MSTATUS", "!!");
    newcurs(scr, 6, 7);
    last = form.read().last_key;
  }
  newcurs(scr, 32, 0);
  if (last == key::kCtrlW) {
    if (mas.lock_record()) {
      set_var(host, "WS_SUSP", Value::logical(true));
      mas.put("STREET", var_value(host, "MSTREET"));
      mas.put("CITY", var_value(host, "MCITY"));
      mas.put("HIREDATE", var_value(host, "MHIREDATE"));
      mas.put("TYPE", var_value(host, "MTYPE"));
      mas.put("STATE", var_value(host, "MSTATE"));
      mas.put("ZIP", var_value(host, "MZIP"));
      mas.put("RATE", var_value(host, "MRATE"));
      mas.put("STATUS", var_value(host, "MSTATUS"));
      mas.unlock();
      mas.flush();
    } else {
      shell::err_msg(host, "Could not lock record, not edited at this time");
    }
  }
  scr.restore(legend);
}

}  // namespace kestrel::employees
