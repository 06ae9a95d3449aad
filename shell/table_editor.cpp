// The generic table editor: a browse of every field of the table in the current work area, one column per field
// under the caller's headings, where Enter changes the highlighted cell in place, "+" adds records field by
// field, "-" deletes the current record and a letter B to Z finds a key in the controlling index.
#include "shell/table_editor.h"

#include <algorithm>
#include <optional>

#include "catalog/password.h"
#include "catalog/table_run.h"
#include "foundation/db/error.h"
#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/browse.h"
#include "foundation/ui/form.h"
#include "shell/dialogs.h"
#include "shell/session.h"
#include "shell/table_list.h"

namespace kestrel::shell {

namespace {

// The previous colour is put back, so callers can go on writing in the colour they had set.
void say_in(Host& host, int row, int col, std::string_view text, std::string_view colour_name) {
  Screen& scr = host.screen();
  const std::string old = scr.set_colour(colour(host, colour_name));
  scr.say(row, col, text);
  scr.set_colour(old);
}

// The keys are written in one colour and their words in another, at fixed columns that must not
// overlap: "Add" fills 14 to 16 and the next key stands at 18. A longer word means moving its
// neighbours.
void draw_legend(Host& host) {
  host.screen().clear_rect(24, 0, 24, 79);
  say_in(host, 24, 1, "\x18\x19", "YELRED");
  say_in(host, 24, 3, "\x1B\x1A", "YELRED");
  say_in(host, 24, 12, "+", "YELRED");
  say_in(host, 24, 18, "-", "YELRED");
  say_in(host, 24, 29, "^Pgdn", "YELRED");
  say_in(host, 24, 40, "^Pgup", "YELRED");
  say_in(host, 24, 50, "A-Z", "YELRED");
  say_in(host, 24, 60, "\x11\xC4\xD9", "YELRED");
  say_in(host, 24, 72, "Esc", "YELRED");
  say_in(host, 24, 6, "Select", "YELBLU");
  say_in(host, 24, 14, "Add", "YELBLU");
  say_in(host, 24, 20, "Delete", "YELBLU");
  say_in(host, 24, 35, "Bott", "YELBLU");
  say_in(host, 24, 46, "Top", "YELBLU");
  say_in(host, 24, 54, "Find", "YELBLU");
  say_in(host, 24, 65, "Change", "YELBLU");
  say_in(host, 24, 76, "Exit", "YELBLU");
}

// Joins the browse to the work area: columns() gives the browse its cells, and handle() receives
// its keys and turns them into edits. Everything acts on the area's current record, which the
// browse positions. The area and the options are held by reference and must outlive the editor.
class Editor {
 public:
  Editor(Host& host, const EditorOptions& options, bool cells_only)
      : host_(host), area_(host.area()), o_(options), cells_only_(cells_only) {
    const auto& fields = area_.fields();
    locked_.assign(fields.size(), false);
    // Names are turned into field positions once, here; a name the table does not have is ignored.
    for (const std::string& name : o_.read_only) {
      const int i = area_.field_index(name);
      if (i >= 0) locked_[static_cast<size_t>(i)] = true;
    }
    password_ = o_.password_field.empty() ? -1 : area_.field_index(o_.password_field);
  }

  // Each column's value function holds a pointer to this editor, so the columns must not be used
  // after it is gone. A column is as wide as the larger of heading and value: a 10-letter heading
  // over a 6-character field gives 10.
  std::vector<BrowseColumn> columns() {
    std::vector<BrowseColumn> cols;
    const auto& fields = area_.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      BrowseColumn c;
      c.heading = i < o_.headings.size() ? o_.headings[i] : std::string();
      const int f = static_cast<int>(i);
      c.value = [this, f] { return shown(f); };
      c.width = std::max(static_cast<int>(c.heading.size()), shown_width(f));
      cols.push_back(std::move(c));
    }
    return cols;
  }

