// The menu entries of the time sheet run and the period close: their screens and questions around the run
// (time_sheet.h) and the close (period_close.h, close_guard.h) over the real tables and printer.
#pragma once

#include <optional>

#include "foundation/host.h"
#include "timesheet/period_close.h"
#include "timesheet/time_sheet.h"

namespace kestrel::timesheet {

// TIMSREP: the status warning, the selection screen, the single-sheet question, then the run.
void timsrep(Host& host);
// ENDPERD: the two questions, the "*.sav" copies, the scope, the close and the reindex.
void endperd(Host& host);

// The signed-on company's record, or nullopt when "TNAMEM" has none; the table is closed again.
std::optional<Company> signed_on_company(Host& host, const std::string& comp);

// The session facts of the signed-on company, for a run.
Session session_of(Host& host);
// The time sheet run after its warning, selection and questions, over the data directory's tables with the
// report on the Host's printer: the sheet, TEMP and the status change together, or (a printer that fails
// part way: kPrinterFailed with `failure` set; a table error thrown as db::Error) not at all. Every table is
// closed afterwards. The menu and the batch command both run it.
RunOutcome run_time_sheet(Host& host, const Session& session, const Selection& selection, std::string& failure);

// The period close after its two questions: the "*.sav" copies, the scope (the close of all companies is
// asked through `dialog` when the company may close all), the close and the reindex. Nothing when the
// signed-on company has no record (the dialog was told). Throws db::Error (a table in use, a full disk: the
// close was undone) and CloseAbandoned. The menu and the batch command both run it.
std::optional<CloseOutcome> close_week(Host& host, CloseDialog& dialog);

// The selection screen alone (with its refusals and "Selection complete"); nullopt on Esc.
std::optional<Selection> selection_screen(Host& host);

// The close's notices and questions on the screen.
class ScreenCloseDialog : public CloseDialog {
 public:
  explicit ScreenCloseDialog(Host& host) : host_(host) {}
  void notify(const std::string& message) override;
  bool yes_no(const std::string& question) override;
  std::string ask_year(const std::string& prefill) override;

 private:
  Host& host_;
};

}  // namespace kestrel::timesheet
