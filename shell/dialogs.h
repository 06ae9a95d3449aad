// The dialogs and boxes every screen of the system uses. Each dialog saves the screen region it covers and
// the colours, and restores both before it returns; shadows are attribute 8 (dark grey on black).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"

namespace kestrel::shell {

// ERROR: a notice in a single frame on rows 11 to 13 that closes after a key or 3 seconds. A notice that
// refuses a value just typed (shown while a form validates it) waits for its key: were it to close by itself,
// the key pressed to dismiss it would be typed into the input.
void error_box(Host& host, std::string_view message);

// ERR_MSG: an error box on rows 19 to 22 (at least 35 columns of text) that waits for a key. Arguments
// left out take the defaults (box "W/R", text "+W/R", sound on); an empty text colour means the current
// colours. Returns true.
bool err_msg(Host& host, std::string_view msg, std::optional<std::string> box_colour = std::nullopt,
             std::optional<std::string> text_colour = std::nullopt, std::optional<bool> sound = std::nullopt);

// A table error that ended a run, told to the user: the program's open-error box when the system refused to
// open a file (Host::report_open_error; every table is closed then), else ERR_MSG with the file and what is
// wrong. Only where the run has been given up and unwound.
void table_error(Host& host, const std::exception& error);

// YES_NO: a question answered only by Y or N (Esc and every other key are ignored). One line when `msg2`
// is absent or empty, two lines otherwise. True for Y.
bool yes_no(Host& host, std::string_view msg, std::optional<std::string> msg2 = std::nullopt,
            std::optional<std::string> box_colour = std::nullopt,
            std::optional<std::string> text_colour = std::nullopt);

// WAITON / WAITOFF: the "please wait" box (default "Now printing... please wait"), kept until WAITOFF.
bool waiton(Host& host, std::optional<std::string> msg = std::nullopt);
bool waitoff(Host& host);

// CENTER: `text` centred in a line of `row_len` columns through the current output device (screen, or the
// printer while output is routed there).
void center(Host& host, int row, std::string_view text, int row_len = 80);

// STRPAD: `msg` padded with blanks to `length`; a longer text comes back unchanged.
std::string strpad(std::string_view msg, int length);

// BOXTYPE: the 13-character frame string of a frame kind (1 double, 2 single, 3 double top/bottom, 4 double
// sides, 5 blocks, other: blanks).
std::string boxtype(int kind);

// SHADOWBOX: a framed box with its shadow and an optional title (in the top edge, or under it with the
// crossbar). Returns the saved-region token.
std::string shadowbox(Host& host, int top, int left, int bottom, int right, int box_no = 1,
                      std::string_view title = "", bool xbar = false);

// BOX_TITLE: `title` set into the top edge of the box at `top`, `left` to `right` drawn with the frame string
// `frame` (13 characters, BOXTYPE's form), or with `use_xbar` on the row under the top edge and a crossbar
// below it. Returns 0.
int box_title(Host& host, int top, int left, int right, std::string_view title, std::string_view frame,
              bool use_xbar = false);

// Puts back the screen region a SHADOWBOX or EXBOX token holds; a token too short to be one does nothing.
void restore_token(Host& host, std::string_view token);

// EXBOX: a box that opens out from its centre with `delay` per step on a colour display.
std::string exbox(Host& host, int top, int left, int bottom, int right, int box_no, int delay,
                  std::string_view fill = "", bool shadow = false, std::string_view title = "",
                  bool xbar = false);

// Where a movable window is and what lies under it (the caller owns it, as CHECKMOVE expects).
struct WindowPos {
  int mtop = 0;
  int mleft = 0;
  int keypress = 0;
  SavedRegion oldscrn;
};

// CHECKMOVE: moves the window of `top_offset` rows and `left_offset` columns (shadow included) by the key in
// `pos.keypress`; true when it moved.
bool checkmove(Host& host, WindowPos& pos, int top_offset, int left_offset);

// PRINTOK: true when the printer is ready (asking the user to fix it while it is not; Esc gives up) and
// routes positioned output to it (line output when `line_output`).
bool printok(Host& host, bool line_output = false);

// The printer error dialog: the "Printer Error" box with the printer's own message (it names the destination
// and the system's reason) and a key to go on. Nothing when the user cancelled the report at the print error
// (Host::print_halted()).
void printer_error(Host& host, std::string_view message);
// A printer message in the two lines of 53 columns the printer boxes show: what failed (a long path keeps its
// end) and the system's reason.
std::vector<std::string> printer_message_lines(std::string_view message);

// SETPRT: "S" or "N" start printing ("S" also sends the company's printer code); any other code ends the
// report: form feed, output back to the screen, the wait box closed.
void setprt(Host& host, std::string_view cod);

}  // namespace kestrel::shell
