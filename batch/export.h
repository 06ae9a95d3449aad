// The payroll export: the time sheet, the history, the time cards or the employee master of a data directory
// as CSV (RFC 4180: a header row, UTF-8, CRLF line ends) or as JSON lines, for programs that do not read
// dBASE tables.
//
// Every field of the table is a column, named as the field in lower case, in field order; text loses its
// trailing blanks, dates are ISO (YYYY-MM-DD, empty when blank), numbers keep the decimals of their field,
// logicals are true or false. Rows that name an employee (sheet, history, cards) carry after the social
// security number the employee's "name" (first and last) and "company"; time sheet rows end with "week_end",
// the week-end date of the employee's company (the week the sheet prices). History keeps no week date of its
// own, so its rows have none. Deleted records are left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kestrel::batch {

enum class ExportTable { kSheet, kHistory, kCards, kEmployees };
enum class ExportFormat { kCsv, kJson };

struct ExportOptions {
  ExportTable table = ExportTable::kSheet;
  ExportFormat format = ExportFormat::kCsv;
  std::string company;  // empty: every company; otherwise only that company's employees
};

struct ExportSummary {
  uint64_t rows = 0;
  // Totals of the HOURS and COST fields for sheet and history rows, to the cent.
  int64_t hours_cents = 0;
  int64_t cost_cents = 0;
};

// Receives the output in chunks; throws to stop the export (a full disk, a closed pipe).
using ExportSink = std::function<void(std::string_view)>;

// "sheet", "history", "cards", "employees"; false for any other name.
bool parse_export_table(std::string_view name, ExportTable& out);

// Writes the table of `dir` to `sink`. Throws db::OpenError when a table cannot be read.
ExportSummary export_table(const std::filesystem::path& dir, const ExportOptions& options,
                           const ExportSink& sink);

}  // namespace kestrel::batch
