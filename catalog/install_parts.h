// What the installer's sources share: the record builder, the tables' records of one directory, the demo
// week, and the pieces each source contributes. Private to the installer; nothing outside catalog/ includes it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/installer.h"
#include "foundation/value/value.h"

namespace kestrel::catalog::install_detail {

// Builds one record of a table; numbers take the width and decimals of their field.
class RecordBuilder {
 public:
  explicit RecordBuilder(const TableSpec& spec) : spec_(spec) {}
  RecordBuilder& c(std::string_view field, std::string text) {
    return put(field, Value::chr(std::move(text)));
  }
  RecordBuilder& n(std::string_view field, double number) {
    const FieldSpec* f = spec_.field(field);
    return put(field, f ? Value::num(number, f->len, f->dec) : Value::num(number));
  }
  RecordBuilder& d(std::string_view field, Date date) { return put(field, Value::date(date)); }
  RecordBuilder& l(std::string_view field, bool flag) { return put(field, Value::logical(flag)); }
  RecordBuilder& m(std::string_view field, std::string text) {
    return put(field, Value::memo(std::move(text)));
  }
  Record done() {
    check_record(spec_, record_);
    return std::move(record_);
  }

 private:
  RecordBuilder& put(std::string_view field, Value v) {
    record_.push_back({field, std::move(v)});
    return *this;
  }
  const TableSpec& spec_;
  Record record_;
};

using TableRecords = std::map<std::string_view, std::vector<Record>>;

inline std::string two_digits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

struct Week {
  Date end;                         // the Saturday that ends it
  std::map<int, Holiday> holidays;  // weekday (0 Sunday .. 6 Saturday) -> holiday falling on it
  Date day(int weekday) const { return end - (6 - weekday); }
  bool holiday(int weekday) const { return holidays.count(weekday) != 0; }
};

// Holidays (install_holidays.cpp). The holiday table: the year of today, and any holiday of a neighbouring
// year inside the demo week so that the week always sees its holidays.
std::vector<Holiday> holiday_table(Date today);
Week make_week(Date today, const std::vector<Holiday>& holidays);
void add_holidays(TableRecords& out, const std::vector<Holiday>& holidays);

// The sample clock file (install_clock_file.cpp): the clocks, the transfer layout and a file in that layout.
struct ClockLine {
  int weekday;
  int hour, minute;
  std::string badge;
  char punch;  // the clock's own code: blank for an in-punch
};
void add_clocks_and_layout(TableRecords& out);
std::string clock_file_text(std::string_view company, const std::vector<ClockLine>& lines);

// The demo data (install_demo.cpp): the code tables, and each demo company's record, staff and clock punches.
enum class DemoCompany { kDemo, kPractice };
void add_code_tables(TableRecords& out);
Record company_record(DemoCompany company, const Week& week, const std::string& password_hash);
void add_staff(TableRecords& out, DemoCompany company, const Week& week, Date today);
std::string demo_clock_file(DemoCompany company);

}  // namespace kestrel::catalog::install_detail