  // Called by the browse when idle and for keys it does not handle itself. The return value tells
  // it to go on, redraw or end, and only Esc ends it.
  int handle(int mode, int column) {
    const int k = host_.keyboard().last_key();
    if (mode == browse::kIdle) {
      show_recno();
      return browse::kGoOn;
    }
    if (mode != browse::kException) return browse::kGoOn;
    if (k == key::kEsc) return browse::kEnd;
    if (k == key::kEnter) {
      // The browse counts columns from 1, fields count from 0. With no current record there is
      // nothing to edit, but the highlight still moves right.
      if (!area_.eof()) edit_cell(column - 1);
      host_.keyboard().stuff(key::kRight);
      return cells_only_ ? browse::kGoOn : browse::kRedraw;
    }
    // From here on are the keys of the full editor; the reduced form ignores them.
    if (cells_only_) return browse::kGoOn;
    if (k == '+') {
      if (o_.can_add) {
        add_records();
      } else {
        error_box(host_, "Records cannot be added here");
      }
      return browse::kRedraw;
    }
    if (k == '-') {
      if (o_.can_delete) {
        delete_current();
      } else {
        error_box(host_, "Records cannot be deleted here");
      }
      return browse::kRedraw;
    }
    // The letter only opens the box and is not carried into it. The box covers rows 15 to 17 with
    // its prompt on row 16.
    if ((k >= 'B' && k <= 'Z') || (k >= 'b' && k <= 'z')) {
      find_box(host_, 15, 16);
      return browse::kRedraw;
    }
    return browse::kGoOn;
  }

 private:
  const db::FieldDef& def(int f) const { return area_.fields()[static_cast<size_t>(f)]; }

  // Must agree with what shown() returns: 8 for a date as MM/DD/YY, 4 for the word "memo",
  // otherwise the field's length.
  int shown_width(int f) const {
    if (f == password_) return catalog::kPasswordBoxWidth;
    const db::FieldDef& d = def(f);
    return d.type == 'D' ? 8 : d.type == 'M' ? 4 : d.len;
  }

  std::string shown(int f) const {
    // A fixed number of asterisks, whatever is stored, so neither the hash nor the password's
    // length can be read from the screen.
    if (f == password_) return std::string(static_cast<size_t>(catalog::kPasswordBoxWidth), '*');
    const db::FieldDef& d = def(f);
    if (d.type == 'M') return "memo";
    return cell_text(area_.get(f), d.len, d.dec);
  }

  void show_recno() {
    // Past the last record, the number shown is the one the next added record would get: with 12
    // records it is 13.
    const std::string n = std::to_string(area_.eof() ? area_.lastrec() + 1 : area_.recno());
    // The heading row may still show a longer menu text there ("F10 Window").
    host_.screen().clear_rect(4, 67, 4, 79);
    if (cells_only_) {
      say_in(host_, 4, 67, "Record " + n, "YELRED");
    } else {
      // The number is padded to four places, so 12 gets two blanks in front and the digits stay in
      // line as the user moves.
      say_in(host_, 4, 67, "Record " + std::string(n.size() < 4 ? 4 - n.size() : 0, ' ') + n, "YELRED");
    }
  }

  // The field's value for an input, with the field's width and decimals for numbers.
  Value current(int f) const {
    Value v = area_.get(f);
    // The format gives the form the field's own width and decimals to build the input from.
    if (v.is_num()) v.set_format(def(f).len, def(f).dec);
    return v;
  }

  // Writes one field of the current record with its indexes; a value the field cannot take is refused and
  // the record stays as it was.
  bool store(int f, const Value& v) {
    // The put comes before the table run is opened, so a refused value returns without starting
    // one. After a good put the area is committed first and the run last.
    try {
      area_.put(f, v);
    } catch (const db::Error& e) {
      err_msg(host_, "Not stored: " + std::string(e.what()));
      return false;
    }
    catalog::TableRun run(host_, "table edit");
    area_.commit();
    run.commit(true);
    return true;
  }

  // A new password typed twice without echo; nullopt when the user gave up or the entries differ.
  std::optional<std::string> new_password(int row, int col) {
    // Row 23 carries the prompts and is restored before any error message is shown. The password
    // handed back is in clear text, and the caller has to overwrite it once it is hashed.
    Screen& scr = host_.screen();
    SavedRegion under = scr.save(23, 0, 23, 79);
    const int width = catalog::kPasswordBoxWidth;
    scr.clear_rect(23, 0, 23, 79);
    scr.say(23, 2, "Type the new password (nothing shows)");
    std::optional<std::string> first = read_secret(host_, row, col, width, def(password_).name);
    std::optional<std::string> again;
    if (first) {
      scr.clear_rect(23, 0, 23, 79);
      scr.say(23, 2, "Type the new password again");
      again = read_secret(host_, row, col, width, def(password_).name);
    }
    scr.restore(under);
    if (!first || !again) return std::nullopt;
    const bool same = *first == *again;
    // The second copy is needed only for the comparison and is overwritten whatever the result.
    std::fill(again->begin(), again->end(), '\0');
    if (!same) {
      std::fill(first->begin(), first->end(), '\0');
      err_msg(host_, "The two entries differ: the password is not changed");
      return std::nullopt;
    }
    return first;
  }

