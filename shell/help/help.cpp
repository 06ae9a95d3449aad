// Context help (F1) from the help table "HELP", and the documentation reader over the text files of the current
// directory.
#include "shell/help/help.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/memo.h"
#include "foundation/ui/pick_list.h"
#include "foundation/value/text.h"
#include "shell/dialogs.h"

namespace kestrel::help {
namespace {

constexpr std::string_view kHelpTable = "HELP";
constexpr int kPageEnd = 60;

// A procedure or field name as the help key holds it: upper case, significant to 10, padded to 10.
std::string key_part(std::string_view name) {
  return shell::strpad(upper(name).substr(0, 10), 10);
}

int number(const db::WorkArea& area, std::string_view field) {
  return static_cast<int>(area.get(field).num());
}

struct Window {
  int top, left, bottom, right;
};

// The record's window; one that cannot hold a line of text falls back to the window the installed texts use.
Window window_of(const db::WorkArea& area) {
  Window w{number(area, "TOPROW"), number(area, "LT_COL"), number(area, "BOTROW"), number(area, "RT_COL")};
  const bool fits = w.top >= 0 && w.left >= 0 && w.bottom < kScreenRows && w.right < kScreenCols &&
                    w.bottom >= w.top + 2 && w.right >= w.left + 2;
  if (!fits) w = {5, 10, 20, 69};
  return w;
}

// The text's lines wrapped at `width` (words moved whole, a longer word cut), without trailing blanks.
std::vector<std::string> wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string para;
  auto flush = [&](bool last) {
    if (last && para.empty()) return;
    std::string_view rest = para;
    if (rest.empty()) lines.emplace_back();
    while (!rest.empty()) {
      if (static_cast<int>(rest.size()) <= width) {
        lines.push_back(rtrim(rest));
        break;
      }
      size_t cut = rest.substr(0, static_cast<size_t>(width) + 1).find_last_of(' ');
      if (cut == std::string_view::npos || cut == 0) cut = static_cast<size_t>(width);
      lines.push_back(rtrim(rest.substr(0, cut)));
      rest.remove_prefix(cut);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    para.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (static_cast<unsigned char>(c) == 141 && i + 1 < text.size() && text[i + 1] == '\n') {
      para += ' ';
      ++i;
    } else if (c == '\n') {
      flush(false);
    } else {
      para += c;
    }
  }
  flush(true);
  return lines;
}

std::string long_date(Date d) {
  static constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  if (d.empty()) return "";
  return std::string(kMonths[d.month() - 1]) + " " + std::to_string(d.day()) + ", " +
         std::to_string(d.year());
}

void set_public(Host& host, std::string_view name, Value v) {
  if (host.memvars().find(name))
    host.memvars().set(name, std::move(v));
  else
    host.memvars().declare_public(name, std::move(v));
}

// Everything HELP changes, put back however it ends.
class HelpScope {
 public:
  explicit HelpScope(Host& host)
      : host_(host),
        rebind_(host.keyboard().bound(key::kF1)),
        area_(host.db().current_number()),
        colours_(host.screen().colour()),
        row_(host.screen().row()),
        col_(host.screen().col()),
        shape_(host.screen().cursor_shape()),
        screen_(host.screen().save_all()) {
    host.keyboard().unbind(key::kF1);
  }
  ~HelpScope() {
    Screen& scr = host_.screen();
    scr.set_colour(colours_);
    scr.restore(screen_);
    if (help_area_ > 0) host_.area(help_area_).close();
    host_.db().select(area_);
    scr.set_cursor_shape(shape_.start, shape_.end);
    scr.move(row_, col_);
    if (rebind_) {
      Host& host = host_;
      host.keyboard().bind(key::kF1, [&host](const HotKeyContext& ctx) { help(host, ctx); });
    }
  }
  HelpScope(const HelpScope&) = delete;
  HelpScope& operator=(const HelpScope&) = delete;

  const SavedRegion& screen() const { return screen_; }
  void set_help_area(int n) { help_area_ = n; }

