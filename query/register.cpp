/*
 * Registers the query writer's procedures under the names by which programs call them, and
 * installs the boxes that report open and print errors.
 */
#include "query/register.h"

#include "query/internal.h"
#include "query/query.h"
#include "query/report.h"
#include "query/texts.h"

namespace kestrel::query {

void register_query(Host& host) {
  host.add_procedure("RW", rw);
  // Arguments that are not text are dropped before zxq sees them. The lambda holds a reference to
  // host, so host must outlive the registered procedure.
  host.registry().add("ZXQ", [&host](std::vector<Value>& args) {
    std::vector<std::string> texts;
    for (const Value& a : args)
      if (a.is_text()) texts.push_back(a.str());
    zxq(host, texts);
    return Value::logical(true);
  });
  host.registry().add("REDRAW", [&host](std::vector<Value>& args) {
    redraw(host, args.empty() ? 0 : static_cast<int>(args[0].num()));
    return Value::logical(true);
  });
  host.registry().add("CONVLOG", [](std::vector<Value>& args) {
    return Value::chr(convlog(!args.empty() && args[0].logical()));
  });
}

bool open_error_callback(Host& host, int dos_error, std::string_view file) {
  open_error(host, file, open_error_text(dos_error));
  host.db().close_all();
  return false;
}

void use_error_callbacks(Host& host) {
  host.set_open_error(open_error_callback);
  host.set_print_error(print_error);
}

}  // namespace kestrel::query