  // Only the hash reaches the table. The clear text is overwritten both when hashing throws and
  // when it succeeds, before store() is called.
  bool edit_password(int row, int col) {
    std::optional<std::string> clear = new_password(row, col);
    if (!clear) return false;
    std::string hash;
    try {
      hash = catalog::hash_password(*clear);
    } catch (const std::exception& e) {
      std::fill(clear->begin(), clear->end(), '\0');
      err_msg(host_, std::string("Password not changed: ") + e.what());
      return false;
    }
    std::fill(clear->begin(), clear->end(), '\0');
    return store(password_, Value::chr(hash));
  }

  // What became of one input. Only kRefused makes add_records ask for the same field again.
  enum class Input { kStored, kUnchanged, kRefused };

  // One input of field `f` at `row`, `col`, at most `room` columns wide on screen.
  Input input(int f, int row, int col, int room, int& last_key) {
    if (f == password_) {
      // A password that was given up, mismatched or refused counts as unchanged, so adding moves
      // on to the next field.
      const bool changed = edit_password(row, col);
      last_key = host_.keyboard().last_key();
      return changed ? Input::kStored : Input::kUnchanged;
    }
    Value value = current(f);
    std::string picture;
    const int width = def(f).type == 'D' ? 8 : def(f).len;
    // A field wider than the room left scrolls inside a shorter window: 100 characters at column
    // 50 leave 80 - 50 = 30 columns, giving "@S30".
    if (room > 0 && width > room) picture = "@S" + std::to_string(room);
    Form form(host_.keyboard());
    form.add(
        row, col, def(f).name, [&value] { return value; }, [&value](const Value& v) { value = v; }, picture);
    ReadResult r = form.read({.pivot_year = host_.today().year()});
    // Reported even when nothing is stored, because add_records uses it to see Esc.
    last_key = r.last_key;
    // Leaving with Esc or without a change writes nothing to the table.
    if (r.escaped() || !r.updated) return Input::kUnchanged;
    return store(f, value) ? Input::kStored : Input::kRefused;
  }

  // Memo fields and positions outside the table are passed over silently; a read-only column gets
  // a message.
  void edit_cell(int f) {
    if (f < 0 || f >= area_.field_count() || def(f).type == 'M') return;
    if (locked_[static_cast<size_t>(f)]) {
      error_box(host_, "This column cannot be changed here");
      return;
    }
    Screen& scr = host_.screen();
    // The browse leaves the cursor on the highlighted cell, and that is where the input goes. The
    // position is read before anything else can move the cursor.
    const int row = scr.row();
    const int col = scr.col();
    newcurs(scr, 6, 7);
    int last = 0;
    // The record stays locked while the user types, and is unlocked whether the value was stored,
    // refused or left alone.
    if (area_.lock_record()) {
      input(f, row, col, 80 - col, last);
      area_.unlock();
    } else {
      err_msg(host_, "Unable to lock record, record not changed");
    }
    newcurs(scr, 32, 0);
  }

  // Works record by record until Esc: a blank record is appended and committed, then each field is
  // asked for on row 6 and stored as soon as it is entered. After the last field the next record
  // begins.
  void add_records() {
    Screen& scr = host_.screen();
    newcurs(scr, 6, 7);
    int last = 0;
    while (last != key::kEsc) {
      {
        catalog::TableRun run(host_, "table edit");
        area_.append_blank();
        area_.commit();
        run.commit(true);
      }
      for (int f = 0; f < area_.field_count() && last != key::kEsc; ++f) {
        // Read-only and memo fields are not asked for and keep the blank value from the append.
        if (locked_[static_cast<size_t>(f)] || def(f).type == 'M') continue;
        scr.clear_rect(6, 2, 6, 70);
        const size_t uf = static_cast<size_t>(f);
        // A field without a heading is prompted by its field name.
        scr.say(6, 2, uf < o_.headings.size() ? o_.headings[uf] : def(f).name);
        // A value the field cannot hold asks for the field again.
        while (input(f, 6, 20, 60, last) == Input::kRefused) {
        }
      }
    }
    scr.clear_rect(6, 2, 6, 70);
    newcurs(scr, 32, 0);
    host_.keyboard().stuff(key::kRight);
  }

