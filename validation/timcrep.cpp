#include "validation/timcrep.h"

#include "catalog/table_run.h"

#include "foundation/db/error.h"
#include "foundation/print/printer.h"
#include "foundation/screen/helpers.h"
#include "foundation/ui/form.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/validators.h"
#include "validation/table_data.h"

namespace kestrel::validation {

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

void draw_screen(Host& host) {
  Screen& scr = host.screen();
  shell::scrhead(host, kScreenTitle);
  scr.set_colour(shell::colour(host, "YELRED"));
  scr.say(4, 31, "Week end " + shell::asdte(host).dtoc());
  scr.set_colour(shell::colour(host, "WHTBLU") + "," + shell::colour(host, "YELBLU"));
  scr.box(9, 15, 15, 65, shell::boxtype(2).substr(0, 8));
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

std::optional<Selection> read_selection(Host& host) {
  const std::string colours = host.screen().colour();
  draw_screen(host);
  std::optional<Selection> chosen;
  while (true) {
    if (!read_form(host)) break;
    // The company check holds for the value the form ends with, also when the form was left before the
    // company input was passed; the check shows its own message.
    if (!host.eval_logical("corpac(comp)")) continue;
    if (!shell::company_on_file(host, var(host, kCompVar).str())) continue;
    Selection s;
    s.ws_start_d = var(host, kStartVar).date();
    s.ws_end_dat = var(host, kEndVar).date();
    // An empty date would give a run with no days or an unbounded one: both dates are asked for again.
    if (std::optional<std::string> refusal = range_error(s.ws_start_d, s.ws_end_dat)) {
      shell::error_box(host, *refusal);
      newcurs(host.screen(), 32, 0);
      continue;
    }
    if (!shell::yes_no(host, kSelectionComplete)) continue;
    s.ws_comp = pad(var(host, kCompVar).str(), 3);
    s.ws_wrk_cod = pad(var(host, kWorkruleVar).str(), 2);
    s.ws_alp_soc = pad(var(host, kOrderVar).str(), 1);
    chosen = std::move(s);
    break;
  }
  host.screen().set_colour(colours);
  return chosen;
}

void timcrep(Host& host) {
  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  mv.declare_private(kStartVar, Value::date(Date()));
  mv.declare_private(kEndVar, Value::date(Date()));
  mv.declare_private(kCompVar, Value::chr("ALL"));
  mv.declare_private(kWorkruleVar, Value::chr("99"));
  mv.declare_private(kOrderVar, Value::chr(" "));
  mv.declare_private("WS_SUSP", Value::logical(false));

  std::optional<Selection> selection = read_selection(host);
  if (!selection) return;

  Session session;
  session.comp = shell::comp(host);
  session.phd = trim(shell::session_text(host, "PHD"));
  session.asdte = shell::asdte(host);
  session.today = host.today();
  session.time_of_day = host.time_text();

  host.db().close_all();
  RunResult result;
  try {
    // The cards, the generated cards and the status are one run: cut off (a kill, a full disk, a printer
    // that fails part way) it leaves them as they were.
    catalog::TableRun run(host, "validation run");
    TableValidationData data(host);
    shell::PrinterPages sink(host);
    result = timcrep(data, sink, session, *selection);
    if (result.outcome == RunOutcome::kPrinterFailed) {
      // Output was lost: the report is dropped and the run undone, the status left as it was.
      const std::string message = result.message;
      result = {};
      shell::printer_error(host, message);
    } else {
      data.flush();
      run.commit();
    }
    mv.set("WS_SUSP", Value::logical(result.errors_printed));
  } catch (const db::Error& e) {
    shell::err_msg(host, catalog::screen_text(e));
  }
  host.db().close_all();
  if (result.outcome == RunOutcome::kRefused) shell::error_box(host, result.message);
}

}  // namespace kestrel::validation
