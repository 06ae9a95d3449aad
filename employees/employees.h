// The employee records module: the employee list and master (TAMAIN), schedules, time cards and the master
// printout, and the time checks of the time card form ("vtime", "htime", "mtime"). The validation functions
// the whole system's forms name (THERE, LOOKUPT, CORPAC, CKDATE, ISSTATE) are the shell's
// (shell/validators.h).
//
// Every procedure here works on the work areas of the employee screens: "PERSNL" in area 1, "TACARDS" in 2,
// "TASCHED" in 3, "TATCODE" in 4, "TAJOBC" in 5 and "TAWORK" in 6. The list's variables (WR, SELHEAD,
// ADDCASE, SPECIALDEL, ADD_EDIT, WS_SUSP, MODE, CUR_ROW) are privates of tamain(), seen by everything it
// calls.
#pragma once

#include <string_view>

#include "foundation/host.h"
#include "foundation/value/value.h"
#include "shell/listing.h"

namespace kestrel::employees {

// ---- The employee list (TAMAIN and its parts)
void tamain(Host& host);
void listmenu1(Host& host);
// The list's key handler: browse mode and column in, 0 (end), 1 (go on) or 2 (redraw) out.
int acti(Host& host, int mode, int column);
void status(Host& host);
void tamaint(Host& host);
void tadel(Host& host);
int fkeys(Host& host);
void viewaddr(Host& host);

// ---- Schedules
void schedule(Host& host);

// ---- Time cards
void timecards(Host& host);
int actc(Host& host, int mode, int column);
void timemt(Host& host);

// ---- Master printout
void printmas(Host& host);
// The printout's heading block: the session's facts, the selection line SELHEAD, its column captions.
shell::HeadingBlock master_heading(Host& host);
// TPHEAD: the heading on a new page; counts the page.
void tphead(shell::PageSink& out, shell::HeadingBlock& heading);

// ---- Time checks of the time card form; each shows its own message before it gives false.
// A time typed as "99:99": blank, or hours 00-23 and minutes 00-59.
bool vtime(Host& host, const Value& time);
// The hour of a time card; a valid hour is copied into the adjusted hour MADJHR.
bool htime(Host& host, const Value& hour);
// The minute of a time card; computes the adjusted time by the workrule's time unit (area F) and shows it.
bool mtime(Host& host, const Value& minute);

// The adjusted time of a punch: the minute rounded up to the next multiple of `unit` (0 or 1 leave it), the
// hour carried when the minute reaches 60 (24 written as "00"). Both parts are two characters.
struct AdjustedTime {
  std::string hour;
  std::string minute;
};
AdjustedTime adjust_time(std::string_view hour, std::string_view minute, int unit);

}  // namespace kestrel::employees
