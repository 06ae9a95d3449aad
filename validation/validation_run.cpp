// The run itself: employee loop, day loop, shifts, generated days, card lines, totals and the status.
#include "validation/validation_run.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "foundation/parallel/ordered.h"
#include "validation/employee_chunks.h"

namespace kestrel::validation {

namespace {

bool starts_with(std::string_view field, char c) {
  return !field.empty() && field[0] == c;
}

std::string ssn_picture(std::string_view ssn) {
  std::string s = pad(ssn, kSsnWidth);
  s[3] = '-';
  s[6] = '-';
  return s;
}

// Puts a generated card into the table and into the employee's cards at its key's place; it becomes current.
void append_generated(ValidationRun& run, Card c) {
  c.recno = run.data.append_card(c);
  const std::string key = tassn_key(c);
  auto at = std::upper_bound(run.cards.begin(), run.cards.end(), key,
                             [](const std::string& k, const Card& other) { return k < tassn_key(other); });
  run.cur = static_cast<size_t>(at - run.cards.begin());
  run.cards.insert(at, std::move(c));
  if (run.put.size() >= run.cur) run.put.insert(run.put.begin() + static_cast<std::ptrdiff_t>(run.cur), 0);
}

Card generated_card(std::string_view ssn, Date day, std::string_view hour, std::string_view minute,
                    std::string_view punch, std::string_view job, std::string_view timecode) {
  Card c;
  c.socsecnum = pad(ssn, kSsnWidth);
  c.date = day;
  c.acthr = c.adjhr = pad(hour, kTimePartWidth);
  c.actmin = c.adjmin = pad(minute, kTimePartWidth);
  c.punch = std::string(punch);
  c.jobclass = pad(job, kJobWidth);
  c.timecode = pad(timecode, kCodeWidth);
  c.override_code = "GEN";
  c.flag1 = c.flag2 = "  ";
  c.procflg = false;
  return c;
}

void write_day(ValidationRun& run, Card start, Card end) {
  append_generated(run, std::move(start));
  prt_rtn(run, run.card(), false);
  run.ws_beg_tim = minutes_of(run.card().acthr, run.card().actmin);
  append_generated(run, std::move(end));
  run.ws_end_tim = minutes_of(run.card().adjhr, run.card().adjmin);
}

void no_record_line(ValidationRun& run) {
  ++run.ws_row;
  run.page_check(kNoRecordCheck);
  run.say(run.ws_row, 1, ssn_picture(run.employee.socsecnum));
  run.say(run.ws_row, 14, pad(run.employee.lname, kLnameWidth));
  run.say(run.ws_row, 31, pad(run.employee.fname, kFnameWidth));
  run.say(run.ws_row, 48, kNoRecord);
  ++run.ws_row;
}

// The employee's number, name and workrule on the current row: the number, the trimmed last and first
// names joined by a comma and cut to 16 characters, the workrule in two.
void say_employee(ValidationRun& run) {
  const Employee& e = run.employee;
  run.say(run.ws_row, 1, ssn_picture(e.socsecnum));
  char name[16];
  size_t n = 0;
  for (const std::string_view part : {trim_view(e.lname), std::string_view(","), trim_view(e.fname)}) {
    const size_t take = std::min(part.size(), sizeof name - n);
    std::copy_n(part.data(), take, name + n);
    n += take;
  }
  run.say(run.ws_row, 14, std::string_view(name, n));
  char workrule[2] = {' ', ' '};
  std::copy_n(e.workrule.data(), std::min<size_t>(e.workrule.size(), 2), workrule);
  run.say(run.ws_row, 33, std::string_view(workrule, 2));
}

void employee_line(ValidationRun& run) {
  ++run.ws_row;
  say_employee(run);
}

void shift(ValidationRun& run) {
  for (;;) {
    run.ws_prt_err = " ";
    tce2(run);
    const bool ended = starts_with(run.card().punch, '9');
    ++run.cur;
    if (ended || run.at_end()) return;
  }
}

void generated_day_hours(ValidationRun& run) {
  if (run.ws_beg_tim > run.ws_end_tim) run.ws_end_tim += 1440;
  run.ws_tim_wrk = (run.ws_end_tim - run.ws_beg_tim) / 60;
  if (run.ws_tim_wrk > run.workrule.wr_wk_dal) run.eot = "OT";
  prt_rtn(run, run.card(), true);
}

void validate_day(ValidationRun& run) {
  run.ws_clc_lch = run.wrlunch;
  run.clear_cells();
  auto first = std::find_if(run.cards.begin(), run.cards.end(),
                            [&](const Card& c) { return c.date == run.ws_var_dat; });
  if (first == run.cards.end()) {
    if (nsw_test(run)) {
      writsch(run);
      generated_day_hours(run);
    } else if (run.is_holiday(run.ws_var_dat)) {
      writhol(run);
      generated_day_hours(run);
    }
    run.ws_tim_wrk = 0;
    run.ws_recs_sh = 0;
    return;
  }
  const bool writes = nsw_test(run);
  const bool holiday = run.is_holiday(run.ws_var_dat);
  // Cards an earlier day's shift has evaluated are passed over; the conflicts are judged on the first card
  // this day evaluates itself.
  run.cur = static_cast<size_t>(first - run.cards.begin());
  while (!run.at_end() && run.card().procflg) ++run.cur;
  if (!run.at_end() && run.card().date == run.ws_var_dat) {
    if (writes && !same_code(run.card().timecode, run.ws_tim_cod)) run.econ = "SC";
    if (holiday && !same_code(run.card().timecode, "HOL")) run.econ = "HC";
    while (!run.at_end() && run.card().date == run.ws_var_dat) shift(run);
  }
  run.ws_recs_sh = 0;
}

}  // namespace

void validate_employee(ValidationRun& run, const Employee& e) {
  run.employee = e;
  run.ws_soc_num = pad(e.socsecnum, kSsnWidth);
  run.data.read_cards(run.ws_soc_num, run.cards);
  run.put.assign(run.cards.size(), 0);
  run.cur = 0;
  if (run.cards.empty() && !nsw_test(run, Value::logical(true))) {
    no_record_line(run);
    return;
  }
  run.pcomp = pad(e.company, 3);
  // Employees mostly share a few workrules: the row is copied when it is another than the last one's.
  const Workrule* w = run.data.workrule(e.workrule);
  if (!run.workrule_known || w != run.workrule_row) {
    run.workrule = w ? *w : Workrule{};
    run.workrule_row = w;
    run.workrule_known = true;
  }
  run.wrlunch = starts_with(run.workrule.wr_lnch_rq, 'N') ? 0 : run.workrule.wr_brk_dur;
  run.useshd = nsw_test(run, Value::logical(true));
  employee_line(run);
  for (Date day = run.ws_start_d; day <= run.ws_end_dat; day = day + 1) {
    run.ws_var_dat = day;
    validate_day(run);
  }
  if (run.ws_total_w != 0) weektot(run);
  run.write_cards();
}

ValidationRun::ValidationRun(ValidationData& d, shell::PageSink& o, Session s)
    : data(d), out(o), session(std::move(s)) {}

void ValidationRun::new_page(ReportMark kind) {
  tchead(*this);
  if (kind == kCardLineCheck) {
    // His cards go on over the page: the new page names him again, on a line of its own (the shift's hours
    // would lie over his name).
    say_employee(*this);
    ++ws_row;
  }
}

void ValidationRun::clear_cells() {
  for (Cell* c : {&earr, &edpt, &econ, &emis, &edup, &ejob, &elun, &eot}) *c = "  ";
}

bool ValidationRun::is_holiday(Date day) {
  const int32_t n = day.julian() - ws_start_d.julian();
  if (day.empty() || ws_start_d.empty() || n < 0 || n >= static_cast<int32_t>(holidays.size()))
    return data.is_holiday(day);
  signed char& known = holidays[static_cast<size_t>(n)];
  if (known < 0) known = data.is_holiday(day) ? 1 : 0;
  return known == 1;
}

void ValidationRun::write_cards() {
  for (size_t i = 0; i < cards.size() && i < put.size(); ++i)
    if (put[i]) data.update_card(cards[i]);
  put.clear();
}

std::optional<std::string> range_error(Date start, Date end) {
  if (start.empty() || end.empty()) return std::string(kRangeIncomplete);
  if (end.julian() - start.julian() > 6) return std::string(kRangeTooLong);
  // A range that ends before it starts has no days: run, it would print nothing and record a clean week.
  if (end < start) return std::string(kRangeBackwards);
  return std::nullopt;
}

std::string vr_ts_status(bool errors_printed, bool forcerun, std::string_view previous) {
  if (!errors_printed) return "1";
  return forcerun ? "0" : std::string(previous);
}

void tchead(ValidationRun& run) {
  if (run.log != nullptr) throw std::logic_error("a page heading in a run recorded apart");
  ++run.ws_page_no;
  if (!run.heading) {
    HeadingFacts h;
    h.time_of_day = run.session.time_of_day;
    h.today = run.session.today;
    h.comp = run.session.comp;
    h.phd = run.session.phd;
    h.title = run.title;
    h.asdte = run.session.asdte;
    h.ws_prt_seq = run.ws_prt_seq;
    h.ws_wrk_cod = run.ws_wrk_cod;
    h.ws_start_d = run.ws_start_d;
    h.ws_end_dat = run.ws_end_dat;
    h.ws_comp = run.ws_comp;
    run.heading.emplace(heading_block(h));
  }
  run.heading->print(run.out, run.ws_page_no);
  run.ws_row = kFirstReportRow;
}

namespace {

// The right part of a card line, columns 37 to 131, composed in place: the date at 37, the punch at 47, the
// actual time at 51, the adjusted at 58, job class 65, time code 72, the error mark 79, the error cells from
// 86 and the override code at 129.
class CardLine {
 public:
  static constexpr int kFirst = 37, kLast = 131;
  // The error cells' columns and the bars before them, the last cell closed by " |".
  static constexpr int kCellCols[] = {87, 93, 99, 105, 111, 115, 120, 124};
  static constexpr std::string_view kBars[] = {"|", " |  ", " |  ", " |  ", " |  ", " |", " | ", " |"};

