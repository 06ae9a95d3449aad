// Input forms: fields at screen positions bound to get/set callbacks of a value, read together (GET / READ).
#include "foundation/ui/form.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "foundation/term/keys.h"
#include "foundation/value/picture.h"

namespace kestrel {
namespace {

// The system clock counts in UTC, so near New Year the result can differ from the local year for
// some hours.
int this_year() {
  auto now = std::chrono::system_clock::now();
  std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(now)};
  return static_cast<int>(ymd.year());
}

// The edit buffer of one field and the cursor in it.
class Editor {
 public:
  Editor(const Value& v, const std::string& picture) : mask_(v, picture), buf_(mask_.initial_buffer()) {
    // A picture may leave no editable position; first_editable() then lies past the end, and the
    // cursor falls back to 0.
    pos_ = mask_.first_editable();
    if (pos_ >= width()) pos_ = 0;
  }

  const EditMask& mask() const { return mask_; }
  const std::string& buffer() const { return buf_; }
  size_t pos() const { return pos_; }
  size_t width() const { return mask_.width(); }
  bool changed() const { return changed_; }
  bool numeric() const { return mask_.type() == Type::kNum; }

  void home() { pos_ = std::min(mask_.first_editable(), last_editable()); }
  // Steps back over trailing blanks and fixed characters, then takes the first editable position
  // from there on. With "abc  " p stops at 3, so typing goes on right after the c. A full field
  // has no such position and gets its last editable one.
  void end() {
    size_t p = width();
    while (p > 0 && (buf_[p - 1] == ' ' || !mask_.editable(p - 1))) --p;
    size_t e = mask_.next_editable(p);
    pos_ = e < width() ? e : last_editable();
  }
  void left() {
    size_t p = mask_.prev_editable(pos_);
    if (p < width()) pos_ = p;
  }
  // False when there is no position to the right.
  bool right() {
    size_t p = mask_.next_editable(pos_ + 1);
    if (p >= width()) return false;
    pos_ = p;
    return true;
  }
  // Crosses blanks first, then the word before them, one raw position at a time so that fixed
  // characters are walked over too. In "ab cd" it goes from 4 to 3. If it stops on a fixed
  // character, right() brings it back to an editable one.
  void word_left() {
    while (pos_ > 0 && buf_[pos_ - 1] == ' ') left_raw();
    while (pos_ > 0 && buf_[pos_ - 1] != ' ') left_raw();
    if (!mask_.editable(pos_)) right();
  }
  // right() does the moving inside the loop conditions, so both loops also end at the last
  // editable position. From the a of "ab cd" the first loop stops on the blank and the second on
  // the c.
  void word_right() {
    while (pos_ < width() && buf_[pos_] != ' ' && right()) {
    }
    while (pos_ < width() && buf_[pos_] == ' ' && right()) {
    }
  }
  void backspace() {
    // At the first editable position left() would not move, and del() would then remove the
    // character under the cursor instead of one before it.
    if (mask_.prev_editable(pos_) >= width()) return;
    left();
    // A digit is blanked where it stands, because pulling the others left would change their place
    // value.
    if (numeric()) {
      buf_[pos_] = ' ';
      changed_ = true;
      return;
    }
    del();
  }
  void del() {
    // Each editable position takes the character of the next editable one, and the last becomes
    // blank. Fixed characters keep their places: deleting the first 5 of "555-12-1234" gives
    // "551-21-234 ".
    size_t p = pos_;
    for (;;) {
      size_t q = mask_.next_editable(p + 1);
      if (q >= width()) break;
      buf_[p] = buf_[q];
      p = q;
    }
    buf_[p] = ' ';
    changed_ = true;
    // An edit counts as a first key, so the next typed character no longer clears the field.
    first_key_ = false;
  }
  void clear_to_end() {
    for (size_t p = pos_; p < width(); ++p) {
      if (mask_.editable(p)) buf_[p] = ' ';
    }
    changed_ = true;
    first_key_ = false;
  }
  // In "ab cd" two deletions remove "ab" and a third the blank, leaving "cd   ". The second loop
  // needs rest_has_text(), since del() feeds in blanks from the right and the cursor would
  // otherwise stay on one until n reached the width.
  void delete_word() {
    for (size_t n = 0; n < width() && buf_[pos_] != ' '; ++n) del();
    for (size_t n = 0; n < width() && buf_[pos_] == ' ' && rest_has_text(); ++n) del();
  }
  // Typing one character; false when the cursor has run past the end of the field.
  bool type(char c, bool insert) {
    if (first_key_) {
      // A number starts fresh on its first key, but only on a key it takes: a letter typed into a number
      // leaves the value shown.
      const bool fresh_number = numeric() && pos_ == mask_.first_editable() &&
                                (c == '.' || c == ',' || mask_.accept(pos_, c).has_value());
      // first_key_ stays set here, so "x7" typed into 12.5 ignores the x and still starts fresh
      // with the 7.
      if (numeric() && pos_ == mask_.first_editable() && !fresh_number) return true;
      first_key_ = false;
      if (mask_.picture().clear_on_first_key() || fresh_number) blank_all();
    }
    if (numeric() && (c == '.' || c == ',') && mask_.decimal_pos() >= 0) {
      jump_to_decimals();
      return true;
    }
    std::optional<char> stored = mask_.accept(pos_, c);
    // A character the mask refuses is dropped without moving the cursor. It returns true because
    // false would make the form leave the field.
    if (!stored) return true;
    if (insert) {
      // Only the positions in slots shift, so fixed characters stay put. Copying runs from the
      // right so that no character is overwritten before it has moved; the last one drops out.
      // Inserting x at the start of "abcde" gives "xabcd".
      std::vector<size_t> slots;
      for (size_t p = pos_; p < width(); p = mask_.next_editable(p + 1)) slots.push_back(p);
      for (size_t k = slots.size(); k > 1; --k) buf_[slots[k - 1]] = buf_[slots[k - 2]];
    }
    buf_[pos_] = *stored;
    changed_ = true;
    // On the last editable position the character is stored but the cursor cannot advance, so a
    // further character typed there replaces it.
    return right();
  }

