// The menu procedure "TIMCREP": the selection screen of the validation run, the run over the data directory's
// tables with the report on the printer, and the company's "VR/TS Status".
#include "validation/timcrep.h"

#include "catalog/table_run.h"

#include "foundation/db/error.h"
#include "foundation/parallel/ordered.h"
#include "foundation/print/printer.h"
#include "foundation/screen/helpers.h"
#include "foundation/ui/form.h"
#include "shell/dialogs.h"
#include "shell/report_selection.h"
#include "shell/session.h"
#include "validation/table_data.h"

namespace kestrel::validation {

std::optional<Selection> read_selection(Host& host) {
  const std::optional<shell::ReportSelection> r = shell::report_selection(host, kScreenTitle, range_error);
  if (!r) return std::nullopt;
  Selection s;
  s.ws_start_d = r->from;
  s.ws_end_dat = r->to;
  s.ws_comp = r->company;
  s.ws_wrk_cod = r->workrule;
  s.ws_alp_soc = r->order;
  return s;
}

void timcrep(Host& host) {
  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  shell::declare_report_selection(host);
  mv.declare_private("WS_SUSP", Value::logical(false));

  std::optional<Selection> selection = read_selection(host);
  if (!selection) return;

  const Session session = session_of(host);
  RunResult result;
  bool printed = false;
  try {
    result = run_validation(host, session, *selection);
    if (result.outcome == RunOutcome::kPrinterFailed) {
      // Output was lost: the report is dropped and the run undone, the status left as it was.
      const std::string message = result.message;
      result = {};
      shell::printer_error(host, message);
    } else {
      printed = result.outcome == RunOutcome::kCompleted;
    }
    mv.set("WS_SUSP", Value::logical(result.errors_printed));
  } catch (const db::Error& e) {
    shell::table_error(host, e);
  }
  host.db().close_all();
  if (result.outcome == RunOutcome::kRefused) shell::error_box(host, result.message);
  // The report leaves no trace on the screen: say where it went (a long path by its end, so the notice fits
  // the screen).
  if (printed) {
    std::string where = host.printer().destination().describe();
    if (where.size() > 40) where = "..." + where.substr(where.size() - 37);
    shell::error_box(host, "Report printed to " + where);
  }
}

Session session_of(Host& host) {
  Session session;
  session.comp = shell::comp(host);
  session.phd = trim(shell::session_text(host, "PHD"));
  session.asdte = shell::asdte(host);
  session.today = host.today();
  session.time_of_day = host.time_text();
  return session;
}

RunResult run_validation(Host& host, const Session& session, const Selection& selection) {
  host.db().close_all();
  // The cards, the generated cards and the status are one run: cut off (a kill, a full disk, a printer that
  // fails part way) it leaves them as they were.
  catalog::TableRun run(host, "validation run");
  TableValidationData data(host);
  shell::PrinterPages sink(host);
  RunResult result =
      timcrep(data, sink, session, selection, parallel::thread_count(host.setting("KESTREL_THREADS")));
  if (result.outcome != RunOutcome::kPrinterFailed) {
    data.flush();
    run.commit();
  }
  host.db().close_all();
  return result;
}

}  // namespace kestrel::validation
