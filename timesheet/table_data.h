// The time sheet run's and the period close's tables over the Host's work areas: the real DBF and NTX files
// of the data directory, opened through the catalogue with their indexes. Every lookup is a seek on an index;
// only the employee loops and the history read walk a table.
//
// Both open their tables for exclusive use when constructed and hide deleted records while they live.
#pragma once

#include <array>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/rows.h"
#include "foundation/host.h"
#include "timesheet/tables.h"

namespace kestrel::timesheet {

// Hides deleted records and makes seeks exact-as-typed prefix seeks without soft seek, for the life of the
// object; the settings the caller had come back afterwards.
class SeekSettings {
 public:
  explicit SeekSettings(Host& host);
  ~SeekSettings();
  SeekSettings(const SeekSettings&) = delete;
  SeekSettings& operator=(const SeekSettings&) = delete;

 private:
  Host& host_;
  db::Settings saved_;
};

// The time sheet run's work areas: 1 "PERSNL", 2 "TACARDS", 3 "TAJOBC", 4 "TAWORK", 5 "TATCODE", 6 "TASHEET",
// and "TNAMEM" under alias MEM for the status. "TEMP" is made from the catalogue when the run hands it an
// employee's summary; it holds the last employee's records once the run is over (see finish()).
class HostTimeSheetTables : public TimeSheetTables {
 public:
  explicit HostTimeSheetTables(Host& host);
  ~HostTimeSheetTables() override;

  std::vector<Employee> employees(bool by_socsecnum, unsigned threads) override;
  std::span<const PunchCard> cards_of(std::string_view socsecnum) override;
  void read_cards(unsigned threads) override;
  void start_reading_cards(unsigned threads) override;
  std::optional<Workrule> find_workrule(std::string_view code) override;
  std::optional<TimeCode> find_time_code(std::string_view code) override;
  std::optional<JobClass> find_job_class(std::string_view code) override;
  void clear_sheet() override;
  void remove_sheet_lines(const std::vector<std::string>& socsecnums) override;
  std::optional<SheetLine> find_sheet_line(std::string_view socsecnum, std::string_view timecode,
                                           std::string_view jobclass) override;
  void put_sheet_line(const SheetLine& line) override;
  void add_to_sheet_line(std::string_view socsecnum, std::string_view timecode, std::string_view jobclass,
                         double hours, double cost) override;
  bool sheet_line_fits(const SheetLine& line) const override { return fits(line); }
  void prepare_sheet_lines(std::span<const SheetLine> lines, std::string& records) const override;
  void append_sheet_lines(std::span<const SheetLine> lines, std::string_view records) override;
  std::vector<SheetLine> sheet_lines_of(std::string_view socsecnum) override;
  void write_temp(const std::vector<SheetLine>& lines) override;
  void set_status(std::string_view company, std::string_view gohead) override;

  // Writes "TEMP" and commits every table; the run's changes are on disk afterwards. Called by the
  // destructor when not called before.
  void finish();

