// The dialogs and boxes every screen of the system uses.
#include "shell/dialogs.h"

#include <algorithm>
#include <chrono>

#include "catalog/table_run.h"
#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/value/text.h"

namespace kestrel::shell {

namespace {

constexpr std::string_view kHitAnyKey = " - Hit any key...";
constexpr std::string_view kPressAnyKey = "** press any key to continue **";
constexpr uint8_t kShadow = 8;

// Puts the colours back on every way out of a dialog (a hot key or a failing write may throw).
class ColourGuard {
 public:
  explicit ColourGuard(Host& host) : host_(host), saved_(host.screen().colour()) {}
  ~ColourGuard() { host_.screen().set_colour(saved_); }
  // Not copyable: a second guard for the same change would set the old colour again at a later
  // time.
  ColourGuard(const ColourGuard&) = delete;
  ColourGuard& operator=(const ColourGuard&) = delete;

 private:
  Host& host_;
  std::string saved_;
};

int len(std::string_view s) {
  return static_cast<int>(s.size());
}

// Centred on an 80-column screen row; dialogs write to the screen whatever the output device is.
void screen_centre(Host& host, int row, std::string_view text) {
  host.screen().say(row, (80 - len(text)) / 2, text);
}

// Packs a region into one string: a byte each for top, left, bottom and right, then the saved
// cells. Rows 11 to 14 and columns 23 to 58 give the leading bytes 11, 23, 14, 58. restore_token
// unpacks the same layout, so the two must change together.
std::string token_of(const SavedRegion& region) {
  std::string t;
  for (int v : {region.top, region.left, region.bottom, region.right}) t += static_cast<char>(v);
  return t + region.bytes();
}

// Darkens two columns to the right of the box and the row below it, both shifted to look cast by
// the box. With bottom at 23 the lower strip starts on row 23, the box's own last row, so callers
// paint the shadow first and draw the frame over it.
void paint_shadow(Host& host, int top, int left, int bottom, int right) {
  zxattr(host.screen(), top + 1, right + 1, bottom + 1, right + 2, kShadow);
  zxattr(host.screen(), std::min(bottom + 1, 23), left + 2, bottom + 1, right + 2, kShadow);
}

// Overwrites a variable that already exists under the name, dropping its array so that the plain
// value counts; only a missing one is declared.
void set_public(Host& host, std::string_view name, Value v) {
  if (MemVar* var = host.memvars().find(name)) {
    var->array.reset();
    var->value = std::move(v);
  } else {
    host.memvars().declare_public(name, std::move(v));
  }
}

}  // namespace

// The host gets the first chance to report the error; the general message box appears only when it
// declines.
void table_error(Host& host, const std::exception& error) {
  if (!host.report_open_error(error)) err_msg(host, catalog::screen_text(error));
}

// Sizes the box from the message plus the key prompt and leaves a margin beside the text. A
// 22-character message makes l 40, so the box spans columns 18 to 62 and the text starts at 20.
// The inner block ends the colour guard before the cursor is set again.
void error_box(Host& host, std::string_view message) {
  Screen& scr = host.screen();
  newcurs(scr, 32, 0);
  {
    ColourGuard colours(host);
    const Value* yelcyn = host.memvars().value("YELCYN");
    scr.set_colour(yelcyn && yelcyn->is_text() ? yelcyn->str() : std::string("+gr+/Bg"));
    const int l = len(trim(std::string(message) + " - Hit any key ..."));
    const int left = (76 - l) / 2;
    const int right = (84 + l) / 2;
    SavedRegion under = scr.save(11, left, 13, right);
    scr.clear_rect(11, left, 13, right);
    scr.box(11, left, 13, right, frame::kSingle);
    scr.say(12, (80 - l) / 2, std::string(message) + std::string(kHitAnyKey));
    // During field validation the box stays until a key comes; elsewhere it gives up after three
    // seconds, so an unattended screen goes on.
    if (host.keyboard().validating()) {
      host.keyboard().inkey();
    } else {
      host.keyboard().inkey(std::chrono::seconds(3));
    }
    scr.restore(under);
  }
  newcurs(scr, 6, 7);
}

bool err_msg(Host& host, std::string_view msg, std::optional<std::string> box_colour,
             std::optional<std::string> text_colour, std::optional<bool> sound) {
  Screen& scr = host.screen();
  const bool colour = host.is_colour();
  // The margin w counts the message as at least 35 characters, which leaves room for the key
  // prompt below a short one. A 50-character message gives w = 12: the box covers columns 12 to
  // 67, and the saved region runs to 69 to include the shadow.
  const int w = (74 - std::max(len(msg), 35)) / 2;
  const bool ring = sound.value_or(true);
  const std::string box = box_colour && !box_colour->empty() ? *box_colour : colour ? "W/R" : "W/N";
  ColourGuard colours(host);
  SavedRegion under = scr.save(19, w, 23, 81 - w);
  scr.set_colour(box);
  shadowbox(host, 19, w, 22, 79 - w, 3, "ERROR");
  // No text colour means the bright default; an empty one means that the text keeps the box colour
  // set above.
  if (!text_colour)
    scr.set_colour(colour ? "+W/R" : "+W/N");
  else if (!text_colour->empty())
    scr.set_colour(*text_colour);
  screen_centre(host, 20, msg);
  screen_centre(host, 21, kPressAnyKey);
  if (ring) {
    host.keyboard().tone(60, 3);
    host.keyboard().tone(40, 3);
  }
  host.keyboard().inkey();
  scr.restore(under);
  return true;
}

bool yes_no(Host& host, std::string_view msg, std::optional<std::string> msg2,
            std::optional<std::string> box_colour, std::optional<std::string> text_colour) {
  Screen& scr = host.screen();
  const bool two_lines = msg2 && !msg2->empty();
  std::string first(msg);
  std::string second;
  int w = 0;
  int top = 0;
  if (two_lines) {
    second = *msg2 + "? Y/N ";
    w = (74 - std::max(len(first), len(second))) / 2;
    top = 19;
  } else {
    first += "? Y/N ";
    // A single question gets a box one row lower and its margin is held at zero or more. A
    // 20-character question grows to 26 with the suffix, so w is 24 and the box covers columns 24
    // to 55.
    w = std::max(74 - len(first), 0) / 2;
    top = 20;
  }
  const std::string box = box_colour && !box_colour->empty() ? *box_colour
                          : host.is_colour()                 ? "W/RB"
                                                             : "W/N";
  const std::string text = text_colour ? *text_colour : "+" + box;
  ColourGuard colours(host);
  SavedRegion under = scr.save(top, w, 23, 81 - w);
  scr.set_colour(box);
  shadowbox(host, top, w, 22, 79 - w, 3);
  scr.set_colour(text);
  if (two_lines) {
    screen_centre(host, 20, first);
    screen_centre(host, 21, second);
  } else {
    screen_centre(host, 21, first);
  }
  // Only Y and N in either case end the loop; Esc and Enter are ignored, so callers always get a
  // deliberate answer.
  int k = 0;
  while (k != 'Y' && k != 'y' && k != 'N' && k != 'n') k = host.keyboard().inkey();
  scr.restore(under);
  return k == 'Y' || k == 'y';
}

// Leaves its box on the screen and returns at once. The picture underneath is kept as a token in
// the public WAITSCRN, taken before anything is drawn, and waitoff puts it back from there. The
// default text has 27 characters, which gives columns 23 to 56.
bool waiton(Host& host, std::optional<std::string> msg) {
  Screen& scr = host.screen();
  const std::string text = msg ? *msg : "Now printing... please wait";
  const int left = (74 - len(text)) / 2;
  const int right = 79 - left;
  set_public(host, "WAIT_LEFT", Value::num(left));
  set_public(host, "WAIT_RIGHT", Value::num(right));
  set_public(host, "WAITSCRN", Value::chr(token_of(scr.save(11, left, 14, right + 2))));
  ColourGuard colours(host);
  scr.set_colour("+GR/N");
  shadowbox(host, 11, left, 13, right, 1);
  scr.set_colour("+GR*/N");
  scr.say(12, left + 3, text);
  host.keyboard().tone(800, 1);
  host.keyboard().tone(1600, 1);
  return true;
}

// Does nothing when WAITSCRN is missing, not text or too short for its four coordinates, so setprt
// can call it even if no wait box was ever shown.
bool waitoff(Host& host) {
  const Value* saved = host.memvars().value("WAITSCRN");
  if (!saved || !saved->is_text() || saved->str().size() < 4) return true;
  host.keyboard().tone(1600, 1);
  host.keyboard().tone(800, 1);
  restore_token(host, saved->str());
  return true;
}

// Text as long as the row is refused too: with 80 columns, 79 characters print at column 0 and 80
// raise the error. That path also turns off printer output for the device and leaves it off.
void center(Host& host, int row, std::string_view text, int row_len) {
  if (len(text) >= row_len) {
    host.route().device_printer = false;
    err_msg(host, "Length of string passed to CENTER() exceeds length of row");
    return;
  }
  host.dev_say(row, (row_len - len(text)) / 2, text);
}

std::string strpad(std::string_view msg, int length) {
  std::string s(msg);
  if (len(s) < length) s.append(static_cast<size_t>(length - len(s)), ' ');
  return s;
}

// The 13 characters are used by position. The first nine go to Screen::box, the last of them being
// the fill that exbox replaces; indexes 9 and 10 enclose a title in the top edge, and 11 and 12
// end the crossbar. An unknown kind gives blanks of the same length, so this indexing still holds.
std::string boxtype(int kind) {
  switch (kind) {
    case 1:
      return "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA\x20\xB9\xCC\xCC\xB9";
    case 2:
      return "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3\x20\xB4\xC3\xC3\xB4";
    case 3:
      return "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3\x20\xB9\xCC\xC6\xB5";
    case 4:
      return "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA\x20\xB4\xC3\xC7\xB6";
    case 5:
      return "\xDB\xDF\xDB\xDB\xDB\xDC\xDB\xDB\x20\xDB\xDB\xDB\xDB";
    default:
      return std::string(13, ' ');
  }
}

// Without the crossbar the title sits in the top edge: "ERROR" in a box from column 19 to 60 has
// its middle at 40, so the piece starts at 36 and the word at 38. With it, the title takes the
// first inner row and the bar the second, joining both sides, so content must start below row top
// + 2.
int box_title(Host& host, int top, int left, int right, std::string_view title, std::string_view frame,
              bool use_xbar) {
  Screen& scr = host.screen();
  std::string f = strpad(frame, 13);
  const int middle = left + (right - left + 1) / 2;
  const int half = len(title) / 2;
  if (!use_xbar) {
    std::string t;
    t += f[9];
    t += ' ';
    t += title;
    t += ' ';
    t += f[10];
    scr.say(top, middle - half - 2, t);
  } else {
    scr.say(top + 1, middle - half, title);
    std::string bar;
    bar += f[11];
    bar.append(static_cast<size_t>(std::max(right - left - 1, 0)), f[1]);
    bar += f[12];
    scr.say(top + 2, left, bar);
  }
  return 0;
}

// Reads the coordinates as unsigned bytes, the reverse of token_of; a token too short to hold them
// is ignored.
void restore_token(Host& host, std::string_view token) {
  if (token.size() < 4) return;
  auto at = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(token[i])); };
  host.screen().restore(SavedRegion::from_bytes(at(0), at(1), at(2), at(3), token.substr(4)));
}

