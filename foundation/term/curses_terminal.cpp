// The real terminal, through ncursesw: code page 437 drawn as Unicode, the 16 PC colours on 16 terminal colours
// (or 8 colours with bold for bright), blink, cursor visibility and shape where the terminal can, keys decoded to
// the system's codes.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "foundation/term/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "foundation/screen/cp437.h"
#include "foundation/term/keys.h"

namespace kestrel {
namespace {

constexpr int kResize = -1000;
constexpr int kEscWaitMs = 30;

// Curses is one per process, so the way-out handlers need to know whether it is running.
volatile std::sig_atomic_t g_active = 0;
CursesTerminal* g_instance = nullptr;
std::terminate_handler g_previous_terminate = nullptr;
bool g_atexit_registered = false;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV};
struct sigaction g_old_actions[sizeof(kSignals) / sizeof(kSignals[0])];

void restore_terminal() {
  if (g_active) {
    g_active = 0;
    endwin();
  }
}

void on_signal(int sig) {
  restore_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void on_terminate() {
  restore_terminal();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) to curses.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool utf8_locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

int fkey_code(int n, int modifier) {
  switch (modifier) {
    case 2:
      return key::shift_f(n);
    case 5:
    case 6:
      return key::ctrl_f(n);
    case 3:
    case 4:
      return key::alt_f(n);
    default:
      return key::f(n);
  }
}

// Cursor keys by their xterm final letter or "~" number, with the xterm modifier (5 = Ctrl).
int cursor_code(char what, int modifier) {
  bool ctl = modifier == 5 || modifier == 6;
  switch (what) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return ctl ? key::kCtrlRight : key::kRight;
    case 'D':
      return ctl ? key::kCtrlLeft : key::kLeft;
    case 'H':
      return ctl ? key::kCtrlHome : key::kHome;
    case 'F':
      return ctl ? key::kCtrlEnd : key::kEnd;
    case 'I':
      return key::kIns;
    case 'X':
      return key::kDel;
    case 'U':
      return ctl ? key::kCtrlPgUp : key::kPgUp;
    case 'N':
      return ctl ? key::kCtrlPgDn : key::kPgDn;
    default:
      return key::kNone;
  }
}

int curses_key(int k) {
  switch (k) {
    case KEY_UP:
      return key::kUp;
    case KEY_DOWN:
      return key::kDown;
    case KEY_LEFT:
      return key::kLeft;
    case KEY_RIGHT:
      return key::kRight;
    case KEY_HOME:
      return key::kHome;
    case KEY_END:
      return key::kEnd;
    case KEY_PPAGE:
      return key::kPgUp;
    case KEY_NPAGE:
      return key::kPgDn;
    case KEY_IC:
      return key::kIns;
    case KEY_DC:
      return key::kDel;
    case KEY_BACKSPACE:
      return key::kBackspace;
    case KEY_ENTER:
      return key::kEnter;
    case KEY_BTAB:
      return key::kShiftTab;
    case KEY_SLEFT:
      return key::kLeft;
    case KEY_SRIGHT:
      return key::kRight;
    case KEY_SHOME:
      return key::kHome;
    case KEY_SEND:
      return key::kEnd;
    case KEY_A1:
      return key::kHome;
    case KEY_A3:
      return key::kPgUp;
    case KEY_C1:
      return key::kEnd;
    case KEY_C3:
      return key::kPgDn;
    default:
      break;
  }
  if (k >= KEY_F(1) && k <= KEY_F(60)) {
    int n = k - KEY_F(0);
    if (n <= 12) return key::f(n);
    if (n <= 24) return key::shift_f(n - 12);
    if (n <= 48) return key::ctrl_f((n - 25) % 12 + 1);
    return key::alt_f(n - 48);
  }
  // Extended keys named by terminfo: kLFT5 is Ctrl+Left, kNXT5 Ctrl+PgDn and so on.
  const char* name = keyname(k);
  if (name && name[0] == 'k' && std::strlen(name) == 5) {
    int modifier = name[4] - '0';
    std::string base(name + 1, 3);
    char what = base == "UP" ? 'A' : base == "DN" ? 'B' : 0;
    if (base == "RIT") what = 'C';
    if (base == "LFT") what = 'D';
    if (base == "HOM") what = 'H';
    if (base == "END") what = 'F';
    if (base == "PRV") what = 'U';
    if (base == "NXT") what = 'N';
    if (base == "IC") what = 'I';
    if (base == "DC") what = 'X';
    if (what) return cursor_code(what, modifier);
  }
  return key::kNone;
}

}  // namespace

CursesTerminal::CursesTerminal() {
  if (g_instance) throw std::logic_error("only one curses terminal can be open");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("Kestrel must run in a terminal");
  std::setlocale(LC_ALL, "");
  if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!newterm(nullptr, stdout, stdin)) throw std::runtime_error("the terminal type is not known to curses");
  g_instance = this;
  g_active = 1;
  if (!g_atexit_registered) {
    std::atexit(restore_terminal);
    g_atexit_registered = true;
  }
  g_previous_terminate = std::set_terminate(on_terminate);
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(kSignals[i], &sa, &g_old_actions[i]);
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  init_colours();
  too_small_ = !size_ok();
  if (too_small_) show_size_message();
}