  CardLine() { std::fill(std::begin(text_), std::end(text_), ' '); }
  // The line's fixed parts on blanks: the colons of the times and the bars around the error cells.
  static const CardLine& frame() {
    static const CardLine line = [] {
      CardLine l;
      l.put(53, ":");
      l.put(60, ":");
      for (size_t i = 0; i < std::size(kCellCols); ++i)
        l.put(kCellCols[i] - static_cast<int>(kBars[i].size()), kBars[i]);
      l.put(kCellCols[std::size(kCellCols) - 1] + static_cast<int>(kFlagWidth), " |");
      return l;
    }();
    return line;
  }
  // `text` cut or padded to `width` at column `col`.
  void put(int col, std::string_view text, size_t width) {
    char* at = text_ + (col - kFirst);
    const size_t n = std::min(width, text.size());
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), at);
    std::fill(at + n, at + width, ' ');
  }
  void put(int col, std::string_view text) { put(col, text, text.size()); }
  std::string_view text() const { return std::string_view(text_, sizeof text_); }

 private:
  char text_[kLast - kFirst + 1];
};

// A card line's date text: for a day of the run, from day_texts (made once).
const std::string& date_text(ValidationRun& run, Date date) {
  const int32_t day = date.julian() - run.ws_start_d.julian();
  if (date.empty() || run.ws_start_d.empty() || day < 0 ||
      day >= static_cast<int32_t>(run.day_texts.size())) {
    run.line_date_text = date.dtoc();
    return run.line_date_text;
  }
  std::string& text = run.day_texts[static_cast<size_t>(day)];
  if (text.empty()) text = date.dtoc();
  return text;
}

}  // namespace

