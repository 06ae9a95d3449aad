// The end-of-period close: the week's time cards go, the time sheet moves into history, the week date and the
// period move on, schedules roll or go, and at the last period of the year the year's history moves into an
// archive table of its own.
#include "timesheet/period_close.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kestrel::timesheet {

namespace {

bool refused(const Company& c) {
  return c.forcerun && !same_code(c.gohead, "2");
}

const Company& signed_on_company(const std::vector<Company>& companies, std::string_view comp) {
  for (const Company& c : companies) {
    if (same_code(c.company, comp)) return c;
  }
  throw std::invalid_argument("Company " + trim(comp) + " has no company record");
}

bool last_period(const Company& c) {
  return c.curperd == c.numperd;
}

}  // namespace

bool asks_close_all(const Company& signed_on) {
  return signed_on.corpacc;
}

std::vector<std::string> status_refusals(CloseScope scope, const std::vector<Company>& companies,
                                         std::string_view comp) {
  const Company& own = signed_on_company(companies, comp);
  std::vector<std::string> messages;
  if (scope == CloseScope::kOneCompany) {
    if (refused(own)) messages.emplace_back(kMustRunVrTs);
    return messages;
  }
  for (const Company& c : companies) {
    if (refused(c)) messages.push_back(std::string(kMustRunVrTs) + " for " + c.company);
  }
  return messages;
}

std::vector<Employee> employees_in_scope(CloseScope scope, const std::vector<Employee>& employees,
                                         std::string_view comp) {
  if (scope == CloseScope::kAllCompanies) return employees;
  std::vector<Employee> mine;
  std::copy_if(employees.begin(), employees.end(), std::back_inserter(mine),
               [&](const Employee& e) { return same_code(e.company, comp); });
  return mine;
}

PeriodAdvance advance_periods(CloseScope scope, const std::vector<Company>& companies,
                              std::string_view comp) {
  PeriodAdvance advance;
  if (scope == CloseScope::kAllCompanies) {
    // Only a one-company close performs the year end; here a company at its last period keeps its number.
    for (Company c : companies) {
      c.asofdt = c.asofdt + 7;
      c.gohead = kNewWeekStatus;
      if (last_period(c)) {
        advance.messages.push_back("End of Year processing must be done for " + c.company);
      } else {
        c.curperd += 1;
      }
      advance.updated.push_back(std::move(c));
    }
    return advance;
  }
  Company c = signed_on_company(companies, comp);
  c.asofdt = c.asofdt + 7;
  c.gohead = kNewWeekStatus;
  if (last_period(c)) {
    advance.messages.push_back("End of Year processing for " + std::string(comp));
    c.curperd = 1;
    advance.year_end = true;
  } else {
    c.curperd += 1;
  }
  advance.updated.push_back(std::move(c));
  return advance;
}

ScheduleAction schedule_action(const std::optional<Workrule>& workrule) {
  return workrule && workrule->wr_roll_s ? ScheduleAction::kRoll : ScheduleAction::kDelete;
}

Schedule rolled(Schedule schedule) {
  for (Date& d : schedule.date) d = d + 7;
  return schedule;
}

std::string year_archive_name(std::string_view comp, std::string_view year) {
  const std::string code = trim(comp);
  const std::string y = trim(year);
  const auto alnum = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; };
  if (y.size() != 4 || !std::all_of(y.begin(), y.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    throw std::invalid_argument("Enter the year as four digits");
  }
  // The name becomes a file in the data directory: a code with a path character in it must not reach it.
  if (code.empty() || !std::all_of(code.begin(), code.end(), alnum)) {
    throw std::invalid_argument("Company code " + code + " cannot name an archive file");
  }
  // Named as the file is: the data directory's table files are upper case.
  return "T" + upper(code) + y;
}

std::string closing_year(Date asofdt) {
  if (asofdt.empty()) return "";
  return std::to_string((asofdt - 3).year());
}

