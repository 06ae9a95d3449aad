// The menu entries of the time sheet run and the period close: their screens and questions around the run
// (time_sheet.h) and the close (period_close.h, close_guard.h) over the real tables and printer.
#include "timesheet/screens.h"

#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "foundation/parallel/ordered.h"
#include "foundation/screen/helpers.h"
#include "foundation/ui/form.h"
#include "shell/dialogs.h"
#include "shell/listing.h"
#include "shell/report_selection.h"
#include "shell/session.h"
#include "timesheet/close_guard.h"
#include "timesheet/table_data.h"

namespace kestrel::timesheet {

namespace {

// "Week end " and the week-end date in YELRED at row 4, column 31, under the heading.
void week_end_line(Host& host) {
  Screen& s = host.screen();
  const std::string old = s.set_colour(shell::colour(host, "YELRED"));
  s.say(4, 31, "Week end " + shell::asdte(host).dtoc());
  s.set_colour(old);
}

}  // namespace

std::optional<Company> signed_on_company(Host& host, const std::string& comp) {
  SeekSettings settings(host);
  db::WorkArea& mem = catalog::use(host, 0, "TNAMEM", {.alias = "MEM"});
  std::optional<Company> c;
  if (mem.seek(Value::chr(pad(comp, kCompanyWidth)), false))
    c = catalog::rows::TableRows<Company>(mem).read();
  mem.close();
  return c;
}

std::optional<Selection> selection_screen(Host& host) {
  auto frame = host.memvars().push_frame();
  shell::declare_report_selection(host);
  const std::optional<shell::ReportSelection> r =
      shell::report_selection(host, kTimeSheetScreenTitle, [](Date from, Date to) {
        Selection range;
        range.ws_start_d = from;
        range.ws_end_dat = to;
        return selection_error(range);
      });
  if (!r) return std::nullopt;
  Selection sel;
  sel.ws_start_d = r->from;
  sel.ws_end_dat = r->to;
  sel.ws_comp = r->company;
  sel.ws_wrk_cod = r->workrule;
  sel.ws_alp_soc = r->order;
  return sel;
}

void timsrep(Host& host) {
  const std::string comp = shell::comp(host);
  host.db().close_all();
  const Company signed_on = signed_on_company(host, comp).value_or(Company{});
  if (needs_status_warning(signed_on)) {
    shell::error_box(host, kCautionErrors);
    if (!shell::yes_no(host, kStillContinue)) return;
  }
  std::optional<Selection> sel = selection_screen(host);
  if (!sel) return;
  sel->skipag = shell::yes_no(host, kSingleSheetQuestion);

  const Session session = session_of(host);
  try {
    std::string failure;
    if (run_time_sheet(host, session, *sel, failure) == RunOutcome::kPrinterFailed) {
      // The report was cut off: the run was undone (the sheet and the status stay as they were); the
      // printer's error is shown.
      shell::printer_error(host, failure);
    }
  } catch (const db::Error& e) {
    shell::table_error(host, e);
  }
  host.db().close_all();
}

Session session_of(Host& host) {
  Session session;
  session.comp = shell::comp(host);
  session.phd = shell::session_text(host, "PHD");
  session.asdte = shell::asdte(host);
  session.time_of_day = host.time_text();
  session.today = host.today();
  return session;
}

RunOutcome run_time_sheet(Host& host, const Session& session, const Selection& selection,
                          std::string& failure) {
  host.db().close_all();
  // The sheet, TEMP and the status are one run: cut off (a kill, a full disk, a printer that fails part way)
  // it leaves them as they were.
  catalog::TableRun run(host, "time sheet run");
  RunOutcome outcome;
  {
    HostTimeSheetTables tables(host);
    shell::PrinterPages printer(host);
    Selection on_threads = selection;
    on_threads.threads = parallel::thread_count(host.setting("KESTREL_THREADS"));
    outcome = timsrep_body(tables, printer, session, on_threads);
    if (outcome == RunOutcome::kPrinterFailed) {
      failure = printer.failure().value_or("");
    } else {
      tables.finish();
      run.commit();
    }
  }
  host.db().close_all();
  return outcome;
}

void ScreenCloseDialog::notify(const std::string& message) {
  shell::error_box(host_, message);
}

bool ScreenCloseDialog::yes_no(const std::string& question) {
  return shell::yes_no(host_, question);
}

std::string ScreenCloseDialog::ask_year(const std::string& prefill) {
  Screen& s = host_.screen();
  const std::string prompt = kYearPrompt;
  s.say(12, 10, prompt);
  Value year = Value::chr(prefill);
  Form form(host_.keyboard());
  form.add(12, 10 + static_cast<int>(prompt.size()) + 1, "YEAR", year, "9999");
  newcurs(s, 6, 7);
  const bool escaped = form.read().escaped();
  newcurs(s, 32, 0);
  s.clear_rect(12, 0, 12, 79);
  if (escaped) throw CloseAbandoned();
  return year.str();
}

void endperd(Host& host) {
  Screen& s = host.screen();
  shell::scrhead(host, kCloseScreenTitle);
  week_end_line(host);
  newcurs(s, 32, 0);
  if (!shell::yes_no(host, kCautionErase)) return;
  if (!shell::yes_no(host, kRecentBackup)) return;

  ScreenCloseDialog dialog(host);
  try {
    close_week(host, dialog);
  } catch (const CloseAbandoned&) {
    // Esc at the year input: the close was undone.
  } catch (const db::Error& e) {
    // A table in use by another program, or a full disk: the close was undone (or the copies not taken).
    shell::waitoff(host);
    shell::error_box(host, catalog::screen_text(e));
  }
  host.db().close_all();
  newcurs(s, 32, 0);
}

std::optional<CloseOutcome> close_week(Host& host, CloseDialog& dialog) {
  host.db().close_all();
  shell::waiton(host, std::string(kCopyingFiles));
  save_copies(host);
  shell::waitoff(host);

  const std::string comp = shell::comp(host);
  const std::optional<Company> signed_on = signed_on_company(host, comp);
  if (!signed_on) {
    dialog.notify("Company " + trim(comp) + " has no company record");
    return std::nullopt;
  }
  CloseScope scope = CloseScope::kOneCompany;
  if (asks_close_all(*signed_on) && dialog.yes_no(std::string(kCloseAllQuestion)))
    scope = CloseScope::kAllCompanies;

  const auto reindex = [&host] {
    if (host.registry().find("REINDEX") != nullptr) {
      host.call("REINDEX");
    } else {
      catalog::reindex_all(host);
    }
  };
  const CloseOutcome outcome = close_period(host, dialog, scope, comp, reindex);
  host.db().close_all();
  return outcome;
}

}  // namespace kestrel::timesheet
