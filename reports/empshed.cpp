/*
 * Asks for a range of social security numbers, a format and a company, then prints the matching
 * schedules as a chart or a detail listing. empshed declares the memory variables that the form
 * edits, read_selection turns them into a ScheduleSelection, and Schedules walks area 3, looking
 * up each record's employee in area 1. Both tables must therefore be open before a Schedules is
 * built. gants and print_details move that one cursor forward as they print.
 */
#include <array>

#include "catalog/tables.h"
#include "reports/common.h"
#include "reports/gantt.h"
#include "reports/reports.h"
#include "shell/dialogs.h"
#include "shell/listing.h"
#include "shell/session.h"

namespace kestrel::reports {

namespace {

constexpr std::string_view kTitle = "Employee Schedules";
constexpr int kLastRow = 52;  // a schedule that would start below it goes on a new page

struct ScheduleSelection {
  std::string from_ssn, to_ssn;
  bool gantt = false;
  std::string company;  // "ALL": every company
  Date day;             // a daily chart's day; empty for the week
  std::string selhead;
};

// Returns nothing when either form is left without an answer. The caller must have declared the
// form's variables beforehand, and must restore the colour, which stays changed on every return.
std::optional<ScheduleSelection> read_selection(Host& host) {
  Screen& scr = host.screen();
  scr.set_colour(shell::colour(host, "WHTBLU") + "," + shell::colour(host, "WHTRED"));
  scr.box(9, 16, 14, 64, shell::boxtype(2).substr(0, 8));
  // The company check holds for the value the form ends with, also when the company input was left as it
  // was (a check on the input runs only when its value changes).
  do {
    Selection form(host);
    form.field(10, 18, "Social Security Number -> From : ", "FSSN", "999-99-9999");
    form.field(11, 18, "                       -> to   : ", "LSSN", "999-99-9999");
    form.field(12, 18, " Select format \"G\" gant or \"D\" for detail ", "GD", "!");
    form.field(13, 18, " Company Code: ", "WS_COMP", "!!!").valid = [&host] {
      return host.eval_logical("corpac(comp)");
    };
    if (!form.read()) return std::nullopt;
  } while (!host.eval_logical("corpac(comp)"));
  ScheduleSelection s;
  s.from_ssn = var(host, "FSSN").str();
  s.to_ssn = var(host, "LSSN").str();
  s.gantt = var(host, "GD").str().starts_with("G");
  // Padding before the cut gives exactly three characters: "AB" becomes "AB ", which can equal a
  // blank-padded company field.
  s.company = (var(host, "WS_COMP").str() + "   ").substr(0, 3);
  s.selhead = "SSN: " + s.from_ssn + " - " + s.to_ssn + " Format: " + var(host, "GD").str() +
              " Comp: " + var(host, "WS_COMP").str();
  if (!s.gantt) return s;
  if (shell::yes_no(host, "Do you wish weekly")) {
    s.selhead += ": Weekly";
    return s;
  }
  do {
    Selection date(host);
    date.field(18, 30, "Enter date ", "DAT", "").valid = [&host] { return host.eval_logical("ckdate(dat)"); };
    if (!date.read()) return std::nullopt;
  } while (!host.eval_logical("ckdate(dat)"));
  s.day = var(host, "DAT").date();
  s.selhead += ": " + s.day.dtoc();
  return s;
}

// The schedules of the selection in number order, each with its employee's name.
class Schedules {
 public:
  Schedules(Host& host, const ScheduleSelection& s)
      : weeks_(host.area(3)), staff_(host.area(1)), s_(s), ssn_(weeks_.position("SOCSECNUM")) {
    // The true argument lets the seek stop at the next higher number when from_ssn has no
    // schedule, as with the default 000-00-0000.
    weeks_.area().seek(Value::chr(s_.from_ssn), true);
    settle();
  }
  bool done() const {
    const db::WorkArea& a = weeks_.area();
    // The upper bound is inclusive. Plain text comparison works because the numbers share one
    // fixed layout, and it relies on the area being in number order.
    return a.eof() || a.raw(ssn_) > std::string_view(s_.to_ssn);
  }
  void next() {
    weeks_.area().skip();
    settle();
  }
  // The current schedule.
  ScheduleRow row() const {
    ScheduleRow r;
    r.week = weeks_.read();
    r.fname = known_ ? employee_.fname : std::string(15, ' ');
    r.lname = known_ ? employee_.lname : std::string(20, ' ');
    return r;
  }

