#include "timesheet/memory_tables.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kestrel::timesheet {

namespace {

template <typename T, typename Key>
std::vector<T> sorted_by(std::vector<T> rows, Key key) {
  std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
  return rows;
}

template <typename T>
std::optional<T> find_code(const std::vector<T>& rows, std::string_view code) {
  for (const T& row : rows) {
    if (same_code(row.code, code)) return row;
  }
  return std::nullopt;
}

bool same_name_blind(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

SheetLine padded(SheetLine line) {
  line.socsecnum = pad(line.socsecnum, kSocsecnumWidth);
  line.timecode = pad(line.timecode, kTimeCodeWidth);
  line.jobclass = pad(line.jobclass, kJobClassWidth);
  return line;
}

}  // namespace

std::string sheet_key(const SheetLine& line) {
  return pad(line.socsecnum, kSocsecnumWidth) + pad(line.timecode, kTimeCodeWidth) +
         pad(line.jobclass, kJobClassWidth);
}

std::string card_key(const Card& card) {
  return pad(card.socsecnum, kSocsecnumWidth) + card.date.dtos() + pad(card.acthr, 2) + pad(card.actmin, 2) +
         std::string(1, card.punch);
}

std::vector<Employee> MemoryTables::employees(bool by_socsecnum) {
  if (by_socsecnum) return all_employees();
  return sorted_by(persnl, [](const Employee& e) { return pad(e.lname, 20) + pad(e.fname, 15); });
}

std::vector<Card> MemoryTables::cards_of(std::string_view socsecnum) {
  std::vector<Card> mine;
  for (const Card& c : tacards) {
    if (same_code(c.socsecnum, socsecnum)) mine.push_back(c);
  }
  return sorted_by(std::move(mine), card_key);
}

std::optional<Workrule> MemoryTables::find_workrule(std::string_view code) {
  return find_code(tawork, code);
}
std::optional<TimeCode> MemoryTables::find_time_code(std::string_view code) {
  return find_code(tatcode, code);
}
std::optional<JobClass> MemoryTables::find_job_class(std::string_view code) {
  return find_code(tajobc, code);
}

void MemoryTables::clear_sheet() {
  tasheet.clear();
}

void MemoryTables::remove_sheet_lines(const std::vector<std::string>& socsecnums) {
  std::erase_if(tasheet, [&](const SheetLine& l) {
    return std::find(socsecnums.begin(), socsecnums.end(), l.socsecnum) != socsecnums.end();
  });
}

std::optional<SheetLine> MemoryTables::find_sheet_line(std::string_view socsecnum, std::string_view timecode,
                                                       std::string_view jobclass) {
  const std::string key = sheet_key({std::string(socsecnum), std::string(timecode), std::string(jobclass)});
  for (const SheetLine& l : tasheet) {
    if (sheet_key(l) == key) return l;
  }
  return std::nullopt;
}

void MemoryTables::put_sheet_line(const SheetLine& line) {
  const std::string key = sheet_key(line);
  for (SheetLine& l : tasheet) {
    if (sheet_key(l) == key) {
      l = padded(line);
      return;
    }
  }
  tasheet.push_back(padded(line));
}

std::vector<SheetLine> MemoryTables::sheet_lines_of(std::string_view socsecnum) {
  std::vector<SheetLine> mine;
  for (const SheetLine& l : tasheet) {
    if (same_code(l.socsecnum, socsecnum)) mine.push_back(l);
  }
  return sorted_by(std::move(mine), sheet_key);
}

void MemoryTables::write_temp(const std::vector<SheetLine>& lines) {
  temp = lines;
}

void MemoryTables::set_status(std::string_view company, std::string_view gohead) {
  for (Company& c : tnamem) {
    if (same_code(c.company, company)) {
      c.gohead = std::string(gohead);
      return;
    }
  }
}

std::vector<Company> MemoryTables::companies() {
  return tnamem;
}

void MemoryTables::put_company(const Company& company) {
  for (Company& c : tnamem) {
    if (same_code(c.company, company.company)) {
      c = company;
      return;
    }
  }
  throw std::invalid_argument("no company record " + company.company);
}

std::vector<Employee> MemoryTables::all_employees() {
  return sorted_by(persnl, [](const Employee& e) { return pad(e.socsecnum, kSocsecnumWidth); });
}

void MemoryTables::delete_cards_of(std::string_view socsecnum) {
  std::erase_if(tacards, [&](const Card& c) { return same_code(c.socsecnum, socsecnum); });
}

std::vector<SheetLine> MemoryTables::history() {
  return sorted_by(tahist, sheet_key);
}

void MemoryTables::append_history(const SheetLine& line) {
  tahist.push_back(padded(line));
}

void MemoryTables::delete_history_of(std::string_view socsecnum) {
  std::erase_if(tahist, [&](const SheetLine& l) { return same_code(l.socsecnum, socsecnum); });
}

void MemoryTables::delete_sheet_lines_of(std::string_view socsecnum) {
  std::erase_if(tasheet, [&](const SheetLine& l) { return same_code(l.socsecnum, socsecnum); });
}

bool MemoryTables::table_exists(std::string_view name) {
  return std::any_of(archives.begin(), archives.end(),
                     [&](const auto& entry) { return same_name_blind(entry.first, name); });
}

void MemoryTables::write_archive(std::string_view name, const std::vector<SheetLine>& lines) {
  std::erase_if(archives, [&](const auto& entry) { return same_name_blind(entry.first, name); });
  archives[std::string(name)] = lines;
}

std::optional<Schedule> MemoryTables::find_schedule(std::string_view socsecnum) {
  for (const Schedule& s : tasched) {
    if (same_code(s.socsecnum, socsecnum)) return s;
  }
  return std::nullopt;
}

void MemoryTables::put_schedule(const Schedule& schedule) {
  for (Schedule& s : tasched) {
    if (same_code(s.socsecnum, schedule.socsecnum)) {
      s.dates = schedule.dates;
      return;
    }
  }
  throw std::invalid_argument("no schedule record for " + schedule.socsecnum);
}

void MemoryTables::delete_schedule(std::string_view socsecnum) {
  auto it = std::find_if(tasched.begin(), tasched.end(),
                         [&](const Schedule& s) { return same_code(s.socsecnum, socsecnum); });
  if (it != tasched.end()) tasched.erase(it);
}

const Company* MemoryTables::company(std::string_view code) const {
  for (const Company& c : tnamem) {
    if (same_code(c.company, code)) return &c;
  }
  return nullptr;
}

}  // namespace kestrel::timesheet
