// The period close over the real tables as one run that changes tables (catalog::TableRun): a close cut off half
// way (power lost, program killed, disk full) leaves the tables either as they were before it or as the close
// leaves them, never in between.
#include "timesheet/close_guard.h"

#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "timesheet/table_data.h"

namespace kestrel::timesheet {

namespace {

// Passes the close's messages on, except its last, which waits until the close is on disk.
class CommittedDialog : public CloseDialog {
 public:
  explicit CommittedDialog(CloseDialog& inner) : inner_(inner) {}
  void notify(const std::string& message) override {
    if (message == kPeriodComplete) {
      complete_ = true;
    } else {
      inner_.notify(message);
    }
  }
  bool yes_no(const std::string& question) override { return inner_.yes_no(question); }
  std::string ask_year(const std::string& prefill) override { return inner_.ask_year(prefill); }
  void committed() {
    if (complete_) inner_.notify(kPeriodComplete);
  }

 private:
  CloseDialog& inner_;
  bool complete_ = false;
};

}  // namespace

int save_copies(Host& host) {
  return static_cast<int>(catalog::copy_tables(host, "SAV").size());
}

CloseOutcome close_period(Host& host, CloseDialog& dialog, CloseScope scope, std::string_view comp,
                          const std::function<void()>& reindex, const CloseHooks& hooks) {
  auto at = [&hooks](std::string_view point) {
    if (hooks.at) hooks.at(point);
  };
  host.db().close_all();
  catalog::TableRun run(host, "period close");
  CommittedDialog held(dialog);
  HostPeriodCloseTables::Hooks th;
  th.before_change = [&at] { at("change"); };
  CloseOutcome outcome;
  {
    HostPeriodCloseTables tables(host, th);
    outcome = end_of_period(tables, held, scope, comp);
    at("changed");
    tables.finish();
  }
  if (outcome == CloseOutcome::kRefused) {
    run.commit();
    return outcome;
  }
  if (reindex) {
    reindex();
  } else {
    catalog::reindex_all(host);
  }
  at("rebuilt");
  run.commit();
  at("committed");
  held.committed();
  return outcome;
}

}  // namespace kestrel::timesheet
