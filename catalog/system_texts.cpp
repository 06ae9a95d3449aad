// Fixed content the installer writes into every data directory: the help texts and the history notice.
#include "catalog/system_texts.h"

namespace kestrel::catalog {
namespace {

// Texts are written to fit the help window: at most 56 characters a line.
constexpr std::string_view kSignonCompany = R"(Type the three-letter code of the company you want to
work with and press Enter. The company's password is
asked next.

First time here? Use the demo company AAA with the
password the sign-on screen shows. The practice company
ZZZ keeps a separate copy of the data, so every function
can be tried there without touching real records.

Keys: letters are taken in upper case. Enter accepts the
code. Esc ends the program. F6 opens the calculator.
)";

// The text starts right after the opening parenthesis, because a line break there would become an
// empty first line. Its lines stand at the left margin because a raw literal keeps source
// indentation. By its rule for Esc, two wrong passwords and one Esc already use up the three
// tries.
constexpr std::string_view kPassword = R"(Type the password of the company you chose and press
Enter. What you type is not shown on the screen.

Upper and lower case letters count the same and blanks
after the password are ignored; blanks in front of it
do count.

You have three tries. After the third wrong password
the sign-on ends. Esc counts as a try with an empty
password.

A company's password is changed in the Setup table
(main menu MT, then SW).
)";

// Other texts quote these two-letter codes: kPassword sends the reader to MT, then SW, and
// kEndOfPeriod to UT, then BU. Renaming an item means changing it there too. The usual week puts
// VR before TS before PE, the same order kTimeSheetRun and kEndOfPeriod ask for.
constexpr std::string_view kMainMenu = R"(The main menu runs the weekly cycle of the company:

EM  employee records, schedules and time cards
VR  validates the week's punches and prints exceptions
TS  prices validated time into the time sheet
PE  closes the week: history, next week's date
AR  ad hoc reports; CK  clock transfer and tables
MT  code tables; RW  query and report writer
UT  backup, restore, reindex and documentation

A usual week: bring punches in (CK, TR) or type them
(EM, F5), run VR until it shows no errors, run TS,
print what you need, then PE.

Keys: Up and Down move the bar, Enter runs the item
under it, Esc or QUIT leaves the program.
)";

// A continued description is indented four blanks, the width of the two-letter code and its gap,
// so that it can't be taken for another menu item.
constexpr std::string_view kUtilityMenu = R"(BU  copies the data files to diskettes; a file too
    big for one diskette goes on to the next.
RS  copies a backup set back, diskette by diskette.
IX  removes deleted records for good and rebuilds
    every index. Run it after a restore of data files
    only, or when a list looks out of order.
HP  reads the documentation files (*.TXT).

Keys: Up and Down move the bar, Enter runs the item,
Esc or QUIT returns to the main menu.
)";

// Two items have longer texts elsewhere that must stay in step: the hours asked for by OT are
// explained in kOvertimeHours, and reporting on closed periods in kHistoryNotice.
constexpr std::string_view kReportMenu = R"(EL  lists the raw time cards of a range of employees
    and dates, without validation.
OT  lists the employees whose hours of the week come
    near a number of hours you give.
SR  prints the schedules as a list or a Gantt chart.
HR  tells how to report on the history of closed
    periods.

Keys: Up and Down move the bar, Enter runs the report,
Esc or QUIT returns to the main menu.
)";

// Double quotes need no escape inside a raw literal. Only a closing parenthesis directly followed
// by a double quote ends it, so a quoted phrase must not finish with a parenthesis.
constexpr std::string_view kMaintenanceMenu = R"(The code tables that steer validation and pay:

JC  job classes and their rates
TC  time codes and their pay factors
OC  override codes that authorise exceptions
HL  holidays of the year
WR  workrules: hours, rounding, grace, overtime
SW  company setup: week date, period, password

After a choice you are asked "Send to the printer".
Y prints the table, N opens it in the table editor.

Editor keys: arrows move, Enter changes the field
under the bar, + adds records, - deletes the record,
a letter finds a code, Esc leaves.
)";

// SU comes before TR in the trial steps because TR needs the column positions that SU describes.
// The way out also differs from the other menus: their texts offer Esc or QUIT, this one QUIT
// alone.
constexpr std::string_view kClockMenu = R"(SU  describes the columns of the clocks' transfer
    file: field name, first and last column.