// Draws in the current colour and returns the covered picture for restore_token. The saved region
// includes the shadow's row and columns even when the box lies too close to the screen edge to get
// one. Dialogs that saved the region themselves ignore the token.
std::string shadowbox(Host& host, int top, int left, int bottom, int right, int box_no,
                      std::string_view title, bool xbar) {
  Screen& scr = host.screen();
  std::string token = token_of(scr.save(top, left, bottom + 1, right + 2));
  if (bottom < 24 && right < 78) paint_shadow(host, top, left, bottom, right);
  const std::string f = boxtype(box_no);
  scr.box(top, left, bottom, right, std::string_view(f).substr(0, 9));
  if (!title.empty()) box_title(host, top, left, right, title, f, xbar);
  return token;
}

std::string exbox(Host& host, int top, int left, int bottom, int right, int box_no, int delay,
                  std::string_view fill, bool shadow, std::string_view title, bool xbar) {
  Screen& scr = host.screen();
  const char fill_ch = fill.empty() ? ' ' : fill[0];
  // Without a shadow only the box itself is saved, so the token matches what may be painted over.
  std::string token =
      token_of(shadow ? scr.save(top, left, bottom + 1, right + 2) : scr.save(top, left, bottom, right));
  const std::string kind = boxtype(box_no);
  std::string f = kind.substr(0, 8);
  f += fill_ch;
  f += kind.substr(9);
  const std::string_view frame9 = std::string_view(f).substr(0, 9);
  const bool colour = host.is_colour();
  if (colour && delay > 0) {
    // The box grows from its centre, one row and one column per side at each step. For rows 5 to
    // 15 and columns 10 to 50, h is 5 and v is 20: it starts at row 10, column 30, reaches full
    // height after 5 steps and widens through all 20. The full-size box is drawn after the loop,
    // so leaving early still gives a complete one.
    const int h = (bottom - top + 1) / 2;
    const int v = (right - left + 1) / 2;
    const int steps = std::max(h, v);
    int t = top + h, b = bottom - h, l = left + v, r = right - v;
    // The pause after each step makes it visible to the eye. A key pressed meanwhile (or typed ahead) ends
    // the animation at once and stays for the screen that opens.
    Keyboard& kb = host.keyboard();
    const bool show = kb.terminal().animates();
    for (int i = 0; i < steps; ++i) {
      scr.box(t, l, b, r, frame9);
      if (show) {
        if (kb.key_waiting()) break;
        host.refresh();
        // Waiting for a key serves as the pause, 4 * delay milliseconds; a key that arrives is put
        // back for the next reader.
        const int k = kb.terminal().read_key(std::chrono::milliseconds(4 * delay));
        if (k != key::kNone) {
          kb.stuff(k);
          break;
        }
      }
      if (i < h) --t, ++b;
      if (i < v) --l, ++r;
    }
  }
  if (shadow && colour && bottom < 24 && right < 78) paint_shadow(host, top, left, bottom, right);
  scr.box(top, left, bottom, right, frame9);
  if (!title.empty()) box_title(host, top, left, right, title, f, xbar);
  return token;
}

