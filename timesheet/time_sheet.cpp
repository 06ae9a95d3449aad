// The time sheet run: prices the validated time cards into "TASHEET" and prints the "Time Sheet Report".
#include "timesheet/time_sheet.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

#include "timesheet/threaded_run.h"

namespace kestrel::timesheet {

namespace {

const NumberPicture kMoney("999.99");
// The job class under the heading's "Class" (column 41, one blank before the description at 48: a six-letter
// class at 42 would run into it).
constexpr int kClassColumn = 41;
// A priced line's first column (its date).
constexpr int kPricedFrom = 32;
const NumberPicture kCost("9,999.99");
constexpr const char* kSsnPicture = "999-99-9999";

shell::HeadingBlock page_heading(const TimeSheetRun& run);

bool lunch_required(const Workrule& wr) {
  return !same_code(wr.wr_lnch_rq, "N");
}
bool is_yes(std::string_view flag) {
  return same_code(flag, "Y");
}
// Whether a card's code differs from the last card's (trailing blanks aside); a card's code is mostly the
// very text of the card's before. Both are the cards' texts of the field's width, compared at once.
template <size_t N>
bool other_code(const char (&code)[N], std::string_view before) {
  const std::string_view a(code, N);
  if (before.size() == N && std::memcmp(code, before.data(), N) == 0) return false;
  return !same_code(a, before);
}

// The factor of a time code (0 when the code is missing); each code is looked up once in a run.
double factor_of(TimeSheetRun& run, std::string_view code) {
  auto it = run.factors.find(code);
  if (it == run.factors.end()) {
    const std::optional<TimeCode> tc = run.tables.find_time_code(code);
    it = run.factors.emplace(std::string(code), tc ? tc->factor : 0.0).first;
  }
  return it->second;
}

std::string_view descr5(const JobClass& jc) {
  return std::string_view(jc.descr).substr(0, 5);
}

// A job class, blank when the code is missing; each code is looked up once in a run.
const JobClass& job_class_or_blank(TimeSheetRun& run, std::string_view code) {
  auto it = run.job_classes.find(code);
  if (it == run.job_classes.end())
    it = run.job_classes.emplace(std::string(code), run.tables.find_job_class(code).value_or(JobClass{}))
             .first;
  return it->second;
}

// Adds hours and cost into the employee's record of time code and job class, appending it when missing.
void post(TimeSheetRun& run, std::string_view timecode, std::string_view jobclass, double hours,
          double cost) {
  run.tables.add_to_sheet_line(run.ws_soc_num, timecode, jobclass, hours, cost);
}

// A text laid over a row's line composed from column `from` on, as say() lays it over the printer's line:
// the row's texts are composed first and said once.
void lay(std::string& line, int from, int col, std::string_view text) {
  const size_t at = static_cast<size_t>(col - from);
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  std::copy(text.begin(), text.end(), line.begin() + static_cast<std::ptrdiff_t>(at));
}

// Text at a row: into the report, or into the record of the run's text.
void say_at(TimeSheetRun& run, int row, int col, std::string_view text) {
  if (run.log != nullptr)
    run.log->say(row, col, text);
  else
    run.printer->say(row, col, text);
}

void say(TimeSheetRun& run, int col, std::string_view text) {
  say_at(run, run.ws_row, col, text);
}

// A page check at run.ws_row: acted on in the report (true when it started a new page), or recorded as a
// mark to act on when the record is said.
bool page_check(TimeSheetRun& run, PageCheck check) {
  if (run.log == nullptr) return turn_page(run, check);
  run.log->mark(check, run.ws_row);
  return false;
}

// The five amounts of a priced line (rate, factor, hours, differential, cost): their columns.
constexpr int kAmountColumns[] = {68, 76, 84, 91, 99};

bool selected(const TimeSheetRun& run, const Employee& e) {
  if (!same_code(run.ws_wrk_cod, "99") && !same_code(e.workrule, run.ws_wrk_cod)) return false;
  if (!same_code(run.ws_comp, "ALL") && !same_code(e.company, run.ws_comp)) return false;
  return true;
}

void print_no_record(TimeSheetRun& run, const Employee& e) {
  run.ws_row += 1;
  page_check(run, kNoRecordPage);
  say(run, 1, picture_text(e.socsecnum, kSsnPicture));
  say(run, 14, e.lname);
  say(run, 31, e.fname);
  say(run, 48, kNoRecordText);
  run.ws_row += 2;
}

// The employee's number and name at the start of the current row.
void say_employee(TimeSheetRun& run) {
  const Employee& e = run.employee;
  say(run, 1, picture_text(e.socsecnum, kSsnPicture));
  // trim(lname) + "," + trim(fname), its first 16 characters.
  char name[16];
  size_t n = 0;
  for (std::string_view text : {trim_view(e.lname), std::string_view(","), trim_view(e.fname)}) {
    const size_t take = std::min(text.size(), sizeof name - n);
    std::copy_n(text.begin(), take, name + n);
    n += take;
  }
  say(run, 14, std::string_view(name, n));
}

// The weekday differential fields, Sunday first.
constexpr const char* kDifferentialFields[] = {"WR_SUN_DIF", "WR_MON_DIF", "WR_TUE_DIF", "WR_WED_DIF",
                                               "WR_THU_DIF", "WR_FRI_DIF", "WR_SAT_DIF"};

// The employee's workrule (blank when the code is missing), looked up again only when it is another code
// than the last employee's.
void use_workrule(TimeSheetRun& run, const std::string& code) {
  if (run.workrule_code == code) return;
  run.workrule = run.tables.find_workrule(code).value_or(Workrule{});
  run.workrule_code = code;
  for (size_t d = 0; d < std::size(kDifferentialFields); ++d)
    run.differentials[d] = run.workrule.number_field(kDifferentialFields[d]).value_or(0.0);
  run.lunch_required = lunch_required(run.workrule);
  run.paid_lunch = is_yes(run.workrule.wr_pd_lnch);
  run.daily_pay = is_yes(run.workrule.wr_dly_pay);
  run.daily_ot = is_yes(run.workrule.wr_use_ot);
}

// The workrule's differential for the weekday of `date` (0 for the empty date).
double differential_of(const TimeSheetRun& run, Date date) {
  const int dow = date.dow();
  return dow >= 1 && dow <= 7 ? run.differentials[dow - 1] : 0.0;
}

// The end of a segment closed by the current card: its adjusted time, a day later when it lies before the
// start.
void close_at(TimeSheetRun& run) {
  run.end_adj_ti = run.card.adjusted;
  if (run.end_adj_ti < run.beg_adj_ti) run.end_adj_ti += 1440;
}

}  // namespace

void price_employee(TimeSheetRun& run, const Employee& e, std::span<const PunchCard> cards) {
  run.wrlunch = 0;
  run.ws_soc_num = e.socsecnum;
  run.employee = e;
  run.cards = cards;
  if (cards.empty()) {
    print_no_record(run, e);
    return;
  }
  run.pcomp = e.company;
  run.pwr = e.workrule;
  use_workrule(run, e.workrule);
  run.wrlunch = run.lunch_required ? run.workrule.wr_brk_dur : 0;
  run.prevjob = cards.front().jobclass();
  run.prevcode = cards.front().timecode();

  // His first priced line shares this row.
  if (run.log != nullptr) run.log->mark(kNameFrom, run.ws_row);
  say_employee(run);
  if (run.log != nullptr) run.log->mark(kNameTo, run.ws_row);
  run.ws_row -= 1;

  run.lunch = run.wrlunch;
  run.beg_adj_ti = run.end_adj_ti = 0;
  segment_walk(run, cards);
  weekot(run);
  sumry_rtn(run);
  if (run.skipag) page_check(run, kEmployeePage);
}

bool turn_page(TimeSheetRun& run, PageCheck check) {
  // The row a check lets the page go on to, and the row the new page goes on at.
  struct Rule {
    int last_row, next_row;
  };
  static constexpr Rule kRules[] = {
      {60, 12},                               // kNoRecordPage: the heading's own row
      {57, 10},                               // kPricedPage
      {56, 11},                               // kSummaryPage
      {std::numeric_limits<int>::min(), 11},  // kEmployeePage
  };
  const Rule& rule = kRules[check];
  if (run.ws_row <= rule.last_row) return false;
  tshead(run);
  run.ws_row = rule.next_row;
  return true;
}

bool needs_status_warning(const Company& signed_on) {
  return !same_code(signed_on.gohead, "1");
}

std::optional<std::string> selection_error(const Selection& selection) {
  if (selection.ws_end_dat.julian() - selection.ws_start_d.julian() > 6) return std::string(kCannotExtend);
  // No days: the run would empty the sheet, price nothing and record "time sheet run".
  if (selection.ws_end_dat < selection.ws_start_d) return std::string(kRangeBackwards);
  return std::nullopt;
}

TimeSheetRun::TimeSheetRun(TimeSheetTables& t, shell::PageSink* p, Session s, const Selection& sel)
    : tables(t),
      printer(p),
      session(std::move(s)),
      ws_start_d(sel.ws_start_d),
      ws_end_dat(sel.ws_end_dat),
      ws_comp(sel.ws_comp),
      ws_wrk_cod(sel.ws_wrk_cod),
      ws_alp_soc(sel.ws_alp_soc),
      skipag(sel.skipag) {
  ws_prt_seq = same_code(ws_alp_soc, "S") ? "Social Security" : "Name";
}

RunOutcome timsrep_body(TimeSheetTables& tables, shell::PageSink& printer, const Session& session,
                        const Selection& selection) {
  TimeSheetRun run(tables, &printer, session, selection);
  // The printer is checked before "TASHEET" is emptied: a run given up at the printer must leave the last
  // time sheet in place, since the status still says it has been run and the period close would file an
  // empty sheet.
  if (!printer.start()) return printer.failure() ? RunOutcome::kPrinterFailed : RunOutcome::kPrinterAbandoned;
  // The cards are read on other threads while the employees are.
  const unsigned threads = pricing_threads(selection);
  if (threads > 1) tables.start_reading_cards(threads);
  const std::vector<Employee> employees = tables.employees(same_code(run.ws_alp_soc, "S"), threads);
  std::vector<const Employee*> chosen;
  for (const Employee& e : employees)
    if (selected(run, e)) chosen.push_back(&e);
  // Done before the first employee is said, while the threads that price the employees start on them (the
  // sheet is written only once the employees are said).
  const auto empty_sheet_and_head = [&] {
    if (same_code(run.ws_comp, "ALL")) {
      tables.clear_sheet();
    } else {
      // A run for one company empties that company's sheet only: emptying the others would leave a company
      // whose status says its sheet is done with nothing for its period close to file into history.
      std::vector<std::string> theirs;
      for (const Employee& e : employees)
        if (same_code(e.company, run.ws_comp)) theirs.push_back(e.socsecnum);
      tables.remove_sheet_lines(theirs);
    }
    run.title = kTimeSheetTitle;
    run.heading = page_heading(run);
    run.page_heading.reset();
    tshead(run);
  };
  price_employees(run, chosen, selection, empty_sheet_and_head);
  printer.finish();
  if (printer.failure()) return RunOutcome::kPrinterFailed;
  tables.set_status(session.comp, "2");
  return RunOutcome::kCompleted;
}

void segment_walk(TimeSheetRun& run, std::span<const PunchCard> cards) {
  const Workrule& wr = run.workrule;
  for (size_t i = 0; i < cards.size() && !(cards[i].date > run.ws_end_dat); ++i) {
    run.card = cards[i];
    run.carried.card_set = true;
    const PunchCard& c = cards[i];
    if (c.punch == '1') {
      run.beg_adj_ti = c.adjusted;
      // A new shift starts with the default lunch: lunch counted in a shift that never reached its end card
      // belongs to that shift, not to this one.
      run.lunch = run.wrlunch;
    } else if (c.punch == '2' || other_code(c.jobclass_text, run.prevjob) ||
               other_code(c.timecode_text, run.prevcode)) {
      close_at(run);
      run.ws_worktim = run.end_adj_ti - run.beg_adj_ti;
      time_calc(run);
      run.beg_adj_ti = run.end_adj_ti;
    } else if ((c.punch == ' ' || c.punch == 'B') && !run.paid_lunch) {
      // A lunch or break card pairs only with the next card when that is of its own kind. A card without its
      // partner (a forgotten lunch return) is passed over and the shift keeps its default lunch: taking the
      // end card or the next day's start card as the partner would measure a "lunch" of hours and carry it
      // into the next shift.
      if (i + 1 < cards.size() && cards[i + 1].punch == c.punch) {
        run.bglunch = c.adjusted;
        ++i;
        run.card = cards[i];
        run.edlunch = cards[i].adjusted;
        if (run.edlunch < run.bglunch) run.edlunch += 1440;
        // A lunch pair replaces the default lunch; a break pair adds to it.
        if (c.punch == ' ') run.lunch -= run.wrlunch;
        run.lunch += run.edlunch - run.bglunch;
      }
    } else if (c.punch == '9') {
      close_at(run);
      if (run.lunch == 0 && run.lunch_required) run.lunch = wr.wr_brk_dur;
      run.ws_worktim = run.end_adj_ti - run.beg_adj_ti - run.lunch;
      time_calc(run);
      run.lunch = run.wrlunch;
      run.bglunch = run.edlunch = 0;
    }
    run.prevjob = cards[i].jobclass();
    run.prevcode = cards[i].timecode();
  }
}

std::string differential_field(Date date) {
  const int dow = date.dow();
  if (dow < 1 || dow > 7) return "";
  return kDifferentialFields[dow - 1];
}

std::optional<int> daily_ot_band(const Workrule& wr, double hours) {
  if (!is_yes(wr.wr_use_ot) || !(hours > wr.wr_wk_dal)) return std::nullopt;
  std::optional<int> covering;
  for (int k = 0; k < 3; ++k) {
    const OtBand& b = wr.bands[static_cast<size_t>(k)];
    if (hours > b.over && hours <= b.under) covering = k;  // a later band replaces an earlier one
  }
  if (covering) return covering;
  // No band covers the segment: the band in use with the highest "over" hours that the segment passes
  // prices the excess, so a longer day never earns less than a shorter one. A band is in use when its
  // "under" hours lie above its "over" hours.
  std::optional<int> reached;
  for (int k = 0; k < 3; ++k) {
    const OtBand& b = wr.bands[static_cast<size_t>(k)];
    if (b.under <= b.over || !(hours > b.over)) continue;
    if (!reached || b.over >= wr.bands[static_cast<size_t>(*reached)].over) reached = k;
  }
  return reached;
}

void time_calc(TimeSheetRun& run) {
  const Workrule& wr = run.workrule;
  // The segment is paid under the time code and booked to the job class in force while it was worked: those
  // of the card before its closing card. The closing card (a "2", or a card with another code or class)
  // carries what the next segment is worked under.
  const std::string_view code = run.prevcode;
  run.ws_overtim = run.ws_amount = run.ws_diff = run.ws_diff_pa = 0;
  run.prntimcd = code;
  run.prnt_fctr = 1.00;
  run.ws_worktim = round_cents(run.ws_worktim / 60);
  if (run.daily_pay) run.ws_diff = differential_of(run, run.card.date);

  // Another class than his own pays its rate when that is more than his.
  run.job_class = &job_class_or_blank(run, run.prevjob);
  run.ws_pay_rat = run.employee.rate;
  run.carried.rate_set = true;
  if (!same_code(run.prevjob, run.employee.job_class)) {
    run.ws_pay_rat = std::max(run.job_class->rate, run.employee.rate);
  }

  // daily_ot_band() has no band for a workrule without daily overtime.
  if (const std::optional<int> band = run.daily_ot ? daily_ot_band(wr, run.ws_worktim) : std::nullopt) {
    const OtBand& b = wr.bands[static_cast<size_t>(*band)];
    run.ws_overtim = round_cents(run.ws_worktim - wr.wr_wk_dal);
    run.ws_diff_pa = run.ws_diff * run.ws_overtim;
    const double f = factor_of(run, b.factor);
    run.prntimcd = b.factor;
    run.prnt_fctr = f;
    run.ws_amount = run.ws_pay_rat * f * run.ws_overtim + run.ws_diff_pa;
    post(run, run.prntimcd, run.prevjob, run.ws_overtim, round_cents(run.ws_amount));
    run.prnt_hrs = run.ws_overtim;
    prtrtn(run);
    run.ws_worktim = round_cents(run.ws_worktim - run.ws_overtim);
  }

  const double f = factor_of(run, code);
  run.ws_diff_pa = run.ws_diff * run.ws_worktim;
  run.ws_amount = run.ws_pay_rat * f * run.ws_worktim + run.ws_diff_pa;
  post(run, code, run.prevjob, run.ws_worktim, round_cents(run.ws_amount));
  run.prntimcd = code;
  run.prnt_fctr = f;
  run.prnt_hrs = run.ws_worktim;
  run.weekhrs = round_cents(run.weekhrs + run.ws_worktim);
  prtrtn(run);
}

namespace {
// The text of an amount in a picture (each column's texts always in one): the rate, the factor and often the
// hours repeat from line to line, so a column's last texts are kept.
std::string_view amount_text(TimeSheetRun::AmountTexts& texts, double value,
                             const NumberPicture& picture = kMoney) {
  for (const TimeSheetRun::Amount& a : texts.kept)
    if (a.valid && a.value == value) return a.text;
  TimeSheetRun::Amount& a = texts.kept[texts.next];
  texts.next = 1 - texts.next;
  a.valid = true;
  a.value = value;
  a.text.resize(picture.size());
  picture.format(value, a.text.data());
  return a.text;
}
}  // namespace

void weekot(TimeSheetRun& run) {
  const Workrule& wr = run.workrule;
  if (run.weekhrs > wr.wr_wk_hr) {
    if (!run.carried.card_set || !run.carried.rate_set) run.carried.read_unset = true;
    run.ws_worktim = round_cents(run.weekhrs - wr.wr_wk_hr);
    const double f = factor_of(run, wr.wr_wk_ot);
    run.ws_amount = run.ws_pay_rat * f * run.ws_worktim;
    post(run, wr.wr_wk_ot, run.employee.job_class, run.ws_worktim, round_cents(run.ws_amount));
    run.ws_row += 1;
    // Composed from column 32 as a priced line is.
    std::string& line = run.line;
    line.clear();
    auto put = [&line](int col, std::string_view text) { lay(line, kPricedFrom, col, text); };
    put(32, "OT");
    put(kClassColumn, run.employee.job_class);
    // The description is that of his last card's class, as on the priced lines the class table stands there.
    put(48, descr5(job_class_or_blank(run, run.card.jobclass())));
    put(56, run.employee.workrule);
    put(61, wr.wr_wk_ot);
    const double amounts[] = {run.ws_pay_rat, f, run.ws_worktim, 0.0, run.ws_amount};
    for (size_t i = 0; i < std::size(amounts); ++i)
      lay(line, kPricedFrom, kAmountColumns[i], amount_text(run.ot_amounts[i], amounts[i]));
    say(run, kPricedFrom, line);
  }
  run.weekhrs = 0;
}

namespace {
// Two sheet lines in the order of the sheet's key (employee, time code, job class).
int compare_keys(const SheetLine& a, const SheetLine& b) {
  if (const int c = compare_padded(a.socsecnum, b.socsecnum, kSocsecnumWidth)) return c;
  if (const int c = compare_padded(a.timecode, b.timecode, kTimeCodeWidth)) return c;
  return compare_padded(a.jobclass, b.jobclass, kJobClassWidth);
}
}  // namespace

void sumry_rtn(TimeSheetRun& run) {
  auto next_row = [&run] {
    run.ws_row += 1;
    page_check(run, kSummaryPage);
  };
  next_row();
  run.ws_row += 1;
  say(run, 30, "Totals:  Time Code  Job Class        Hours         Costs");
  say_at(run, run.ws_row + 1, 30, "         ---------  ---------        -----         -----");
  run.ws_row += 2;

  // "TEMP": his records sorted by time code and job class, one per key (the first of a key takes the sums).
  std::vector<SheetLine> temp = run.tables.sheet_lines_of(run.ws_soc_num);
  const auto key_less = [](const SheetLine& a, const SheetLine& b) { return compare_keys(a, b) < 0; };
  if (!std::is_sorted(temp.begin(), temp.end(), key_less))
    std::stable_sort(temp.begin(), temp.end(), key_less);
  // The lines of a key summed into the first of them, in place.
  size_t kept = 0;
  for (size_t i = 0; i < temp.size(); ++i) {
    if (kept > 0 && compare_keys(temp[kept - 1], temp[i]) == 0) {
      temp[kept - 1].hours = round_cents(temp[kept - 1].hours + temp[i].hours);
      temp[kept - 1].cost = round_cents(temp[kept - 1].cost + temp[i].cost);
    } else {
      if (kept != i) temp[kept] = std::move(temp[i]);
      ++kept;
    }
  }
  temp.resize(kept);
  run.tables.write_temp(temp);

  double total_hours = 0;
  double total_cost = 0;
  std::string& row = run.line;
  for (const SheetLine& l : temp) {
    // The row's texts composed from column 43 and said at once (nothing else stands on it).
    row.clear();
    lay(row, 43, 43, l.timecode);
    lay(row, 43, 54, l.jobclass);
    lay(row, 43, 66, amount_text(run.summary_amounts[0], l.hours));
    lay(row, 43, 78, amount_text(run.summary_amounts[1], l.cost, kCost));
    say(run, 43, row);
    next_row();
    total_hours = round_cents(total_hours + l.hours);
    total_cost = round_cents(total_cost + l.cost);
  }
  say(run, 65, "-------   -----------");
  run.ws_row += 1;
  {
    row.clear();
    // "Company: " + pcomp + " Workrule: " + pwr, laid text after text.
    int col = 2;
    for (std::string_view text : {std::string_view("Company: "), std::string_view(run.pcomp),
                                  std::string_view(" Workrule: "), std::string_view(run.pwr)}) {
      lay(row, 2, col, text);
      col += static_cast<int>(text.size());
    }
    lay(row, 2, 66, amount_text(run.summary_amounts[2], total_hours));
    lay(row, 2, 78, amount_text(run.summary_amounts[3], total_cost, kCost));
    lay(row, 2, 90, "Sign:__________________________________ ");
    say(run, 2, row);
  }
  run.ws_row += 1;
  say(run, 65, "-------   -----------");
  run.ws_row += 1;
}

namespace {
// The page heading of the run, its page number aside.
shell::HeadingBlock page_heading(const TimeSheetRun& run) {
  const Session& s = run.session;
  shell::HeadingBlock h;
  h.time_of_day = s.time_of_day;
  h.today = s.today;
  h.comp = s.comp;
  h.phd = s.phd;
  h.title = run.title;
  h.asdte = s.asdte;
  h.selection =
      shell::selection_line(run.ws_prt_seq, run.ws_wrk_cod, run.ws_start_d, run.ws_end_dat, run.ws_comp);
  h.captions = {
      {{1, "Soc Sec"}, {42, "Job"}, {55, "Work"}, {61, "Time"}, {78, "Pay"}, {101, "Labor"}},
      {{3, "Num"},
       {13, "Name"},
       {32, "Date"},
       {41, "Class  Desc"},
       {55, "Rule"},
       {61, "Code"},
       {69, "Rate"},
       {74, " X Fact"},
       {83, "X  Hrs "},
       {90, " + Diff"},
       {97, " =  Costs"},
       {110, "Edit Messages"}},
      {{1, shell::dashes(shell::kListingWidth)}},
  };
  return h;
}
}  // namespace

void tshead(TimeSheetRun& run) {
  run.ws_page_no += 1;
  if (!run.page_heading || run.heading.title != run.title) {
    run.heading.title = run.title;
    run.page_heading.emplace(run.heading);
  }
  run.heading.page_no = run.ws_page_no;
  run.page_heading->print(*run.printer, run.ws_page_no);
  run.ws_row = 12;
}

namespace {
// A priced line's date as dtoc() gives it: each day of the week is worked out once in a run.
std::string_view date_text(TimeSheetRun& run, Date date) {
  const int32_t day = date.julian() - run.ws_start_d.julian();
  if (!date.empty() && !run.ws_start_d.empty() && day >= 0 && day < 7) {
    std::string& text = run.week_date_texts[day];
    if (text.empty()) text = date.dtoc();
    return text;
  }
  if (run.line_date_text.empty() || !(run.line_date == date)) {
    run.line_date = date;
    run.line_date_text = date.dtoc();
  }
  return run.line_date_text;
}
}  // namespace

void prtrtn(TimeSheetRun& run) {
  const bool new_page = page_check(run, kPricedPage);
  run.ws_row += 1;
  // His lines go on over the page: the new page names him again.
  if (new_page) say_employee(run);
  // The line from column 32 is composed first and said once: each text laid over it as say() lays it over
  // the printer's line (nothing else stands there on this row).
  std::string& line = run.line;
  // Every line reaches the end of the cost column.
  line.assign(
      static_cast<size_t>(kAmountColumns[std::size(kAmountColumns) - 1] - kPricedFrom) + kMoney.size(), ' ');
  auto put = [&line](int col, std::string_view text) { lay(line, kPricedFrom, col, text); };
  put(32, date_text(run, run.card.date));
  put(kClassColumn, run.prevjob);
  put(48, descr5(*run.job_class));
  put(56, run.employee.workrule);
  put(61, run.prntimcd);
  const double amounts[] = {run.ws_pay_rat, run.prnt_fctr, run.prnt_hrs, run.ws_diff_pa, run.ws_amount};
  for (size_t i = 0; i < std::size(amounts); ++i) {
    put(kAmountColumns[i], amount_text(run.amounts[i], amounts[i]));
  }
  say(run, kPricedFrom, line);
}

}  // namespace kestrel::timesheet
