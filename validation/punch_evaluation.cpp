// Rounding, grace windows, lunch and break measuring and the end-of-shift hours of one card at a time.
#include <cmath>

#include "validation/validation_run.h"

namespace kestrel::validation {

namespace {

char punch_of(const Card& c) {
  return c.punch.empty() ? ' ' : c.punch[0];
}

bool flag_is(std::string_view field, char yes) {
  return !field.empty() && field[0] == yes;
}

int adjusted_minutes(const Card& c) {
  return minutes_of(c.adjhr, c.adjmin);
}

// Two characters of a minute or hour, digits right-aligned with leading zeros ("5" stays as stored, " 5" ->
// "05"), in place.
void zero_led(std::string& s) {
  if (s.size() >= 2 && s[0] != ' ') return;  // already so (the usual case: a time part as stored)
  const size_t b = s.find_first_not_of(' ');
  s.erase(0, b == std::string::npos ? s.size() : b);
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
}

// A number of minutes or hours as two characters with leading zeros: what zero_led(str_number(n, 2)) gives,
// without the formatting for the numbers from 0 to 99.
std::string zero_led_number(long n) {
  if (n >= 0 && n <= 99) return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  std::string s = str_number(static_cast<double>(n), 2);
  zero_led(s);
  return s;
}

// Whether a text is the two characters `first` and `second`.
bool reads(const std::string& s, char first, char second) {
  return s.size() == 2 && s[0] == first && s[1] == second;
}

void job_check(ValidationRun& run, const Card& c) {
  if (!run.data.job_class_exists(c.jobclass)) {
    run.ejob = "IJ";
  } else if (!same_code(c.jobclass, run.employee.job_class)) {
    run.ejob = "TJ";
  }
}

// The lunch and break limit: "Break Duration" plus "Lunch Grace".
double lunch_limit(const Workrule& w) {
  return w.wr_brk_dur + w.wr_lnch_gr;
}

// Consumed cards are marked too, so that a partner dated the next day is not evaluated again on its own day.
void consume_next(ValidationRun& run) {
  ++run.cur;
  run.card().procflg = true;
  run.put_card();
}

void break_pairing(ValidationRun& run) {
  const int s = adjusted_minutes(run.card());
  const Card* next = run.next_card();
  if (next == nullptr || punch_of(*next) != 'B') {
    run.emis = "LU";
    tim_adjust(run);
    return;
  }
  job_check(run, run.card());
  tim_adjust(run);
  prt_rtn(run, run.card(), false);
  consume_next(run);
  job_check(run, run.card());
  tim_adjust(run);
  int e = adjusted_minutes(run.card());
  if (s > e) e += 1440;
  run.ws_clc_lch += e - s;
  const double limit = lunch_limit(run.workrule);
  if (run.ws_clc_lch > limit) {
    run.elun = "LB";
  } else if (run.ws_clc_lch < limit) {
    run.elun = "SB";
  }
}

void lunch_run(ValidationRun& run) {
  const int s = adjusted_minutes(run.card());
  int cards = 0;
  for (;;) {
    ++run.ws_recs_sh;
    ++cards;
    const Card* next = run.next_card();
    if (next == nullptr || punch_of(*next) != ' ') break;
    job_check(run, run.card());
    tim_adjust(run);
    prt_rtn(run, run.card(), false);
    consume_next(run);
  }
  if (cards == 1) {
    run.emis = run.workrule.wr_min_pnc == 4 ? "**" : "LU";
    return;
  }
  // The closing card is checked like every other card of the run, so a wrong job class on it is reported.
  job_check(run, run.card());
  tim_adjust(run);
  int e = adjusted_minutes(run.card());
  if (s > e) e += 1440;
  run.ws_clc_lch = run.ws_clc_lch - run.wrlunch + (e - s);
  const double limit = lunch_limit(run.workrule);
  if (run.ws_clc_lch > limit) {
    run.elun = "EL";
  } else if (run.ws_clc_lch < limit) {
    run.elun = "SL";
  }
}

void end_of_shift(ValidationRun& run) {
  tim_adjust(run);
  lve_grace(run);
  if (!run.start_card_seen) run.carried_start_read = true;
  run.ws_beg_tim = minutes_of(run.ws_beg_hr, run.ws_beg_mi);
  run.ws_end_tim = adjusted_minutes(run.card());
  if (run.ws_beg_tim > run.ws_end_tim) run.ws_end_tim += 1440;
  run.ws_tim_wrk = (run.ws_end_tim - run.ws_beg_tim) / 60;
  if (run.ws_tim_wrk > run.workrule.wr_wk_dal) run.eot = "OT";
}

// Snaps the current card to the target when its actual time lies inside the window, else sets the cell.
void apply_window(ValidationRun& run, std::string_view hour, std::string_view minute, double before,
                  double after, Cell& cell, const char* early, const char* late) {
  Card& c = run.card();
  const int actual = minutes_of(c.acthr, c.actmin);
  const int target = minutes_of(hour, minute);
  if (actual < target - before) {
    cell = early;
  } else if (actual > target + after) {
    cell = late;
  } else {
    assign_padded(c.adjhr, hour, kTimePartWidth);
    assign_padded(c.adjmin, minute, kTimePartWidth);
    run.put_card();
  }
}

// A two-digit minute rounded up to `unit` (above 1), as tim_adjust() rounds a minute's text.
ValidationRun::MinuteRounding::Result rounded_minute(int m, double unit) {
  ValidationRun::MinuteRounding::Result r;
  long minute = m;
  const double q = std::round(m / unit * 100) / 100;
  if (q != std::trunc(q)) {
    const long total = std::lround((std::trunc(q) + 1) * unit);
    r.carry = static_cast<int>(total / 60);
    minute = total % 60;
  }
  if (minute == 60) {
    minute = 0;
    r.carry = 1;
  }
  r.known = true;
  r.fits = minute >= 0 && minute <= 99;
  if (r.fits) {
    r.text[0] = static_cast<char>('0' + minute / 10);
    r.text[1] = static_cast<char>('0' + minute % 10);
  }
  return r;
}

// The hours a rounded minute carries over, added to the adjusted hour; hour 24 is hour 0.
void carry_hours(std::string& hour, int carry) {
  if (carry > 0) {
    const int read = two_digit_number(hour);  // the usual hour: two digits, which VAL reads the same
    const int h = (read >= 0 ? read : static_cast<int>(val(hour))) + carry;
    if (h >= 24) {
      hour = zero_led_number(h - 24);
    } else if (h >= 0) {
      // STR(h, 2) of an hour from 0 to 23: a blank before a single digit.
      const char text[2] = {h < 10 ? ' ' : static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10)};
      hour.assign(text, 2);
    } else {
      hour = str_number(h, 2);
    }
  }
  if (reads(hour, '2', '4')) hour = "00";
}

bool schedule_times_apply(const ValidationRun& run) {
  return run.useshd && !is_blank(run.ws_hr1) && !is_blank(run.ws_hr2);
}

}  // namespace

