#include "reports/common.h"

#include "foundation/print/printer.h"
#include "foundation/screen/helpers.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::reports {

Value var(Host& host, std::string_view name) {
  const Value* v = host.memvars().value(name);
  return v ? *v : Value();
}

GetField& Selection::field(int row, int col, std::string_view label, std::string_view name,
                           std::string picture, int input_col) {
  host_.screen().say(row, col, label);
  const std::string n(name);
  Host& host = host_;
  return form_.add(
      row, input_col ? input_col : col + static_cast<int>(label.size()), n, [&host, n] { return var(host, n); },
      [&host, n](const Value& v) { host.memvars().set(n, v); }, std::move(picture));
}

bool Selection::read() {
  Screen& scr = host_.screen();
  newcurs(scr, 6, 7);
  ReadOptions options;
  options.pivot_year = host_.today().empty() ? 0 : host_.today().year();
  const ReadResult r = form_.read(options);
  newcurs(scr, 32, 0);
  return !r.escaped();
}

void Sheet::line(int row, const PrintLine& text) {
  line(row, text.text());
}

void Sheet::line(int row, std::string_view text) {
  host_.printer().say(row, 0, text);
}

PrintLine dashes(int column, int count) {
  PrintLine l;
  l.put(column, std::string(static_cast<size_t>(count), '-'));
  return l;
}

void Sheet::lines(int first_row, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) line(first_row++, l);
}

std::string mmddyy(std::string_view dtos) {
  if (dtos.size() < 8 || dtos[0] == ' ') return "  /  /  ";
  std::string out = "  /  /  ";
  out[0] = dtos[4];
  out[1] = dtos[5];
  out[3] = dtos[6];
  out[4] = dtos[7];
  out[6] = dtos[2];
  out[7] = dtos[3];
  return out;
}

void print_heading_block(Host& host, Sheet& sheet, const HeadingBlock& block) {
  sheet.lines(1, heading_block(host, sheet, block));
}

std::vector<std::string> heading_block(Host& host, const Sheet& sheet, const HeadingBlock& block) {
  auto framed = [](std::string_view centred) {
    PrintLine l;
    l.put(42, "|");
    if (centred.size() < 132) l.put((132 - static_cast<int>(centred.size())) / 2, centred);
    l.put(89, "|");
    return l;
  };
  PrintLine top = dashes(42, 48);
  top.put(1, sheet.time_of_day());
  top.put(125, sheet.today().dtoc());
  std::vector<std::string> rows;
  rows.push_back(top.text());
  PrintLine company = framed(shell::session_text(host, "PHD"));
  company.put(1, "Company: " + block.company);
  if (block.page > 0) company.put(124, "Page " + str_number(block.page, 2));
  rows.push_back(company.text());
  rows.push_back(framed(block.title).text());
  rows.push_back(framed("As of " + shell::asdte(host).dtoc()).text());
  rows.push_back(dashes(42, 48).text());
  PrintLine selection;
  if (block.selection.size() < 132)
    selection.put((132 - static_cast<int>(block.selection.size())) / 2, block.selection);
  rows.push_back(selection.text());
  rows.push_back(dashes(1, 132).text());
  return rows;
}

bool print_listing(Host& host, bool ready_test, const std::function<void(Sheet&)>& body) {
  shell::waiton(host);
  if (ready_test && !shell::printok(host)) {
    host.route().device_printer = false;
    shell::waitoff(host);
    return false;
  }
  try {
    shell::setprt(host, "S");
    Sheet sheet(host);
    body(sheet);
    shell::setprt(host, "e");
    return true;
  } catch (const print::PrintError& e) {
    host.printer().abandon();
    host.route().device_printer = false;
    host.route().printer = false;
    shell::waitoff(host);
    shell::err_msg(host, std::string(e.what()).substr(0, 76));
    return false;
  }
}

}  // namespace kestrel::reports
