// What the time sheet run and the period close need of the tables, so that they run over the real tables and
// over the in-memory ones of the tests alike. Deleted records are invisible through both interfaces.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "timesheet/records.h"

namespace kestrel::timesheet {

// What the time sheet run reads of a time card, in a few bytes of its own: the codes are kept as the table
// holds them, cut or padded with blanks to their fields' widths.
struct PunchCard {
  Date date;
  int32_t adjusted = 0;  // the adjusted time (ADJHR, ADJMIN) in minutes after midnight: what is paid
  char punch = ' ';      // a blank or empty PUNCH is the lunch punch ' '
  char jobclass_text[kJobClassWidth] = {' ', ' ', ' ', ' ', ' ', ' '};
  char timecode_text[kTimeCodeWidth] = {' ', ' ', ' '};

  std::string_view jobclass() const { return {jobclass_text, sizeof jobclass_text}; }
  std::string_view timecode() const { return {timecode_text, sizeof timecode_text}; }
  void set_codes(std::string_view jobclass, std::string_view timecode) {
    put_padded(jobclass_text, sizeof jobclass_text, jobclass);
    put_padded(timecode_text, sizeof timecode_text, timecode);
  }
};

// The six tables of the time sheet run ("PERSNL", "TACARDS", "TAJOBC", "TAWORK", "TATCODE", "TASHEET"), the
// scratch table "TEMP" and the company's status in "TNAMEM". Keys are exact: codes match in full, trailing
// blanks aside.
class TimeSheetTables {
 public:
  virtual ~TimeSheetTables() = default;

  // "PERSNL" in social-security order ("TAMSSN") when `by_socsecnum`, else in name order ("PERSNL",
  // last name then first name); the records read on up to `threads` threads.
  virtual std::vector<Employee> employees(bool by_socsecnum, unsigned threads) = 0;
  // Every card of the employee, of any date, in the order of "TASSN" (date, actual hour, actual minute,
  // punch); valid as long as the tables (a run changes no card).
  virtual std::span<const PunchCard> cards_of(std::string_view socsecnum) = 0;
  // Reads the cards now, on up to `threads` threads, where the first cards_of() would read them.
  virtual void read_cards(unsigned /*threads*/) {}
  // Starts reading the cards on other threads (up to `threads`) while the caller goes on with the other
  // tables; read_cards() and cards_of() wait for them.
  virtual void start_reading_cards(unsigned /*threads*/) {}

  virtual std::optional<Workrule> find_workrule(std::string_view code) = 0;
  virtual std::optional<TimeCode> find_time_code(std::string_view code) = 0;
  virtual std::optional<JobClass> find_job_class(std::string_view code) = 0;

  // Empties "TASHEET" (every company).
  virtual void clear_sheet() = 0;
  // Removes the "TASHEET" records of these employees only (a run for one company leaves the sheets of the
  // other companies for their own period close).
  virtual void remove_sheet_lines(const std::vector<std::string>& socsecnums) = 0;
  // The "TASHEET" record of employee + time code + job class.
  virtual std::optional<SheetLine> find_sheet_line(std::string_view socsecnum, std::string_view timecode,
                                                   std::string_view jobclass) = 0;
  // Replaces the "TASHEET" record of the line's key, or appends the line when there is none. Its hours and
  // cost come rounded to the cent, as the table keeps them.
  virtual void put_sheet_line(const SheetLine& line) = 0;
  // Adds hours and cost into the "TASHEET" record of employee + time code + job class, each sum rounded to
  // the cent; a record that is not there yet starts from nothing. What a find_sheet_line() and a
  // put_sheet_line() of the sums do, which tables that hold the record at hand do at once.
  virtual void add_to_sheet_line(std::string_view socsecnum, std::string_view timecode,
                                 std::string_view jobclass, double hours, double cost) {
    SheetLine line = find_sheet_line(socsecnum, timecode, jobclass)
                         .value_or(SheetLine{pad(socsecnum, kSocsecnumWidth), pad(timecode, kTimeCodeWidth),
                                             pad(jobclass, kJobClassWidth), 0, 0});
    line.hours = round_cents(line.hours + hours);
    line.cost = round_cents(line.cost + cost);
    put_sheet_line(line);
  }
  // Whether put_sheet_line() takes the line's numbers as they are, or refuses them because they do not fit
  // the table's fields. Safe to ask from several threads at once.
  virtual bool sheet_line_fits(const SheetLine& /*line*/) const { return true; }
  // Lines of employees who have none in "TASHEET", posted on another thread and made ready there for
  // append_sheet_lines() into `records` (what the tables need of them to append them at once). Safe to call
  // from several threads at once.
  virtual void prepare_sheet_lines(std::span<const SheetLine> /*lines*/, std::string& /*records*/) const {}
  // Appends the prepared lines in their order: what put_sheet_line() of each does.
  virtual void append_sheet_lines(std::span<const SheetLine> lines, std::string_view /*records*/) {
    for (const SheetLine& l : lines) put_sheet_line(l);
  }
  // The employee's "TASHEET" records in key order (time code, job class).
  virtual std::vector<SheetLine> sheet_lines_of(std::string_view socsecnum) = 0;
  // Rebuilds the scratch table "TEMP" with these records.
  virtual void write_temp(const std::vector<SheetLine>& lines) = 0;

  // Writes the company's "VR/TS Status" (`GOHEAD`).
  virtual void set_status(std::string_view company, std::string_view gohead) = 0;
};

// The tables of the period close: "TNAMEM", "PERSNL", "TACARDS", "TASCHED", "TASHEET" (read), "TAHIST",
// "TAWORK" and the year archive tables.
class PeriodCloseTables {
 public:
  virtual ~PeriodCloseTables() = default;

  // "TNAMEM" from the first record.
  virtual std::vector<Company> companies() = 0;
  // Replaces the company record with the same code.
  virtual void put_company(const Company& company) = 0;
  // "PERSNL" in social-security order.
  virtual std::vector<Employee> all_employees() = 0;

  // Marks every time card of the employee deleted, whatever its date.
  virtual void delete_cards_of(std::string_view socsecnum) = 0;
  // The employee's "TASHEET" records in key order.
  virtual std::vector<SheetLine> sheet_lines_of(std::string_view socsecnum) = 0;
  // Marks every "TASHEET" record of the employee deleted (once it is filed into history).
  virtual void delete_sheet_lines_of(std::string_view socsecnum) = 0;

  // "TAHIST" in key order (employee, time code, job class).
  virtual std::vector<SheetLine> history() = 0;
  virtual void append_history(const SheetLine& line) = 0;
  // Marks every "TAHIST" record of the employee deleted.
  virtual void delete_history_of(std::string_view socsecnum) = 0;

  // Whether a table of that name exists in the data directory (names are matched case-blind).
  virtual bool table_exists(std::string_view name) = 0;
  // Creates the table `name` with the structure of "TAHIST" holding `lines`, replacing a table of that name.
  virtual void write_archive(std::string_view name, const std::vector<SheetLine>& lines) = 0;

  virtual std::optional<Workrule> find_workrule(std::string_view code) = 0;
  // The employee's schedule record (the first, should there be more than one).
  virtual std::optional<Schedule> find_schedule(std::string_view socsecnum) = 0;
  // Replaces the dates of the employee's (first) schedule record.
  virtual void put_schedule(const Schedule& schedule) = 0;
  // Marks the employee's (first) schedule record deleted.
  virtual void delete_schedule(std::string_view socsecnum) = 0;
};

}  // namespace kestrel::timesheet
