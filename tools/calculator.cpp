// The pop-up desk calculator (F6) and the paste of its last result into the input being edited (Ctrl+P).
#include "tools/calculator.h"

#include <cmath>
#include <cstdlib>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/value/picture.h"
#include "shell/dialogs.h"
#include "tools/palette.h"

namespace kestrel::tools {
namespace {

// The position in this string plus one is the operator code kept in Calculator::op, with 0 for
// none pending. The switch in compute() relies on this order, so a change here must be made there
// too.
constexpr std::string_view kOpStr = "+-*/^%";
constexpr double kMaxTyped = 10000000000.0;  // ten integer places

// Takes the part before the first comma, or the whole text when there is none. A colour that does
// not parse falls back to light grey on black instead of failing.
uint8_t attr_of(std::string_view colour) {
  std::optional<uint8_t> a = parse_colour_pair(colour.substr(0, colour.find(',')));
  return a ? *a : 0x07;
}

uint8_t bright_face(const Calculator& c) {
  return static_cast<uint8_t>(attr_of(c.maincolor) | attr::kBright);
}

double pow10(int n) {
  return std::pow(10.0, n);
}

// Half away from zero, as STR and ROUND() do; the nudge keeps 1.005 from rounding down through its binary
// form.
double round_to(double n, int decimals) {
  // For 1.005 to two places the scaled value is 100.49999999999999; the nudge lifts it over 100.5,
  // so it rounds to 101 and gives 1.01. The nudge follows the sign, so negative numbers round the
  // same way outwards.
  const double p = pow10(decimals);
  const double scaled = n * p;
  return std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9)) / p;
}

// The picture is 16 characters wide for any count of decimals, matching the width calc_display()
// gives its number: 4 decimals make 11 places, the point and 4 more. The count must not exceed 15;
// the D key passes a single digit.
std::string picture_for(int decimals) {
  return std::string(static_cast<size_t>(15 - decimals), '#') + "." +
         std::string(static_cast<size_t>(decimals), '#');
}

double public_number(Host& host, std::string_view name, double fallback) {
  const Value* v = host.memvars().value(name);
  return v && v->is_num() ? v->num() : fallback;
}

void set_public(Host& host, std::string_view name, Value v) {
  if (host.memvars().find(name))
    host.memvars().set(name, std::move(v));
  else
    host.memvars().declare_public(name, std::move(v));
}

// Binds `key` to the registered procedure `name`, passing the hot-key context as its arguments.
void bind_to_procedure(Host& host, int key, std::string name) {
  // The name is captured by value because the binding outlives this call, while the host is
  // captured by reference and must outlive the binding.
  host.keyboard().bind(key, [&host, name](const HotKeyContext& ctx) {
    host.call(name, {Value::chr(ctx.proc), Value::num(ctx.line), Value::chr(ctx.var)});
  });
}

// The screen state the calculator covers and changes, put back however it is left.
class Restore {
 public:
  Restore(Host& host, bool rebind)
      : host_(host),
        rebind_(rebind),
        colours_(host.screen().colour()),
        row_(host.screen().row()),
        col_(host.screen().col()),
        shape_(host.screen().cursor_shape()),
        decimals_(host.run().decimals) {}
  // Runs on every way out of popcalc(), an exception included. The key is bound again only if it
  // was bound on entry, and the region is put back only once one has been set.
  ~Restore() {
    Screen& scr = host_.screen();
    if (rebind_) bind_to_procedure(host_, kCalcKey, "POPCALC");
    scr.set_colour(colours_);
    if (under_) scr.restore(*under_);
    host_.run().decimals = decimals_;
    scr.move(row_, col_);
    scr.set_cursor_shape(shape_.start, shape_.end);
  }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;
  // The guard is made before the region is saved, so the region is handed over later. Only the
  // pointer is kept: the region must outlive the guard, and what it holds at the end is what gets
  // restored.
  void set_under(const SavedRegion* under) { under_ = under; }

 private:
  Host& host_;
  bool rebind_;
  std::string colours_;
  int row_, col_;
  CursorShape shape_;
  int decimals_;
  const SavedRegion* under_ = nullptr;
};

