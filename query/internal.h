// The procedures of the query writer, shared by its files: the module's screen routines, the file picker and
// linking, the three levels and the display of the result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"
#include "query/state.h"

namespace kestrel::query {

// ---- Screen routines
// MAKEBOX: kind 1 single, 2 double, 3 shaded; with `shadow`, attribute 8 right of and under it first.
void makebox(Host& host, int top, int left, int bottom, int right, int kind, bool shadow = false);
// HILITE: the text in COLOR2, then COLOR1 again.
void hilite(Host& host, const QueryState& q, std::string_view text, int row, int col);
// BOTTOMLINE: row 24 cleared and the text at column 0. Mode 0 waits for a key (" ... press any key"), mode
// 1 beeps first, mode 3 blinks; kNoWait leaves the text.
inline constexpr int kNoWait = -1;
bool bottomline(Host& host, const QueryState& q, std::string_view text, int mode = kNoWait);
// ERRBEEP: two short tones of 440 Hz.
void errbeep(Host& host);
// SCRNSETUP: rows 1-24 cleared, the shaded box (1,0)-(22,79), a single line across row 23.
void scrnsetup(Host& host);
// RAND: a new temporary file name in the default directory ("Q" + seven digits + `ext`), reserved on disk
// so that no other run can take it, and remembered for clean-up.
std::string rand_name(Host& host, QueryState& q, std::string_view ext);
// OPEN_FILE: opens the table in the current work area (shared); false when the user gave up.
bool open_file(Host& host, std::string_view name);
// The open-error box for a file that cannot be opened at all (missing, damaged, no access): `fault` on its
// third line, a key to close it; the colours in force are kept.
void open_error(Host& host, std::string_view name, std::string_view fault);
// The open-error message of a DOS error code ("Access denied - file may be Read Only" for 5).
std::string open_error_text(int dos_error);
// REDRAW: one of the colour screen's three samples in the current colour.
void redraw(Host& host, int k);
// A text word-wrapped into a rectangle (read-only; what does not fit is left out).
void show_wrapped(Host& host, std::string_view text, int top, int left, int bottom, int right);
// A Y/N field at (row, col), N to start with; true for Y.
bool yn_field(Host& host, int row, int col);
// ASKABORT: "Abort this process (Y/N)?"; the cursor goes back where it was.
bool askabort(Host& host, std::string_view caller);
// Makes `dir` (DOS form) the default directory of the query.
void set_default_dir(Host& host, QueryState& q, const std::string& dir);

// ---- File picker and linking
// QDIR: true when tables are open and the catalogue is built (or a saved query was opened).
bool qdir(Host& host, QueryState& q);
// GETFILES: DBFNDIR for the default directory.
void getfiles(Host& host, QueryState& q);
std::vector<std::string> directory_entries(Host& host, const QueryState& q);
std::string newdrive(Host& host, QueryState& q, std::string_view message = "");
std::string availdrvs(Host& host);
void viewstru(Host& host, QueryState& q, std::string_view name);
void viewqry(Host& host, QueryState& q, std::string_view name);
// LINKFILES: false when a table could not be opened (all closed, Esc stuffed).
bool linkfiles(Host& host, QueryState& q);
bool chkrelat(char parent, char child);
// INITARRS: 1 from the main table in area 1, 2 from the structure list table in area 99.
void initarrs(Host& host, QueryState& q, int kind);
// The three level lists from the catalogue (entry step of the query loop).
void setup_levels(QueryState& q);
// CLEANUP: every table closed, the temporary files erased.
void cleanup(Host& host, QueryState& q);

// ---- Levels
int mainsect(Host& host, QueryState& q, int m);
int fldfunc(Host& host, QueryState& q, int m, int mode, int element, int row);
void getwhere(Host& host, QueryState& q, int k);
void showstrg(Host& host, const QueryState& q);
void clrbox(Host& host, int offset);
// RELFUNC / GENFUNC: key handlers of the other pick lists; RELFUNC draws scroll marks at column `mcol`.
int relfunc(Host& host, int mode, int element, int row, int count, int mcol);
int genfunc(Host& host, int mode);

// ---- Display
int dispsect(Host& host, QueryState& q);
void setupindx(Host& host, QueryState& q);
// The sort index over area 1: false when the user aborted it.
bool build_sort_index(Host& host, QueryState& q);

}  // namespace kestrel::query
