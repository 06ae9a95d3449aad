// Running the query report: the destination menu, the file name dialog, the output settings dialog with its
// totals list, the printer check and printer errors, and QPRINT around the printed records.
#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/form.h"
#include "foundation/ui/menu.h"
#include "foundation/ui/pick_list.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/report.h"
#include "query/texts.h"

namespace kestrel::query {
namespace {

// Forty characters for row 12 of the file name box. The messages shown on that row blank this
// whole length first, because they are shorter and start four columns further right.
constexpr std::string_view kPathHint = "      (Include PATH if necessary)       ";
// The colon, backslash and dot are absent, so a name with a drive, directories and an extension
// passes. The blank is listed: one before or inside the name is refused, while trailing blanks are
// cut before the search.
constexpr std::string_view kBadNameChars = ";,=+/|<>[]*?' \"";
constexpr int kMaxPrintWidth = 132;

// The order is tied to other places: output_settings() switches on the one-based position picked
// here, and show_settings() and the edit fields use the list's rows, entry 1 on row 6. Moving an
// entry means changing them too.
const std::vector<std::string>& printopts() {
  static const std::vector<std::string> o = {"Left margin",  "Page width", "Page length",
                                             "Setup string", "Reset string", "Group by",
                                             "Total on",     "Report header", "Col headings"};
  return o;
}

// Also cuts: a text longer than n loses its end, so the result is n characters either way.
std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// The report's pages on the Host's printer (or the file it was given), with the setup string sent first and
// the reset string after the last line. A write that fails asks the user to cancel or try again.
class QueryPages : public shell::PageSink {
 public:
  QueryPages(Host& host, std::string setup, std::string reset)
      : host_(host), setup_(std::move(setup)), reset_(std::move(reset)) {}

 protected:
  // The setup string goes out right after the printer opens, ahead of the first report line; an
  // empty one sends nothing.
  bool open_report() override {
    host_.route().console = false;
    host_.route().device_printer = true;
    guarded([&] {
      host_.printer().open();
      if (!setup_.empty()) host_.printer().raw_out(setup_);
    });
    return true;
  }
  void write_line(int row, const std::string& text) override {
    // No line passes the last print column, whatever margin and header lines the settings hold.
    const std::string_view line = std::string_view(text).substr(0, shell::kListingWidth);
    guarded([&] { host_.printer().say(row, 0, line); });
  }
  void form_feed() override {
    guarded([&] { host_.printer().eject(); });
  }
  // back_to_screen() has to wait for the last guarded step, because print_error() turns the
  // printer route on again when the user chooses another try.
  void close_report() override {
    guarded([&] {
      if (!reset_.empty()) host_.printer().raw_out(reset_);
      host_.printer().eject();
    });
    guarded([&] { host_.printer().retry(); });  // what is still pending goes out while the user can retry
    back_to_screen();
    host_.printer().close();
  }
  // Unlike close_report(), sends no reset string and no eject before the output goes back to the
  // screen.
  void abandon() override {
    host_.printer().abandon();
    back_to_screen();
  }

 private:
  void back_to_screen() {
    host_.route().device_printer = false;
    host_.route().printer = false;
    host_.route().console = true;
  }
  // print_error() puts the question after a failed write: its true asks for another try, its false
  // says that the user gave up.
  void guarded(const std::function<void()>& write) {
    shell::retrying_printer(host_, write, [this](std::string_view message) { return print_error(host_, message); });
  }