CursesTerminal::~CursesTerminal() {
  restore_terminal();
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
    sigaction(kSignals[i], &g_old_actions[i], nullptr);
  std::set_terminate(g_previous_terminate);
  g_instance = nullptr;
}

void CursesTerminal::init_colours() {
  const char* mono = std::getenv("KESTREL_MONO");
  colour_mode_ = ColourMode::kMono;
  if ((mono && *mono) || !has_colors()) return;
  start_color();
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    colour_mode_ = ColourMode::kSixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colour_mode_ = ColourMode::kEight;
  } else {
    return;
  }
  // Pair 0 is grey on black, the PC's normal attribute; the pair of (fg, bg) is bg * n + (fg ^ 7).
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int n = colour_mode_ == ColourMode::kSixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < n; ++fg) {
      int pair = bg * n + (fg ^ 7);
      if (pair == 0) continue;
      short cf = static_cast<short>(kPcToCurses[fg & 7] + (fg & 8));
      init_pair(static_cast<short>(pair), cf, kPcToCurses[bg]);
    }
  }
}

int CursesTerminal::attr_of(uint8_t a, int& pair) const {
  int fg = attr::fg(a), bg = attr::bg(a);
  int attrs = attr::blink(a) ? A_BLINK : 0;
  pair = 0;
  switch (colour_mode_) {
    case ColourMode::kSixteen:
      pair = bg * 16 + (fg ^ 7);
      break;
    case ColourMode::kEight:
      pair = bg * 8 + ((fg & 7) ^ 7);
      if (fg & 8) attrs |= A_BOLD;
      break;
    case ColourMode::kMono:
      if ((fg & 7) == 0 && bg != 0) {
        attrs |= A_REVERSE;
      } else if (fg == 1 && bg == 0) {
        attrs |= A_UNDERLINE;
      } else if (fg == 8 && bg == 0) {
        attrs |= A_DIM;
      } else if (fg & 8) {
        attrs |= A_BOLD;
      }
      break;
  }
  return attrs;
}

void CursesTerminal::draw_cell(int row, int col, const Cell& cell) {
  int pair = 0;
  int attrs = attr_of(cell.attr, pair);
  wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
  // Hidden text on a monochrome display (N/N) must not show.
  if (wc[0] == 0 || (colour_mode_ == ColourMode::kMono && (cell.attr & 0x7F) == 0)) wc[0] = L' ';
  cchar_t cc;
  setcchar(&cc, wc, static_cast<attr_t>(attrs), static_cast<short>(pair), nullptr);
  mvadd_wch(row, col, &cc);
}

void CursesTerminal::redraw_all() {
  erase();
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) draw_cell(r, c, wanted_[static_cast<size_t>(r * kScreenCols + c)]);
  }
  shown_ = wanted_;
  full_redraw_ = false;
  clearok(curscr, TRUE);
}

void CursesTerminal::place_cursor() {
  int vis = shape_.hidden() ? 0 : (shape_.end - shape_.start >= 3 ? 2 : 1);
  if (vis != visibility_) {
    if (curs_set(vis) == ERR && vis == 2) curs_set(1);
    visibility_ = vis;
  }
  move(cursor_row_, cursor_col_);
}

void CursesTerminal::show(Screen& screen) {
  uint32_t rows = full_redraw_ ? (1u << kScreenRows) - 1 : screen.dirty_rows();
  for (int r = 0; r < kScreenRows; ++r) {
    if (!(rows & (1u << r))) continue;
    for (int c = 0; c < kScreenCols; ++c) wanted_[static_cast<size_t>(r * kScreenCols + c)] = screen.at(r, c);
  }
  screen.clear_dirty();
  cursor_row_ = screen.row();
  cursor_col_ = screen.col();
  shape_ = screen.cursor_shape();
  if (suspended_) return;
  if (too_small_) {
    show_size_message();
    return;
  }
  if (full_redraw_) {
    redraw_all();
  } else {
    for (int r = 0; r < kScreenRows; ++r) {
      if (!(rows & (1u << r))) continue;
      for (int c = 0; c < kScreenCols; ++c) {
        size_t i = static_cast<size_t>(r * kScreenCols + c);
        if (!(wanted_[i] == shown_[i])) {
          draw_cell(r, c, wanted_[i]);
          shown_[i] = wanted_[i];
        }
      }
    }
  }
  place_cursor();
  refresh();
}

bool CursesTerminal::size_ok() const {
  int h = 0, w = 0;
  getmaxyx(stdscr, h, w);
  return h >= kScreenRows && w >= kScreenCols;
}

void CursesTerminal::show_size_message() {
  int h = 0, w = 0;
  getmaxyx(stdscr, h, w);
  erase();
  attrset(A_NORMAL);
  std::string lines[3] = {
      "Kestrel needs a terminal of at least 80 columns and 25 rows.",
      "This one has " + std::to_string(w) + " columns and " + std::to_string(h) + " rows.",
      "Please make the window larger, or press Esc to leave."};
  for (int i = 0; i < 3; ++i) {
    int len = static_cast<int>(lines[i].size());
    int col = w > len ? (w - len) / 2 : 0;
    mvaddnstr(h / 2 - 1 + i, col, lines[i].c_str(), w);
  }
  curs_set(0);
  visibility_ = 0;
  refresh();
}

