// Helpers shared by the employee screens: memory variables by name, fields of the work areas, colours, and
// form fields bound to memory variables with stored validation texts.
#include "employees/internal.h"

#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "foundation/screen/helpers.h"
#include "shell/dialogs.h"

namespace kestrel::employees::detail {

// Bridges the forms and the session: the readers fall back to an empty value, "", 0 or false when
// a memory variable is missing, so callers need no check first. add_input builds on var_value and
// set_var, so a form input edits the variable itself and its validation text sees the typed value
// there. The table helpers put each table into its fixed area. A save calls lock_company_status
// before it changes anything and later hands the area it got to mark_status_changed.
Value var_value(Host& host, std::string_view name) {
  const Value* v = host.memvars().value(name);
  return v ? *v : Value();
}

std::string var_text(Host& host, std::string_view name) {
  const Value* v = host.memvars().value(name);
  return v && v->is_text() ? v->str() : std::string();
}

double var_num(Host& host, std::string_view name) {
  const Value* v = host.memvars().value(name);
  return v ? v->num() : 0.0;
}

bool var_logical(Host& host, std::string_view name) {
  const Value* v = host.memvars().value(name);
  return v && v->logical();
}

bool var_exists(Host& host, std::string_view name) {
  return host.memvars().find(name) != nullptr;
}

void set_var(Host& host, std::string_view name, Value v) {
  host.memvars().set(name, std::move(v));
}

std::string field_text(Host& host, int area, std::string_view field) {
  return host.area(area).get(field).str();
}

std::string colour(Host& host, std::string_view name) {
  return var_text(host, name);
}

std::string colours(Host& host, std::string_view a, std::string_view b) {
  return colour(host, a) + "," + colour(host, b);
}

void say_in(Host& host, int row, int col, std::string_view text, std::string_view colour_text) {
  std::string old = host.screen().set_colour(colour_text);
  host.screen().say(row, col, text);
  host.screen().set_colour(old);
}

GetField& add_input(Host& host, Form& form, int row, int col, std::string_view name, std::string picture,
                    std::string_view valid) {
  // The name is copied because both lambdas outlive this call, while the view's text may not.
  std::string var(name);
  GetField& f = form.add(
      row, col, var, [&host, var] { return var_value(host, var); },
      [&host, var](const Value& v) { set_var(host, var, v); }, std::move(picture));
  if (!valid.empty()) {
    Expr e = host.compile(valid);
    f.valid = [&host, e] { return e.eval_logical(host); };
  }
  return f;
}

void open_employee_tables(Host& host) {
  catalog::use(host, kCards, "TACARDS");
  catalog::use(host, kSchedules, "TASCHED");
  catalog::use(host, kTimeCodes, "TATCODE");
  catalog::use(host, kJobClasses, "TAJOBC");
  catalog::use(host, kWorkrules, "TAWORK");
  // Opened last, so that the master's area 1 is the selected one on return.
  catalog::use(host, kMaster, "PERSNL");
}

void reopen_master(Host& host, bool exclusive) {
  catalog::use(host, kMaster, "PERSNL", {.exclusive = exclusive});
  host.area(kMaster).go_top();
}

std::string selection_filter(std::string_view company, std::string_view workrule) {
  // Blanks at the end are ignored. The filter names the variables WS_COMP and WR instead of
  // quoting the arguments: company "ALL" with workrule "01" gives "workrule=wr", so both variables
  // must exist while the filter is in use.
  bool any_company = rtrim(company) == "ALL";
  bool any_workrule = rtrim(workrule) == "99";
  if (any_company && any_workrule) return "";
  if (any_workrule) return "company=ws_comp";
  if (any_company) return "workrule=wr";
  return "company=ws_comp.and.workrule=wr";
}

std::optional<int> lock_company_status(Host& host) {
  AreaGuard keep(host);
  try {
    // Area 0 asks for a free work area, hence number() to learn which one it became. It stays open
    // after the return for mark_status_changed.
    const int area = catalog::use(host, 0, "TNAMEM", {.alias = "STATUS", .with_indexes = true}).number();
    // The status orders the saves of every program of the company: what the others saved before it is
    // taken in now, so that this save neither lands on their records nor misses their index entries.
    host.db().refresh_shared();
    return area;
  } catch (const db::OpenError& e) {
    shell::err_msg(host, catalog::screen_text(e));
    return std::nullopt;
  }
}

void mark_status_changed(Host& host, int status_area) {
  db::WorkArea& mem = host.area(status_area);
  const int at = host.db().current_number();
  host.db().select(status_area);
  // If the company has no record, or FORCERUN is off, GOHEAD keeps its value and nothing is
  // committed; the caller's area is selected again either way.
  if (mem.seek(Value::chr(var_text(host, "COMP"))) && mem.get("FORCERUN").logical()) {
    mem.put("GOHEAD", Value::chr("0"));
    mem.commit();
  }
  host.db().select(at);
}

}  // namespace kestrel::employees::detail