void say(Host& host, int row, int col, std::string_view text, uint8_t a) {
  host.screen().say(row, col, text, a);
}

// The prompt line of "D" and "R": a digit, or -1 for any other key.
int ask_digit(Host& host, const Calculator& c, std::string_view question, int blank_to) {
  // The question shares its row with the pending operand. The answer's key blanks it out to
  // blank_to, which must reach past the question's end, and show_state() draws the operand again
  // on the next pass.
  const int r = c.mtop, col = c.mleft;
  say(host, r + 1, col + 2, question, bright_face(c));
  const int k = host.keyboard().inkey();
  host.screen().fill(r + 1, col + 2, r + 1, col + blank_to, ' ', attr_of(c.maincolor));
  return k >= '0' && k <= '9' ? k - '0' : -1;
}

void show_state(Host& host, const Calculator& c) {
  const int r = c.mtop, col = c.mleft;
  const uint8_t win = attr_of(c.mwincol), face = attr_of(c.maincolor);
  say(host, r + 3, col + 21, c.mem != 0 ? "M" : " ", win);
  say(host, r + 3, col + 4, calc_display(c, c.num), win);
  if (c.num1 != 0) {
    say(host, r + 1, col + 4, calc_display(c, c.num1), face);
    say(host, r + 1, col + 21, std::string(1, c.op > 0 ? kOpStr[static_cast<size_t>(c.op - 1)] : ' '), face);
  } else {
    // Eighteen blanks from column 4 reach column 21, so they wipe the operator as well as the
    // operand.
    say(host, r + 1, col + 4, std::string(18, ' '), face);
  }
}

// decplace is 0 while the integer part is typed, otherwise the decimal place the next digit goes
// to. With 2.5 shown and decplace 2, a 7 gives 2.5 + 7/100 = 2.57 and decplace 3. Digits past
// mdecimals are ignored. The sign makes digits extend a negative number away from zero: -12 and 3
// give -123.
void digit(Calculator& c, int d) {
  const double sign = c.num < 0 ? -1.0 : 1.0;
  if ((c.num == 0 || c.justcalced) && c.decplace == 0) {
    c.num = d;
    c.justcalced = false;
  } else if (c.decplace == 0 && std::fabs(c.num) < kMaxTyped) {
    c.num = c.num * 10 + sign * d;
  } else if (c.decplace > 0 && c.decplace <= c.mdecimals) {
    c.num = round_to(c.num + sign * d / pow10(c.decplace), c.decplace);
    ++c.decplace;
  }
}

void backspace(Calculator& c) {
  if (c.num == 0 && c.decplace == 0) return;
  if (c.decplace == 0) {
    // Truncation drops the last digit for both signs: 123 becomes 12, and -57 becomes -5 where
    // rounding down would give -6.
    c.num = std::trunc(c.num / 10);
    return;
  }
  --c.decplace;
  if (c.decplace > 0) {
    // Removes the last typed decimal through the text, which avoids binary residue: 2.57 with
    // decplace 3 is written with two decimals, loses the 7 and reads back as 2.5.
    std::string s = str_number(c.num, 30, c.decplace);
    s.pop_back();
    c.num = std::strtod(s.c_str(), nullptr);
  } else {
    c.num = 0;
  }
}

// Applies the pending operator to num1 and num; c.op must not be 0, since it indexes kOpStr. A
// next_op of 0 ends the calculation, while another value keeps the result as the left operand: 2 +
// 3 + 4 = first makes 5 the operand, then gives 9. The tape line comes first because num and op
// are overwritten below.
void compute(Host& host, Calculator& c, int next_op) {
  paper_tape(host, c, calc_display(c, c.num) + " " + std::string(1, kOpStr[static_cast<size_t>(c.op - 1)]));
  double result = c.num;
  switch (c.op) {
    case 1:
      result = c.num1 + c.num;
      break;
    case 2:
      result = c.num1 - c.num;
      break;
    case 3:
      result = c.num1 * c.num;
      break;
    case 4:
      // On division by zero the result keeps its starting value, num, which is 0 in that case.
      if (c.num != 0) result = c.num1 / c.num;
      break;
    case 5:
      result = std::pow(c.num1, c.num);
      break;
    default:
      // Percent takes the second number as the percentage of the first: 200 % 15 gives 200 / 100 *
      // 15 = 30.
      result = c.num1 / 100 * c.num;
      break;
  }
  // A power of a negative number to a fraction, or one too large for a double, has no number to show.
  if (!std::isfinite(result)) result = 0;
  c.num = result;
  c.decplace = 0;
  c.justcalced = true;
  c.op = next_op;
  if (next_op == 0) {
    c.num1 = 0;
    paper_tape(host, c, calc_display(c, c.num) + " =");
    paper_tape(host, c, "");
  } else {
    c.num1 = c.num;
    c.num = 0;
  }
}