 private:
  size_t last_editable() const {
    for (size_t p = width(); p > 0; --p) {
      if (mask_.editable(p - 1)) return p - 1;
    }
    return 0;
  }
  // Needs pos_ above 0, which the loops in word_left() check first.
  void left_raw() { --pos_; }
  bool rest_has_text() const {
    for (size_t p = pos_; p < width(); ++p) {
      if (mask_.editable(p) && buf_[p] != ' ') return true;
    }
    return false;
  }
  void blank_all() {
    for (size_t p = 0; p < width(); ++p) {
      if (mask_.editable(p)) buf_[p] = ' ';
    }
    changed_ = true;
  }
  // The digits typed so far move to the end of the whole part, and the cursor to the first decimal.
  void jump_to_decimals() {
    // With "99.999", typing 3 and then "." turns the whole part "3 " into " 3" and puts the cursor
    // on the first decimal, so "25" after it makes 3.25. Filling runs from right to left, skips
    // fixed characters and pads with blanks on the left.
    auto dp = static_cast<size_t>(mask_.decimal_pos());
    std::string digits;
    for (size_t p = 0; p < dp; ++p) {
      if (mask_.editable(p) && buf_[p] != ' ') digits += buf_[p];
    }
    size_t p = dp;
    for (size_t i = digits.size(); p > 0;) {
      --p;
      if (!mask_.editable(p)) continue;
      buf_[p] = i > 0 ? digits[--i] : ' ';
    }
    changed_ = true;
    size_t next = mask_.next_editable(dp + 1);
    if (next < width()) pos_ = next;
  }

  // Must stay declared before buf_: members are initialised in declaration order, and buf_ is
  // filled from the mask.
  EditMask mask_;
  std::string buf_;
  size_t pos_ = 0;
  // Set by any edit, even one that leaves the same text; edit() compares the values before it
  // stores.
  bool changed_ = false;
  bool first_key_ = true;
};

// Shows the part of the buffer that holds the cursor. With a scroll width of 5 and the cursor at
// 7, the offset is 3: positions 3 to 7 appear and the cursor stands in the fifth column. A scroll
// width of 0 shows the whole buffer.
void draw(Screen& screen, const GetField& f, const std::string& buffer, size_t pos, int scroll_width) {
  size_t width = buffer.size();
  size_t win = scroll_width > 0 ? std::min<size_t>(static_cast<size_t>(scroll_width), width) : width;
  size_t offset = pos >= win ? pos - win + 1 : 0;
  screen.say(f.row, f.col, buffer.substr(offset, win), screen.enhanced());
  screen.move(f.row, f.col + static_cast<int>(pos - offset));
}

}  // namespace

