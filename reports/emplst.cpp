#include <unordered_map>

#include "catalog/rows.h"
#include "catalog/tables.h"
#include "reports/common.h"
#include "reports/reports.h"
#include "shell/dialogs.h"
#include "shell/listing.h"
#include "shell/session.h"

namespace kestrel::reports {

namespace {

constexpr std::string_view kTitle = " Employee List ";
constexpr int kLastRow = 59;  // a card below it goes on a new page

struct ListingSelection {
  std::string from_ssn, to_ssn;
  Date from_date, to_date;
};

std::optional<ListingSelection> read_selection(Host& host) {
  Screen& scr = host.screen();
  scr.set_colour(shell::colour(host, "WHTBLU") + "," + shell::colour(host, "WHTRED"));
  scr.box(9, 16, 15, 64, shell::boxtype(2).substr(0, 8));
  Selection form(host);
  form.field(10, 18, "Social Security Number -> From : ", "FSSN", "999-99-9999");
  form.field(11, 18, "                       -> to   : ", "LSSN", "999-99-9999");
  form.field(12, 18, "Date Range -> From : ", "FDTE", "");
  form.field(13, 18, "           -> to   : ", "LDTE", "");
  if (!form.read()) return std::nullopt;
  ListingSelection s;
  s.from_ssn = var(host, "FSSN").str();
  s.to_ssn = var(host, "LSSN").str();
  s.from_date = var(host, "FDTE").date();
  s.to_date = var(host, "LDTE").date();
  return s;
}

// ELHEAD: the heading block with the columns of the time card report.
shell::HeadingBlock elhead(Host& host, const std::string& selhead) {
  shell::HeadingBlock h = shell::session_heading(host, std::string(kTitle));
  h.comp = shell::ws_comp(host);
  h.selection = selhead;
  h.captions = {
      {{30, "Workrule"}, {51, "Actual"}, {58, "Adjust"}, {66, "Job"}, {72, "Time"}, {125, "Override"}},
      {{10, "Soc Sec Num"},
       {32, "Code"},
       {39, "Date"},
       {45, "Punch"},
       {52, "Time"},
       {59, "Time"},
       {65, "Class"},
       {72, "Code"},
       {78, "Error"},
       {95, "<< Validation Errors >>"},
       {127, "Code"}},
      {{1, shell::dashes(shell::kListingWidth)}}};
  return h;
}

// The cards of the selection in index order; without corporate access only those of the signed-on
// company's employees.
class ListedCards {
 public:
  ListedCards(Host& host, const ListingSelection& s, bool all_companies)
      : cards_(host.area(2)), staff_(host.area(1)), s_(s), all_(all_companies), comp_(shell::comp(host)) {
    const catalog::rows::TableRows<catalog::rows::Card> card_fields(cards_);
    ssn_ = card_fields.position("SOCSECNUM");
    date_ = card_fields.position("DATE");
    cards_.seek(Value::chr(s_.from_ssn), true);
    settle();
  }
  bool done() const { return cards_.eof() || cards_.raw(ssn_) > std::string_view(s_.to_ssn); }
  void next() {
    cards_.skip();
    settle();
  }

  // The latest card of the numbers selected dated after the "to" date; empty when there is none.
  Date latest_after() const { return latest_after_; }

 private:
  void settle() {
    for (; !done(); cards_.skip()) {
      const Date d = Date::from_dtos(cards_.raw(date_));
      if (d > s_.to_date && (latest_after_.empty() || d > latest_after_) && allowed()) latest_after_ = d;
      if (d < s_.from_date || d > s_.to_date) continue;
      if (allowed()) return;
    }
  }
  bool allowed() { return all_ || of_company(std::string(cards_.raw(ssn_))); }
  bool of_company(const std::string& ssn) {
    auto it = allowed_.find(ssn);
    if (it != allowed_.end()) return it->second;
    const bool ok = staff_.area().seek(Value::chr(ssn), false) && staff_.read().company == comp_;
    allowed_.emplace(ssn, ok);
    return ok;
  }

