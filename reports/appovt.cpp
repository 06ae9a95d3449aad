/*
 * Lists the employees with worked time in the week that ends on the session's asdte, and flags
 * those above a chosen number of hours. appovt declares the form's variables with their defaults,
 * read_selection turns them into an OvertimeSelection, and print_report walks the staff table and
 * looks up the cards and the workrule of each employee selected. They share work areas 1, 2 and 4,
 * which appovt must open before print_report binds its rows to them. Esc in the form ends the run
 * before the printer is set up.
 */
#include <map>
#include <vector>

#include "catalog/rows.h"
#include "catalog/tables.h"
#include "foundation/value/text.h"
#include "reports/common.h"
#include "reports/overtime.h"
#include "reports/reports.h"
#include "shell/dialogs.h"
#include "shell/listing.h"
#include "shell/session.h"

namespace kestrel::reports {

namespace {

constexpr std::string_view kTitle = "Approaching Overtime";
constexpr int kLastRow = 60;  // a new page starts once the print row has passed it

struct OvertimeSelection {
  int hours = 0;
  Date start, end;
  std::string workrule;  // "99": every workrule
  std::string company;   // "ALL": every company
  bool by_ssn = false;
};

// Each pass builds a new form over the same memory variables, so the values typed are still there
// when a refused company or a "no" brings the form back. Esc is the way to nullopt.
std::optional<OvertimeSelection> read_selection(Host& host) {
  Screen& scr = host.screen();
  shell::scrhead(host, " Approaching Overtime ");
  scr.set_colour(shell::colour(host, "YELRED"));
  scr.say(4, 31, "Week end " + shell::asdte(host).dtoc());
  scr.set_colour(shell::colour(host, "WHTBLU") + "," + shell::colour(host, "WHTRED"));
  scr.box(9, 15, 15, 65, shell::boxtype(2).substr(0, 8));
  while (true) {
    Selection form(host);
    form.field(10, 20, "Enter Number of hours:", "WS_HOURS", "99", 50);
    form.field(12, 20, "Workrule Code for edit  :", "WS_WRK_COD", "!!", 46);
    form.field(13, 20, "Company Code for edit   :", "WS_COMP", "!!!", 46).valid = [&host] {
      return host.eval_logical("corpac(comp)");
    };
    form.field(14, 20, "Print by 'A'lpha or 'S'ocial order?", "WS_ALP_SOC", "!", 56);
    if (!form.read()) return std::nullopt;
    // The company check holds for the value the form ends with, also when the form was left before the
    // company input was passed.
    if (!host.eval_logical("corpac(comp)")) continue;
    if (!shell::yes_no(host, "Selection complete")) continue;
    OvertimeSelection s;
    s.hours = static_cast<int>(var(host, "WS_HOURS").num());
    s.start = var(host, "WS_START_D").date();
    s.end = var(host, "WS_END_DAT").date();
    // The codes are brought to a fixed width, two characters here and three for the company: "1"
    // becomes "1 " and "AB" becomes "AB ".
    s.workrule = (var(host, "WS_WRK_COD").str() + "  ").substr(0, 2);
    s.company = (var(host, "WS_COMP").str() + "   ").substr(0, 3);
    s.by_ssn = var(host, "WS_ALP_SOC").str().starts_with("S");
    return s;
  }
}

// TCHEAD with the columns of this list.
shell::HeadingBlock tchead(Host& host, const OvertimeSelection& s) {
  shell::HeadingBlock h = shell::session_heading(host, std::string(kTitle));
  h.selection =
      shell::selection_line(s.by_ssn ? "Social Security" : "Name", s.workrule, s.start, s.end, s.company);
  h.captions = {{{1, "Soc Sec"}},
                {{3, "Num"}, {13, "Name"}, {43, "WR"}, {48, "Estimated Hours > " + str_number(s.hours, 2)}},
                {{1, shell::dashes(shell::kListingWidth)}}};
  return h;
}

void print_report(Host& host, shell::PageSink& page, const OvertimeSelection& s) {
  namespace rows = catalog::rows;
  rows::TableRows<rows::Employee> staff(host.area(1));
  rows::TableRows<rows::Card> cards(host.area(2));
  rows::TableRows<rows::Workrule> rules(host.area(4));
  db::WorkArea& card_area = cards.area();
  // The cards are the bulk of the run: their few fields are read in place, at the positions the row binds.
  const int c_ssn = cards.position("SOCSECNUM"), c_date = cards.position("DATE"),
            c_hr = cards.position("ACTHR"), c_min = cards.position("ACTMIN"),
            c_punch = cards.position("PUNCH");

  shell::HeadingBlock head = tchead(host, s);
  int row = 0;
  // The heading is printed before the number is raised, so head holds the number of the next page.
  // Row 12 is the row before the list, and the first employee goes on 13.
  auto new_page = [&] {
    shell::print_heading(page, head);
    ++head.page_no;
    row = 12;
  };
  new_page();
  std::vector<CardTime> times;
  std::map<std::string, int> lunches;  // the unpaid lunch of each workrule met so far
  for (staff.area().go_top(); !staff.area().eof(); staff.area().skip()) {
    const rows::Employee e = staff.read();
    if (s.workrule != "99" && s.workrule != e.workrule) continue;
    if (s.company != "ALL" && s.company != e.company) continue;
    times.clear();
    // The loop counts on the cards of one number standing together in the index, and the first
    // other number ends it. Cards outside the week are collected too, since worked_minutes is
    // given the dates.
    for (card_area.seek(Value::chr(e.socsecnum), false);
         !card_area.eof() && card_area.raw(c_ssn) == e.socsecnum; card_area.skip()) {
      const std::string_view punch = card_area.raw(c_punch);
      times.push_back({Date::from_dtos(card_area.raw(c_date)),
                       minutes_of(card_area.raw(c_hr), card_area.raw(c_min)),
                       punch.empty() ? ' ' : punch[0]});
    }
    if (times.empty()) continue;
    auto known = lunches.find(e.workrule);
    // A workrule that is not on file counts as having no unpaid lunch. That 0 is stored as well,
    // so a code is looked up once however many employees have it.
    if (known == lunches.end()) {
      int lunch = 0;
      if (rules.area().seek(Value::chr(e.workrule), false)) {
        const rows::Workrule w = rules.read();
        lunch = unpaid_lunch(w.wr_lnch_rq, w.wr_pd_lnch, static_cast<int>(w.wr_brk_dur));
      }
      known = lunches.emplace(e.workrule, lunch).first;
    }
    const int lunch = known->second;
    const int minutes = worked_minutes(times, s.start, s.end, lunch);
    // A listed employee moves the row on by two. After 24 of them it is 60 and the 25th still fits
    // on row 61; then it is 62 and the next one starts a page.
    if (row > kLastRow) new_page();
    if (minutes == 0) continue;
    ++row;
    page.say(row, 1, e.socsecnum);
    page.say(row, 14, e.lname);
    page.say(row, 31, e.fname);
    page.say(row, 43, e.workrule);
    page.say(row, 50, str_number(minutes / 60.0, 10, 2));
    // The limit itself is not flagged: for 40 hours it is 2400 minutes, so 2400 passes and 2401
    // gets the text. With 0 hours a single minute is enough.
    if (minutes > s.hours * 60) page.say(row, 65, "Approaching Overtime");
    ++row;
  }
}

}  // namespace

void appovt(Host& host) {
  ProcScope scope(host.keyboard(), "APPOVT");
  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  const Date asdte = shell::asdte(host);
  // The form reads and sets these variables by name, so they must exist before read_selection
  // runs.
  mv.declare_private("WS_HOURS", Value::num(0, 2, 0));
  // Six days back gives seven days with both ends counted: 03/03/24 to 03/09/24 for a week ending
  // 03/09/24.
  mv.declare_private("WS_START_D", Value::date(asdte - 6));
  mv.declare_private("WS_END_DAT", Value::date(asdte));
  mv.declare_private("WS_WRK_COD", Value::chr("99"));
  mv.declare_private("WS_ALP_SOC", Value::chr(" "));
  mv.declare_private("WS_COMP", Value::chr("ALL"));
  const std::string colours = host.screen().colour();
  std::optional<OvertimeSelection> s = read_selection(host);
  // Restored before the Esc test, so both ways out leave the caller's colours.
  host.screen().set_colour(colours);
  if (!s) return;

  host.db().close_all();
  db::WorkArea& staff = catalog::use(host, 1, "PERSNL");
  catalog::use(host, 2, "TACARDS");
  catalog::use(host, 4, "TAWORK");
  // Order 1 walks the staff by social security number, order 2 by name.
  staff.set_order(s->by_ssn ? 1 : 2);
  host.db().select(1);
  shell::PrinterPages out(host);
  shell::run_listing(host, out, [&](shell::PageSink& page) { print_report(host, page, *s); });
  host.db().close_all();
}

}  // namespace kestrel::reports