// Moves a window by one key and returns true, or returns false with the screen untouched when the
// key is no move or an arrow would pass the edge. The offsets include the shadow: with 10 and 40
// the window is 10 rows by 39 columns, and End puts it at row 14, column 39, so that its shadow
// ends at row 24, column 79.
bool checkmove(Host& host, WindowPos& pos, int top_offset, int left_offset) {
  const int k = pos.keypress;
  bool acts = false;
  switch (k) {
    case key::kUp:
      acts = pos.mtop > 0;
      break;
    case key::kDown:
      acts = pos.mtop < 24 - top_offset;
      break;
    case key::kLeft:
      acts = pos.mleft > 0;
      break;
    case key::kRight:
      acts = pos.mleft < 79 - left_offset;
      break;
    case key::kHome:
    case key::kEnd:
    case key::kPgUp:
    case key::kPgDn:
    case key::kCtrlLeft:
    case key::kCtrlRight:
      acts = true;
      break;
    default:
      break;
  }
  if (!acts) return false;
  Screen& scr = host.screen();
  // The window is lifted off first, because putting back the old background erases it.
  SavedRegion window = scr.save(pos.mtop, pos.mleft, pos.mtop + top_offset - 1, pos.mleft + left_offset - 2);
  if (!pos.oldscrn.empty()) scr.restore(pos.oldscrn);
  switch (k) {
    case key::kHome:
      pos.mtop = 0;
      pos.mleft = 0;
      break;
    case key::kEnd:
      pos.mtop = 24 - top_offset;
      pos.mleft = 79 - left_offset;
      break;
    case key::kPgUp:
      pos.mtop = 0;
      break;
    case key::kPgDn:
      pos.mtop = 24 - top_offset;
      break;
    case key::kCtrlLeft:
      pos.mleft = 0;
      break;
    case key::kCtrlRight:
      pos.mleft = 79 - left_offset;
      break;
    case key::kUp:
      --pos.mtop;
      break;
    case key::kDown:
      ++pos.mtop;
      break;
    case key::kLeft:
      --pos.mleft;
      break;
    default:
      ++pos.mleft;
      break;
  }
  // The new background must be saved after the old one is back and before the shadow is painted,
  // or the next move would leave traces of the window. The window goes down last, since the lower
  // shadow strip also touches its bottom row.
  pos.oldscrn = scr.save(pos.mtop, pos.mleft, pos.mtop + top_offset, pos.mleft + left_offset);
  zxattr(scr, pos.mtop + 1, pos.mleft + left_offset - 1, pos.mtop + top_offset - 1, pos.mleft + left_offset,
         kShadow);
  zxattr(scr, pos.mtop + top_offset - 1, pos.mleft + 2, pos.mtop + top_offset, pos.mleft + left_offset,
         kShadow);
  scr.restore_at(pos.mtop, pos.mleft, window);
  return true;
}

