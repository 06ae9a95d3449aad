/*
 * Answers small questions about a query's state: which operators suit a field type, what type a
 * list entry has, which key line to show and what a fresh state holds.
 */
#include "query/state.h"

namespace kestrel::query {

// Depends on the order of Oper, with kEq first and kBlank last. Numbers and dates lose the three
// text operators, and an unknown type gets none.
bool oper_allowed(char type, int op) {
  switch (type) {
    case 'C':
    case 'M':
      return op >= kEq && op <= kBlank;
    case 'N':
    case 'F':
    case 'D':
      return op >= kEq && op <= kBlank && op != kStartsWith && op != kContains && op != kSoundsLike;
    case 'L':
      return op == kEq;
    default:
      return false;
  }
}

// "(NONE)" has no entry in `srt_typ`, so indexes shift by one while it leads the list: with
// "(NONE)", "lname", "rate", entry 2 reads `srt_typ[1]`.
char QueryState::srt_type(size_t i) const {
  const bool none = !srt_fld.empty() && srt_fld.front() == kNone;
  if (none && i == 0) return ' ';
  const size_t t = none ? i - 1 : i;
  return t < srt_typ.size() ? srt_typ[t] : ' ';
}

// The same shift as in srt_type(), here for a leading "(ALL)".
char QueryState::whr_type(size_t i) const {
  const bool all = !whr_fld.empty() && whr_fld.front() == kAll;
  if (all && i == 0) return ' ';
  const size_t t = all ? i - 1 : i;
  return t < whr_typ.size() ? whr_typ[t] : ' ';
}

std::string browse_keys(int n) {
  if (n == 0) return "[F3] = keys  [F6] = save  [F7] = output  [F8] = math  [F9] = count  [F10] = exit";
  return std::string(" [ESC] = prev  \xB3 \x1B \x18 \x19 \x1A PgUp PgDn \xB3  Crtl-PgUp = top  \xB3  ") +
         "Ctrl-PgDn = bottom ";
}

QueryState init_public() {
  QueryState q;
  // Twelve blanks mark a free slot; the array would otherwise start with empty strings.
  q.pickfiles.fill(std::string(12, ' '));
  return q;
}

}  // namespace kestrel::query
