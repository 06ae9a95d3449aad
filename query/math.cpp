// The calculations over the qualifying records (sum, average, maximum, minimum of a numeric field) and the
// record count of the browse.
#include <array>

#include "foundation/ui/menu.h"
#include "foundation/ui/pick_list.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/report.h"
#include "query/texts.h"

namespace kestrel::query {

// Works out one figure over the records of area 1 and shows it, or counts the records.
// compute_math adds and compares whole units at the decimals of the first record, so with two
// decimals 1.25 counts as 125 and sums gather no binary rounding error. An average is rounded half
// away from zero: -7 units over 2 records give -3, rest -1, and then -4. The pass moves the record
// pointer, so math and count_records note the record number before it and go back afterwards.
MathResult compute_math(Host& host, std::string_view field, int op) {
  db::WorkArea& a = host.area(1);
  const Expr e = host.compile(field);
  MathResult r;
  Value v;
  for (a.go_top(); !a.eof(); a.skip(1)) {
    e.eval_into(host, v);
    if (r.count == 0) r.decimals = std::max(0, v.decimals());
    const int64_t u = to_units(v.num(), r.decimals);
    if (op == kSum || op == kAverage || r.count == 0)
      r.units = op == kSum || op == kAverage ? r.units + u : u;
    else if ((op == kMaximum && u > r.units) || (op == kMinimum && u < r.units))
      r.units = u;
    ++r.count;
  }
  if (op == kAverage && r.count > 0) {
    const int64_t n = static_cast<int64_t>(r.count);
    const int64_t q = r.units / n, rest = r.units % n;
    r.units = q + (2 * (rest < 0 ? -rest : rest) >= n ? (r.units < 0 ? -1 : 1) : 0);
  }
  return r;
}

// Every way out restores the whole screen saved at the start, since the menu, the list and the
// messages paint over the browse.
void math(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  db::WorkArea& a = host.area(1);
  const SavedRegion all = scr.save_all();
  if (q.numcnt() == 0) {
    bottomline(host, q, "No numeric fields", 1);
    scr.restore(all);
    return;
  }
  static const std::array<const char*, 4> kWhat = {"sum", "average", "max", "min"};
  static const std::array<const char*, 4> kPrefix = {"Summing ", "Averaging ", "Finding MAXimum for ",
                                                     "Finding MINimum for "};
  makebox(host, 7, 36, 12, 42, 1, true);
  // The menu order carries meaning: the choice goes to compute_math as its operation, and less 1
  // it indexes kWhat and kPrefix. A new entry needs all of them changed together.
  const int op = menu_to(kb,
                         {{8, 37, " SUM ", ""}, {9, 37, " AVE ", ""}, {10, 37, " MAX ", ""}, {11, 37, " MIN ", ""}},
                         1, MenuOptions{.message_row = -1});
  if (op == 0) {
    scr.restore(all);
    return;
  }
  const size_t i = static_cast<size_t>(op - 1);
  bottomline(host, q, std::string("Which field to ") + kWhat[i] + "?");
  makebox(host, 6, 29, 16, 50, 2, true);
  const int f = pick_list(kb, 7, 30, 15, 49, q.a_numtyp);
  if (f == 0) {
    scr.restore(all);
    return;
  }
  const std::string field = q.a_numtyp[static_cast<size_t>(f - 1)];
  bottomline(host, q, kPrefix[i] + field + " ... please wait", 3);
  const uint32_t current = a.recno();
  const MathResult r = compute_math(host, field, op);
  bottomline(host, q, kPrefix[i] + field + " = " + units_comma(r.units, r.decimals), 0);
  a.go_to(current);
  scr.restore(all);
}

void count_records(Host& host, QueryState& q) {
  db::WorkArea& a = host.area(1);
  bottomline(host, q, "Counting records selected ... please wait", 3);
  const uint32_t current = a.recno();
  const uint32_t n = a.count(db::Scope::all());
  bottomline(host, q, "Number of records selected  = " + std::to_string(n), 0);
  a.go_to(current);
}

}  // namespace kestrel::query