 private:
  Host& host_;
  SeekSettings settings_;
  // The code tables do not change during a run: each code is sought once.
  std::unordered_map<std::string, std::optional<TimeCode>> time_codes_;
  std::unordered_map<std::string, std::optional<JobClass>> job_classes_;
  std::unordered_map<std::string, std::optional<Workrule>> workrules_;
  std::vector<SheetLine> temp_;
  bool temp_pending_ = false;
  bool finished_ = false;
  // The rows of the run's areas, bound once the tables are open.
  std::optional<catalog::rows::TableRows<Employee>> employees_;
  std::optional<catalog::rows::TableRows<Card>> cards_;
  std::optional<catalog::rows::TableRows<JobClass>> job_class_rows_;
  std::optional<catalog::rows::TableRows<Workrule>> workrule_rows_;
  std::optional<catalog::rows::TableRows<TimeCode>> time_code_rows_;
  std::optional<catalog::rows::TableRows<SheetLine>> sheet_;
  // The cards and the sheet, read once in record order into memory: the run reads every card, and seeks,
  // changes and adds sheet lines employee by employee, where the table would read and write one record at a
  // time. The sheet's changes reach the table at finish() (or when it is emptied).
  catalog::rows::TableCopy<SheetLine>& sheet();
  void drop_sheet_copy();
  // The cards, read once front to back on the first cards_of(): the run reads every card, employee by
  // employee, where the table stands in clock order. Each employee's cards stand together in the order of
  // "TASSN" (equal keys in record order), with only what the run reads of them.
  using TextHash = catalog::rows::TextHash;
  struct CardFields;
  bool read_cards_in_order(unsigned threads);  // false when the table's cards stand in another order
  void read_cards_sorted();
  bool cards_read_ = false;
  // The cards being read on other threads (start_reading_cards()), until read_cards() waits for them.
  std::future<void> cards_reading_;
  void wait_for_cards();
  std::vector<std::vector<PunchCard>> held_cards_;  // in pieces of the table
  // Each employee's number as the table holds it and where his cards stand in held_cards_, in the order of
  // the numbers; a run in that order finds the next employee's cards in the group after the last one asked
  // for.
  struct CardGroup {
    std::string socsecnum;
    uint32_t piece = 0, from = 0, to = 0;
  };
  std::vector<CardGroup> card_groups_;
  size_t next_group_ = 0;
  std::optional<catalog::rows::TableCopy<SheetLine>> sheet_copy_;
  catalog::rows::TableRows<SheetLine>::Fields all_sheet_fields_;
  // The lines of the employee being posted, read from the copy once: finds and puts work on them here, and
  // they reach the copy (changed lines updated, new ones appended in the order they were first put) when
  // another employee's line is asked for, his lines are read or the copy is written back. A put whose
  // numbers do not fit the table's fields reaches the copy at once, which refuses it there.
  using Codes = std::array<char, kTimeCodeWidth + kJobClassWidth>;  // time code and job class, padded
  struct Held {
    Codes codes;
    uint32_t recno = 0;  // 0: a new line
    bool changed = false;
    SheetLine line;
  };
  // The held line of the key, or nullptr; holds the employee of the key first.
  Held* held(std::string_view socsecnum, std::string_view timecode, std::string_view jobclass);
  // Whether the lines held are the employee's.
  bool holding(std::string_view socsecnum) const;
  void settle();
  bool fits(const SheetLine& line) const;
  Codes codes_;                                  // of the line being looked for
  std::array<char, kSocsecnumWidth> held_of_{};  // the employee whose lines are held (padded)
  bool holding_ = false;                         // whether any employee's are
  // Whether the sheet was empty when the copy read it, and the highest employee number whose lines have
  // reached the copy since: an employee above it has no lines in the copy, which is not asked then.
  bool sheet_started_empty_ = false;
  bool any_settled_ = false;
  std::array<char, kSocsecnumWidth> highest_settled_{};
  std::vector<Held> held_;
  // The new lines appended after the copy's own, as the records they become: once lines are appended at
  // once (append_sheet_lines), every new line goes here, in the order of its append. Their numbers follow
  // the copy's last.
  std::string appended_;
  uint32_t appended_count_ = 0;
  db::FieldDef sheet_hours_, sheet_cost_;  // HOURS and COST of the sheet
  bool small_numbers_fit_ = false;         // whether both take any number below 999
};

// The period close's tables under the aliases MEM "TNAMEM", MAS "PERSNL", TIM "TACARDS", SCH "TASCHED", HHIS
// "TAHIST", WRK "TAWORK", with "TASHEET" read as the source of the history.
class HostPeriodCloseTables : public PeriodCloseTables {
 public:
  // `before_change` runs before every change the close makes to a table (the interruption tests stop the
  // close there).
  struct Hooks {
    std::function<void()> before_change;
  };

  explicit HostPeriodCloseTables(Host& host, Hooks hooks = {});
  ~HostPeriodCloseTables() override;

  std::vector<Company> companies() override;
  void put_company(const Company& company) override;
  std::vector<Employee> all_employees() override;
  void delete_cards_of(std::string_view socsecnum) override;
  std::vector<SheetLine> sheet_lines_of(std::string_view socsecnum) override;
  std::vector<SheetLine> history() override;
  void append_history(const SheetLine& line) override;
  void delete_history_of(std::string_view socsecnum) override;
  void delete_sheet_lines_of(std::string_view socsecnum) override;
  bool table_exists(std::string_view name) override;
  void write_archive(std::string_view name, const std::vector<SheetLine>& lines) override;
  std::optional<Workrule> find_workrule(std::string_view code) override;
  std::optional<Schedule> find_schedule(std::string_view socsecnum) override;
  void put_schedule(const Schedule& schedule) override;
  void delete_schedule(std::string_view socsecnum) override;

  // Commits every change, writes it to disk and closes the tables.
  void finish();

 private:
  void changing();
  // Marks deleted every record of the employee in the area, found by the index on his number.
  void delete_records_of(std::string_view area, int ssn_field, std::string_view socsecnum);
  Host& host_;
  Hooks hooks_;
  SeekSettings settings_;
  bool finished_ = false;
  std::optional<catalog::rows::TableRows<Company>> companies_;
  std::optional<catalog::rows::TableRows<Employee>> employees_;
  std::optional<catalog::rows::TableRows<Schedule>> schedules_;
  std::optional<catalog::rows::TableRows<SheetLine>> history_;
  std::optional<catalog::rows::TableRows<Workrule>> workrules_;
  std::optional<catalog::rows::TableRows<SheetLine>> sheet_;
  int cards_ssn_ = -1;  // SOCSECNUM in the cards' area
};

}  // namespace kestrel::timesheet
