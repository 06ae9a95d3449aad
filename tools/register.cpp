// The pop-up tools' procedures in the registry: POPCALC (F6), PASTE (Ctrl+P) and COLORPAL.
#include "tools/register.h"

#include "tools/calculator.h"
#include "tools/palette.h"

namespace kestrel::tools {
namespace {

// The hot-key arguments (procedure, line, input variable) as the keyboard passes them.
HotKeyContext context_of(const std::vector<Value>& args, Host& host) {
  HotKeyContext ctx{host.keyboard().proc(), host.keyboard().line(), host.keyboard().reading()};
  if (args.size() >= 1 && args[0].is_text()) ctx.proc = args[0].str();
  if (args.size() >= 2 && args[1].is_num()) ctx.line = static_cast<int>(args[1].num());
  if (args.size() >= 3 && args[2].is_text()) ctx.var = args[2].str();
  return ctx;
}

}  // namespace

void register_tools(Host& host) {
  host.registry().add("POPCALC", [&host](std::vector<Value>& args) {
    popcalc(host, context_of(args, host));
    return Value::logical(true);
  });
  host.registry().add("PASTE", [&host](std::vector<Value>& args) {
    paste(host, context_of(args, host));
    return Value::logical(true);
  });
  host.registry().add("COLORPAL", [&host](std::vector<Value>& args) {
    std::optional<std::string> colour;
    std::optional<int> top, left;
    std::string redraw;
    if (args.size() >= 1 && args[0].is_text()) colour = args[0].str();
    if (args.size() >= 2 && args[1].is_num()) top = static_cast<int>(args[1].num());
    if (args.size() >= 3 && args[2].is_num()) left = static_cast<int>(args[2].num());
    if (args.size() >= 4 && args[3].is_text()) redraw = args[3].str();
    return Value::chr(colorpal(host, colour, top, left, redraw));
  });
  host.registry().add("COLOR_N2S", [](std::vector<Value>& args) {
    return Value::chr(color_n2s(args.empty() ? 0 : static_cast<int>(args[0].num())));
  });
}

}  // namespace kestrel::tools