void prt_rtn(ValidationRun& run, const Card& card, bool last) {
  run.page_check(kCardLineCheck);
  const int row = run.ws_row;
  if (last) {
    run.ws_total_w += run.ws_tim_wrk;
    char hours[17];
    str_number_to(hours, run.ws_tim_wrk, 13, 2);
    std::copy_n(" Hrs", 4, hours + 13);
    run.say(row, 12, std::string_view(hours, sizeof hours));
  }
  const Cell* cells[] = {&run.earr, &run.edpt, &run.econ, &run.emis,
                         &run.edup, &run.ejob, &run.elun, &run.eot};
  // The line's error codes, blanks trimmed at both ends: an error unless there are none, they start with the
  // "TJ" of another job class, or the workrule skips the edit.
  char all_codes[2 * std::size(cells)];
  for (size_t i = 0; i < std::size(cells); ++i) std::copy_n(cells[i]->text().data(), 2, all_codes + 2 * i);
  const std::string_view codes(all_codes, sizeof all_codes);
  const size_t b = codes.find_first_not_of(' ');
  if (b != std::string_view::npos && codes.substr(b, 2) != "TJ" &&
      !starts_with(run.workrule.wr_sk_edit, 'Y')) {
    run.ws_susp = true;
    run.ws_prt_err = "*";
  }
  // The card's fields over the line's frame; every cell holds two characters.
  CardLine line = CardLine::frame();
  line.put(37, date_text(run, card.date));
  line.put(47, card.punch, 1);
  line.put(51, card.acthr, 2);
  line.put(54, card.actmin, 2);
  line.put(58, card.adjhr, 2);
  line.put(61, card.adjmin, 2);
  line.put(65, card.jobclass, kJobWidth);
  line.put(72, card.timecode, kCodeWidth);
  line.put(79, run.ws_prt_err);
  for (size_t i = 0; i < std::size(cells); ++i)
    line.put(CardLine::kCellCols[i], cells[i]->text(), kFlagWidth);
  line.put(129, card.override_code, kCodeWidth);
  run.say(row, CardLine::kFirst, line.text());
  run.clear_cells();
  run.ws_prt_err = "  ";
  ++run.ws_row;
}

