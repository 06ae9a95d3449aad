// The validation run: evaluates every selected employee's punches day by day against his workrule and
// schedule, writes adjusted times and the generated cards, prints the "Time Card Report" and decides the
// company's "VR/TS Status".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value/value.h"
#include "shell/listing.h"
#include "shell/say_log.h"
#include "validation/heading.h"
#include "validation/records.h"
#include "validation/validation_data.h"

namespace kestrel::validation {

// What the selection screen hands to the run.
struct Selection {
  Date ws_start_d;
  Date ws_end_dat;
  std::string ws_comp = "ALL";    // "ALL" means any company
  std::string ws_wrk_cod = "99";  // "99" means any workrule
  std::string ws_alp_soc = " ";   // "S": social security order; anything else: name order
};

// The session facts the run reads.
struct Session {
  std::string comp;  // the signed-on company
  std::string phd;   // report heading
  Date asdte;        // week-end date
  Date today;
  std::string time_of_day;  // "HH:MM:SS", for the page headings
};

inline constexpr std::string_view kRangeTooLong = "Cannot extend beyond a week";
inline constexpr std::string_view kRangeIncomplete = "Enter both dates of the range";
inline constexpr std::string_view kRangeBackwards = "The range ends before it starts";
inline constexpr std::string_view kNoRecord = "employee has no record for the selected period.";
inline constexpr int kPageLimit = 60;

// The message with which a range is refused, or nothing for a range the run takes. Seven days (end minus
// start 6) are taken; an end before the start is taken and has no days.
std::optional<std::string> range_error(Date start, Date end);

// The status after a run: "0" when errors were printed under "Force VR/TS?", "1" when none were printed,
// otherwise the previous status.
std::string vr_ts_status(bool errors_printed, bool forcerun, std::string_view previous);

// One error cell of a card line: two characters, blanks when the card has no such error.
class Cell {
 public:
  // `code` cut or padded with blanks to two characters.
  Cell& operator=(std::string_view code) {
    text_[0] = code.size() > 0 ? code[0] : ' ';
    text_[1] = code.size() > 1 ? code[1] : ' ';
    return *this;
  }
  std::string_view text() const { return std::string_view(text_, sizeof text_); }
  operator std::string() const { return std::string(text()); }
  bool operator==(std::string_view other) const { return text() == other; }

 private:
  char text_[2] = {' ', ' '};
};

// The last schedule slot found (nsw_test); kept from day to day and from one employee to the next.
struct ScheduleSlot {
  std::string ws_tim_cod = "   ";
  Date ws_date;
  std::string ws_hr1 = "  ", ws_min1 = "  ", ws_hr2 = "  ", ws_min2 = "  ";
  std::string ws_job = "      ";
  bool operator==(const ScheduleSlot&) const = default;
};

// What one employee's evaluation leaves to the next: the schedule slot, and the time of the last start card
// (an end card with no start card before it measures from there).
struct CarriedState : ScheduleSlot {
  std::string ws_beg_hr = "  ", ws_beg_mi = "  ";
  bool operator==(const CarriedState&) const = default;
};

// The kinds of mark a run whose text goes to a SayLog records (see ValidationRun::log).
enum ReportMark : int {
  kEmployeeMark,   // the next employee of the run's list begins (the mark's row: his place in the list)
  kCardLineCheck,  // prt_rtn()'s page check: past the page, a new page naming the employee again
  kNoRecordCheck,  // no_record_line()'s page check: past the page, a new page
};

// The run's own variables, shared by reference with every procedure it calls.
struct ValidationRun : CarriedState {
  ValidationRun(ValidationData& data, shell::PageSink& out, Session session);

  ValidationData& data;
  shell::PageSink& out;
  Session session;
  // When set, the report's text goes here instead of `out`, and each page check is recorded as a mark for
  // the one who says the log into the report (rows then count from the row the log starts on); the run
  // never prints a heading. An employee's evaluation so recorded can run apart from the report.
  shell::SayLog* log = nullptr;
  void say(int row, int col, std::string_view text) {
    if (log != nullptr)
      log->say(row, col, text);
    else
      out.say(row, col, text);
  }
  // The page check before a line (a ReportMark): past kPageLimit, a new page.
  void page_check(ReportMark kind) {
    if (log != nullptr)
      log->mark(kind, ws_row);
    else if (ws_row > kPageLimit)
      new_page(kind);
  }
  void new_page(ReportMark kind);

  // Selection and report.
  Date ws_start_d, ws_end_dat;
  std::string ws_comp = "ALL";
  std::string ws_wrk_cod = "99";
  std::string ws_alp_soc = " ";
  std::string ws_prt_seq;
  std::string title;
  int ws_page_no = 0;
  // Made by the first tchead(); the pages differ in their number.
  std::optional<shell::PageHeading> heading;
  int ws_row = 0;
  // The texts of the run's days from ws_start_d on, each made when a card line first prints it; a card dated
  // outside them has its text made in line_date_text.
  std::array<std::string, 7> day_texts;
  // Whether each day of the run from ws_start_d on is a holiday: -1 until asked.
  std::array<signed char, 7> holidays{-1, -1, -1, -1, -1, -1, -1};
  std::string line_date_text;

