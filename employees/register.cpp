// Registers the employee module's procedures (TAMAIN and the parts other modules call by name) and the validation
// functions that stored texts call (THERE, LOOKUPT, CORPAC, CKDATE, ISSTATE, VTIME, HTIME, MTIME).
#include "employees/register.h"

#include "employees/employees.h"

namespace kestrel::employees {

namespace {

Value arg(const std::vector<Value>& a, size_t i) {
  return i < a.size() ? a[i] : Value();
}

}  // namespace

void register_employees(Host& host) {
  host.add_procedure("TAMAIN", tamain);
  host.add_procedure("LISTMENU1", listmenu1);
  host.add_procedure("STATUS", status);
  host.add_procedure("TAMAINT", tamaint);
  host.add_procedure("TADEL", tadel);
  host.add_procedure("VIEWADDR", viewaddr);
  host.add_procedure("SCHEDULE", schedule);
  host.add_procedure("TIMECARDS", timecards);
  host.add_procedure("TIMEMT", timemt);
  host.add_procedure("PRINTMAS", printmas);

  ProcedureRegistry& r = host.registry();
  r.add("FKEYS", [&host](std::vector<Value>&) { return Value::num(fkeys(host)); });
  r.add("ACTI", [&host](std::vector<Value>& a) {
    return Value::num(acti(host, static_cast<int>(arg(a, 0).num()), static_cast<int>(arg(a, 1).num())));
  });
  r.add("ACTC", [&host](std::vector<Value>& a) {
    return Value::num(actc(host, static_cast<int>(arg(a, 0).num()), static_cast<int>(arg(a, 1).num())));
  });
  r.add("VTIME", [&host](std::vector<Value>& a) { return Value::logical(vtime(host, arg(a, 0))); });
  r.add("HTIME", [&host](std::vector<Value>& a) { return Value::logical(htime(host, arg(a, 0))); });
  r.add("MTIME", [&host](std::vector<Value>& a) { return Value::logical(mtime(host, arg(a, 0))); });
}

}  // namespace kestrel::employees