  Host& host_;
  std::string setup_, reset_;
};

// A DOS file name as the report file's path: a bare name lies in the directory being worked in.
std::string in_default_dir(const QueryState& q, const std::string& name) {
  // The two parts are joined without a separator, so defaultdir has to bring its own. "OUT.PRN"
  // gets the directory in front; "C:OUT.PRN" and "SUB\OUT.PRN" stay as typed.
  if (name.find(':') == std::string::npos && name.find('\\') == std::string::npos) return q.defaultdir + name;
  return name;
}

// Looks for a dot after the last backslash, so "A.B\OUT" has no extension. "OUT." counts as having
// one, and callers add nothing to it.
bool has_extension(std::string_view name) {
  const size_t slash = name.rfind('\\');
  return name.find('.', slash == std::string_view::npos ? 0 : slash + 1) != std::string_view::npos;
}

// Resolves the name through in_default_dir(), as getflname() does when it looks for an existing
// file, so the file the user was asked about is the one written.
void to_file(Host& host, const QueryState& q, const std::string& name) {
  host.printer().set_destination(
      print::Destination::to_file(host.dos().host_path(in_default_dir(q, name)), true));
}

// Edits one value of the settings box in place; the box's numbers have three digits.
void edit_number(Host& host, QueryState& q, int option) {
  int* target = option == 1 ? &q.lmargin : option == 2 ? &q.pwidth : &q.plength;
  Value v = Value::num(*target, 3, 0);
  Form form(host.keyboard());
  // Options 1 to 3 fall on rows 6 to 8, where show_settings() prints the same numbers.
  form.add(5 + option, 59, "PRINTOPT", v, "999");
  newcurs(host.screen(), 6, 7);
  const ReadResult r = form.read();
  // Done before the escape test, so that the cursor is put back on both ways out.
  newcurs(host.screen(), 32, 0);
  if (r.escaped()) return;
  const int n = static_cast<int>(v.num());
  // The margin and width as they would be after this edit, so the same test serves whichever of
  // them changes. With width 80, a margin of 68 leaves 12 columns and passes; 70 leaves 10 and is
  // refused. A refused number is not stored.
  const int lmargin = option == 1 ? n : q.lmargin, pwidth = option == 2 ? n : q.pwidth;
  if (pwidth > kMaxPrintWidth) {
    bottomline(host, q, "The page width can be at most 132", 1);
  } else if (pwidth - lmargin < 12) {
    bottomline(host, q, "The page width must leave room for a column after the margin", 1);
  } else if (option == 3 && n < 12) {
    bottomline(host, q, "The page length must be at least 12", 1);
  } else {
    *target = n;
  }
}

// Keeps the text at 24 characters, trailing blanks included; pconvert() drops those blanks when
// the report is sent. Escape leaves the text as it was.
void edit_text(Host& host, std::string& text, int row) {
  Value v = Value::chr(padded(text, 24));
  Form form(host.keyboard());
  form.add(row, 38, "PRINTOPT", v);
  newcurs(host.screen(), 6, 7);
  if (!form.read().escaped()) text = padded(v.str(), 24);
  newcurs(host.screen(), 32, 0);
}

// The texts are padded so that a shorter value wipes out the longer one shown before it.
void show_settings(Host& host, const QueryState& q) {
  Screen& scr = host.screen();
  scr.say(6, 59, str_number(q.lmargin, 3));
  scr.say(7, 59, str_number(q.pwidth, 3));
  scr.say(8, 59, str_number(q.plength, 3));
  scr.say(9, 38, padded(q.psetup, 24));
  scr.say(10, 38, padded(q.preset, 24));
  scr.say(11, 38, padded(q.groupby, 23));
}

void pick_group(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  // The saved area is larger than the list box and also covers the subtotals question drawn over
  // it, so one restore removes both.
  const SavedRegion under = scr.save(6, 23, 17, 58);
  makebox(host, 6, 29, 16, 51, 2, true);
  hilite(host, q, "[GROUP BY]", 6, 31);
  bottomline(host, q, "Pick a field on which to group  -  [Esc] = unselect");
  // A one-based position, or 0 when the list is left without a choice. Leaving that way removes
  // the grouping, and the subtotals with it.
  const int k = pick_list(host.keyboard(), 7, 30, 15, 50, q.dbflds);
  if (k > 0) {
    q.groupby = q.dbflds[static_cast<size_t>(k - 1)];
    if (q.numcnt() > 0) {
      makebox(host, 10, 28, 12, 51, 1);
      scr.say(11, 30, "Subtotals (Y/N)?");
      q.subtotals = yn_field(host, 11, 47);
    }
  } else {
    q.groupby.clear();
    q.subtotals = false;
  }
  scr.restore(under);
}

void edit_header(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  const SavedRegion under = scr.save(11, 9, 17, 72);
  makebox(host, 11, 9, 16, 70, 2, true);
  hilite(host, q, "[REPORT HEADER]", 11, 11);
  // The form edits these values in place and they are read after it ends, so they have to outlive
  // it. The four lines are taken together: escape discards the changes to all of them.
  std::array<Value, 4> lines;
  Form form(host.keyboard());
  for (size_t i = 0; i < 4; ++i) {
    lines[i] = Value::chr(padded(q.rptheader[i], 60));
    form.add(12 + static_cast<int>(i), 10, "RPTHEADER", lines[i]);
  }
  newcurs(scr, 6, 7);
  if (!form.read().escaped())
    for (size_t i = 0; i < 4; ++i) q.rptheader[i] = padded(lines[i].str(), 60);
  newcurs(scr, 32, 0);
  scr.restore(under);
}

void edit_headings(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  const SavedRegion under = scr.save(6, 45, 19, 68);
  makebox(host, 6, 45, 18, 66, 2, true);
  hilite(host, q, "[COLUMN HEADINGS]", 6, 47);
  int last = 1, last_row = -1;
  for (;;) {
    bottomline(host, q, "Select field name  -  [Enter] = edit  -  [F10] = done");
    PickOptions o;
    o.start = last;
    o.start_row = last_row;
    // Remembers the row of the highlighted name within the list. The edit field is laid over that
    // row, and the list opens again at the same scroll position.
    o.user = [&](int mode, int, int row) {
      last_row = row;
      return genfunc(host, mode);
    };
    const int k = pick_list(kb, 7, 46, 17, 65, q.dbhdrs, o);
    if (k == 0) break;
    last = k;
    const size_t i = static_cast<size_t>(k - 1);
    Value v = Value::chr(padded(q.dbhdrs[i], 20));
    Form form(kb);
    // The list's first line is screen row 7 and last_row counts from 0, so a name on list row 3 is
    // edited on row 10. The max() covers the starting value of -1.
    form.add(7 + std::max(0, last_row), 46, "HEADING", v, "@K");
    newcurs(scr, 6, 7);
    const ReadResult r = form.read();
    newcurs(scr, 32, 0);
    const std::string text = trim(v.str());
    // A heading cannot be emptied: escape or a blank entry keeps the old one and returns to the
    // list.
    if (r.escaped() || text.empty()) continue;
    q.dbhdrs[i] = text;
    // The heading is also held in h_fld, which runs parallel to c_fld. The loop does not stop at
    // the first match, so a field that occurs more than once there gets the new heading in each
    // place.
    for (size_t c = 0; c < q.c_fld.size(); ++c)
      if (upper(q.c_fld[c]) == upper(q.dbflds[i])) q.h_fld[c] = upper(text);
  }
  scr.restore(under);
}

// The settings dialog; false when the user cancelled the report.
bool output_settings(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  scr.clear_rect(24, 0, 24, 79);
  if (trim(q.psetup).empty()) q.psetup = std::string(24, ' ');
  if (trim(q.preset).empty()) q.preset = std::string(24, ' ');
  const SavedRegion under = scr.save(5, 16, 16, 66);
  makebox(host, 5, 16, 15, 64, 2, true);
  hilite(host, q, "[OUTPUT SETTINGS]", 5, 18);
  scr.fill(6, 18, 14, 61, 250, scr.standard());
  scr.clear_rect(9, 38, 12, 61);
  show_settings(host, q);
  int choice = 1;
  for (;;) {
    bottomline(host, q, "Select a print option to modify \xB3 Press ESC to cancel, F10 to continue");
    PickOptions o;
    o.start = choice;
    o.user = [&](int mode, int, int) { return genfunc(host, mode); };
    const int k = pick_list(kb, 6, 18, 14, 31, printopts(), o);
    if (k == 0) {
      scr.restore(under);
      // The list returns 0 for any way of leaving it, so the last key tells F10 from a cancel. The
      // edits went straight into q and stay there even when the report is cancelled.
      return kb.last_key() == key::f(10);
    }
    // Reopens the list on the option just edited.
    choice = k;
    switch (k) {
      case 1:
      case 2:
      case 3:
        edit_number(host, q, k);
        break;
      case 4:
        edit_text(host, q.psetup, 9);
        break;
      case 5:
        edit_text(host, q.preset, 10);
        break;
      case 6:
        pick_group(host, q);
        break;
      case 7:
        if (q.numcnt() == 0)
          bottomline(host, q, "No numeric fields", 1);
        else
          gettotals(host, q);
        break;
      case 8:
        edit_header(host, q);
        break;
      default:
        edit_headings(host, q);
        break;
    }
    // Repaints the stored values, so a number that was refused gives way on the screen to the one
    // still in force.
    show_settings(host, q);
  }
}

}  // namespace

size_t bad_filename_char(std::string_view name) {
  // Cutting at the right end leaves the positions unchanged, so the index returned also holds in
  // the name passed in. "MY FILE" gives 2, "OUT  " gives npos.
  const std::string r = rtrim(name);
  for (size_t i = 0; i < r.size(); ++i)
    if (kBadNameChars.find(r[i]) != std::string_view::npos) return i;
  return std::string_view::npos;
}

// Serves as the validity test of the field in getflname() and writes on row 12 of that box, which
// has to be on the screen. The message stays until a key is pressed, then the hint returns.
bool valfname(Host& host, std::string_view name) {
  if (bad_filename_char(name) == std::string_view::npos) return true;
  Screen& scr = host.screen();
  errbeep(host);
  scr.say(12, 19, std::string(kPathHint.size(), ' '));
  scr.say(12, 23, "Invalid characters - press any key");
  host.keyboard().inkey();
  scr.say(12, 19, kPathHint);
  return false;
}

std::string getflname(Host& host, QueryState& q, std::string_view ext) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  // A "QRY" name starts from q.restorfile; for other extensions the field starts empty.
  Value name = Value::chr(padded(ext == "QRY" ? q.restorfile : std::string(), 50));
  const SavedRegion under = scr.save(10, 18, 14, 63);
  makebox(host, 10, 18, 13, 61, 1, true);
  std::string answer;
  for (;;) {
    // Repeated on each pass, because the replace question below overwrites this row.
    scr.say(12, 19, kPathHint);
    newcurs(scr, 6, 7);
    scr.say(11, 20, "Filename");
    Form form(kb);
    form.add(11, 29, "FILENAME", name, "@K@S30").valid = [&] { return valfname(host, name.str()); };
    const ReadResult r = form.read();
    answer = trim(name.str());
    if (r.escaped() || answer.empty()) {
      answer.clear();
      break;
    }
    // The extension goes into answer and not into name, so after a "No" to replacing the file the
    // field still shows what the user typed.
    if (!has_extension(answer)) answer += "." + std::string(ext);
    bool exists = false;
    try {
      // A DosError leaves exists false, so a name that cannot be looked up is accepted here
      // without a question.
      exists = host.dos().exists(in_default_dir(q, answer));
    } catch (const dos::DosError&) {
    }
    if (!exists) break;
    scr.say(12, 19, std::string(kPathHint.size(), ' '));
    scr.say(12, 23, "File exists - replace it (Y/N)?");
    if (yn_field(host, 12, 55)) break;
  }
  newcurs(scr, 32, 0);
  scr.restore(under);
  return rtrim(answer);
}

