#include "shell/table_print.h"

#include "catalog/password.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/table_editor.h"

namespace kestrel::shell {

namespace {

constexpr int kPageWidth = 132;

// One printed line; columns count from 1 and the line ends at column 132 at the latest.
class Line {
 public:
  Line& at(int column, std::string_view text) {
    const size_t from = static_cast<size_t>(column - 1);
    if (from >= kPageWidth) return *this;
    text = text.substr(0, kPageWidth - from);
    if (text_.size() < from + text.size()) text_.resize(from + text.size(), ' ');
    text_.replace(from, text.size(), text);
    return *this;
  }
  Line& centred(std::string_view text) {
    const int width = static_cast<int>(text.size());
    return at(width >= kPageWidth ? 1 : (kPageWidth - width) / 2 + 1, text);
  }
  void print(print::Printer& p, int row) const {
    const size_t end = text_.find_last_not_of(' ');
    p.say(row, 0, end == std::string::npos ? std::string() : text_.substr(0, end + 1));
  }

 private:
  std::string text_;
};

std::string trim_right(std::string s) {
  const size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

}  // namespace

void wrhead(Host& host, std::string_view title, const std::vector<std::string>& column_lines) {
  print::Printer& p = host.printer();
  const std::string dashes(48, '-');
  Line().at(1, host.time_text()).at(42, dashes).at(125, host.today().dtoc()).print(p, 1);
  Line().at(1, "Company: " + comp(host)).at(42, "|").at(89, "|").centred(trim_right(session_text(host, "PHD")))
      .print(p, 2);
  Line().at(42, "|").at(89, "|").centred(title).print(p, 3);
  Line().at(42, "|").at(89, "|").centred("As of " + asdte(host).dtoc()).print(p, 4);
  Line().at(42, dashes).print(p, 5);
  Line().at(1, std::string(kPageWidth, '-')).print(p, 6);
  int row = 7;
  for (const std::string& line : column_lines) Line().at(1, line).print(p, row++);
  Line().at(1, std::string(kPageWidth, '-')).print(p, row);
}

void print_table(Host& host, std::string_view title, const std::vector<std::string>& column_lines,
                 const std::function<void(print::Printer&)>& each, int record_lines) {
  waiton(host);
  if (!printok(host)) {
    waitoff(host);
    host.route().device_printer = false;
    return;
  }
  setprt(host, "S");
  const bool console = host.route().console;
  host.route().console = false;
  db::WorkArea& area = host.area();
  try {
    wrhead(host, title, column_lines);
    for (; !area.eof(); area.skip(1)) {
      if (host.printer().prow() + record_lines > kTableLastRow + 1) wrhead(host, title, column_lines);
      each(host.printer());
    }
  } catch (const print::PrintError&) {
    // The report is marked failed; the form feed below shows the printer's error.
  }
  setprt(host, "e");
  host.route().console = console;
}

void prntbl(Host& host, const TablePrintout& printout) {
  db::WorkArea& area = host.area();
  std::vector<int> fields;
  for (const std::string& name : printout.fields) {
    if (name.find_first_not_of(' ') == std::string::npos) continue;
    fields.push_back(area.field_index(name));
  }
  const int password = printout.password_field.empty() ? -1 : area.field_index(printout.password_field);
  print_table(host, printout.title, {printout.column_heading}, [&](print::Printer& p) {
    std::string line;
    for (int f : fields) {
      line += "  ";
      if (f < 0) continue;
      if (f == password) {
        line += std::string(catalog::kPasswordBoxWidth, '*');
        continue;
      }
      const db::FieldDef& d = area.fields()[static_cast<size_t>(f)];
      line += cell_text(area.get(f), d.len, d.dec);
    }
    p.line(line.substr(0, kPageWidth));
  });
}

}  // namespace kestrel::shell