TR  reads a transfer file into the time cards. Badges
    that are unknown or inactive, and employees who are
    not active, are listed and left out.
CT  the table of time clocks.
BT  the table of badges: which badge is whose.
PL  polling of the clocks (done by the clock software).

To try it: run SU once, then TR with the file
CLOCK.TXT and the Monday of the week as first date.

Only QUIT returns to the main menu.
)";

// The code 99 stands for every workrule here and in kRunWorkrule, so a workrule stored under 99
// could not be selected by itself. A change of that code has to reach both texts.
constexpr std::string_view kSelectWorkrule = R"(Shows only the employees of one workrule. Type the
two-character workrule code, or leave 99 to show the
employees of every workrule.

Keys: Enter moves to the next input, Esc returns to
the main menu.
)";

// ALL plays the part that 99 has for workrules, and is as long as a company code such as AAA. The
// limit for companies without corporate access is repeated in kEmployeeCompany and kRunCompany.
constexpr std::string_view kSelectCompany = R"(Shows only the employees of one company. Type the
company code, or leave ALL for every company.

A company without corporate access may only choose
its own code.

Keys: Enter accepts the selection, Esc returns to the
main menu.
)";

// The descriptions line up in column 14 by means of blanks, and the second line of D is indented
// to the same place. Tabs would depend on how the window expands them.
constexpr std::string_view kEmployeeList = R"(The employees, ordered by social security number.

Keys:
  Up, Down   move the bar; Enter moves down one line
  A          add an employee
  E          edit the highlighted employee
  D          delete the employee (refused while he has
             time cards or a schedule)
  B to Z     find an employee by number
  F2         address, rate, hire date and status
  F3         print the employee master list
  F4         the weekly schedule
  F5         the time cards of the week
  Esc        back to the main menu
)";

// The dashes belong to the number and not just to its display: in the row tests a card's TASSN key
// begins with 900-11-1001, followed by the date as 20261214.
constexpr std::string_view kEmployeeSsn = R"(The social security number with its dashes, typed as
999-99-9999. It is the employee's key everywhere and
cannot be changed once stored; a number already on file
is refused.

Keys: Enter moves on, Ctrl-W saves, Esc leaves without
saving.
)";

constexpr std::string_view kEmployeeFirstName = R"(The employee's first name; its first letter is made
upper case.

Keys: Enter moves on, Ctrl-W saves, Esc leaves without
saving.
)";

constexpr std::string_view kEmployeeLastName = R"(The employee's last name; its first letter is made
upper case. Lists and reports in name order sort by last
name, then first name.

Keys: Enter moves on, Ctrl-W saves, Esc leaves without
saving.
)";

constexpr std::string_view kEmployeeWorkrule = R"(The workrule that validates and prices this employee's
time: working day, rounding, grace minutes, lunch and
overtime. The code must be in the workrule table.

Keys: F10 lists the workrules to pick from, Enter moves
on, Ctrl-W saves, Esc leaves without saving.
)";

// The larger rate wins in either direction: with an own rate of 10.00, work in a class at 12.00 is
// paid at 12.00, and work in a class at 8.00 still at 10.00.
constexpr std::string_view kEmployeeJob = R"(The employee's own job class. Time worked in another
job class is paid at the larger of that class's rate
and the employee's rate. The code must be in the job
class table.

Keys: F10 lists the job classes to pick from, Enter
moves on, Ctrl-W saves, Esc leaves without saving.
)";

// This is the form's last input, which is why Enter is described as going back to the first one
// instead of moving on.
constexpr std::string_view kEmployeeCompany = R"(The company the employee works for. A company without
corporate access can only give its own code.

Keys: Enter goes back to the first input, Ctrl-W saves,
Esc leaves without saving.
)";

constexpr std::string_view kAddressState = R"(The two-letter state code of the address (DC counts as
a state). A code that is not a US state is refused.

Keys: Enter moves on, Ctrl-W saves the address window,
Esc leaves it without saving.
)";

constexpr std::string_view kScheduleStart = R"(The planned start of the day as hour:minute, 00:00 to
23:59. Leave it blank when the day is not worked.
Validation takes the planned start as the arrival time
that its grace minutes apply to.

Keys: Enter moves down the day's inputs, Ctrl-W saves,
Ctrl-C or PgDn deletes the schedule, Esc leaves without
saving.
)";

