// The tables as plain vectors, for tests and for fixtures: every table a public vector, read and written
// through both table interfaces. Reads return records in the order of the table's index; writes keep the
// vectors in the order a table would (appends at the end).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "timesheet/tables.h"

namespace kestrel::timesheet {

class MemoryTables : public TimeSheetTables, public PeriodCloseTables {
 public:
  std::vector<Company> tnamem;
  std::vector<Employee> persnl;
  std::vector<Card> tacards;
  std::vector<Workrule> tawork;
  std::vector<TimeCode> tatcode;
  std::vector<JobClass> tajobc;
  std::vector<SheetLine> tasheet;
  std::vector<SheetLine> tahist;
  std::vector<Schedule> tasched;
  std::vector<SheetLine> temp;
  // Year archives and any other table made from "TAHIST", by name as created.
  std::map<std::string, std::vector<SheetLine>> archives;

  // TimeSheetTables
  std::vector<Employee> employees(bool by_socsecnum) override;
  std::vector<Card> cards_of(std::string_view socsecnum) override;
  std::optional<Workrule> find_workrule(std::string_view code) override;
  std::optional<TimeCode> find_time_code(std::string_view code) override;
  std::optional<JobClass> find_job_class(std::string_view code) override;
  void clear_sheet() override;
  void remove_sheet_lines(const std::vector<std::string>& socsecnums) override;
  std::optional<SheetLine> find_sheet_line(std::string_view socsecnum, std::string_view timecode,
                                           std::string_view jobclass) override;
  void put_sheet_line(const SheetLine& line) override;
  std::vector<SheetLine> sheet_lines_of(std::string_view socsecnum) override;
  void write_temp(const std::vector<SheetLine>& lines) override;
  void set_status(std::string_view company, std::string_view gohead) override;

  // PeriodCloseTables
  std::vector<Company> companies() override;
  void put_company(const Company& company) override;
  std::vector<Employee> all_employees() override;
  void delete_cards_of(std::string_view socsecnum) override;
  std::vector<SheetLine> history() override;
  void append_history(const SheetLine& line) override;
  void delete_history_of(std::string_view socsecnum) override;
  void delete_sheet_lines_of(std::string_view socsecnum) override;
  bool table_exists(std::string_view name) override;
  void write_archive(std::string_view name, const std::vector<SheetLine>& lines) override;
  std::optional<Schedule> find_schedule(std::string_view socsecnum) override;
  void put_schedule(const Schedule& schedule) override;
  void delete_schedule(std::string_view socsecnum) override;

  // The company record of that code, for tests.
  const Company* company(std::string_view code) const;
};

// The key of "TASHEET" and "TAHIST" as the index builds it: socsecnum + timecode + jobclass, padded.
std::string sheet_key(const SheetLine& line);
// The key of "TASSN": socsecnum + dtos(date) + acthr + actmin + punch.
std::string card_key(const Card& card);

}  // namespace kestrel::timesheet
