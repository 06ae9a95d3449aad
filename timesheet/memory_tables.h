// The tables as plain vectors, for tests and for fixtures: every table a public vector, read and written
// through both table interfaces. Reads return records in the order of the table's index; writes keep the
// vectors in the order a table would (appends at the end).
#pragma once

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <stdexcept>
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
  std::vector<Employee> employees(bool by_socsecnum, unsigned threads) override;
  std::span<const PunchCard> cards_of(std::string_view socsecnum) override;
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

 private:
  std::deque<std::vector<PunchCard>> punch_cards_;  // what each cards_of() gave
};

// The key of "TASHEET" and "TAHIST" as the index builds it: socsecnum + timecode + jobclass, padded.
std::string sheet_key(const SheetLine& line);
// The key of "TASSN": socsecnum + dtos(date) + acthr + actmin + punch.
std::string card_key(const Card& card);

// ---------------------------------------------------------------------------------------------------------
// The definitions: the tables are a test double, kept out of the library.

namespace memory_detail {
template <typename T, typename Key>
inline std::vector<T> sorted_by(std::vector<T> rows, Key key) {
  std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
  return rows;
}

template <typename T>
inline std::optional<T> find_code(const std::vector<T>& rows, std::string_view code) {
  for (const T& row : rows) {
    if (same_code(row.code, code)) return row;
  }
  return std::nullopt;
}

inline bool same_name_blind(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

inline SheetLine padded(SheetLine line) {
  line.socsecnum = pad(line.socsecnum, kSocsecnumWidth);
  line.timecode = pad(line.timecode, kTimeCodeWidth);
  line.jobclass = pad(line.jobclass, kJobClassWidth);
  return line;
}

}  // namespace memory_detail

inline std::string sheet_key(const SheetLine& line) {
  return pad(line.socsecnum, kSocsecnumWidth) + pad(line.timecode, kTimeCodeWidth) +
         pad(line.jobclass, kJobClassWidth);
}

inline std::string card_key(const Card& card) {
  return pad(card.socsecnum, kSocsecnumWidth) + card.date.dtos() + pad(card.acthr, 2) + pad(card.actmin, 2) +
         pad(card.punch, 1);
}

inline std::vector<Employee> MemoryTables::employees(bool by_socsecnum, unsigned /*threads*/) {
  if (by_socsecnum) return all_employees();
  return memory_detail::sorted_by(persnl,
                                  [](const Employee& e) { return pad(e.lname, 20) + pad(e.fname, 15); });
}

inline std::span<const PunchCard> MemoryTables::cards_of(std::string_view socsecnum) {
  std::vector<const Card*> mine;
  for (const Card& c : tacards) {
    if (same_code(c.socsecnum, socsecnum)) mine.push_back(&c);
  }
  std::stable_sort(mine.begin(), mine.end(),
                   [](const Card* a, const Card* b) { return card_key(*a) < card_key(*b); });
  std::vector<PunchCard>& cards = punch_cards_.emplace_back();
  for (const Card* c : mine) {
    PunchCard& p = cards.emplace_back();
    p.date = c->date;
    p.adjusted = minutes_of(c->adjhr, c->adjmin);
    p.punch = c->punch.empty() ? ' ' : c->punch[0];
    p.set_codes(c->jobclass, c->timecode);
  }
  return cards;
}

inline std::optional<Workrule> MemoryTables::find_workrule(std::string_view code) {
  return memory_detail::find_code(tawork, code);
}
inline std::optional<TimeCode> MemoryTables::find_time_code(std::string_view code) {
  return memory_detail::find_code(tatcode, code);
}
inline std::optional<JobClass> MemoryTables::find_job_class(std::string_view code) {
  return memory_detail::find_code(tajobc, code);
}

inline void MemoryTables::clear_sheet() {
  tasheet.clear();
}

inline void MemoryTables::remove_sheet_lines(const std::vector<std::string>& socsecnums) {
  std::erase_if(tasheet, [&](const SheetLine& l) {
    return std::find(socsecnums.begin(), socsecnums.end(), l.socsecnum) != socsecnums.end();
  });
}

inline std::optional<SheetLine> MemoryTables::find_sheet_line(std::string_view socsecnum,
                                                              std::string_view timecode,
                                                              std::string_view jobclass) {
  const std::string key = sheet_key({std::string(socsecnum), std::string(timecode), std::string(jobclass)});
  for (const SheetLine& l : tasheet) {
    if (sheet_key(l) == key) return l;
  }
  return std::nullopt;
}

inline void MemoryTables::put_sheet_line(const SheetLine& line) {
  const std::string key = sheet_key(line);
  for (SheetLine& l : tasheet) {
    if (sheet_key(l) == key) {
      l = memory_detail::padded(line);
      return;
    }
  }
  tasheet.push_back(memory_detail::padded(line));
}

inline std::vector<SheetLine> MemoryTables::sheet_lines_of(std::string_view socsecnum) {
  std::vector<SheetLine> mine;
  for (const SheetLine& l : tasheet) {
    if (same_code(l.socsecnum, socsecnum)) mine.push_back(l);
  }
  return memory_detail::sorted_by(std::move(mine), sheet_key);
}

inline void MemoryTables::write_temp(const std::vector<SheetLine>& lines) {
  temp = lines;
}

inline void MemoryTables::set_status(std::string_view company, std::string_view gohead) {
  for (Company& c : tnamem) {
    if (same_code(c.company, company)) {
      c.gohead = std::string(gohead);
      return;
    }
  }
}

inline std::vector<Company> MemoryTables::companies() {
  return tnamem;
}

inline void MemoryTables::put_company(const Company& company) {
  for (Company& c : tnamem) {
    if (same_code(c.company, company.company)) {
      c = company;
      return;
    }
  }
  throw std::invalid_argument("no company record " + company.company);
}

inline std::vector<Employee> MemoryTables::all_employees() {
  return memory_detail::sorted_by(persnl,
                                  [](const Employee& e) { return pad(e.socsecnum, kSocsecnumWidth); });
}

inline void MemoryTables::delete_cards_of(std::string_view socsecnum) {
  std::erase_if(tacards, [&](const Card& c) { return same_code(c.socsecnum, socsecnum); });
}

inline std::vector<SheetLine> MemoryTables::history() {
  return memory_detail::sorted_by(tahist, sheet_key);
}

inline void MemoryTables::append_history(const SheetLine& line) {
  tahist.push_back(memory_detail::padded(line));
}

inline void MemoryTables::delete_history_of(std::string_view socsecnum) {
  std::erase_if(tahist, [&](const SheetLine& l) { return same_code(l.socsecnum, socsecnum); });
}

inline void MemoryTables::delete_sheet_lines_of(std::string_view socsecnum) {
  std::erase_if(tasheet, [&](const SheetLine& l) { return same_code(l.socsecnum, socsecnum); });
}

inline bool MemoryTables::table_exists(std::string_view name) {
  return std::any_of(archives.begin(), archives.end(),
                     [&](const auto& entry) { return memory_detail::same_name_blind(entry.first, name); });
}

inline void MemoryTables::write_archive(std::string_view name, const std::vector<SheetLine>& lines) {
  std::erase_if(archives,
                [&](const auto& entry) { return memory_detail::same_name_blind(entry.first, name); });
  archives[std::string(name)] = lines;
}

inline std::optional<Schedule> MemoryTables::find_schedule(std::string_view socsecnum) {
  for (const Schedule& s : tasched) {
    if (same_code(s.socsecnum, socsecnum)) return s;
  }
  return std::nullopt;
}

inline void MemoryTables::put_schedule(const Schedule& schedule) {
  for (Schedule& s : tasched) {
    if (same_code(s.socsecnum, schedule.socsecnum)) {
      s.date = schedule.date;
      return;
    }
  }
  throw std::invalid_argument("no schedule record for " + schedule.socsecnum);
}

inline void MemoryTables::delete_schedule(std::string_view socsecnum) {
  auto it = std::find_if(tasched.begin(), tasched.end(),
                         [&](const Schedule& s) { return same_code(s.socsecnum, socsecnum); });
  if (it != tasched.end()) tasched.erase(it);
}

inline const Company* MemoryTables::company(std::string_view code) const {
  for (const Company& c : tnamem) {
    if (same_code(c.company, code)) return &c;
  }
  return nullptr;
}

}  // namespace kestrel::timesheet