// Waits for one more key and applies it to the memory with the shown number as operand. An unknown
// key changes nothing, division by zero is skipped, and a memory that overflows is reset to 0. The
// legend is drawn again in the plain colour before the caller's colour returns.
void memory(Host& host, Calculator& c) {
  Screen& scr = host.screen();
  // The legend blinks in the bright face colour while the memory key waits ("*" is the blink of a colour
  // text; a colour number keeps no blink).
  std::string blinking = color_n2s(bright_face(c));
  blinking.insert(blinking.find('/'), "*");
  const std::string old = scr.set_colour(blinking);
  memkeys(host, c);
  const int k = host.keyboard().inkey();
  switch (k) {
    case '+':
      c.mem += c.num;
      break;
    case '-':
      c.mem -= c.num;
      break;
    case '*':
      c.mem *= c.num;
      break;
    case '/':
      if (c.num != 0) c.mem /= c.num;
      break;
    case 'R':
    case 'r':
      c.num = c.mem;
      break;
    case 'C':
    case 'c':
      c.mem = 0;
      break;
    default:
      break;
  }
  if (!std::isfinite(c.mem)) c.mem = 0;
  scr.set_colour(c.maincolor);
  memkeys(host, c);
  scr.set_colour(old);
}

}  // namespace

// The value's decimals and the picture must agree, which is why the D key sets mdecimals and mpic
// together.
std::string calc_display(const Calculator& c, double n) {
  return transform(Value::num(n, 16, c.mdecimals), c.mpic);
}

// The labels are drawn without their key letters, and those letters are then laid over the gaps in
// the window colour, so the two sets of columns must be changed together.
void drawcalcbx(Host& host, const Calculator& c) {
  Screen& scr = host.screen();
  const int r = c.mtop, col = c.mleft;
  const std::string old = scr.set_colour(c.maincolor);
  shell::shadowbox(host, r, col, r + 11, col + 24, 3);
  scr.box(r + 2, col + 2, r + 4, col + 22, frame::kDouble);
  scr.say(r + 5, col + 3, "emory\xB3");
  scr.say(r + 6, col + 2, "R + - \xB3");
  scr.say(r + 7, col + 2, "C * / \xB3");
  scr.say(r + 8, col + 1, std::string(7, '\xC4') + "\xD9");
  scr.say(r + 9, col + 3, "lear   rint   C ntry");
  scr.say(r + 10, col + 3, "ound   ecimals");
  scr.say(r + 5, col + 10, "+  7  8  9  -");
  scr.say(r + 6, col + 10, "*  4  5  6  /");
  scr.say(r + 7, col + 10, "%  1  2  3  ^");
  scr.say(r + 8, col + 13, "=  0  .");
  scr.say(r + 3, col + 23, c.papertape ? "P" : " ");
  const uint8_t win = attr_of(c.mwincol);
  scr.say(r + 3, col + 3, std::string(19, ' '), win);
  scr.say(r + 5, col + 2, "M", win);
  scr.say(r + 9, col + 2, "C", win);
  scr.say(r + 9, col + 9, "P", win);
  scr.say(r + 9, col + 18, "E", win);
  scr.say(r + 10, col + 2, "R", win);
  scr.say(r + 10, col + 9, "D", win);
  scr.say(r + 10, col + 20, "Esc", win);
  scr.set_colour(old);
}

