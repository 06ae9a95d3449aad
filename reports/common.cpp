/*
 * Gives the report forms their link to memory variables: field ties an input to a variable by
 * name, read runs the form, and callers fetch the results with var.
 */
#include "reports/common.h"

#include "foundation/screen/helpers.h"

namespace kestrel::reports {

Value var(Host& host, std::string_view name) {
  const Value* v = host.memvars().value(name);
  return v ? *v : Value();
}

GetField& Selection::field(int row, int col, std::string_view label, std::string_view name,
                           std::string picture, int input_col) {
  host_.screen().say(row, col, label);
  const std::string n(name);
  // The callbacks run later, during read, so they hold their own copy of the name and refer to the
  // host rather than to this object.
  Host& host = host_;
  return form_.add(
      row, input_col ? input_col : col + static_cast<int>(label.size()), n,
      [&host, n] { return var(host, n); }, [&host, n](const Value& v) { host.memvars().set(n, v); },
      std::move(picture));
}

bool Selection::read() {
  Screen& scr = host_.screen();
  newcurs(scr, 6, 7);
  ReadOptions options;
  options.pivot_year = host_.today().empty() ? 0 : host_.today().year();
  const ReadResult r = form_.read(options);
  newcurs(scr, 32, 0);
  return !r.escaped();
}

// "20240304" becomes "03/04/24"; the century is dropped.
std::string mmddyy(std::string_view dtos) {
  std::string out = "  /  /  ";
  if (dtos.size() < 8 || dtos[0] == ' ') return out;
  out[0] = dtos[4];
  out[1] = dtos[5];
  out[3] = dtos[6];
  out[4] = dtos[7];
  out[6] = dtos[2];
  out[7] = dtos[3];
  return out;
}

}  // namespace kestrel::reports
