// The end-of-period close: the week's time cards go, the time sheet moves into history, the week date and the
// period move on, schedules roll or go, and at the last period of the year the year's history moves into an
// archive table of its own.
//
// The decisions are plain functions over the records; the changes are operations on PeriodCloseTables. The
// menu entry endperd asks the questions, makes the "*.sav" copies and rebuilds the indexes around them.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "timesheet/records.h"
#include "timesheet/tables.h"

namespace kestrel::timesheet {

// The system's texts of the close, for the screens around it.
inline constexpr const char* kCloseScreenTitle = " End of Period ";
inline constexpr const char* kCloseMenuMessage = "Archives current records, creates a new period";
inline constexpr const char* kCautionErase = "CAUTION PE will erase current files, Do you want to continue";
inline constexpr const char* kRecentBackup = "Do you have a recent BACKUP copy of your files";
inline constexpr const char* kCopyingFiles = "Copying files ...";
inline constexpr const char* kCloseAllQuestion = "Close all Companies";
// The "VR/TS Status" a closed company starts its new week with: nothing of that week is validated or priced,
// so under "Force VR/TS?" the next close waits for its own VR and TS (a status of "2" left from the week
// before would let a second close delete the new week's cards unpriced).
inline constexpr const char* kNewWeekStatus = "0";
inline constexpr const char* kMustRunVrTs = "Sorry must run VR and TS before PE";
inline constexpr const char* kYearPrompt = "End of Year processing! Enter the year just completed";
inline constexpr const char* kFileOverwritten = "File to be overwritten";
inline constexpr const char* kContinueQuestion = "Continue";
inline constexpr const char* kPeriodComplete = "End of Period Complete";

enum class CloseScope {
  kOneCompany,    // the signed-on company
  kAllCompanies,  // every company (only a company with corporate access may choose it)
};

// Whether the close asks kCloseAllQuestion: only a company with corporate access may close all companies.
bool asks_close_all(const Company& signed_on);

// The status refusals of a close: empty when it may go on, else the messages to show, one per company that
// has "Force VR/TS?" on and a status other than "2" (the time sheet has been run since the last validation).
// std::invalid_argument when the signed-on company `comp` has no record.
std::vector<std::string> status_refusals(CloseScope scope, const std::vector<Company>& companies,
                                         std::string_view comp);

// The employees the close works on: all of them, or those of the signed-on company.
std::vector<Employee> employees_in_scope(CloseScope scope, const std::vector<Employee>& employees,
                                         std::string_view comp);

// The company records after the close: week date + 7, period + 1, or at the last period of the year the
// message for it (and for a one-company close period 1 and the year archive to follow).
struct PeriodAdvance {
  std::vector<Company> updated;       // every company record that changes, in table order
  std::vector<std::string> messages;  // to show, in order
  bool year_end = false;              // a one-company close of the last period: archive the year
};
PeriodAdvance advance_periods(CloseScope scope, const std::vector<Company>& companies, std::string_view comp);

// What the close does with an employee's schedule under his workrule (nullopt: the code is not in "TAWORK").
enum class ScheduleAction { kRoll, kDelete };
ScheduleAction schedule_action(const std::optional<Workrule>& workrule);
// The schedule a week later.
Schedule rolled(Schedule schedule);

// The year archive's table name, as its file is named: "T" + company + year, "TABC1991". The year must be four digits and the
// company code letters and digits only (it becomes a file name); std::invalid_argument otherwise, with a
// message for the user.
std::string year_archive_name(std::string_view comp, std::string_view year);
// The year the year archive's input offers for a close of the week ending `asofdt`: the year that holds most
// of the week's days (that of its Wednesday), so a last week running into January still names the year it
// completes. Empty for an empty date.
std::string closing_year(Date asofdt);
// The message shown before the archive is written.
std::string archiving_message(std::string_view archive_name);

// The operations of the close, in the order the close runs them.
void delete_time_cards(PeriodCloseTables& tables, const std::vector<Employee>& scope);
// Moves the employees' "TASHEET" records into "TAHIST": a week reaches history once.
void append_sheet_to_history(PeriodCloseTables& tables, const std::vector<Employee>& scope);
void apply_period_advance(PeriodCloseTables& tables, const PeriodAdvance& advance);
// Replaces the archive `name` with every "TAHIST" record of the employees in scope, then deletes those
// records from "TAHIST".
void archive_year(PeriodCloseTables& tables, std::string_view name, const std::vector<Employee>& scope);
void roll_schedules(PeriodCloseTables& tables, const std::vector<Employee>& scope);

// The questions and notices of the close after its scope is chosen; the menu entry supplies them.
class CloseDialog {
 public:
  virtual ~CloseDialog() = default;
  // ERROR: a notice.
  virtual void notify(const std::string& message) = 0;
  // YES_NO: a question answered yes or no.
  virtual bool yes_no(const std::string& question) = 0;
  // The year input shown with kYearPrompt, pre-filled with `prefill`. Esc throws CloseAbandoned.
  virtual std::string ask_year(const std::string& prefill) = 0;
};

// The user left the close part-way (Esc at the year input): the close's transaction undoes what it did.
struct CloseAbandoned : std::runtime_error {
  CloseAbandoned() : std::runtime_error("End of Period abandoned, nothing changed") {}
};

enum class CloseOutcome {
  kRefused,    // a status refusal: nothing changed
  kCompleted,  // the period is closed
};

// The close after the "*.sav" copies and the choice of scope: status check, time cards, history, periods,
// the year archive when due, schedules, and kPeriodComplete. The caller then rebuilds the tables and indexes.
CloseOutcome end_of_period(PeriodCloseTables& tables, CloseDialog& dialog, CloseScope scope,
                           std::string_view comp);

}  // namespace kestrel::timesheet