void tim_adjust(ValidationRun& run) {
  const Workrule& w = run.workrule;
  Card& c = run.card();
  const double unit = w.wr_tim_act != 1 ? w.wr_tim_act : w.wr_dayrd;
  // Units below 2 minutes (0, 1, or nonsense such as negatives) leave the stored time alone.
  if (!(unit > 1) || (w.wr_tim_act == 1 && punch_of(c) != '9')) return;

  // The adjusted time is worked out in place, from the actual time.
  std::string& hour = c.adjhr;
  std::string& minute = c.adjmin;
  assign_padded(hour, c.acthr, kTimePartWidth);
  if (const int m = two_digit_number(c.actmin); m >= 0) {
    // The usual card: its minute is two digits, and a minute is rounded once for all the cards of a unit.
    ValidationRun::MinuteRounding& rounding = run.minute_rounding;
    if (rounding.unit != unit) {
      rounding.unit = unit;
      rounding.of.fill({});
    }
    ValidationRun::MinuteRounding::Result& r = rounding.of[static_cast<size_t>(m)];
    if (!r.known) r = rounded_minute(m, unit);
    if (r.fits) {
      minute.assign(r.text, 2);
      carry_hours(hour, r.carry);
      run.put_card();
      return;
    }
  }
  assign_padded(minute, c.actmin, kTimePartWidth);
  int carry = 0;
  const double q = std::round(val(minute) / unit * 100) / 100;
  if (q != std::trunc(q)) {
    long total = std::lround((std::trunc(q) + 1) * unit);
    // A unit that does not divide the hour can pass minute 59; the excess goes into the hour as 60 does.
    carry = static_cast<int>(total / 60);
    minute = zero_led_number(total % 60);
  } else {
    zero_led(minute);
  }
  if (reads(minute, '6', '0')) {
    minute = "00";
    carry = 1;
  }
  carry_hours(hour, carry);
  run.put_card();
}

void arv_grace(ValidationRun& run) {
  const Workrule& w = run.workrule;
  if (schedule_times_apply(run)) {
    apply_window(run, run.ws_hr1, run.ws_min1, w.wr_arri_f, w.wr_arri_l, run.earr, "SE", "SL");
  } else {
    apply_window(run, w.wr_strt_hr, w.wr_strt_mi, w.wr_arri_f, w.wr_arri_l, run.earr, "SE", "SL");
  }
}

void lve_grace(ValidationRun& run) {
  const Workrule& w = run.workrule;
  if (schedule_times_apply(run)) {
    apply_window(run, run.ws_hr2, run.ws_min2, w.wr_dept_f, w.wr_dept_l, run.edpt, "LE", "LL");
  } else {
    apply_window(run, w.wr_end_hr, w.wr_end_mi, w.wr_dept_f, w.wr_dept_l, run.edpt, "LE", "LL");
  }
}

void tce2(ValidationRun& run) {
  ++run.ws_recs_sh;
  if (run.ws_recs_sh == 1 && punch_of(run.card()) != '1') run.emis = " 1";
  run.card().procflg = true;
  run.put_card();
  job_check(run, run.card());
  tim_adjust(run);
  if (punch_of(run.card()) == '1') {
    arv_grace(run);
    assign_padded(run.ws_beg_hr, run.card().adjhr, kTimePartWidth);
    assign_padded(run.ws_beg_mi, run.card().adjmin, kTimePartWidth);
    run.start_card_seen = true;
  }
  if (run.ws_recs_sh == 1) {
    prt_rtn(run, run.card(), false);
    return;
  }
  switch (punch_of(run.card())) {
    case '1':
      run.edup = " 1";
      break;
    case 'B':
      break_pairing(run);
      break;
    case ' ':
      lunch_run(run);
      break;
    case '9':
      end_of_shift(run);
      break;
    default:
      break;
  }
  if (punch_of(run.card()) == '9') {
    if (!flag_is(run.workrule.wr_pd_lnch, 'Y')) run.ws_tim_wrk -= run.ws_clc_lch / 60;
    prt_rtn(run, run.card(), true);
  } else {
    prt_rtn(run, run.card(), false);
  }
}

}  // namespace kestrel::validation