// Draws in the current screen colour, which lets memory() use it both for the blinking legend and
// for the plain one.
void memkeys(Host& host, const Calculator& c) {
  host.screen().say(c.mtop + 6, c.mleft + 2, "R + -");
  host.screen().say(c.mtop + 7, c.mleft + 2, "C * /");
}

void paper_tape(Host& host, Calculator& c, const std::string& text) {
  if (!c.papertape) return;
  print::Printer& prn = host.printer();
  try {
    if (!prn.ready()) return;
    if (!prn.is_open()) {
      prn.open();
      // Records that the calculator opened the printer itself. A printer that was already open
      // gets the tape lines too, but popcalc() must leave it open at the end.
      c.tape_opened = true;
      prn.say(0, 1, text);
    } else {
      prn.say(prn.prow() + 1, 1, text);
    }
  } catch (const print::PrintError&) {
    // The tape is a convenience: a printer that fails mid-line loses the line, not the calculation.
    prn.abandon();
    c.tape_opened = false;
  }
}

void popcalc(Host& host, const HotKeyContext& ctx) {
  (void)ctx;
  Keyboard& kb = host.keyboard();
  Screen& scr = host.screen();
  const bool was_bound = kb.bound(kCalcKey);
  // The key is released while the calculator is up, so pressing it again cannot open a second one
  // inside the first.
  kb.unbind(kCalcKey);
  // Declared before the guard so that it is still there when the guard puts the screen back.
  shell::WindowPos pos;
  Restore restore(host, was_bound);

  Calculator c;
  // Starts from the last result, so a calculation can go on from where Esc left it.
  c.num = public_number(host, "PASTE_NO", 0);
  host.run().decimals = 4;
  c.mtop = static_cast<int>(public_number(host, "ZXCALCTOP", 5));
  c.mleft = static_cast<int>(public_number(host, "ZXCALCLEFT", 28));
  if (const Value* v = host.memvars().value("ZXCALCCOL"); v && v->is_text()) c.maincolor = v->str();
  c.mwincol = host.is_colour() ? "+W/N" : "I";

  pos.mtop = c.mtop;
  pos.mleft = c.mleft;
  // The saved region is one row and two columns larger than the box that drawcalcbx() draws, and
  // its extent, 12 by 26, is the one passed to checkmove() below.
  pos.oldscrn = scr.save(c.mtop, c.mleft, c.mtop + 12, c.mleft + 26);
  restore.set_under(&pos.oldscrn);
  newcurs(scr, 32, 0);
  drawcalcbx(host, c);

  for (;;) {
    show_state(host, c);
    const int k = kb.inkey();
    if (k == key::kEsc) {
      set_public(host, "PASTE_NO", Value::num(c.num, -1, c.mdecimals));
      break;
    }
    // Codes outside 1 to 255 are kept out of the search, because the cast to char could turn a
    // function key into an operator.
    const size_t opos = k > 0 && k < 256 ? kOpStr.find(static_cast<char>(k)) : std::string_view::npos;
    if (k >= '0' && k <= '9') {
      digit(c, k - '0');
    } else if (k == key::kBackspace) {
      backspace(c);
    } else if (k == '.') {
      if (c.decplace == 0) c.decplace = 1;
    } else if (opos != std::string_view::npos && c.op == 0 && c.num1 == 0) {
      // The first operator moves the entry to the left operand. After "=" both num1 and op are 0
      // again, so an operator pressed then picks up the result just shown.
      c.num1 = c.num;
      c.num = 0;
      c.decplace = 0;
      c.op = static_cast<int>(opos) + 1;
      c.justcalced = false;
      paper_tape(host, c, calc_display(c, c.num1) + " " + std::string(1, static_cast<char>(k)));
    } else if (c.op != 0 && (k == '=' || k == key::kEnter || (opos != std::string_view::npos && k != '%'))) {
      // "%" is not accepted as a chained operator: pressed while another one is pending, it does
      // nothing.
      compute(host, c, k == '=' || k == key::kEnter ? 0 : static_cast<int>(opos) + 1);
    } else if (k == 'C' || k == 'c') {
      c.num = c.num1 = 0;
      c.decplace = c.op = 0;
    } else if (k == 'E' || k == 'e') {
      // Clears the entry alone; the operand and the pending operator stay, unlike with C. Neither
      // key touches the memory.
      c.num = 0;
      c.decplace = 0;
    } else if (k == 'D' || k == 'd') {
      const int d = ask_digit(host, c, "How many decimals?", 20);
      if (d >= 0) {
        c.mdecimals = d;
        c.mpic = picture_for(d);
        host.run().decimals = d;
      }
    } else if (k == 'R' || k == 'r') {
      const int d = ask_digit(host, c, "Decimals to round to?", 23);
      // Rounding changes the number itself, while D changes how it is shown and how many decimals
      // can be typed. Another key than a digit, or more places than are shown, leaves it alone.
      if (d >= 0 && d <= c.mdecimals) c.num = round_to(c.num, d);
    } else if (k == 'P' || k == 'p') {
      c.papertape = !c.papertape;
      say(host, c.mtop + 3, c.mleft + 23, c.papertape ? "P" : " ", attr_of(c.maincolor));
      // When the tape has just been switched on this prints an empty line, opening the printer if
      // needed; when it was switched off, paper_tape() returns at once.
      paper_tape(host, c, "");
    } else if (k == 'M' || k == 'm') {
      memory(host, c);
    } else if (k == key::alt_f(10)) {
      const std::string chosen = colorpal(host, c.maincolor, 16, c.mleft > 39 ? 0 : 64);
      // Esc in the palette means no choice was made, so the returned colour is dropped.
      if (kb.last_key() != key::kEsc) {
        c.maincolor = chosen;
        drawcalcbx(host, c);
        c.zxsavedefs = true;
      }
    } else if (k < 32) {
      pos.keypress = k;
      // Keys left over are offered as window moves. After a move the new corner must be copied
      // back, since the drawing code works from the calculator's own mtop and mleft.
      if (shell::checkmove(host, pos, 12, 26)) {
        c.mtop = pos.mtop;
        c.mleft = pos.mleft;
        c.zxsavedefs = true;
      }
    }
    c.mwincol = host.is_colour() ? "+W/N" : "I";
  }

  // Asked only after a move or a colour change. The values go into the public variables that the
  // start of this procedure reads, so the next calculator opens with them.
  if (c.zxsavedefs && shell::yes_no(host, "Save changes to position/color for this session")) {
    set_public(host, "ZXCALCLEFT", Value::num(c.mleft));
    set_public(host, "ZXCALCTOP", Value::num(c.mtop));
    set_public(host, "ZXCALCCOL", Value::chr(c.maincolor));
  }
  if (c.tape_opened) {
    try {
      host.printer().eject();
      host.printer().close();
    } catch (const print::PrintError&) {
      host.printer().abandon();
    }
  }
}