 private:
  // Moves forward from the current record, which may itself qualify, to the first one of the
  // chosen company. A schedule without a master record passes only under "ALL", since it has no
  // company to compare.
  void settle() {
    for (; !done(); weeks_.area().skip()) {
      known_ = staff_.area().seek(Value::chr(std::string(weeks_.area().raw(ssn_))), false);
      if (known_) employee_ = staff_.read();
      if (s_.company == "ALL" || (known_ && employee_.company == s_.company)) return;
    }
  }

  catalog::rows::TableRows<catalog::rows::Schedule> weeks_;
  catalog::rows::TableRows<catalog::rows::Employee> staff_;
  const ScheduleSelection& s_;
  // Must stay declared after weeks_, whose position() supplies its value: members are initialised
  // in declaration order.
  int ssn_;
  // False after a failed lookup, when employee_ may still hold an earlier employee; row() then
  // gives blanks instead.
  bool known_ = false;
  catalog::rows::Employee employee_;
};

// SHHEAD: the heading block; the detail listing adds the dates of the schedule printed next.
shell::HeadingBlock shhead(Host& host, const ScheduleSelection& s) {
  shell::HeadingBlock h = shell::session_heading(host, std::string(kTitle));
  h.comp = s.company;
  h.selection = s.selhead;
  return h;
}

std::vector<shell::Caption> current_dates(const Schedules& schedules) {
  std::vector<shell::Caption> row = {{5, "Current Period -->"}};
  const ScheduleRow r = schedules.done() ? ScheduleRow() : schedules.row();
  for (int d = 0; d < 7; ++d) row.push_back({33 + 10 * d, r.week.date[d].dtoc()});
  return row;
}

void gants(shell::PageSink& page, shell::HeadingBlock& head, Schedules& schedules, char bar, Date day) {
  const std::array<std::string, 2> scale = chart_scale();
  head.captions = {{{1, scale[0]}}, {{1, scale[1]}}};
  shell::print_heading(page, head);
  // One run after the heading, without page breaks.
  int row = 11;
  for (; !schedules.done(); schedules.next()) {
    for (const std::string& line : chart_lines(schedules.row(), bar, day)) {
      // An empty line is not sent to the page but still takes its row.
      if (!line.empty()) page.say(row, 1, line);
      ++row;
    }
  }
}

void print_details(shell::PageSink& page, shell::HeadingBlock& head, Schedules& schedules) {
  int row = 0;
  // Runs for the first heading and again at each page change, so the dates come from the schedule
  // about to be printed, and row starts again at 11.
  shell::Pager pager(kLastRow, [&] {
    head.captions = {current_dates(schedules), {{1, shell::dashes(shell::kListingWidth)}}};
    shell::print_heading(page, head);
    ++head.page_no;
    row = 11;
  });
  pager.heading();
  for (; !schedules.done(); schedules.next()) {
    // Checked once per schedule, so its eight lines stay together: starts fall on 11, 19, 27, 35,
    // 43 and 51, and 59 is past 52.
    pager.new_page_past(row);
    for (const std::string& line : detail_lines(schedules.row())) {
      if (!line.empty()) page.say(row, 1, line);
      ++row;
    }
  }
}

}  // namespace

void empshed(Host& host) {
  ProcScope scope(host.keyboard(), "EMPSHED");
  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  mv.declare_private("FSSN", Value::chr("000-00-0000"));
  mv.declare_private("LSSN", Value::chr("999-99-9999"));
  mv.declare_private("GD", Value::chr("D"));
  mv.declare_private("WS_COMP", Value::chr("ALL"));
  mv.declare_private("DAILY", Value::logical(false));
  mv.declare_private("DAT", Value::date(host.today()));
  mv.declare_private("SELHEAD", Value::chr(""));
  // Saved before the form changes it and put back before the early return, so leaving the form
  // restores it too.
  const std::string colours = host.screen().colour();
  std::optional<ScheduleSelection> s = read_selection(host);
  host.screen().set_colour(colours);
  if (!s) return;
  mv.set("DAILY", Value::logical(!s->day.empty()));
  mv.set("SELHEAD", Value::chr(s->selhead));

  host.db().close_all();
  catalog::use(host, 1, "PERSNL");
  catalog::use(host, 3, "TASCHED");
  const std::string bde = shell::session_text(host, "BDE");
  shell::HeadingBlock head = shhead(host, *s);
  shell::PrinterPages out(host);
  shell::run_listing(host, out, [&](shell::PageSink& page) {
    Schedules schedules(host, *s);
    if (s->gantt) {
      gants(page, head, schedules, bde.empty() ? ' ' : bde[0], s->day);
    } else {
      print_details(page, head, schedules);
    }
  });
  host.db().close_all();
}

}  // namespace kestrel::reports