int ptr(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  const SavedRegion all = scr.save_all();
  makebox(host, 6, 34, 9, 44, 2, true);
  const int k = menu_to(host.keyboard(), {{7, 35, " Printer ", ""}, {8, 35, " File    ", ""}}, 1,
                        MenuOptions{.message_row = -1});
  int result = 0;
  if (k == 1) {
    host.printer().reset_destination();
    result = 1;
  } else if (k == 2) {
    // A cancelled dialog also empties out_dest, and the printer's destination is then left alone.
    q.out_dest = getflname(host, q, "PRN");
    if (!q.out_dest.empty()) {
      to_file(host, q, q.out_dest);
      result = 2;
    }
  }
  scr.restore(all);
  return result;
}

bool checkptr(Host& host, QueryState& q) {
  // The readiness test comes first, so a printer that is ready shows no message. Otherwise each
  // round shows it and looks at the last key; anything but Esc tests again.
  while (!host.printer().ready()) {
    bottomline(host, q, "Printer is not ready - press ESC to cancel", 1);
    if (host.keyboard().last_key() == key::kEsc) return false;
    host.screen().clear_rect(24, 0, 24, 79);
  }
  return true;
}

bool print_error(Host& host, std::string_view message) {
  Screen& scr = host.screen();
  host.route().device_printer = false;
  // Once the user has cancelled, later failures of the same report return here without another
  // box. qprint() clears the flag for the next report.
  if (host.print_halted()) return false;
  errbeep(host);
  // The shadow lies outside the box: it is saved with it.
  const SavedRegion under = scr.save(10, 21, 18, 61);
  makebox(host, 10, 21, 17, 59, 2, true);
  scr.say(11, 24, " Error writing to the printer!");
  scr.say(12, 24, " Press [Esc] to cancel print ");
  scr.say(13, 24, "              OR");
  scr.say(14, 24, "Correct the problem, then press");
  scr.say(15, 24, "any other key to continue ... ");
  // The system's reason on the box's free last row, so that a full disk is not taken for a printer out of
  // paper ("Error writing to the printer PATH: No space left on device").
  const size_t colon = message.rfind(": ");
  if (colon != std::string_view::npos) scr.say(16, 24, message.substr(colon + 2, 35));
  const int k = host.keyboard().inkey();
  scr.restore(under);
  if (k == key::kEsc) {
    host.set_print_halted(true);
    return false;
  }
  // The route was turned off while the box was up; the next try needs it again.
  host.route().device_printer = true;
  return true;
}

