// The time sheet run: prices the validated time cards into "TASHEET" and prints the "Time Sheet Report".
//
// timsrep_body() is the run after its selection screen and its status warning: the caller (the menu entry
// timsrep) shows those and the questions, then hands the answers over in a Selection.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>

#include "foundation/value/value.h"
#include "shell/listing.h"
#include "shell/say_log.h"
#include "timesheet/pictures.h"
#include "timesheet/records.h"
#include "timesheet/tables.h"

namespace kestrel::timesheet {

// The system's texts of the run, for the screens around it.
inline constexpr const char* kTimeSheetTitle = "Time Sheet Report";
inline constexpr const char* kTimeSheetScreenTitle = " Time Sheet Report ";
inline constexpr const char* kTimeSheetMenuMessage = "Extends gross costs for validated records ";
inline constexpr const char* kCautionErrors = "CAUTION errors exist in Time Cards. Please run VR.";
inline constexpr const char* kStillContinue = "Do you still wish to continue";
inline constexpr const char* kSingleSheetQuestion = "Do you want single sheet for each employee";
inline constexpr const char* kCannotExtend = "Cannot extend beyond a week";
inline constexpr const char* kRangeBackwards = "The range ends before it starts";
inline constexpr const char* kSelectionComplete = "Selection complete";
inline constexpr const char* kNoRecordText = "employee has no record for the selected period.";

// The signed-on session as the run sees it.
struct Session {
  std::string comp;         // signed-on company (COMP)
  std::string phd;          // report heading (PHD)
  Date asdte;               // week-end date (ASDTE)
  std::string time_of_day;  // "HH:MM:SS", printed in the page heading
  Date today;               // printed in the page heading
};

// The answers of the selection screen and the single-sheet question.
struct Selection {
  Date ws_start_d;
  Date ws_end_dat;
  std::string ws_comp = "ALL";    // "ALL": every company
  std::string ws_wrk_cod = "99";  // "99": every workrule
  std::string ws_alp_soc;         // "S": social security order; anything else: name order
  bool skipag = false;            // a new page after every employee
  // The threads that price the employees: 1 the calling thread alone, 0 the machine's default
  // (parallel::thread_count() of no setting). The report and the tables come out the same with any number.
  unsigned threads = 0;
};

// True when the time sheet should warn before it runs: the last validation did not end clean ("1").
bool needs_status_warning(const Company& signed_on);
// The selection screen's refusal of a range longer than seven days (kCannotExtend) or one that ends before
// it starts (kRangeBackwards), or nullopt.
std::optional<std::string> selection_error(const Selection& selection);

// The page checks of the run: where a row past a limit starts a new page (see turn_page()).
enum PageCheck : int {
  kNoRecordPage,  // before an employee without cards: past row 60, the page goes on at row 12
  kPricedPage,    // before a priced line: past row 57, at row 10, and the employee is named again
  kSummaryPage,   // before a row of the summary: past row 56, at row 11
  kEmployeePage,  // after an employee, with a page for each: always, at row 11
};
// The marks around the employee's name at the start of his first row, in a record of the run's text: a
// kPricedPage check that starts a new page says it again.
inline constexpr int kNameFrom = 10, kNameTo = 11;

// The run's state, shared by the procedures of the run. Names follow the run's own variables.
struct TimeSheetRun {
  TimeSheetRun(TimeSheetTables& tables, shell::PageSink* printer, Session session,
               const Selection& selection);

  TimeSheetTables& tables;
  // Where the report's text goes: the printer, or (a part of the employees priced on another thread) a
  // record of it, said into the report later, where its page checks are recorded as marks and its rows
  // count from where the part starts.
  shell::PageSink* printer = nullptr;
  shell::SayLog* log = nullptr;
  Session session;

  Date ws_start_d, ws_end_dat;
  std::string ws_comp, ws_wrk_cod, ws_alp_soc, ws_prt_seq;
  bool skipag = false;
  std::string title = kTimeSheetTitle;
  int ws_page_no = 0;
  int ws_row = 0;

  std::string ws_soc_num, pcomp, pwr;
  double wrlunch = 0;  // default lunch minutes of the employee
  double lunch = 0;    // lunch minutes to deduct at the shift's end card
  double bglunch = 0, edlunch = 0;
  double beg_adj_ti = 0, end_adj_ti = 0;  // segment start and end, minutes after midnight
  std::string_view prevjob, prevcode;     // of the card before the current one
  double ws_worktim = 0;                  // the segment's minutes, then hours
  double weekhrs = 0;                     // the employee's regular hours in this run
  double ws_pay_rat = 0;
  double ws_diff = 0, ws_diff_pa = 0;
  double ws_overtim = 0, ws_amount = 0;
  std::string_view prntimcd;  // the time code of the line being printed (a card's or the workrule's)
  double prnt_fctr = 0, prnt_hrs = 0;

