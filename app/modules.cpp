// Registers every subsystem's procedures (menus run modules by name; stored texts call procedures by name).
#include "app/modules.h"

#include <memory>
#include <set>

#include "catalog/installer.h"
#include "foundation/db/paths.h"
#include "foundation/db/transaction.h"

#include "clocks/register.h"
#include "employees/register.h"
#include "query/register.h"
#include "reports/register.h"
#include "shell/help/register.h"
#include "shell/validators.h"
#include "tables/register.h"
#include "timesheet/register.h"
#include "tools/register.h"
#include "utilities/register.h"
#include "validation/register.h"

namespace kestrel {

void register_modules(Host& host) {
  shell::register_shell(host);
  help::register_help(host);
  tools::register_tools(host);
  employees::register_employees(host);
  validation::register_validation(host);
  timesheet::register_timesheet(host);
  utilities::register_utilities(host);
  tables::register_tables(host);
  query::register_query(host);
  clocks::register_clocks(host);
  reports::register_reports(host);
}

// Works in a fixed order: tables closed, restores finished, the data directory rolled back, then
// the practice directory. Each directory gives at most one message, so the caller gets none, one
// or two.
std::vector<std::string> recover_interrupted_work(Host& host) {
  std::vector<std::string> messages;
  auto recover = [&messages](const std::filesystem::path& dir) {
    // A report of another kind than these two adds no message.
    const db::RecoveryReport r = db::recover(dir);
    using Kind = db::RecoveryReport::Kind;
    if (r.kind == Kind::kRefused) messages.push_back(r.message + "; the interrupted run is not rolled back");
    if (r.kind == Kind::kRolledBack) messages.push_back("An interrupted " + r.run + " was rolled back");
  };
  // This host lets go of its own tables first, so that recovery does not meet files it still holds
  // open.
  host.db().close_all();
  utilities::recover_interrupted_restores(host);
  recover(host.data_dir());
  if (std::optional<std::filesystem::path> zzz = catalog::practice_directory(host.data_dir())) recover(*zzz);
  return messages;
}

// The set of tables already told sits behind a shared pointer, so copies of the notice share one
// memory and the const call operator can still insert into it.
void report_uncounted_records(Host& host, std::function<void(const std::string&)> tell, bool on_screen) {
  auto told = std::make_shared<std::set<std::string>>();
  host.db().set_uncounted_notice([tell = std::move(tell), told, on_screen](const std::filesystem::path& table,
                                                                           uint32_t n) {
    // The key is the whole path, so tables of the same name in the data and practice directories
    // are each told once.
    if (!told->insert(table.string()).second) return;
    const std::string records = std::to_string(n) + (n == 1 ? " record" : " records");
    if (on_screen) {
      tell(table.filename().string() + ": " + records + " past its count; UT, IX Reindex recovers them");
    } else {
      tell(table.string() + ": " + records + " past the header's count, not read; run kestrel --reindex " +
           table.parent_path().string() + " to recover them");
    }
  });
}

}  // namespace kestrel