void weektot(ValidationRun& run) {
  run.say(run.ws_row, 18, "-------");
  ++run.ws_row;
  run.say(run.ws_row, 4, "Total->");
  char hours[17];
  str_number_to(hours, run.ws_total_w, 13, 2);
  std::copy_n(" Hrs", 4, hours + 13);
  run.say(run.ws_row, 12, std::string_view(hours, sizeof hours));
  if (run.ws_total_w > run.workrule.wr_wk_hr) {
    constexpr std::string_view kOvertime = "Weekly Overtime -> ";
    char overtime[kOvertime.size() + 13];
    std::copy(kOvertime.begin(), kOvertime.end(), overtime);
    str_number_to(overtime + kOvertime.size(), run.ws_total_w - run.workrule.wr_wk_hr, 13, 2);
    run.say(run.ws_row, 30, std::string_view(overtime, sizeof overtime));
  }
  run.say(run.ws_row, 118, "Company:" + run.pcomp);
  run.ws_total_w = 0;
  ++run.ws_row;
}

void writsch(ValidationRun& run) {
  write_day(run,
            generated_card(run.ws_soc_num, run.ws_var_dat, run.ws_hr1, run.ws_min1, "1", run.ws_job,
                           run.ws_tim_cod),
            generated_card(run.ws_soc_num, run.ws_var_dat, run.ws_hr2, run.ws_min2, "9", run.ws_job,
                           run.ws_tim_cod));
}

void writhol(ValidationRun& run) {
  const Workrule& w = run.workrule;
  const Employee& e = run.employee;
  write_day(run,
            generated_card(e.socsecnum, run.ws_var_dat, w.wr_strt_hr, w.wr_strt_mi, "1", e.job_class, "HOL"),
            generated_card(e.socsecnum, run.ws_var_dat, w.wr_end_hr, w.wr_end_mi, "9", e.job_class, "HOL"));
}

RunResult timcrep(ValidationData& data, shell::PageSink& out, const Session& session,
                  const Selection& selection, unsigned threads) {
  RunResult result;
  std::optional<CompanyRecord> company = data.company(session.comp);
  result.gohead = company ? company->gohead : std::string();
  if (std::optional<std::string> refusal = range_error(selection.ws_start_d, selection.ws_end_dat)) {
    result.outcome = RunOutcome::kRefused;
    result.message = *refusal;
    return result;
  }

  ValidationRun run(data, out, session);
  run.ws_start_d = selection.ws_start_d;
  run.ws_end_dat = selection.ws_end_dat;
  run.ws_comp = selection.ws_comp;
  run.ws_wrk_cod = selection.ws_wrk_cod;
  run.ws_alp_soc = selection.ws_alp_soc;

  const bool social = starts_with(run.ws_alp_soc, 'S');
  const EmployeeOrder order = social ? EmployeeOrder::kSocial : EmployeeOrder::kName;
  if (threads == 0) threads = parallel::thread_count(std::nullopt);
  // On several threads the employees and the schedules are read while the cards are.
  if (threads > 1) data.read_ahead(order);
  data.clear_procflg();
  run.ws_prt_seq = social ? "Social Security" : "Name";
  if (!out.start()) {
    result.outcome = out.failure() ? RunOutcome::kPrinterFailed : RunOutcome::kPrinterNotReady;
    result.message = out.failure().value_or("");
    return result;
  }
  run.title = std::string(kTimeCardTitle);
  tchead(run);

  // The employees of the workrule and company asked for, kept in place.
  std::vector<Employee> employees = data.employees(order);
  const bool every_workrule = same_code(run.ws_wrk_cod, "99"), every_company = same_code(run.ws_comp, "ALL");
  std::erase_if(employees, [&](const Employee& e) {
    return (!every_workrule && !same_code(e.workrule, run.ws_wrk_cod)) ||
           (!every_company && !same_code(e.company, run.ws_comp));
  });
  validate_employees(run, employees, threads);
  out.finish();
  result.errors_printed = run.ws_susp;
  result.pages = run.ws_page_no;
  if (out.failure()) {
    result.outcome = RunOutcome::kPrinterFailed;
    result.message = *out.failure();
    return result;
  }

  if ((company = data.company(session.comp))) {
    result.gohead = vr_ts_status(run.ws_susp, company->forcerun, company->gohead);
    data.set_gohead(session.comp, result.gohead);
  }
  return result;
}

}  // namespace kestrel::validation