void gettotals(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  std::vector<std::string> numeric;
  for (const std::string& f : q.dbflds) {
    const char t = catalogue_type(q, f);
    if (t == 'N' || t == 'F') numeric.push_back(upper(f));
  }
  if (numeric.empty()) {
    bottomline(host, q, "There were no numeric fields SELECTed", 1);
    return;
  }
  // Built on the first visit; later visits find the earlier marks. Each entry is a blank or the
  // mark followed by the field name, as " RATE", and tot_total and totcolumn get one element per
  // entry.
  if (q.tot_list.empty()) {
    for (const std::string& f : numeric) q.tot_list.push_back(" " + f);
    q.tot_total.assign(q.tot_list.size(), 0);
    q.totcolumn.assign(q.tot_list.size(), 0);
  }
  bottomline(host, q, "Mark/Unmark fields to total \xB3 press ESC to cancel, F10 when done");
  const SavedRegion under = scr.save(6, 28, 17, 52);
  makebox(host, 6, 28, 16, 50, 2, true);
  const int n = static_cast<int>(q.tot_list.size());
  int at = 1, at_row = -1;
  for (;;) {
    PickOptions o;
    o.start = at;
    o.start_row = at_row;
    o.user = [&](int mode, int, int row) {
      at_row = row;
      return genfunc(host, mode);
    };
    const int k = pick_list(host.keyboard(), 7, 29, 15, 49, q.tot_list, o);
    if (k == 0) break;
    std::string& e = q.tot_list[static_cast<size_t>(k - 1)];
    e[0] = e[0] == kTagMark ? ' ' : kTagMark;
    at = std::min(n, k + 1);
    // The highlight moves down with the selection until the last of the nine list rows, 7 to 15,
    // which is row 8 counted from 0. On the last entry neither moves.
    if (at > k) at_row = std::min(at_row + 1, 8);
  }
  scr.restore(under);
}