 private:
  Host& host_;
  bool rebind_;
  int area_;
  std::string colours_;
  int row_, col_;
  CursorShape shape_;
  SavedRegion screen_;
  int help_area_ = 0;
};

bool help_files_present(Host& host) {
  for (std::string_view ext : {"DBF", "DBT", "NTX"}) {
    std::error_code ec;
    try {
      if (!std::filesystem::is_regular_file(host.resolve(kHelpTable, ext), ec)) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

// The help index: every topic by title (then record number); a pick shows its text.
void help_index(Host& host, const HelpScope& scope) {
  Screen& scr = host.screen();
  db::WorkArea& area = host.area();
  std::vector<std::string> entries;
  area.set_order(0);
  for (area.go_top(); !area.eof(); area.skip()) {
    entries.push_back(shell::strpad(area.get("TITLE").str(), 30).substr(0, 30) + str_number(area.recno(), 4));
  }
  std::sort(entries.begin(), entries.end());

  scr.set_colour("+GR/N");
  shell::shadowbox(host, 7, 24, 17, 55, 2, "Help Index");
  constexpr std::string_view kPrompt = " Select topic or Esc to abort ";
  scr.say(17, 24 + (32 - static_cast<int>(kPrompt.size())) / 2, kPrompt);
  const SavedRegion box = scr.save(7, 24, 18, 57);
  PickOptions options;
  for (;;) {
    const int pick = pick_list(host.keyboard(), 8, 25, 16, 54, entries, options);
    if (pick == 0) return;
    options.start = pick;
    const std::string& entry = entries[static_cast<size_t>(pick - 1)];
    area.go_to(static_cast<uint32_t>(std::stoul(entry.substr(30))));
    scr.restore(scope.screen());
    showhelp(host);
    scr.restore(scope.screen());
    scr.set_colour("+GR/N");
    scr.restore(box);
  }
}

}  // namespace

std::string getcolor(int colorno) {
  static constexpr const char* kFore[] = {"n",  "b",  "g",  "bg",  "r",  "rb",  "gr",  "w",
                                          "n+", "b+", "g+", "bg+", "r+", "rb+", "gr+", "w+"};
  static constexpr const char* kBack[] = {"n", "b", "g", "bg", "r", "rb", "gr", "w"};
  if (colorno < 0) colorno = 0;
  std::string s = kFore[colorno % 16];
  s += "/";
  if (colorno < 128) s += kBack[colorno / 16];
  return s;
}

void help(Host& host) {
  help(host, HotKeyContext{host.keyboard().proc(), host.keyboard().line(), host.keyboard().reading()});
}

void help(Host& host, const HotKeyContext& ctx) {
  HelpScope scope(host);
  newcurs(host.screen(), 32, 0);
  if (!help_files_present(host)) {
    shell::err_msg(host, "Cannot find help database");
    return;
  }
  try {
    db::WorkArea& area = host.db().select(0);
    scope.set_help_area(area.number());
    area.open(kHelpTable, db::OpenOptions::exclusive_use(false));
    area.open_index(kHelpTable);
    if (area.seek(Value::chr(key_part(ctx.proc) + key_part(ctx.var))))
      showhelp(host);
    else
      help_index(host, scope);
  } catch (const db::Error&) {
    // A help table, memo or index that cannot be read is as good as none.
    host.screen().restore(scope.screen());
    shell::err_msg(host, "Cannot find help database");
  }
}

void showhelp(Host& host) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  db::WorkArea& area = host.area();
  const Window w = window_of(area);
  const bool colour = host.is_colour();
  const std::string frame_colour = colour ? getcolor(number(area, "BOXCOLOR")) : "W/N";
  const std::string title_colour = colour ? getcolor(number(area, "TITCOLOR")) : "I";
  const std::string text_colour = colour ? getcolor(number(area, "TXTCOLOR")) : "+W/N";

  scr.set_colour(frame_colour);
  shell::shadowbox(host, w.top, w.left, w.bottom, w.right, number(area, "BOXNO"));
  const int m = w.left + (w.right - w.left) / 2;
  scr.say(w.bottom, m - 17, "PgDn  PgUp   Alt-P print  Esc exit");
  scr.set_colour(title_colour);
  const std::string title = rtrim(area.get("TITLE").str());
  scr.say(w.top, m - static_cast<int>(title.size()) / 2, title);
  scr.set_colour(text_colour);
  MemoOptions options;
  options.editable = false;
  options.user = [&host, &kb](int mode, int, int) {
    if (mode == memo::kUnknownKey || mode == memo::kUnknownKeyChanged) return editfunc(host, kb.last_key());
    return memo::kDefault;
  };
  memo_edit(kb, w.top + 1, w.left + 1, w.bottom - 1, w.right - 1, area.get("TEXT").str(), options);
}

int editfunc(Host& host, int key) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  db::WorkArea& area = host.area();
  const Window w = window_of(area);
  if (key == key::kAltE) {
    newcurs(scr, 0, host.is_colour() ? 7 : 13);
    if (area.lock_record()) {
      MemoResult r = memo_edit(kb, w.top + 1, w.left + 1, w.bottom - 1, w.right - 1, area.get("TEXT").str());
      if (r.saved) {
        area.put("TEXT", Value::memo(r.text));
        area.flush();
      }
      newcurs(scr, 32, 0);
      kb.stuff(key::kEsc);
      area.unlock();
    } else {
      shell::err_msg(host, "Unable to lock record, text not changed at this time");
    }
  } else if (key == key::kAltP) {
    if (!host.printer().ready())
      shell::err_msg(host, "Printer not ready");
    else
      print_help_text(host, area.get("TITLE").str(), area.get("TEXT").str(), w.left, w.right);
  }
  return 0;
}

void help_head(Host& host, std::string_view title, int page) {
  host.dev_say(0, 0, "");
  host.dev_say(1, 1, upper(rtrim(title)));
  shell::center(host, 1, long_date(host.today()));
  host.dev_say(1, 72, "Page " + std::to_string(page));
}

void print_help_text(Host& host, std::string_view title, std::string_view text, int left, int right) {
  shell::waiton(host, "Now printing help text, press Esc to abort");
  host.route().device_printer = true;
  try {
    int page = 1;
    help_head(host, title, page);
    int row = 3;
    const std::vector<std::string> lines = wrap(text, std::max(right - left + 1, 1));
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0 && host.keyboard().inkey(std::chrono::milliseconds(0)) == key::kEsc) break;
      host.dev_say(row, left, lines[i]);
      ++row;
      if (row > kPageEnd && i + 1 < lines.size()) {
        help_head(host, title, ++page);
        row = 3;
      }
    }
    host.printer().eject();
    host.route().device_printer = false;
    host.printer().close();
  } catch (const print::PrintError&) {
    host.route().device_printer = false;
    host.printer().abandon();
    shell::waitoff(host);
    shell::err_msg(host, "Printer not ready");
    return;
  }
  shell::waitoff(host);
}

void getfle(Host& host, std::string_view pattern) {
  Screen& scr = host.screen();
  scr.clear_rect(6, 0, kScreenRows - 1, kScreenCols - 1);
  std::vector<std::string> names;
  for (const dos::DirEntry& e : host.dos().list(pattern))
    if (!e.directory) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  set_public(host, "DBFCNT", Value::num(static_cast<double>(names.size())));
  if (names.empty()) {
    shell::error_box(host, "Sorry no files found.");
    return;
  }
  scr.clear_rect(6, 0, kScreenRows - 1, kScreenCols - 1);
  scr.box(6, 33, 19, 47, frame::kSingle);
  scr.say(21, 22, "Highlight your choice and press <enter>");
  scr.say(22, 22, "        Press <ESC> to exit");
  const int pick = pick_list(host.keyboard(), 7, 34, 18, 46, names);
  if (pick > 0)
    set_public(host, "CURFILE", Value::chr(shell::strpad(names[static_cast<size_t>(pick - 1)], 12)));
  scr.clear_rect(6, 0, kScreenRows - 1, kScreenCols - 1);
}

}  // namespace kestrel::help