// An end before the start belongs to the next day: 22:00 to 06:00 is a shift of eight hours, not a
// typing error.
constexpr std::string_view kScheduleEnd = R"(The planned end of the day as hour:minute. An end
before the start is accepted (a night shift).
Validation takes it as the departure time that its
grace minutes apply to.

Keys: Enter moves on, Ctrl-W saves, Ctrl-C or PgDn
deletes the schedule, Esc leaves without saving.
)";

// Two conditions must hold before the validation run writes cards from the plan: Add is T, and the
// employee has no cards that day. A single punch is therefore enough to keep the planned cards
// out.
constexpr std::string_view kScheduleCode = R"(The time code of the day, for example REG or VAC. A
day without a code is not scheduled. When Add is T the
validation run writes the day's two time cards from
this plan if the employee has no cards that day.

Keys: Enter moves on, Ctrl-W saves, Esc leaves without
saving.
)";

constexpr std::string_view kScheduleJob = R"(The job class the day is planned in; a new schedule
takes the employee's own class.

Keys: F10 lists the job classes to pick from, Enter
moves to the next day, Ctrl-W saves, Esc leaves without
saving.
)";

// The week counts both ends: with a week-end date of 20 December, the days 14 to 20 are accepted,
// seven in all.
constexpr std::string_view kCardDate = R"(The day of the punch. It must lie in the current week,
from six days before the week-end date to the week-end
date itself.

Keys: Enter moves on, Ctrl-W saves the card, Esc leaves
without saving.
)";

// Lunch and break have no separate codes for out and back, so each takes two cards with the same
// code. A plain shift with a lunch is four cards: 1, blank, blank, 9.
constexpr std::string_view kCardPunch = R"(What the punch is:
  1      start of a shift
  9      end of a shift
  blank  lunch (out and back in: two cards)
  B      break (out and back in: two cards)
  2      change of job class or time code in a shift

Keys: Enter moves on, Ctrl-W saves the card, Esc leaves
without saving.
)";

// The last line is exactly 56 characters, the full width allowed, so another word there needs a
// new line break.
constexpr std::string_view kCardHour = R"(The hour of the punch, 00 to 23, as the clock showed
it.

Keys: F10 lists the workrules with their start and end
times and takes the start hour of the one you pick.
Enter moves on, Ctrl-W saves, Esc leaves without saving.
)";

// Rounding goes up, not to the nearest unit: with a unit of 15 minutes, a punch at 08:01 becomes
// 08:15. The grace minutes are a separate, later step of the validation run.
constexpr std::string_view kCardMinute = R"(The minute of the punch, 00 to 59. The adjusted time
beside it is the time rounded up to the workrule's time
unit; the validation run may still move it to the
scheduled time when it falls inside the grace minutes.

Keys: F10 picks a workrule's start minute, Enter moves
on, Ctrl-W saves, Esc leaves without saving.
)";

// TJ and IJ are also listed among the exception codes in kValidationRun; the two texts have to
// name them alike.
constexpr std::string_view kCardJob = R"(The job class the time was worked in. Another class
than the employee's own is shown as TJ by the
validation run; a class missing from the job class
table as IJ.

Keys: F10 lists the job classes, Enter moves on, Ctrl-W
saves, Esc leaves without saving.
)";

constexpr std::string_view kCardCode = R"(The time code the time is paid under, for example REG,
HOL or VAC; its factor in the time code table multiplies
the pay rate.

Keys: F10 lists the time codes, Enter moves on, Ctrl-W
saves, Esc leaves without saving.
)";

// kTopics uses this text and the four after it for both the validation and the time sheet run, so
// their wording must stay true of both and name neither.
constexpr std::string_view kRunFrom = R"(The first day to process. The range may cover at most
seven days, usually the week that ends on the week-end
date.

Keys: Enter moves on, Esc leaves without running.
)";

// Six days after the first is the same limit as the seven days in kRunFrom, since both ends count:
// 14 to 20 December is a difference of six and a range of seven.
constexpr std::string_view kRunTo = R"(The last day to process, at most six days after the
first.

Keys: Enter moves on, Esc leaves without running.
)";

constexpr std::string_view kRunCompany = R"(The company whose employees are processed, or ALL for
every company. A company without corporate access may
only choose its own code.

