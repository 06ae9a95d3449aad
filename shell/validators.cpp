// The system-wide validation functions of stored validation texts, and their registration.
#include "shell/validators.h"

#include <array>
#include <cctype>
#include <string>

#include "catalog/tables.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/table_list.h"

namespace kestrel::shell {

namespace {

// Codes may arrive as numbers or dates too; these are compared in their display form.
std::string text_of(const Value& v) {
  return v.is_text() ? v.str() : v.to_display();
}

// An all-blank string becomes empty, because npos + 1 wraps to 0.
std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string trim(std::string s) {
  s = rtrim(std::move(s));
  // For an empty string the search gives npos; the minimum turns that into 0, so nothing is
  // erased.
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  return s;
}

// The area named by a letter (A = 1 ...) or alias; an Error from the engine for a name that is neither.
db::WorkArea& select_letter(Host& host, std::string_view letter) {
  return host.db().select(trim(std::string(letter)));
}

// A validation text may pass fewer arguments than the function takes; the missing ones become
// default values instead of reads past the end.
Value arg(const std::vector<Value>& a, size_t i) {
  return i < a.size() ? a[i] : Value();
}

// A missing or non-text argument gives an empty area name.
std::string letter(const std::vector<Value>& a, size_t i) {
  Value v = arg(a, i);
  return v.is_text() ? v.str() : std::string();
}

}  // namespace

bool there(Host& host, const Value& code, std::string_view area_letter) {
  std::string c = text_of(code);
  // The first character alone decides whether the code counts as blank; a blank code is accepted
  // before any area is selected.
  if (c.empty() || c[0] == ' ') return true;
  bool ok = true;
  {
    // The guard's block ends before the message is shown, so the error box does not run while the
    // looked-up table is selected.
    AreaGuard back(host);
    db::WorkArea& area = select_letter(host, area_letter);
    if (area.seek(Value::chr(c), false)) ok = false;
  }
  host.db_settings().softseek = true;
  if (!ok) error_box(host, trim(c) + " already exists!");
  return ok;
}

// The counterpart of there: success means the key was found. A blank code is not excused here but
// sought like any other.
bool lookupt(Host& host, const Value& code, std::string_view area_letter) {
  std::string c = text_of(code);
  bool ok;
  {
    AreaGuard back(host);
    db::WorkArea& area = select_letter(host, area_letter);
    ok = area.seek(Value::chr(c), false);
  }
  host.db_settings().softseek = true;
  if (!ok) {
    host.terminal().bell();
    error_box(host, trim(c) + " does not exist!");
  }
  return ok;
}

namespace {

struct CompanyRecord {
  bool found = false;
  bool access = false;  // "Corporate Access?"
};

// Finds a company and its access flag without disturbing a company table that is already open.
// Both results are copied into the returned record before the table is closed or moved back.
CompanyRecord company_record(Host& host, const std::string& comp) {
  CompanyRecord r;
  {
    AreaGuard back(host);
    // The company table may be open already (the main menu keeps it under MEM): read it there and leave
    // it on the record it was on. Otherwise it is opened, shared, in a free area for the look-up alone.
    db::WorkArea* mem = catalog::find_open(host, "TNAMEM");
    const bool opened = mem == nullptr;
    // The seek below moves the record pointer, so the number is noted first; it is used again only
    // when the table was open already.
    const uint32_t was = mem ? mem->recno() : 0;
    if (opened) mem = &catalog::use(host, 0, "TNAMEM", {.exclusive = false, .alias = "MEM"});
    mem->seek(Value::chr(comp));
    r.found = mem->found();
    // CORPACC is read only after a hit; an unknown company therefore counts as having no access.
    r.access = r.found && mem->get("CORPACC").logical();
    if (opened) {
      mem->close();
    } else {
      mem->go_to(was);
    }
  }
  return r;
}

}  // namespace

bool corpac(Host& host, const Value& company) {
  const bool access = company_record(host, text_of(company)).access;
  const std::string ws = rtrim(ws_comp(host));
  // With AAA selected, AAA passes without the access flag and BBB needs it. With ALL selected
  // every company needs it, since ALL stands for no single company.
  if ((ws == "ALL" || ws != rtrim(text_of(company))) && !access) {
    error_box(host, "Corporate access denied for this company " + shell::comp(host));
    return false;
  }
  return true;
}

bool company_on_file(Host& host, std::string_view company) {
  const std::string code = rtrim(std::string(company));
  // ALL is settled first and never looked up, so it needs no record in the company table.
  if (code == "ALL" || company_record(host, code).found) return true;
  error_box(host, "Company " + trim(code) + " does not exist!");
  return false;
}

bool ckdate(Host& host, const Value& date) {
  Date end = asdte(host);
  Date d = date.date();
  // With a week end of 03/09/24 the dates 03/03/24 to 03/09/24 pass, both ends included. An empty
  // date or an empty week end is refused.
  if (!d.empty() && !end.empty() && d >= end - 6 && d <= end) return true;
  error_box(host, "Date outside of current range");
  return false;
}

bool isstate(Host& host, const Value& state) {
  static constexpr std::array<std::string_view, 51> kStates = {
      "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS",
      "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC",
      "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};
  std::string s = trim(text_of(state));
  // Only the local copy is turned to capitals; the value in the form keeps the case it was typed
  // in. The cast to unsigned char is needed because toupper is undefined for negative values.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (s.size() == 2) {
    for (auto st : kStates) {
      if (s == st) return true;
    }
  }
  err_msg(host, "Invalid State Entered");
  return false;
}

// The names are those the stored validation texts call, so renaming one breaks the texts that use
// it. The lambdas hold the host by reference and must not be called after it is gone.
void register_shell(Host& host) {
  ProcedureRegistry& r = host.registry();
  r.add("THERE",
        [&host](std::vector<Value>& a) { return Value::logical(there(host, arg(a, 0), letter(a, 1))); });
  r.add("LOOKUPT",
        [&host](std::vector<Value>& a) { return Value::logical(lookupt(host, arg(a, 0), letter(a, 1))); });
  r.add("CORPAC", [&host](std::vector<Value>& a) { return Value::logical(corpac(host, arg(a, 0))); });
  r.add("CKDATE", [&host](std::vector<Value>& a) { return Value::logical(ckdate(host, arg(a, 0))); });
  r.add("ISSTATE", [&host](std::vector<Value>& a) { return Value::logical(isstate(host, arg(a, 0))); });
}

}  // namespace kestrel::shell