// The reference points into fields_, and adding another field may move the vector's elements. Set
// `valid` or `when` through it before the next add().
GetField& Form::add(GetField field) {
  fields_.push_back(std::move(field));
  show_field(fields_.back());
  return fields_.back();
}

// Both callbacks hold a reference to `var`, so the variable must outlive the form's use of this
// field.
GetField& Form::add(int row, int col, std::string name, Value& var, std::string picture) {
  return add(
      row, col, std::move(name), [&var] { return var; }, [&var](const Value& v) { var = v; },
      std::move(picture));
}

GetField& Form::add(int row, int col, std::string name, std::function<Value()> get,
                    std::function<void(const Value&)> set, std::string picture) {
  GetField f;
  f.row = row;
  f.col = col;
  f.name = std::move(name);
  f.get = std::move(get);
  f.set = std::move(set);
  f.picture = std::move(picture);
  return add(std::move(f));
}

void Form::show_field(const GetField& f) {
  if (!f.get) return;
  EditMask mask(f.get(), f.picture);
  std::string b = mask.initial_buffer();
  int sw = mask.picture().scroll_width();
  // Outside editing a scrolling field shows its beginning, whereas draw() follows the cursor.
  if (sw > 0 && static_cast<size_t>(sw) < b.size()) b.resize(static_cast<size_t>(sw));
  kb_.screen().say(f.row, f.col, b, kb_.screen().enhanced());
}

void Form::display() {
  for (const auto& f : fields_) show_field(f);
}

bool Form::validate(GetField& f) {
  kb_.begin_validation();
  // The destructor ends the validation even when the callback throws; otherwise the keyboard would
  // go on reporting one.
  struct End {
    Keyboard& kb;
    ~End() { kb.end_validation(); }
  } end{kb_};
  return f.valid();
}

ReadResult Form::read(const ReadOptions& options_in) {
  ReadOptions options = options_in;
  if (options.pivot_year == 0) options.pivot_year = this_year();
  ReadResult result;
  // Values as they were before this read, for Esc.
  std::vector<std::optional<Value>> before(fields_.size());
  // The count is taken once, and `f` below refers into fields_, so callbacks and hot-key
  // procedures must not add or clear fields during a read.
  int n = static_cast<int>(fields_.size());
  int i = 0;
  int direction = 1;
  while (i >= 0 && i < n) {
    GetField& f = fields_[static_cast<size_t>(i)];
    // `when` is asked on each visit, so it can depend on values stored earlier in the same read.
    bool skip = f.display_only || !f.get || !f.set || (f.when && !f.when());
    if (skip) {
      i += direction;
      if (i < 0) {
        i = 0;
        direction = 1;
        // Every field before is skipped: look forward instead, and stop if none can be entered at all.
        bool any = false;
        for (const auto& g : fields_)
          any = any || !(g.display_only || !g.get || !g.set || (g.when && !g.when()));
        if (!any) break;
      }
      continue;
    }
    Value old = f.get();
    bool stored = false;
    // Covers the editing only: active_ is back at -1 when the field's validation runs.
    active_ = i;
    Exit exit = edit(f, options, stored);
    active_ = -1;
    if (exit == Exit::kEscape) {
      // Only fields that stored something have a saved value; the set callbacks of the others are
      // not called.
      for (int k = 0; k < n; ++k) {
        if (before[static_cast<size_t>(k)])
          fields_[static_cast<size_t>(k)].set(*before[static_cast<size_t>(k)]);
      }
      if (stored) f.set(old);
      display();
      result.updated = false;
      result.last_key = key::kEsc;
      kb_.set_last_key(key::kEsc);
      return result;
    }
    if (stored) {
      // Kept from the first store only. If "aa" becomes "Xa" and on a second visit "Ya", Esc must
      // bring back "aa", not "Xa".
      if (!before[static_cast<size_t>(i)]) before[static_cast<size_t>(i)] = old;
      result.updated = true;
    }
    show_field(f);
    // Runs on leaving by any key but Esc, changed or not, so Up and PgDn cannot get past a failing
    // check either. The refused value stays stored while the cursor returns to the field.
    if (f.valid && !validate(f)) {
      show_field(f);
      continue;  // stay in the field
    }
    switch (exit) {
      case Exit::kPrev:
        direction = -1;
        // Up on the first field stays there. The forward direction matters if its `when` has
        // turned false, as the search then goes on to later fields.
        if (i == 0) {
          direction = 1;
        } else {
          --i;
        }
        break;
      case Exit::kNext:
        direction = 1;
        ++i;
        break;
      case Exit::kFirst:
        direction = 1;
        i = 0;
        break;
      case Exit::kWrite:
        i = n;
        break;
      default:
        break;
    }
  }
  result.last_key = kb_.last_key();
  return result;
}