Keys: Enter moves on, Esc leaves without running.
)";

constexpr std::string_view kRunWorkrule = R"(Processes only the employees of one workrule; 99
processes every workrule.

Keys: Enter moves on, Esc leaves without running.
)";

// Only S selects number order. A mistyped letter is not refused but gives the report by name.
constexpr std::string_view kRunOrder = R"(The order of the report: S by social security number,
A (or anything else) alphabetically by name.

Keys: Enter accepts the selection, Esc leaves without
running.
)";

// The code " 1" is quoted to make its leading blank visible. It has two meanings, a missing punch
// or, in the Dupli column, a second start, so the column name has to stay in the text.
constexpr std::string_view kValidationRun = R"(The validation run checks every punch of the range
against the employee's workrule and schedule, rounds and
graces the times, writes scheduled and holiday days that
have no punches, and prints the Time Card Report.

Exception codes: SE/SL early or late start, LE/LL early
or late end, SC/HC schedule or holiday conflict, " 1"
or LU missing punch, " 1" under Dupli a second start,
IJ/TJ job class, EL/SL/LB/SB long or short lunch and
break, OT overtime. A line marked * is an error.
)";

// Errors in the last validation only bring a warning here. The stricter demand, that both runs
// were made on the changed data, belongs to the period close and is described in kEndOfPeriod.
constexpr std::string_view kTimeSheetRun = R"(The time sheet run prices the validated time of the
range: regular time at the employee's rate times the
time code's factor, daily overtime by the workrule's
bands, weekday differentials and weekly overtime. It
rebuilds the time sheet and prints the Time Sheet Report
with a signed summary per employee.

Run the validation (VR) first: the time sheet warns when
the last validation found errors.
)";

// The week's cards are gone after the close, which is why the advice to make a backup stands apart
// from the *.SAV copies the close makes itself.
constexpr std::string_view kEndOfPeriod = R"(The period close ends the week: it copies every table
to *.SAV, deletes the week's time cards, moves the time
sheet into the history, adds seven days to the week-end
date and one to the period, rolls or drops schedules
and rebuilds every index.

Make a backup first (UT, BU). With "Force VR/TS?" on,
the close needs a validation and a time sheet run of
the changed data.
)";

// The table name is put together from its parts: T, AAA and 2026 give TAAA2026. kHistoryNotice
// explains the same rule with the same example, so both change together.
constexpr std::string_view kEndOfYear = R"(The last period of the year has been closed. Type the
year just completed as four digits: the year's history
is archived to the table T + company code + year (for
example TAAA2026) and the period count starts again at
1.

Keys: Enter accepts the year.
)";

// The comparison is strict: with 38 given, an employee at exactly 38 hours is not marked. That is
// also why 0 marks everyone with time but nobody without.
constexpr std::string_view kOvertimeHours = R"(The number of hours to compare each employee's week
with. Employees whose hours from first punch to last
punch, less unpaid lunch, exceed it are marked
"Approaching Overtime"; 0 marks everyone with time.

Keys: Enter moves on, Esc leaves without printing.
)";