  db::WorkArea& cards_;
  catalog::rows::TableRows<catalog::rows::Employee> staff_;
  const ListingSelection& s_;
  bool all_;
  std::string comp_;
  int ssn_, date_;
  std::unordered_map<std::string, bool> allowed_;
  Date latest_after_;
};

// What an empty listing says, on its page and on the screen: a "to" date before the cards (today, early in
// the week of the cards) is the usual reason, so the latest card after it is named.
std::string nothing_listed(Date latest_after) {
  if (latest_after.empty()) return "No time cards in the selection";
  return "No time cards in the selection; the latest is " + latest_after.dtoc();
}

bool corporate_access(Host& host) {
  db::WorkArea& mem = catalog::use(host, 3, "TNAMEM");
  const bool access = mem.seek(Value::chr(shell::comp(host)), false) && mem.get("CORPACC").logical();
  mem.close();
  return access;
}

// The listing; gives what an empty one says, or "" when cards were listed.
std::string print_report(Host& host, shell::PageSink& page, const ListingSelection& s, const std::string& selhead,
                         bool all_companies) {
  // Every card of the selection is printed: its fields are read in place, at the positions the row binds.
  db::WorkArea& cards = host.area(2);
  const catalog::rows::TableRows<catalog::rows::Card> card_fields(cards);
  auto at_field = [&card_fields](std::string_view name) { return card_fields.position(name); };
  const int f_ssn = at_field("SOCSECNUM"), f_date = at_field("DATE"), f_punch = at_field("PUNCH"),
            f_acthr = at_field("ACTHR"), f_actmin = at_field("ACTMIN"), f_adjhr = at_field("ADJHR"),
            f_adjmin = at_field("ADJMIN"), f_job = at_field("JOBCLASS"), f_code = at_field("TIMECODE"),
            f_over = at_field("OVERRIDE");
  shell::HeadingBlock head = elhead(host, selhead);
  int row = 0;
  shell::Pager pager(kLastRow, [&] {
    shell::print_heading(page, head);
    ++head.page_no;
    row = 10;
  });
  pager.heading();
  // Each card's fields are laid into one line kept from card to card: the columns (counted from 1) are fixed
  // and every field is written at its full width.
  std::string line(130, ' ');
  auto at = [&line](int column, std::string_view text) {
    line.replace(static_cast<size_t>(column - 1), text.size(), text);
  };
  at(53, ":");
  at(59, ":");
  at(87, "No edits performed");
  ListedCards listed(host, s, all_companies);
  if (listed.done()) {
    const std::string note = nothing_listed(listed.latest_after());
    page.say(++row, 11, note);
    return note;
  }
  while (!listed.done()) {
    pager.new_page_past(row);
    const std::string ssn(cards.raw(f_ssn));
    at(11, ssn);
    at(37, mmddyy(cards.raw(f_date)));
    at(47, cards.raw(f_punch));
    at(51, cards.raw(f_acthr));
    at(54, cards.raw(f_actmin));
    at(57, cards.raw(f_adjhr));
    at(60, cards.raw(f_adjmin));
    at(65, cards.raw(f_job));
    at(72, cards.raw(f_code));
    at(128, cards.raw(f_over));
    page.say(++row, 1, std::string_view(line.data(), line.find_last_not_of(' ') + 1));
    listed.next();
    if (listed.done() || cards.raw(f_ssn) != ssn) page.say(++row, 11, "-----------");
  }
  return {};
}

}  // namespace

void emplst(Host& host) {
  ProcScope scope(host.keyboard(), "EMPLST");
  auto frame = host.memvars().push_frame();
  MemVars& mv = host.memvars();
  mv.declare_private("TITLE", Value::chr(std::string(kTitle)));
  mv.declare_private("SELHEAD", Value::chr(""));
  mv.declare_private("FSSN", Value::chr("000-00-0000"));
  mv.declare_private("LSSN", Value::chr("999-99-9999"));
  mv.declare_private("FDTE", Value::date(Date()));
  mv.declare_private("LDTE", Value::date(host.today()));
  mv.declare_private("WS_COMP", Value::chr(shell::comp(host)));
  const std::string colours = host.screen().colour();
  std::optional<ListingSelection> s = read_selection(host);
  host.screen().set_colour(colours);
  if (!s) return;
  const std::string selhead = "SSN: " + s->from_ssn + " - " + s->to_ssn + "  Date: " + s->from_date.dtoc() +
                              " - " + s->to_date.dtoc() + " Comp:" + shell::comp(host);
  mv.set("SELHEAD", Value::chr(selhead));

  host.db().close_all();
  const bool all_companies = corporate_access(host);
  catalog::use(host, 1, "PERSNL");
  catalog::use(host, 2, "TACARDS");
  shell::PrinterPages out(host);
  std::string empty;
  shell::run_listing(host, out,
                     [&](shell::PageSink& page) { empty = print_report(host, page, *s, selhead, all_companies); });
  host.db().close_all();
  if (!empty.empty()) shell::error_box(host, empty);
}

}  // namespace kestrel::reports