  // The current employee.
  std::string ws_soc_num;
  std::string pcomp;
  Employee employee;                       // his "PERSNL" record
  Workrule workrule;                       // his workrule, empty when the code is missing
  const Workrule* workrule_row = nullptr;  // the table's row `workrule` was copied from
  bool workrule_known = false;
  double wrlunch = 0;
  bool useshd = false;
  // Whether a start card has set ws_beg_hr and ws_beg_mi since the run began, and whether an end card read
  // them before one did (then the time came from the state the run was started with).
  bool start_card_seen = false;
  bool carried_start_read = false;

  // The day and the shift.
  Date ws_var_dat;
  double ws_clc_lch = 0;
  int ws_recs_sh = 0;
  double ws_beg_tim = 0, ws_end_tim = 0;
  double ws_tim_wrk = 0;
  double ws_total_w = 0;
  bool ws_susp = false;
  std::string ws_prt_err = " ";
  Cell earr, edpt, econ, emis, edup, ejob, elun, eot;

  // The current employee's cards in "TASSN" order and the current one; `cur == cards.size()` is past his
  // last.
  std::vector<Card> cards;
  size_t cur = 0;

  // tim_adjust()'s rounding of the two-digit minutes to the time unit it rounded to last, each minute worked
  // out the first time a card has it.
  struct MinuteRounding {
    double unit = 0;
    struct Result {
      bool known = false;
      bool fits = false;  // the rounded minute lies from 0 to 99 (only an absurd unit passes them)
      char text[2] = {};  // the rounded minute's two digits
      int carry = 0;      // the hours it carries into the hour
    };
    std::array<Result, 100> of;
  };
  MinuteRounding minute_rounding;

  bool at_end() const { return cur >= cards.size(); }
  Card& card() { return cards.at(cur); }
  // The card after the current one, when it is the same employee's.
  const Card* next_card() const { return cur + 1 < cards.size() ? &cards[cur + 1] : nullptr; }
  void clear_cells();
  // Stores what the evaluation changed on the current card: noted here, written by write_cards() once the
  // employee is done.
  void put_card() {
    if (card().recno == 0) return;
    if (put.size() < cards.size()) put.resize(cards.size(), 0);
    put[cur] = 1;
  }
  // TAHOLD's answer for a day, asked once per day of the run.
  bool is_holiday(Date day);
  void write_cards();
  std::vector<char> put;  // put[i]: cards[i] was put (a card that is no table record never is)
};

// `text` cut or padded with blanks to `width` characters, as pad() gives it, into `out` (which keeps its
// storage).
inline void assign_padded(std::string& out, std::string_view text, size_t width) {
  const size_t n = std::min(width, text.size());
  if (out.size() != width) {
    out.assign(text.substr(0, n));
    out.resize(width, ' ');
    return;
  }
  // Mostly `out` has the width already (a time part or a code filled over and over): written in place.
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  for (size_t i = n; i < width; ++i) out[i] = ' ';
}

// Schedule lookup. Without an argument: does the schedule write `ws_var_dat`? (The slot found is left in
// ws_tim_cod, ws_date, ws_hr1, ws_min1, ws_hr2, ws_min2, ws_job.) With an argument, whatever its value: does
// `ws_soc_num` have a schedule record at all? (Nothing else changes.)
bool nsw_test(ValidationRun& run);
bool nsw_test(ValidationRun& run, const Value& any);
// What nsw_test() finds in the schedule `s` for `day`: the slot taken into `slot`, or nothing (the slot
// left as it was). The answer: whether the slot writes the day.
std::optional<bool> find_slot(const Schedule& s, Date day, ScheduleSlot& slot);

// Punch evaluation of the current card (it may move on through a lunch run or a break pair).
void tce2(ValidationRun& run);
// Rounds the current card up to the workrule's unit.
void tim_adjust(ValidationRun& run);
// Arrival and departure windows of the current start or end card.
void arv_grace(ValidationRun& run);
void lve_grace(ValidationRun& run);

// Prints `card`'s line; with `last` it first books and prints the hours of the shift it ends.
void prt_rtn(ValidationRun& run, const Card& card, bool last);
// The employee's total lines.
void weektot(ValidationRun& run);
// Append the day's start and end card from the schedule slot or the workrule's day (holiday), printing the
// start card; the end card becomes the current card.
void writsch(ValidationRun& run);
void writhol(ValidationRun& run);
// The page heading with the run's facts; counts the page and sets ws_row.
void tchead(ValidationRun& run);

enum class RunOutcome {
  kCompleted,
  kRefused,          // the range was refused; nothing changed
  kPrinterNotReady,  // the printer was abandoned; PROCFLG was cleared, nothing else changed
  kPrinterFailed,    // the printer failed during the report (message): the cards were validated, the status
                     // was left as it was, since the report that says what it found was not printed whole
};

struct RunResult {
  RunOutcome outcome = RunOutcome::kCompleted;
  std::string message;          // the refusal, or the printer's error
  bool errors_printed = false;  // an error line was printed
  std::string gohead;           // the company's status after the run (unchanged unless completed)
  int pages = 0;
};

// One employee's evaluation: his report lines, his cards written and his generated days appended.
void validate_employee(ValidationRun& run, const Employee& e);

// The run after its selection screen. The employees are evaluated on up to `threads` threads (0: the
// machine's, parallel::thread_count); the report, the cards and the status come out the same with any number.
RunResult timcrep(ValidationData& data, shell::PageSink& out, const Session& session,
                  const Selection& selection, unsigned threads = 0);

}  // namespace kestrel::validation
