// The installer: creates a data directory with every installed table of the catalogue and the data a new
// office starts from.
//
// A data directory holds the company table with the demo company "AAA" and the practice company "ZZZ", the
// code tables (time codes, job classes, override codes, workrules, holidays of the year), the help texts, the
// history notice, a small staff of demo employees with schedules, badges and a week of punches, two clocks,
// the clock transfer layout and a sample clock transfer file "CLOCK.TXT". The practice company works on a
// separate full set of the same kind in the subdirectory "zzz".
//
// The installer writes tables through a TableSink, so it knows nothing of the table engine; the program's
// Host supplies a sink that writes DBF, DBT and NTX files.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "foundation/value/value.h"

namespace kestrel::catalog {

// Receives the tables of an installation one at a time: create_table, the records, the indexes, close_table.
class TableSink {
 public:
  virtual ~TableSink() = default;
  // Creates the table `file` (the full path without extension, file name in upper case) with the fields of
  // `spec` and makes it the current table.
  virtual void create_table(const std::filesystem::path& file, const TableSpec& spec) = 0;
  // Appends one record to the current table; fields the record leaves out are blank. The record has been
  // checked against the table's fields (check_record).
  virtual void append_record(const Record& record) = 0;
  // Builds the index `file` (full path without extension) over the current table from the key text of
  // `index`. Called after the table's last record.
  virtual void create_index(const std::filesystem::path& file, const IndexSpec& index) = 0;
  // Writes the current table out and closes it.
  virtual void close_table() = 0;
  // Called once after the last table of the installation.
  virtual void finish() {}
};

struct InstallOptions {
  // Today's date: the demo week is the week that ends on the first Saturday on or after it, and the holiday
  // table holds the US federal holidays of its year. Required.
  Date today;
  // The password of the demo companies "AAA" and "ZZZ"; without a value the setting (demo_password()).
  std::optional<std::string> password;
  // False installs the tables empty apart from the help texts and the history notice, and no practice
  // directory: the base for a test fixture that appends just the records it needs.
  bool demo_data = true;
};

// An installation that cannot be made: the directory already holds Kestrel files, a bad option.
class InstallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates the data directory `dir` (and `dir`/zzz with the demo data). Refuses with InstallError, before
// writing anything, when either directory already holds a table, memo or index file of the catalogue or a
// "CLOCK.TXT" (names compared case-blind), or when the password is longer than the sign-on box.
void install(const std::filesystem::path& dir, TableSink& sink, const InstallOptions& options);

// The name of the practice subdirectory and of the sample transfer file.
inline constexpr const char* kPracticeDir = "zzz";
inline constexpr const char* kClockFile = "CLOCK.TXT";
// The practice directory inside `dir` (kPracticeDir, found case-blind), if there is one.
std::optional<std::filesystem::path> practice_directory(const std::filesystem::path& dir);

// The week-end date (a Saturday) of the week that holds `today`.
Date week_end_for(Date today);

struct Holiday {
  Date date;
  std::string name;
};
// The US federal holidays observed in `year`, in date order: a holiday on a Saturday is observed on the
// Friday before, one on a Sunday on the Monday after (New Year's Day of the next year may so fall on December
// 31).
std::vector<Holiday> federal_holidays(int year);

}  // namespace kestrel::catalog
