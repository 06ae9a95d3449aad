// The report selection screen shared by the time card and time sheet reports.
#include "shell/report_selection.h"

#include "foundation/screen/helpers.h"
#include "foundation/ui/form.h"
#include "foundation/value/text.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/validators.h"

namespace kestrel::shell {

namespace {

constexpr std::string_view kStartVar = "WS_START_D";
constexpr std::string_view kEndVar = "WS_END_DAT";
constexpr std::string_view kCompVar = "WS_COMP";
constexpr std::string_view kWorkruleVar = "WS_WRK_COD";
constexpr std::string_view kOrderVar = "WS_ALP_SOC";

Value var(Host& host, std::string_view name) {
  const Value* v = host.memvars().value(name);
  return v ? *v : Value();
}

void draw_screen(Host& host, std::string_view title) {
  Screen& scr = host.screen();
  scrhead(host, title);
  scr.set_colour(colour(host, "YELRED"));
  scr.say(4, 31, "Week end " + asdte(host).dtoc());
  scr.set_colour(colour(host, "WHTBLU") + "," + colour(host, "YELBLU"));
  scr.box(9, 15, 15, 65, boxtype(2).substr(0, 8));
}

// The form once; false when it was left with Esc.
bool read_form(Host& host) {
  Screen& scr = host.screen();
  Form form(host.keyboard());
  auto field = [&](int row, int prompt_col, std::string_view prompt, int col, std::string_view name,
                   std::string picture) -> GetField& {
    scr.say(row, prompt_col, prompt);
    const std::string n(name);
    return form.add(
        row, col, n, [&host, n] { return var(host, n); },
        [&host, n](const Value& v) { host.memvars().set(n, v); }, std::move(picture));
  };
  field(10, 20, "Enter Date Range        From:", 50, kStartVar, "");
  field(11, 20, "to be processed         To  :", 50, kEndVar, "");
  field(12, 20, "Company Code for edit   :", 46, kCompVar, "!!!").valid = [&host] {
    return host.eval_logical("corpac(comp)");
  };
  field(13, 20, "Workrule Code for edit  :", 46, kWorkruleVar, "!!");
  field(14, 20, "Print by 'A'lpha or 'S'ocial order?", 56, kOrderVar, "!");
  newcurs(scr, 6, 7);
  ReadOptions options;
  options.pivot_year = host.today().empty() ? 0 : host.today().year();
  const ReadResult r = form.read(options);
  newcurs(scr, 32, 0);
  return !r.escaped();
}

}  // namespace

void declare_report_selection(Host& host) {
  MemVars& mv = host.memvars();
  mv.declare_private(kStartVar, Value::date(Date()));
  mv.declare_private(kEndVar, Value::date(Date()));
  mv.declare_private(kCompVar, Value::chr("ALL"));
  mv.declare_private(kWorkruleVar, Value::chr("99"));
  mv.declare_private(kOrderVar, Value::chr(" "));
}

std::optional<ReportSelection> report_selection(Host& host, std::string_view title, const RangeCheck& refusal) {
  const std::string colours = host.screen().colour();
  draw_screen(host, title);
  std::optional<ReportSelection> chosen;
  while (true) {
    if (!read_form(host)) break;
    // The company check holds for the value the form ends with, also when the form was left before the
    // company input was passed; the checks show their own messages.
    if (!host.eval_logical("corpac(comp)")) continue;
    if (!company_on_file(host, var(host, kCompVar).str())) continue;
    ReportSelection s;
    s.from = var(host, kStartVar).date();
    s.to = var(host, kEndVar).date();
    if (std::optional<std::string> refused = refusal ? refusal(s.from, s.to) : std::nullopt) {
      error_box(host, *refused);
      newcurs(host.screen(), 32, 0);
      continue;
    }
    if (!yes_no(host, "Selection complete")) continue;
    s.company = pad(var(host, kCompVar).str(), 3);
    s.workrule = pad(var(host, kWorkruleVar).str(), 2);
    s.order = pad(var(host, kOrderVar).str(), 1);
    chosen = std::move(s);
    break;
  }
  host.screen().set_colour(colours);
  return chosen;
}

}  // namespace kestrel::shell