  // The record is flagged as deleted and the run committed while the lock is still held.
  void delete_current() {
    if (area_.eof()) return;
    if (!yes_no(host_, "Delete current record")) return;
    if (!area_.lock_record()) {
      err_msg(host_, "Unable to lock record, record not deleted");
      return;
    }
    {
      catalog::TableRun run(host_, "table edit");
      area_.delete_record();
      run.commit(true);
    }
    area_.unlock();
    // Deleted records are hidden, so the area must step off this one; it goes to the visible
    // record before it.
    area_.skip(-1);
  }

  Host& host_;
  db::WorkArea& area_;
  // A reference, not a copy. The reduced form is kept separately below because the title can force
  // it whatever the options say.
  const EditorOptions& o_;
  bool cells_only_;
  std::vector<bool> locked_;
  // At -1 it matches no field position, so no column is treated as a password.
  int password_ = -1;
};

}  // namespace

// Only text is padded here: "AB" at width 5 becomes "AB" and three blanks. Longer text is not cut.
std::string cell_text(const Value& v, int width, int decimals) {
  if (v.is_num()) return str_number(v.num(), width, decimals);
  if (v.is_date()) return v.date().dtoc();
  if (v.is_logical()) return v.logical() ? "T" : "F";
  std::string s = v.str();
  if (static_cast<int>(s.size()) < width) s.resize(static_cast<size_t>(width), ' ');
  return s;
}

// The box is painted blank once and never written to again; the cursor's position is the only sign
// of how much was typed.
std::optional<std::string> read_secret(Host& host, int row, int col, int width, std::string_view var) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  std::string typed;
  scr.fill(row, col, row, col + width - 1, ' ', scr.enhanced());
  for (;;) {
    // The cursor stops on the box's last column: at width 10, the tenth character leaves it at
    // offset 9 rather than outside.
    scr.move(row, col + std::min(static_cast<int>(typed.size()), width - 1));
    const int k = kb.read(var);
    if (k == key::kEnter) return typed;
    if (k == key::kEsc) {
      std::fill(typed.begin(), typed.end(), '\0');
      return std::nullopt;
    }
    // Left also takes back the last character, since there is no moving about in a text that is
    // not shown.
    if (k == key::kBackspace || k == key::kLeft) {
      if (!typed.empty()) typed.pop_back();
    } else if (k >= 32 && k < 256 && k != 127 && static_cast<int>(typed.size()) < width) {
      typed += static_cast<char>(k);
    }
  }
}

// The setting for deleted records is switched on before the area is positioned and the browse
// starts, and put back at the end. The browse runs until Esc.
void memed(Host& host, std::string_view title, const EditorOptions& options) {
  ProcScope scope(host.keyboard(), "MEMED");
  Screen& scr = host.screen();
  const bool deleted_before = host.db_settings().deleted;
  host.db_settings().deleted = true;
  scrhead(host, title);
  draw_legend(host);
  const bool cells_only = options.cells_only || title == kTransferSetupTitle;
  Editor editor(host, options, cells_only);
  db::WorkArea& area = host.area();
  // If the current record is a deleted one, the area is positioned again under the new setting.
  // Should that leave it past the end, it starts from the top; end and beginning both true means
  // there is no row to go to.
  if (area.deleted()) area.skip(0);
  if (area.eof() && !area.bof()) area.go_top();
  std::vector<BrowseColumn> cols = editor.columns();
  BrowseOptions opts;
  opts.heading_sep = "\xC4";
  opts.column_sep = "\xB3";
  // The browse holds the editor by reference; it and the columns live in this function until
  // run_browse returns.
  opts.user = [&editor](int mode, int column) { return editor.handle(mode, column); };
  AreaRows rows(area);
  newcurs(scr, 32, 0);
  run_browse(host.keyboard(), 7, 0, 22, 79, rows, cols, opts);
  newcurs(scr, 32, 0);
  scr.clear_rect(23, 0, 23, 79);
  host.db_settings().deleted = deleted_before;
}

}  // namespace kestrel::shell