// Splits at the last ": ", so "a: b: c" becomes "a: b" and "c". Two strings are returned even
// without a separator, the second then empty, and callers index both. A part of 60 characters
// keeps its last 50 behind "...", filling the 53 columns.
std::vector<std::string> printer_message_lines(std::string_view message) {
  constexpr size_t kWidth = 53;
  // "what: the system's reason": the two parts on their own lines; a long path keeps its end.
  std::string text(message);
  std::string first = text, second;
  const size_t colon = text.rfind(": ");
  if (colon != std::string::npos) {
    first = text.substr(0, colon);
    second = text.substr(colon + 2);
  }
  auto fit = [](std::string s) { return s.size() <= kWidth ? s : "..." + s.substr(s.size() - (kWidth - 3)); };
  return {fit(first), fit(second)};
}

// Turns on a printer route only when it returns true: the line output route or the device route,
// as line_output asks. After a refusal both stay as they were, so the caller must test the result
// before printing.
bool printok(Host& host, bool line_output) {
  bool ok = true;
  if (!host.printer().ready()) {
    Screen& scr = host.screen();
    ColourGuard colours(host);
    scr.set_colour(host.is_colour() ? "+W/R" : "+W/N");
    SavedRegion under = scr.save(9, 11, 17, 69);
    // Two rows more than the classic box: the destination and the system's reason, so that a printer file
    // that cannot be opened is not taken for a printer out of paper.
    shadowbox(host, 9, 11, 16, 67, 3, "Printer Error");
    scr.say(10, 13, "Common problems include: out of paper, paper jammed,");
    scr.say(11, 13, "off-line, printer unplugged, cable loose or unplugged");
    scr.say(12, 13, "Please check your printer and press any key to resume");
    scr.say(13, 17, "(Press Esc key to abort this print operation)");
    const std::vector<std::string> why = printer_message_lines(host.printer().not_ready_reason());
    scr.say(14, 13, why[0]);
    scr.say(15, 13, why[1]);
    host.route().console = false;
    // Any key but Esc tries the printer again, and the loop ends once it is ready.
    while (!host.printer().ready() && host.keyboard().last_key() != key::kEsc) {
      host.keyboard().tone(660, 1);
      host.keyboard().tone(660, 1);
      host.keyboard().inkey();
    }
    host.route().console = true;
    scr.restore(under);
    ok = host.keyboard().last_key() != key::kEsc;
  }
  if (ok) {
    if (line_output)
      host.route().printer = true;
    else
      host.route().device_printer = true;
  }
  return ok;
}

