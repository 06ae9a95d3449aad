// The help system's procedures in the registry: HELP (F1) and HLPDOC (the documentation reader).
#include "shell/help/register.h"

#include "shell/help/help.h"

namespace kestrel::help {

void register_help(Host& host) {
  host.registry().add("HELP", [&host](std::vector<Value>& args) {
    // The keyboard passes the running procedure, its line and the input variable; called from a stored
    // text without them, the place is the one the keyboard knows.
    HotKeyContext ctx{host.keyboard().proc(), host.keyboard().line(), host.keyboard().reading()};
    if (args.size() >= 1 && args[0].is_text()) ctx.proc = args[0].str();
    if (args.size() >= 3 && args[2].is_text()) ctx.var = args[2].str();
    help(host, ctx);
    return Value::logical(true);
  });
  host.add_procedure("HLPDOC", hlpdoc);
}

}  // namespace kestrel::help
