#include "app/modules.h"

#include "catalog/installer.h"
#include "timesheet/close_guard.h"

#include "employees/register.h"
#include "query/register.h"
#include "shell/help/register.h"
#include "tables/register.h"
#include "timesheet/register.h"
#include "tools/register.h"
#include "utilities/register.h"
#include "validation/register.h"

namespace kestrel {

void register_modules(Host& host) {
  help::register_help(host);
  tools::register_tools(host);
  employees::register_employees(host);
  validation::register_validation(host);
  timesheet::register_timesheet(host);
  utilities::register_utilities(host);
  tables::register_tables(host);
  query::register_query(host);
}

void recover_interrupted_work(Host& host) {
  utilities::recover_interrupted_restores(host);
  timesheet::recover_interrupted_close(host);
  const std::filesystem::path home = host.data_dir();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(home, ec)) {
    if (!entry.is_directory() || !db::iequals(entry.path().filename().string(), catalog::kPracticeDir))
      continue;
    host.set_data_dir(entry.path());
    timesheet::recover_interrupted_close(host);
    host.set_data_dir(home);
  }
}

}  // namespace kestrel
