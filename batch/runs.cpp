// The weekly runs without the screens. Each fills in what its screen would have asked and calls the run the
// menu calls; the notices and questions of the period close are answered from the request.
#include "batch/runs.h"

#include "foundation/print/printer.h"
#include "foundation/value/text.h"
#include "shell/batch_session.h"
#include "shell/session.h"
#include "timesheet/period_close.h"
#include "timesheet/screens.h"
#include "validation/timcrep.h"

namespace kestrel::batch {
namespace {

void sign_on(Host& host, const std::string& company) {
  try {
    shell::batch_session(host, company);
    // As a module starts from the main menu: the session is loaded, the run opens its own tables.
    host.db().close_all();
  } catch (const shell::NoSuchCompany& e) {
    throw Refused(e.what());
  }
}

// The screens ask at the printer; without them an unready destination ends the run before it starts.
void check_printer(Host& host) {
  const std::string why = host.printer().not_ready_reason();
  if (!why.empty()) throw std::runtime_error("the printer is not ready: " + why);
}

std::string range_text(Date from, Date to) {
  return from.dtoc() + " to " + to.dtoc();
}

// The period close's notices and questions, answered without a screen.
class BatchCloseDialog : public timesheet::CloseDialog {
 public:
  BatchCloseDialog(const CloseRequest& request, std::vector<std::string>& messages)
      : request_(request), messages_(messages) {}

  void notify(const std::string& message) override { messages_.push_back(message); }
  bool yes_no(const std::string& question) override {
    // One company closes, as named; an archive of the same name is replaced only when asked to.
    if (question == timesheet::kContinueQuestion) return request_.replace_archive;
    return false;
  }
  std::string ask_year(const std::string& prefill) override {
    // The screen asks again after a refusal; a command has said all it will say.
    if (asked_) {
      std::string why = messages_.empty() ? std::string("the year was refused") : messages_.back();
      throw Refused(why + (request_.replace_archive ? "" : " (--replace-archive replaces it)"));
    }
    asked_ = true;
    return request_.year ? std::to_string(*request_.year) : prefill;
  }

 private:
  const CloseRequest& request_;
  std::vector<std::string>& messages_;
  bool asked_ = false;
};

}  // namespace

RunReport validate(Host& host, const ValidateRequest& request) {
  sign_on(host, request.company);
  validation::Selection sel;
  sel.ws_start_d = request.from;
  sel.ws_end_dat = request.to;
  sel.ws_comp = pad(shell::comp(host), 3);
  sel.ws_wrk_cod = pad(request.workrule, 2);
  sel.ws_alp_soc = request.social_order ? "S" : " ";
  if (std::optional<std::string> refusal = validation::range_error(sel.ws_start_d, sel.ws_end_dat))
    throw Refused(*refusal);
  check_printer(host);
  const validation::RunResult r = validation::run_validation(host, validation::session_of(host), sel);
  switch (r.outcome) {
    case validation::RunOutcome::kRefused:
      throw Refused(r.message);
    case validation::RunOutcome::kPrinterNotReady:
      throw std::runtime_error("the printer is not ready");
    case validation::RunOutcome::kPrinterFailed:
      throw std::runtime_error("the report was cut off (" + r.message + "); nothing was changed");
    case validation::RunOutcome::kCompleted:
      break;
  }
  RunReport out;
  out.summary = "validated " + trim(shell::comp(host)) + " " + range_text(request.from, request.to) + ": " +
                std::to_string(r.pages) + (r.pages == 1 ? " page" : " pages") + ", " +
                (r.errors_printed ? "errors printed" : "no errors") + ", VR/TS status " + r.gohead;
  return out;
}

RunReport time_sheet(Host& host, const TimeSheetRequest& request) {
  sign_on(host, request.company);
  RunReport out;
  const std::string comp = shell::comp(host);
  const timesheet::Company signed_on =
      timesheet::signed_on_company(host, comp).value_or(timesheet::Company{});
  if (timesheet::needs_status_warning(signed_on)) {
    if (!request.force)
      throw Refused(std::string(timesheet::kCautionErrors) + " (--force runs it all the same)");
    out.messages.push_back(timesheet::kCautionErrors);
  }
  timesheet::Selection sel;
  sel.ws_start_d = request.from;
  sel.ws_end_dat = request.to;
  sel.ws_comp = pad(comp, 3);
  sel.ws_wrk_cod = pad(request.workrule, 2);
  sel.ws_alp_soc = request.social_order ? "S" : " ";
  sel.skipag = request.page_per_employee;
  if (std::optional<std::string> refusal = timesheet::selection_error(sel)) throw Refused(*refusal);
  check_printer(host);
  std::string failure;
  switch (timesheet::run_time_sheet(host, timesheet::session_of(host), sel, failure)) {
    case timesheet::RunOutcome::kPrinterAbandoned:
      throw std::runtime_error("the printer is not ready");
    case timesheet::RunOutcome::kPrinterFailed:
      throw std::runtime_error("the report was cut off (" + failure + "); nothing was changed");
    case timesheet::RunOutcome::kCompleted:
      break;
  }
  const timesheet::Company after = timesheet::signed_on_company(host, comp).value_or(timesheet::Company{});
  out.summary = "time sheet of " + trim(comp) + " " + range_text(request.from, request.to) +
                " printed, VR/TS status " + after.gohead;
  return out;
}

RunReport close(Host& host, const CloseRequest& request) {
  sign_on(host, request.company);
  RunReport out;
  BatchCloseDialog dialog(request, out.messages);
  const std::string comp = shell::comp(host);
  const std::optional<timesheet::CloseOutcome> outcome = timesheet::close_week(host, dialog);
  if (!outcome || *outcome == timesheet::CloseOutcome::kRefused) {
    std::string why;
    for (const std::string& m : out.messages) why += (why.empty() ? "" : "; ") + m;
    throw Refused(why.empty() ? std::string("the close was refused") : why);
  }
  const timesheet::Company after = timesheet::signed_on_company(host, comp).value_or(timesheet::Company{});
  out.summary = "period closed for " + trim(comp) + ": week end now " + after.asofdt.dtoc() + ", period " +
                std::to_string(static_cast<int>(after.curperd));
  return out;
}

}  // namespace kestrel::batch