void CursesTerminal::handle_resize() {
  bool small = !size_ok();
  if (small) {
    too_small_ = true;
    show_size_message();
    return;
  }
  too_small_ = false;
  full_redraw_ = true;
  redraw_all();
  place_cursor();
  refresh();
}

int CursesTerminal::next_raw(int timeout_ms) {
  if (!pushed_back_.empty()) {
    int k = pushed_back_.front();
    pushed_back_.pop_front();
    return k;
  }
  timeout(timeout_ms);
  wint_t ch = 0;
  int rc = get_wch(&ch);
  if (rc == ERR) return key::kNone;
  if (rc == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) return kResize;
    int k = curses_key(static_cast<int>(ch));
    return k == key::kNone ? -2000 : k;  // an unknown key: ignored by the caller
  }
  if (ch == 27) return decode_escape();
  if (ch == 127) return key::kBackspace;
  if (ch < 128) return static_cast<int>(ch);
  int b = unicode_to_cp437(static_cast<char32_t>(ch));
  return b > 0 ? b : -2000;
}

int CursesTerminal::decode_escape() {
  timeout(kEscWaitMs);
  wint_t ch = 0;
  int rc = get_wch(&ch);
  if (rc == ERR) return key::kEsc;
  if (rc == KEY_CODE_YES) {
    // Alt with a cursor key: the key itself.
    int k = curses_key(static_cast<int>(ch));
    return k == key::kNone ? key::kEsc : k;
  }
  if (ch == '[' || ch == 'O') return decode_csi(static_cast<char>(ch));
  if (ch < 128 && key::alt(static_cast<char>(ch))) return key::alt(static_cast<char>(ch));
  if (ch == 27) {
    pushed_back_.push_back(key::kEsc);
    return key::kEsc;
  }
  return key::kEsc;
}

// The rest of an escape sequence that curses did not know: "[1;5D", "[5~", "OP", "[Z".
int CursesTerminal::decode_csi(char introducer) {
  std::string params;
  char final_char = 0;
  for (int i = 0; i < 16; ++i) {
    timeout(kEscWaitMs);
    wint_t ch = 0;
    int rc = get_wch(&ch);
    if (rc != OK) break;
    if (ch >= 0x40 && ch <= 0x7E) {
      final_char = static_cast<char>(ch);
      break;
    }
    params += static_cast<char>(ch);
  }
  if (!final_char) return introducer == 'O' ? key::alt('o') : key::kEsc;
  int first = 0, modifier = 1;
  auto semi = params.find(';');
  if (!params.empty()) first = std::atoi(params.substr(0, semi).c_str());
  if (semi != std::string::npos) modifier = std::atoi(params.substr(semi + 1).c_str());
  if (final_char == 'Z') return key::kShiftTab;
  if (final_char >= 'P' && final_char <= 'S') return fkey_code(final_char - 'P' + 1, modifier);
  if (final_char == '~') {
    switch (first) {
      case 1:
      case 7:
        return cursor_code('H', modifier);
      case 4:
      case 8:
        return cursor_code('F', modifier);
      case 2:
        return key::kIns;
      case 3:
        return key::kDel;
      case 5:
        return cursor_code('U', modifier);
      case 6:
        return cursor_code('N', modifier);
      default:
        break;
    }
    static constexpr int kFn[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int n = 0; n < 12; ++n) {
      if (kFn[n] == first) return fkey_code(n + 1, modifier);
    }
    return -2000;
  }
  int k = cursor_code(final_char, modifier);
  return k == key::kNone ? -2000 : k;
}

int CursesTerminal::read_key(Timeout t) {
  using Clock = std::chrono::steady_clock;
  auto deadline = t ? Clock::now() + *t : Clock::time_point::max();
  for (;;) {
    int wait = -1;
    if (t) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return key::kNone;
      wait = static_cast<int>(left);
    }
    int k = next_raw(wait);
    if (k == key::kNone) {
      if (t) return key::kNone;
      continue;
    }
    if (k == kResize) {
      handle_resize();
      continue;
    }
    // At the size message only leaving is possible: Esc, or Ctrl+C (its byte, 3, under raw input).
    if (too_small_ && (k == key::kEsc || k == 3)) throw TerminalLeft();
    if (k == -2000 || too_small_) continue;
    return k;
  }
}

void CursesTerminal::bell() {
  beep();
}

void CursesTerminal::suspend() {
  if (suspended_) return;
  def_prog_mode();
  endwin();
  suspended_ = true;
}

void CursesTerminal::resume() {
  if (!suspended_) return;
  reset_prog_mode();
  suspended_ = false;
  visibility_ = -1;
  full_redraw_ = true;
  too_small_ = !size_ok();
  if (too_small_) {
    show_size_message();
  } else {
    redraw_all();
    place_cursor();
    refresh();
  }
}

}  // namespace kestrel