// Tries three targets in order: a numeric memory variable of the name being edited, a numeric
// field of the current record, and finally the keyboard, as if the number had been typed. A name
// that matches something not numeric falls through to the next.
void paste(Host& host, const HotKeyContext& ctx) {
  const Value* v = host.memvars().value("PASTE_NO");
  if (!v || !v->is_num()) return;
  const Value number = *v;
  if (!ctx.var.empty()) {
    if (MemVar* var = host.memvars().find(ctx.var); var && !var->array && var->value.is_num()) {
      // The variable keeps its own width and decimals, so the pasted number does not change its
      // format.
      var->value = Value::num(number.num(), var->value.width(), var->value.decimals());
      return;
    }
    db::WorkArea& area = host.area();
    if (area.used() && !area.eof()) {
      const int f = area.field_index(ctx.var);
      if (f >= 0 && area.get(f).is_num()) {
        area.put(f, number);
        return;
      }
    }
  }
  std::string text = str_number(number.num(), 30, number.decimals() >= 0 ? number.decimals() : 4);
  // Trailing zeros go only when there is a point, so 12.5000 becomes 12.5 and 12.0000 becomes 12,
  // but 100 is not cut down to 1.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? "0" : text.substr(first);
  // A tiny negative number can lose all its digits in the text, so that -0.0000 is stripped to -0;
  // it is typed as a plain 0.
  if (text == "-0") text = "0";
  host.keyboard().stuff_text(text);
}

}  // namespace kestrel::tools