// Each entry holds two names, a title and a text. Only the two names together identify a topic:
// SLE stands under five menus, and WS_COMP under four programs with three different texts. Entries
// may share a text under their own titles, as TIMCREP and TIMSREP do with kRunTo for WS_END_DAT.
// Names such as WS_END_DAT are keys and stay as spelled. A new text needs an entry here, or
// help_topics() won't deliver it.
const std::vector<HelpTopic> kTopics = {
    {"SIGNON", "COMP", "Sign-on: company code", kSignonCompany},
    {"PASS_CHK", "PASSWORD", "Sign-on: password", kPassword},
    {"MAIN", "SLE", "Main menu", kMainMenu},
    {"UTMENU", "SLE", "Utility menu", kUtilityMenu},
    {"ADHOCRP", "SLE", "Report menu", kReportMenu},
    {"MTMAIN", "SLE", "Maintenance menu", kMaintenanceMenu},
    {"CLOCKMN", "SLE", "Clock menu", kClockMenu},
    {"TAMAIN", "WR", "Employee selection: workrule", kSelectWorkrule},
    {"TAMAIN", "WS_COMP", "Employee selection: company", kSelectCompany},
    {"TAMAIN", "", "Employee list", kEmployeeList},
    {"TAMAINT", "MSSN", "Employee: social security no.", kEmployeeSsn},
    {"TAMAINT", "MFNAME", "Employee: first name", kEmployeeFirstName},
    {"TAMAINT", "MLNAME", "Employee: last name", kEmployeeLastName},
    {"TAMAINT", "MWORKR", "Employee: workrule", kEmployeeWorkrule},
    {"TAMAINT", "MJOB", "Employee: job class", kEmployeeJob},
    {"TAMAINT", "WS_COMP", "Employee: company", kEmployeeCompany},
    {"VIEWADDR", "MSTATE", "Employee address: state", kAddressState},
    {"SCHEDULE", "MT11", "Schedule: start time", kScheduleStart},
    {"SCHEDULE", "MT12", "Schedule: end time", kScheduleEnd},
    {"SCHEDULE", "MC1", "Schedule: time code", kScheduleCode},
    {"SCHEDULE", "MJ1", "Schedule: job class", kScheduleJob},
    {"TIMEMT", "MDATE", "Time card: date", kCardDate},
    {"TIMEMT", "MPUNCH", "Time card: punch code", kCardPunch},
    {"TIMEMT", "MACTHR", "Time card: hour", kCardHour},
    {"TIMEMT", "MACTMIN", "Time card: minute", kCardMinute},
    {"TIMEMT", "MJOB", "Time card: job class", kCardJob},
    {"TIMEMT", "MCDE", "Time card: time code", kCardCode},
    {"TIMCREP", "", "Validation run (VR)", kValidationRun},
    {"TIMCREP", "WS_START_D", "Validation: first date", kRunFrom},
    {"TIMCREP", "WS_END_DAT", "Validation: last date", kRunTo},
    {"TIMCREP", "WS_COMP", "Validation: company", kRunCompany},
    {"TIMCREP", "WS_WRK_COD", "Validation: workrule", kRunWorkrule},
    {"TIMCREP", "WS_ALP_SOC", "Validation: report order", kRunOrder},
    {"TIMSREP", "", "Time sheet run (TS)", kTimeSheetRun},
    {"TIMSREP", "WS_START_D", "Time sheet: first date", kRunFrom},
    {"TIMSREP", "WS_END_DAT", "Time sheet: last date", kRunTo},
    {"TIMSREP", "WS_COMP", "Time sheet: company", kRunCompany},
    {"TIMSREP", "WS_WRK_COD", "Time sheet: workrule", kRunWorkrule},
    {"TIMSREP", "WS_ALP_SOC", "Time sheet: report order", kRunOrder},
    {"ENDPERD", "", "End of period close (PE)", kEndOfPeriod},
    {"ENDPERD", "MYEAR", "End of year: year completed", kEndOfYear},
    {"APPOVT", "WS_HOURS", "Approaching overtime: hours", kOvertimeHours},
};

// One element is one line, in reading order, without line breaks of its own. The 56-character
// limit of the help texts isn't kept here: the first line has 63. These are ordinary literals, so
// the quotes around OT1 need backslashes.
const std::vector<std::string_view> kHistoryNotice = {
    "History reports are made with the Query and Report Writer (RW).",
    "Each period close appends the time sheet of the closed week to",
    "the history table TAHIST: one record per employee, time code and",
    "job class with the hours and the gross cost of that week.",
    "",
    "In RW select the table TAHIST, choose the fields (SOCSECNUM,",
    "TIMECODE, JOBCLASS, HOURS, COST), sort by SOCSECNUM and give",
    "criteria, for example TIMECODE = \"OT1\" for the overtime paid.",
    "Link PERSNL on SOCSECNUM to print the employees' names.",
    "",
    "At the end of the year the history is archived to a table named",
    "T + company code + year (for example TAAA2026), which RW reads",
    "the same way.",
};

}  // namespace

// The reference is to the one table of this file, which lives until the program ends, so callers
// may keep it and needn't copy. The table is filled during static initialization; a static
// initializer in another source file must not call this, as the table may not exist yet.
const std::vector<HelpTopic>& help_topics() {
  return kTopics;
}

// The same lifetime and start-up rule hold as for help_topics(). The lines come without line ends,
// so whoever writes them out has to add these.
const std::vector<std::string_view>& history_notice() {
  return kHistoryNotice;
}

}  // namespace kestrel::catalog
