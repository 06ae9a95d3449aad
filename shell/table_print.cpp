// The table printouts: the 132-column page heading they share and the simple listing of chosen fields of the
// table in the current work area, one line per record, from the current record to the end.
#include "shell/table_print.h"

#include "catalog/password.h"
#include "shell/session.h"
#include "shell/table_editor.h"

namespace kestrel::shell {

// Prints from fixed rows downward: rows 1 to 6 are constant, and only the closing dashes move with
// the number of column lines. One column line puts them on row 8, so the first record lands on row
// 9.
void wrhead(Host& host, PageSink& out, std::string_view title, const std::vector<std::string>& column_lines) {
  std::string phd = session_text(host, "PHD");
  // Trailing blanks would pull the centred text to the left. For an all-blank heading npos + 1
  // wraps to 0 and the whole string is erased.
  phd.erase(phd.find_last_not_of(' ') + 1);
  const std::string rule48 = dashes(48);
  out.say(1, 1, host.time_text());
  out.say(1, 42, rule48);
  out.say(1, 125, host.today().dtoc());
  out.say(2, 1, "Company: " + comp(host));
  out.say(2, 42, "|");
  center(out, 2, phd);
  out.say(2, 89, "|");
  out.say(3, 42, "|");
  center(out, 3, title);
  out.say(3, 89, "|");
  out.say(4, 42, "|");
  center(out, 4, "As of " + asdte(host).dtoc());
  out.say(4, 89, "|");
  out.say(5, 42, rule48);
  out.say(6, 1, dashes(kListingWidth));
  int row = 7;
  for (const std::string& line : column_lines) out.say(row++, 1, line);
  out.say(row, 1, dashes(kListingWidth));
}

void print_table(Host& host, PageSink& out, std::string_view title,
                 const std::vector<std::string>& column_lines, const std::function<void(PageSink&)>& each,
                 int record_lines) {
  db::WorkArea& area = host.area();
  run_listing(host, out, [&](PageSink& page) {
    Pager pager(kTableLastRow, [&] { wrhead(host, page, title, column_lines); });
    pager.heading();
    // Moves the record pointer of the shared work area itself, so the area is at end of file when
    // the printout is done.
    for (; !area.eof(); area.skip(1)) {
      // With three-line records, row 57 gives 59 and the record ends on row 60; row 58 gives 60
      // and starts a new page.
      pager.new_page_past(page.row() + record_lines - 1);
      each(page);
    }
  });
}

void prntbl(Host& host, const TablePrintout& printout) {
  PrinterPages out(host);
  prntbl(host, out, printout);
}

void prntbl(Host& host, PageSink& out, const TablePrintout& printout) {
  db::WorkArea& area = host.area();
  std::vector<int> fields;
  for (const std::string& name : printout.fields) {
    // An unused field slot takes up no column at all.
    if (name.find_first_not_of(' ') == std::string::npos) continue;
    fields.push_back(area.field_index(name));
  }
  const int password = printout.password_field.empty() ? -1 : area.field_index(printout.password_field);
  print_table(host, out, printout.title, {printout.column_heading}, [&](PageSink& page) {
    std::string line;
    for (int f : fields) {
      line += "  ";
      // Must come before the password test: with no password field `password` is -1 and would
      // match a negative index. Such a column shrinks to its two blanks.
      if (f < 0) continue;
      if (f == password) {
        // A fixed number of asterisks, whatever the field holds, keeps the columns aligned.
        line += std::string(catalog::kPasswordBoxWidth, '*');
        continue;
      }
      const db::FieldDef& d = area.fields()[static_cast<size_t>(f)];
      line += cell_text(area.get(f), d.len, d.dec);
    }
    page.say(page.row() + 1, 1, line);
  });
}

}  // namespace kestrel::shell