void qprint(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  db::WorkArea& a = host.area(1);
  host.set_print_halted(false);
  int dest = 0;
  // An automatic run asks nothing: an empty out_dest means the printer, and a name without an
  // extension gets ".PRN".
  if (q.doauto) {
    if (q.out_dest.empty()) {
      host.printer().reset_destination();
      dest = 1;
    } else {
      if (!has_extension(q.out_dest)) q.out_dest += ".PRN";
      to_file(host, q, q.out_dest);
      dest = 2;
    }
  } else {
    dest = ptr(host, q);
    if (dest == 0) return;
  }
  // Undoes the destination and the routes on each way out from here on, a cancelled dialog and an
  // exception included. The PrintError is caught because one leaving a destructor would end the
  // program.
  struct BackToPrinter {
    Host& host;
    ~BackToPrinter() {
      if (host.printer().is_open()) host.printer().abandon();
      try {
        host.printer().reset_destination();
      } catch (const print::PrintError&) {
      }
      host.route().device_printer = false;
      host.route().console = true;
    }
  } back{host};
  if (q.doauto) {
    scrnsetup(host);
    makebox(host, 9, 25, 11, 52, 1, true);
    scr.say(10, 28, "Auto-print in progress");
    // The request holds for one run; the next report shows the menus again.
    q.doauto = false;
  } else if (!output_settings(host, q)) {
    return;
  }
  // The settings keep what the user typed; the report sends the characters it stands for.
  const std::string setup = pconvert(q.psetup), reset = pconvert(q.preset);
  bottomline(host, q, "Printing ... please wait", 3);
  // Printing moves through area 1, so both exits below go back to this record.
  const uint32_t current = a.recno();
  // layout_report() takes the widths from the current record, so the move to the top has to come
  // first.
  a.go_top();
  const ReportLayout layout = layout_report(host, q);
  if (dest == 1 && !checkptr(host, q)) {
    a.go_to(current);
    return;
  }
  QueryPages out(host, setup, reset);
  std::vector<int64_t> grand;
  if (out.start()) {
    print_records(host, q, layout, out, grand);
    out.finish();
  }
  // After a cancel the user already knows, so the message is left for the other failures.
  if (out.failure() && !host.print_halted()) bottomline(host, q, "The report was not printed: " + *out.failure(), 1);
  q.tot_total.assign(q.tot_list.size(), 0);
  for (size_t t = 0; t < grand.size() && t < q.tot_total.size(); ++t) {
    int dec = 0;
    for (const ReportColumn& c : layout.cols)
      if (c.total == static_cast<int>(t)) dec = c.decimals;
    // Back from whole units to a number: 10850 with 2 decimals becomes 108.5. The decimals come
    // from the column that adds to this entry. If the report did not start, grand is empty and the
    // totals stay 0.
    q.tot_total[t] = static_cast<double>(grand[t]) / std::pow(10.0, dec);
  }
  a.go_to(current);
}

}  // namespace kestrel::query
