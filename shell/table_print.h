// The table printouts: the 132-column page heading they share and the simple listing of chosen fields of
// the table in the current work area, one line per record, from the current record to the end.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"
#include "shell/listing.h"

namespace kestrel::shell {

inline constexpr int kTableLastRow = 59;  // past this print row the next record starts a new page

// WRHEAD: the page heading (time, date, company, report heading, `title`, "As of " week date, a line of 132
// dashes) followed by the column-heading lines and another line of 132 dashes, from row 1 of a new page.
void wrhead(Host& host, PageSink& out, std::string_view title, const std::vector<std::string>& column_lines);

// The printing sequence of the table printouts (run_listing): the heading, then `each` once per record from
// the current one to the end, and the form feed. `each` prints `record_lines` lines below the row printed
// last; a record that would end past row 60 starts a new page with the heading again (for one-line records:
// once the print row passes 59).
void print_table(Host& host, PageSink& out, std::string_view title,
                 const std::vector<std::string>& column_lines, const std::function<void(PageSink&)>& each,
                 int record_lines = 1);

struct TablePrintout {
  std::string title;                // TABNAME
  std::string column_heading;       // COLHEAD
  std::vector<std::string> fields;  // FIELD1 ... FIELD11: names of the fields printed, in column order
  std::string password_field;       // a field printed as asterisks, never in clear
};

// PRNTBL: per record a line of two blanks and a value for each field named (character fields at their full
// width, numbers in their field width, dates MM/DD/YY, logicals T or F), to the printer.
void prntbl(Host& host, const TablePrintout& printout);
void prntbl(Host& host, PageSink& out, const TablePrintout& printout);

}  // namespace kestrel::shell
