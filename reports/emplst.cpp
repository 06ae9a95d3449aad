#include <unordered_map>

#include "catalog/tables.h"
#include "reports/common.h"
#include "reports/reports.h"
#include "shell/dialogs.h"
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

// The ten heading rows: the same on every page.
std::vector<std::string> heading(Host& host, const Sheet& sheet, const std::string& selhead) {
  HeadingBlock block;
  block.company = shell::ws_comp(host);
  block.title = std::string(kTitle);
  block.selection = selhead;
  std::vector<std::string> rows = heading_block(host, sheet, block);
  PrintLine row8;
  row8.put(30, "Workrule");
  row8.put(51, "Actual");
  row8.put(58, "Adjust");
  row8.put(66, "Job");
  row8.put(72, "Time");
  row8.put(125, "Override");
  rows.push_back(row8.text());
  PrintLine row9;
  row9.put(10, "Soc Sec Num");
  row9.put(32, "Code");
  row9.put(39, "Date");
  row9.put(45, "Punch");
  row9.put(52, "Time");
  row9.put(59, "Time");
  row9.put(65, "Class");
  row9.put(72, "Code");
  row9.put(78, "Error");
  row9.put(95, "<< Validation Errors >>");
  row9.put(127, "Code");
  rows.push_back(row9.text());
  rows.push_back(dashes(1, 132).text());
  return rows;
}

// The cards of the selection in index order; without corporate access only those of the signed-on
// company's employees.
class ListedCards {
 public:
  ListedCards(Host& host, const ListingSelection& s, bool all_companies)
      : cards_(host.area(2)), staff_(host.area(1)), s_(s), all_(all_companies), comp_(shell::comp(host)) {
    ssn_ = cards_.field_index("SOCSECNUM");
    date_ = cards_.field_index("DATE");
    company_ = staff_.field_index("COMPANY");
    cards_.seek(Value::chr(s_.from_ssn), true);
    settle();
  }
  bool done() const { return cards_.eof() || cards_.raw(ssn_) > std::string_view(s_.to_ssn); }
  void next() {
    cards_.skip();
    settle();
  }

 private:
  void settle() {
    for (; !done(); cards_.skip()) {
      const Date d = Date::from_dtos(cards_.raw(date_));
      if (d < s_.from_date || d > s_.to_date) continue;
      if (all_ || of_company(std::string(cards_.raw(ssn_)))) return;
    }
  }
  bool of_company(const std::string& ssn) {
    auto it = allowed_.find(ssn);
    if (it != allowed_.end()) return it->second;
    const bool ok = staff_.seek(Value::chr(ssn), false) && staff_.raw(company_) == comp_;
    allowed_.emplace(ssn, ok);
    return ok;
  }

  db::WorkArea& cards_;
  db::WorkArea& staff_;
  const ListingSelection& s_;
  bool all_;
  std::string comp_;
  int ssn_, date_, company_;
  std::unordered_map<std::string, bool> allowed_;
};

bool corporate_access(Host& host) {
  db::WorkArea& mem = catalog::use(host, 3, "TNAMEM");
  const bool access = mem.seek(Value::chr(shell::comp(host)), false) && mem.get("CORPACC").logical();
  mem.close();
  return access;
}

void print_report(Host& host, Sheet& sheet, const ListingSelection& s, const std::string& selhead,
                  bool all_companies) {
  db::WorkArea& cards = host.area(2);
  const int f_ssn = cards.field_index("SOCSECNUM"), f_date = cards.field_index("DATE"),
            f_punch = cards.field_index("PUNCH"), f_acthr = cards.field_index("ACTHR"),
            f_actmin = cards.field_index("ACTMIN"), f_adjhr = cards.field_index("ADJHR"),
            f_adjmin = cards.field_index("ADJMIN"), f_job = cards.field_index("JOBCLASS"),
            f_code = cards.field_index("TIMECODE"), f_over = cards.field_index("OVERRIDE");
  const std::vector<std::string> page_heading = heading(host, sheet, selhead);
  sheet.lines(1, page_heading);
  int row = 10;
  ListedCards listed(host, s, all_companies);
  PrintLine blank;
  blank.put(53, ":");
  blank.put(59, ":");
  blank.put(87, "No edits performed");
  std::string line = blank.text();
  line.resize(130, ' ');
  while (!listed.done()) {
    if (row > kLastRow) {
      sheet.lines(1, page_heading);
      row = 10;
    }
    const std::string ssn = field_text(cards, f_ssn);
    // The card's fields laid into the line's columns (counted from 1).
    auto at = [&line](int column, std::string_view text) {
      line.replace(static_cast<size_t>(column - 1), text.size(), text);
    };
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
    const std::string_view text(line.data(), line.find_last_not_of(' ') + 1);
    sheet.line(++row, text);
    listed.next();
    if (listed.done() || cards.raw(f_ssn) != ssn) sheet.line(++row, dashes(11, 11));
  }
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
  print_listing(host, true, [&](Sheet& sheet) { print_report(host, sheet, *s, selhead, all_companies); });
  host.db().close_all();
}

}  // namespace kestrel::reports
