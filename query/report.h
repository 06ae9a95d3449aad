// The columnar report of a query: its layout (heading line, detail columns, total columns), the pages it
// prints onto a page sink, exact totals in units of the field's decimals, and the small texts it uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"
#include "query/state.h"
#include "shell/listing.h"

namespace kestrel::query {

// A number held exactly as a count of units of its last decimal place (12.34 with 2 decimals is 1234).
struct Units {
  int64_t units = 0;
  int decimals = 0;
};
// The value's units at `decimals` places, rounded half away from zero.
int64_t to_units(double v, int decimals);
// The units as the field would print them, right-aligned in `width` (asterisks when they do not fit).
std::string units_text(int64_t units, int decimals, int width);
// MATHCOMMA: thousands separators, the decimals kept, no leading blanks (1234.5 at 2 decimals: "1,234.50").
std::string units_comma(int64_t units, int decimals);

// PCONVERT: "\" and three decimal digits become that character; trailing blanks dropped.
std::string pconvert(std::string_view text);
// LENNUM: characters of the number written without blanks.
int lennum(double n);
// STRDATE: "January 7, 2026".
std::string strdate(Date d);
// The lines of a memo word-wrapped to `width` (its own line ends kept; a word longer than the width is cut).
std::vector<std::string> wrap_lines(std::string_view text, size_t width);

struct ReportColumn {
  std::string name;  // the column's expression (a catalogue name)
  char type = 'C';
  std::string heading;  // trimmed
  Expr expr;
  int width = 0;       // the detail column's width, without the two blanks after it
  int text_width = 0;  // N: the field's text width; C: the field's length
  int decimals = 0;    // N
  int total = -1;      // N: the totals entry it adds to, -1 for none
  int start = 0;       // where the column starts in the detail line
  int memo = -1;       // M: which memo column (0 or 1)
};

struct ReportLayout {
  std::string colheader;
  std::vector<ReportColumn> cols;
  int num_offset = 0;
  int actwidth = 0;
  Expr group;  // valid when the report groups
};

// Steps 5 and 6 of the report: the heading line and the columns kept, on the current record (whose fields
// give the widths). Fills the memo and total positions of the query.
ReportLayout layout_report(Host& host, QueryState& q);
// The detail line of the current record, and the memo lines of its memo columns.
std::string detail_line(Host& host, const QueryState& q, const ReportLayout& l,
                        std::array<std::vector<std::string>, 2>* memo_lines = nullptr);
// PRINTHDR: one page heading from the sink's row; the next page number.
int printhdr(Host& host, const QueryState& q, const ReportLayout& l, shell::PageSink& out, int page);
// The dashes (or "=") line and the totals line of the marked entries.
std::pair<std::string, std::string> total_lines(const QueryState& q, const ReportLayout& l, char rule,
                                                const std::vector<int64_t>& totals);

// Step 8 and 9: the records of area 1 from the top, printed onto `out` (which is already started), with the
// group breaks, subtotals and grand totals. The exact grand totals go into `grand` (one per totals entry).
// False when the user interrupted the report.
bool print_records(Host& host, QueryState& q, const ReportLayout& l, shell::PageSink& out,
                   std::vector<int64_t>& grand);

// PTR: the destination menu (0 none, 1 printer, 2 file).
int ptr(Host& host, QueryState& q);
// CHECKPTR: waits until the printer is ready; false when the user gave up.
bool checkptr(Host& host, QueryState& q);
// PRINT_ERROR: true to try again, false when the user cancelled the report (Host::print_halted() set, and
// false at once from then on until the next report starts).
// `message` is the printer's; its reason (after the last ": ") shows on the box's last row.
bool print_error(Host& host, std::string_view message);
// GETFLNAME: a file name with `ext` added when it has none, "" when the user gave none.
std::string getflname(Host& host, QueryState& q, std::string_view ext);
// VALFNAME: false (after the message) when the name holds a character a file name may not.
bool valfname(Host& host, std::string_view name);
// The name's first character a file name may not hold, or npos.
size_t bad_filename_char(std::string_view name);

}  // namespace kestrel::query

namespace kestrel::query {

// GETTOTALS: mark the columns to total.
void gettotals(Host& host, QueryState& q);

// What MATH computes over the qualifying records of area 1 in the current order, exact to the field's
// decimals (an average rounded half away from zero).
enum MathOp { kSum = 1, kAverage, kMaximum, kMinimum };
struct MathResult {
  int64_t units = 0;
  int decimals = 0;
  uint64_t count = 0;
};
MathResult compute_math(Host& host, std::string_view field, int op);

}  // namespace kestrel::query