Form::Exit Form::edit(GetField& f, const ReadOptions& options, bool& stored) {
  Screen& screen = kb_.screen();
  Value start = f.get();
  Editor ed(start, f.picture);
  int sw = ed.mask().picture().scroll_width();
  for (;;) {
    draw(screen, f, ed.buffer(), ed.pos(), sw);
    // A hot-key procedure (a pick window, a paste) may give the variable a new value: the field shows it
    // at once and editing goes on from it.
    auto take_new_value = [&] {
      Value now = f.get();
      // Without a new value the typed text must survive, so the editor is rebuilt only on a
      // difference. Rebuilding drops what was typed and makes the next key a first key again.
      if (now == start) return;
      start = now;
      ed = Editor(now, f.picture);
      draw(screen, f, ed.buffer(), ed.pos(), sw);
    };
    int k = kb_.read(f.name, std::nullopt, take_new_value);
    // Called again because the idle and before-wait callbacks can also change the variable while
    // the key is awaited. The key then acts on the new value.
    take_new_value();
    Exit exit = Exit::kStay;
    switch (k) {
      case key::kEnter:
      case key::kDown:
        exit = Exit::kNext;
        break;
      case key::kUp:
        exit = Exit::kPrev;
        break;
      case key::kCtrlHome:
        exit = Exit::kFirst;
        break;
      case key::kPgUp:
      case key::kPgDn:
      case key::kCtrlW:
        exit = Exit::kWrite;
        break;
      case key::kEsc:
        return Exit::kEscape;
      case key::kLeft:
        ed.left();
        break;
      case key::kRight:
        ed.right();
        break;
      case key::kHome:
        ed.home();
        break;
      case key::kEnd:
        ed.end();
        break;
      case key::kCtrlLeft:
        ed.word_left();
        break;
      case key::kCtrlRight:
        ed.word_right();
        break;
      case key::kBackspace:
        ed.backspace();
        break;
      case key::kDel:
        ed.del();
        break;
      case key::kCtrlY:
        ed.clear_to_end();
        break;
      case key::kCtrlT:
        ed.delete_word();
        break;
      case key::kIns:
        insert_ = !insert_;
        break;
      default:
        if (k >= 32 && k <= 255) {
          if (!ed.type(static_cast<char>(k), insert_)) {
            if (options.confirm) {
              kb_.tone(900, 1);
            } else {
              exit = Exit::kNext;
            }
          }
        }
        break;
    }
    if (exit == Exit::kStay) continue;
    // A field that was only passed through is neither converted nor set, so its value cannot
    // change by being shown in its picture.
    if (ed.changed()) {
      std::optional<Value> v = ed.mask().to_value(ed.buffer(), options.pivot_year);
      if (!v) {
        kb_.refuse(ed.mask().type() == Type::kDate ? "Invalid date" : "Invalid entry");
        // The buffer and cursor are kept, so the user corrects the refused text instead of typing
        // it again.
        continue;
      }
      // Typing the same value again does not call `set` and does not count as an update.
      if (!(*v == start)) {
        f.set(*v);
        stored = true;
      }
    }
    return exit;
  }
}

}  // namespace kestrel