void printer_error(Host& host, std::string_view message) {
  if (host.print_halted()) return;  // the user cancelled the report at the print error: they know
  Screen& scr = host.screen();
  ColourGuard colours(host);
  scr.set_colour(host.is_colour() ? "+W/R" : "+W/N");
  SavedRegion under = scr.save(9, 11, 15, 69);
  shadowbox(host, 9, 11, 14, 67, 3, "Printer Error");
  const std::vector<std::string> lines = printer_message_lines(message);
  scr.say(10, 13, lines[0]);
  scr.say(11, 13, lines[1]);
  scr.say(12, 13, "The report was not printed in full.");
  scr.say(13, 24, "Press any key to continue");
  host.keyboard().tone(660, 1);
  host.keyboard().inkey();
  scr.restore(under);
}

// "S" and "N" start a report and turn on both printer routes; "S" also sends the character whose
// code is in PCHR, unless that is zero or not a number. Any other code ends the report.
void setprt(Host& host, std::string_view cod) {
  if (cod == "S" || cod == "N") {
    host.set_print_halted(false);  // a new report
    host.route().device_printer = true;
    host.route().printer = true;
    if (cod == "S") {
      const Value* pchr = host.memvars().value("PCHR");
      const int code = pchr && pchr->is_num() ? static_cast<int>(pchr->num()) : 0;
      if (code != 0) host.printer().raw_out(std::string(1, static_cast<char>(code & 0xFF)));
    }
    return;
  }
  // A failed eject must not stop the routes from being reset or the printer from being closed.
  // Both errors are therefore held back, and the first one is kept for the message.
  std::string failure;
  try {
    host.printer().eject();
  } catch (const print::PrintError& e) {
    failure = e.what();
  }
  host.route().device_printer = false;
  host.route().printer = false;
  try {
    host.printer().close();
  } catch (const print::PrintError& e) {
    if (failure.empty()) failure = e.what();
  }
  // The wait box goes before the error box opens, because they overlap on rows 11 to 14 and a
  // later restore would paint over the message.
  waitoff(host);
  // A report whose output was lost must not pass for printed.
  if (!failure.empty()) printer_error(host, failure);
}

}  // namespace kestrel::shell