  // The current records: the employee, his workrule, the card that closes the segment being priced, and the
  // job class the segment is booked to (blank fields when a code is not in its table).
  Employee employee;
  Workrule workrule;
  std::optional<std::string> workrule_code;  // the code `workrule` was looked up by
  double differentials[7] = {};              // the workrule's differential of each weekday, Sunday first
  // The workrule's flags, read once for each workrule: lunch required, lunch paid, daily differential pay,
  // daily overtime.
  bool lunch_required = false, paid_lunch = false, daily_pay = false, daily_ot = false;
  std::span<const PunchCard> cards;  // the employee's cards
  PunchCard card;
  const JobClass* job_class = nullptr;
  std::string line;  // reused by the priced lines
  struct Amount {
    bool valid = false;
    double value = 0;
    std::string text;  // value in the money picture
  };
  // The texts of the last two values of each amount column of the priced lines, and which of the two the
  // next new value replaces: a segment with daily overtime prints two lines whose amounts alternate.
  struct AmountTexts {
    Amount kept[2];
    int next = 0;
  };
  AmountTexts amounts[5];
  AmountTexts ot_amounts[5];       // of the weekly overtime lines
  AmountTexts summary_amounts[4];  // of the summaries: a line's hours and costs, the total's
  // The texts of the dates of the selected week (the first at ws_start_d) as the priced lines show them, and
  // of the last other date.
  std::string week_date_texts[7];
  Date line_date;
  std::string line_date_text;
  shell::HeadingBlock heading;                     // the page heading, made once
  std::optional<shell::PageHeading> page_heading;  // `heading` composed into its rows (for `title`)
  // The code tables as far as the run has looked them up.
  std::map<std::string, double, std::less<>> factors;
  std::map<std::string, JobClass, std::less<>> job_classes;
  // What an employee leaves to the next in card and ws_pay_rat (the weekly overtime of an employee who
  // priced no segment reads them): whether the run has set them itself since `carried` was reset, and
  // whether it read them before (a part priced on another thread does not know them).
  struct Carried {
    bool card_set = false, rate_set = false, read_unset = false;
  } carried;
};

enum class RunOutcome {
  kCompleted,         // "TASHEET" rebuilt, report printed, status "2"
  kPrinterAbandoned,  // nothing changed
  kPrinterFailed,     // the printer failed during the report (printer.failure() says how); the status was
                      // left as it was, and the caller undoes the run's table changes
};

// The run: checks the printer, empties "TASHEET", prices every selected employee's cards, prints the report
// and sets the signed-on company's status to "2" (not when the printer failed on the way).
RunOutcome timsrep_body(TimeSheetTables& tables, shell::PageSink& printer, const Session& session,
                        const Selection& selection);

// The procedures of the run, over its state.
// Prices one selected employee with his cards: his priced lines, weekly overtime and summary.
void price_employee(TimeSheetRun& run, const Employee& e, std::span<const PunchCard> cards);
// Acts on a page check in the report at run.ws_row: the heading of a new page and the row the page goes on
// at when the check calls for one (true then).
bool turn_page(TimeSheetRun& run, PageCheck check);
// Walks the current employee's cards (run.employee, his workrule set) and prices every segment.
void segment_walk(TimeSheetRun& run, std::span<const PunchCard> cards);
// Prices the segment of run.ws_worktim minutes closed by run.card and posts it.
void time_calc(TimeSheetRun& run);
// The current employee's weekly overtime.
void weekot(TimeSheetRun& run);
// The current employee's summary of his "TASHEET" records.
void sumry_rtn(TimeSheetRun& run);
// Page heading; leaves ws_row at 12.
void tshead(TimeSheetRun& run);
// One priced line.
void prtrtn(TimeSheetRun& run);

// The daily overtime band (0, 1 or 2) that prices a segment of `hours`, or nullopt when the segment has no
// daily overtime and is paid in full as regular hours. See RULES.md.
std::optional<int> daily_ot_band(const Workrule& workrule, double hours);

// The weekday differential field of a date: "WR_" + the first three letters of its weekday + "_DIF"; empty
// for the empty date.
std::string differential_field(Date date);

}  // namespace kestrel::timesheet
