// The session: the program-wide variables set at sign-on and reloaded from the company record after every
// module, the colour variables, the screen heading and the menu pattern.
//
// Session variables are public memory variables (stored texts such as "corpac(comp)" read them); these
// accessors are the C++ side of the same variables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"

namespace kestrel::shell {

// COMP, WS_COMP, PHD, SHD, ASDTE, PRD1, BDE, PCHR, ORGCOL, PASTE_NO, THEPALETTE, SLE and the colour
// variables REDWHT, WHTRED, WHTBLU, WHTCYN, YELCYN, YELBLU, YELRED (colour or monochrome values).
void declare_session(Host& host);
// Loads WS_COMP, PHD, ASDTE, SHD, PRD1, BDE and PCHR from the current record of the company table in the
// current work area (an empty record gives blanks, an empty date and period 0).
void load_session(Host& host);

std::string session_text(Host& host, std::string_view name);
// Gives the variable `name` a new value (a public one when no variable of that name exists).
void set_var(Host& host, std::string_view name, Value v);
void set_session_text(Host& host, std::string_view name, std::string value);
// The signed-on company code (COMP, 3 characters).
inline std::string comp(Host& host) {
  return session_text(host, "COMP");
}
// The company selection of reports (WS_COMP: a code or "ALL").
inline std::string ws_comp(Host& host) {
  return session_text(host, "WS_COMP");
}
// The week-end date of the current week (ASDTE).
Date asdte(Host& host);
// A colour variable by name ("YELBLU", "YELRED", ...).
inline std::string colour(Host& host, std::string_view name) {
  return session_text(host, name);
}

// SCRHEAD: clears the screen and draws the standard heading with `title`.
void scrhead(Host& host, std::string_view title);
// The heading clock brought up to the time of day, when the screen shows SCRHEAD's heading with its clock
// uncovered. Run while a key is awaited (Keyboard::set_idle) it keeps the clock ticking.
void tick_heading_clock(Host& host);

// One item of a menu of the menu pattern: prompt and its message for row 24.
struct MenuItem {
  std::string prompt;
  std::string message;
};
// One pass of the menu pattern: SCRHEAD with `title`, "Week end " and the date at row 4 column 31, the
// single frame from column 24 to 56 and rows `frame_top` to `frame_bottom`, the quit item on the row below
// the frame's top, a blank row, then the other items at column 26. Runs the light bar starting on SLE and
// stores the choice into SLE; returns it (0 on Esc).
int menu_pass(Host& host, std::string_view title, int frame_top, int frame_bottom,
              const std::vector<MenuItem>& items);

}  // namespace kestrel::shell