std::string archiving_message(std::string_view archive_name) {
  return "Archiving last year under " + std::string(archive_name);
}

void delete_time_cards(PeriodCloseTables& tables, const std::vector<Employee>& scope) {
  for (const Employee& e : scope) tables.delete_cards_of(e.socsecnum);
}

void append_sheet_to_history(PeriodCloseTables& tables, const std::vector<Employee>& scope) {
  // A filed sheet leaves "TASHEET": the status still says "time sheet run" after the close, so a second
  // close (or one with "Force VR/TS?" off) would otherwise file the same week into history again.
  for (const Employee& e : scope) {
    for (const SheetLine& line : tables.sheet_lines_of(e.socsecnum)) tables.append_history(line);
    tables.delete_sheet_lines_of(e.socsecnum);
  }
}

void apply_period_advance(PeriodCloseTables& tables, const PeriodAdvance& advance) {
  for (const Company& c : advance.updated) tables.put_company(c);
}

void archive_year(PeriodCloseTables& tables, std::string_view name, const std::vector<Employee>& scope) {
  const auto in_scope = [&](const SheetLine& l) {
    return std::any_of(scope.begin(), scope.end(),
                       [&](const Employee& e) { return same_code(e.socsecnum, l.socsecnum); });
  };
  std::vector<SheetLine> year;
  for (const SheetLine& l : tables.history()) {
    if (in_scope(l)) year.push_back(l);
  }
  tables.write_archive(name, year);
  for (const Employee& e : scope) tables.delete_history_of(e.socsecnum);
}

void roll_schedules(PeriodCloseTables& tables, const std::vector<Employee>& scope) {
  for (const Employee& e : scope) {
    const std::optional<Schedule> schedule = tables.find_schedule(e.socsecnum);
    if (!schedule) continue;
    if (schedule_action(tables.find_workrule(e.workrule)) == ScheduleAction::kRoll) {
      tables.put_schedule(rolled(*schedule));
    } else {
      tables.delete_schedule(e.socsecnum);
    }
  }
}

namespace {

// Asks the year until it names an archive the user accepts.
std::string choose_archive(PeriodCloseTables& tables, CloseDialog& dialog, std::string_view comp,
                           const std::string& prefill) {
  for (;;) {
    std::string name;
    try {
      name = year_archive_name(comp, dialog.ask_year(prefill));
    } catch (const std::invalid_argument& e) {
      dialog.notify(e.what());
      continue;
    }
    dialog.notify(archiving_message(name));
    if (!tables.table_exists(name)) return name;
    dialog.notify(kFileOverwritten);
    if (dialog.yes_no(kContinueQuestion)) return name;
  }
}

}  // namespace

CloseOutcome end_of_period(PeriodCloseTables& tables, CloseDialog& dialog, CloseScope scope,
                           std::string_view comp) {
  const std::vector<Company> companies = tables.companies();
  const std::vector<std::string> refusals = status_refusals(scope, companies, comp);
  if (!refusals.empty()) {
    for (const std::string& m : refusals) dialog.notify(m);
    return CloseOutcome::kRefused;
  }
  const std::vector<Employee> scope_employees = employees_in_scope(scope, tables.all_employees(), comp);
  delete_time_cards(tables, scope_employees);
  append_sheet_to_history(tables, scope_employees);
  const PeriodAdvance advance = advance_periods(scope, companies, comp);
  apply_period_advance(tables, advance);
  for (const std::string& m : advance.messages) dialog.notify(m);
  if (advance.year_end) {
    const std::string prefill = closing_year(signed_on_company(companies, comp).asofdt);
    archive_year(tables, choose_archive(tables, dialog, comp, prefill), scope_employees);
  }
  roll_schedules(tables, scope_employees);
  dialog.notify(kPeriodComplete);
  return CloseOutcome::kCompleted;
}

}  // namespace kestrel::timesheet
