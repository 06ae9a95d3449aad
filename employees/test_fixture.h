// A small data directory for the employee screens: two companies, one workrule with a 15-minute time unit,
// job classes, time codes and a handful of employees, on a virtual terminal with a fixed clock and the
// printer writing to a file.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/tables.h"
#include "employees/employees.h"
#include "employees/internal.h"
#include "employees/register.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/session.h"
#include "shell/validators.h"

namespace kestrel::employees::testing {

using Fields = std::vector<std::pair<std::string, Value>>;

// Gives each test its own data directory and a Host built on it, so tests share no tables or
// printouts. SetUp runs in a fixed order: the Host is made, the tables are installed, records are
// added, and only then does sign_on look up its company. Tests queue keys and screen checks on the
// virtual terminal first and then run the screen code, which consumes them. Afterwards they read
// results back from the tables, the screen or the print file. The helpers that touch tables all go
// through the same Host and its work areas, so some of them change what is open.
inline Value C(std::string s) {
  return Value::chr(std::move(s));
}

class EmployeeTest : public ::testing::Test {
 protected:
  // Saturday, the week-end date of the fixture's week; the clock stands on the Thursday before it.
  const Date kWeekEnd = Date::from_ymd(2024, 3, 9);

  void SetUp() override {
    // The process id separates test programs running at once, and the counter separates tests
    // within one process. A directory left by an earlier process with the same id is removed
    // before use.
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrel_employees_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    printer_file_ = dir_ / "printout.txt";
    HostOptions o;
    o.data_dir = dir_;
    o.settings =
        dos::fixed_settings({{"KESTREL_PRINTER", printer_file_.string()}, {"KESTREL_PRINTER_RAW", "1"}});
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and the clock always reads
    // 10:30 local time on 7 March 2024. With tm_isdst at -1, mktime works out daylight saving
    // itself.
    o.clock = [] {
      std::tm tm{};
      tm.tm_year = 2024 - 1900;
      tm.tm_mon = 2;
      tm.tm_mday = 7;
      tm.tm_hour = 10;
      tm.tm_min = 30;
      tm.tm_isdst = -1;
      return std::chrono::system_clock::from_time_t(std::mktime(&tm));
    };
    host_ = std::make_unique<Host>(std::move(o));
    catalog::install(dir_, *catalog::make_table_sink(*host_),
                     {.today = Date::from_ymd(2024, 3, 7), .password = std::string("x"), .demo_data = false});
    host_->db_settings().deleted = true;
    shell::declare_session(*host_);

    add("TNAMEM", {{"COMPANY", C("AAA")},
                   {"ASOFDT", Value::date(kWeekEnd)},
                   {"PRTHEAD", C("KESTREL TEST COMPANY")},
                   {"SCRHEAD", C("KESTREL")},
                   {"CORPACC", Value::logical(true)},
                   {"FORCERUN", Value::logical(true)},
                   {"GOHEAD", C("2")}});
    add("TNAMEM", {{"COMPANY", C("BBB")},
                   {"ASOFDT", Value::date(kWeekEnd)},
                   {"CORPACC", Value::logical(false)},
                   {"FORCERUN", Value::logical(false)},
                   {"GOHEAD", C("2")}});
    // WR_TIM_ACT is the unit to which mtime rounds a punch. With 15, 08:07 becomes 08:15; with 1
    // every minute is a multiple, so the time stays as entered.
    add("TAWORK", {{"CODE", C("01")}, {"DESCR", C("Day shift")}, {"WR_TIM_ACT", Value::num(15)}});
    add("TAWORK", {{"CODE", C("02")}, {"DESCR", C("Night shift")}, {"WR_TIM_ACT", Value::num(1)}});
    add("TAJOBC", {{"CODE", C("CLERK")}, {"DESCR", C("Clerk")}, {"RATE", Value::num(10)}});
    add("TAJOBC", {{"CODE", C("DRIVER")}, {"DESCR", C("Driver")}, {"RATE", Value::num(12)}});
    add("TATCODE", {{"CODE", C("REG")}, {"DESCR", C("Regular")}, {"FACTOR", Value::num(1)}});
    add("TATCODE", {{"CODE", C("OVT")}, {"DESCR", C("Overtime")}, {"FACTOR", Value::num(1.5)}});
    employee("111-11-1111", "Adam", "Zeller", "01", "CLERK", "AAA");
    employee("222-22-2222", "Beth", "Young", "02", "DRIVER", "AAA");
    employee("555-55-5555", "Carl", "Abbot", "01", "DRIVER", "BBB");
    employee("777-77-7777", "Dana", "Mills", "02", "CLERK", "BBB");
    // The company records must exist by now, because sign_on seeks one of them in TNAMEM.
    sign_on("AAA");
    shell::register_shell(*host_);
    register_employees(*host_);
  }

  void TearDown() override {
    // The Host goes first so that it no longer uses files in the directory being deleted. The
    // error_code overload keeps a failed removal from throwing out of the teardown.
    host_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Host& host() { return *host_; }
  VirtualTerminal& vt() { return *host_->virtual_terminal(); }

  // Loads the session while MEM stands on the company's record and COMP holds its code. It then
  // closes every table and leaves just PERSNL open in area 1, so references to work areas obtained
  // earlier must not be used after this call.
  void sign_on(const std::string& company) {
    db::WorkArea& mem = catalog::use(host(), 1, "TNAMEM", {.alias = "MEM"});
    mem.seek(C(company));
    shell::set_session_text(host(), "COMP", company);
    shell::load_session(host());
    host().db().close_all();
    catalog::use(host(), 1, "PERSNL");
  }

  // Appends one record to a table, which is closed again afterwards (area 1 is left as it was).
  void add(const std::string& table, const Fields& fields) {
    // Area 20 keeps the append away from the table in area 1. Fields the caller does not name keep
    // their blank values.
    db::WorkArea& a = catalog::use(host(), 20, table);
    a.append_blank();
    for (const auto& [name, v] : fields) a.put(name, v);
    a.flush();
    a.close();
    host().db().select(1);
  }

  void employee(const std::string& ssn, const std::string& first, const std::string& last,
                const std::string& wr, const std::string& job, const std::string& company) {
    add("PERSNL", {{"SOCSECNUM", C(ssn)},
                   {"FNAME", C(first)},
                   {"LNAME", C(last)},
                   {"WORKRULE", C(wr)},
                   {"JOB_CLASS", C(job)},
                   {"COMPANY", C(company)},
                   {"STATUS", C("A")},
                   {"TYPE", C("F")},
                   {"STREET", C("1 Main St")},
                   {"CITY", C("Springfield")},
                   {"STATE", C("IL")},
                   {"ZIP", C("62701-0000")},
                   {"RATE", Value::num(11.5)},
                   {"HIREDATE", Value::date(Date::from_ymd(2020, 1, 15))}});
  }

  // Writes the card directly, bypassing the form's checks and rounding: the adjusted time equals
  // the actual one even under the 15-minute workrule. Pass hour and minute as two characters, as
  // the form stores them.
  void card(const std::string& ssn, Date date, const std::string& hr, const std::string& mi,
            const std::string& punch) {
    add("TACARDS", {{"SOCSECNUM", C(ssn)},
                    {"DATE", Value::date(date)},
                    {"ACTHR", C(hr)},
                    {"ACTMIN", C(mi)},
                    {"ADJHR", C(hr)},
                    {"ADJMIN", C(mi)},
                    {"PUNCH", C(punch)},
                    {"JOBCLASS", C("CLERK")},
                    {"TIMECODE", C("REG")}});
  }

  // Every visible record of a table: the values of one field in index order.
  std::vector<std::string> column(const std::string& table, const std::string& field) {
    // This also closes the PERSNL table that sign_on left open, and area 1 is not selected again
    // afterwards, unlike in add.
    host().db().close_all();
    db::WorkArea& a = catalog::use(host(), 20, table);
    std::vector<std::string> out;
    for (a.go_top(); !a.eof(); a.skip(1)) out.push_back(a.get(field).to_display());
    a.close();
    return out;
  }
  // One field of the record found by key (empty when there is none).
  std::string lookup(const std::string& table, const std::string& key, const std::string& field) {
    host().db().close_all();
    db::WorkArea& a = catalog::use(host(), 20, table);
    std::string v = a.seek(C(key)) ? a.get(field).to_display() : std::string("<none>");
    a.close();
    return v;
  }

  // The social security numbers the employee list shows now.
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    // Covers twelve screen rows, so employees scrolled out of view are not returned. A number such
    // as 111-11-1111 fills the 11 characters from column 2, and the dash in its fourth place tells
    // it from an empty row.
    for (int r = 8; r <= 19; ++r) {
      std::string s = host().screen().row_text(r).substr(2, 11);
      if (s[3] == '-') out.push_back(s);
    }
    return out;
  }

  // Remembers the screen when the next key is read.
  void snapshot(std::vector<std::string>& into) {
    // The vector is captured by reference and filled later, so it must outlive the run that reads
    // the key.
    vt().then([this, &into] {
      into.clear();
      for (int r = 0; r < 25; ++r) into.push_back(host().screen().row_text(r));
    });
  }
  // Expects a notice or box with `text` on the screen when the next key is read, and answers it with a key.
  void expect_message(const std::string& text, const std::string& answer = " ") {
    // The text is captured by value because the check runs after this call has returned. It is
    // searched row by row, so a message that wraps must be given as a part that fits on one row.
    vt().then([this, text] {
      bool seen = false;
      for (int r = 0; r < 25; ++r) seen = seen || host().screen().row_text(r).find(text) != std::string::npos;
      EXPECT_TRUE(seen) << "not on screen: " << text << "\n" << screen();
    });
    // Queued after the check, so the box is examined before this key dismisses it.
    vt().type(answer);
  }
  std::string screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += host().screen().row_text(r) + "\n";
    return s;
  }
  std::string printout() {
    // Binary mode keeps printer control bytes and line ends as written. If nothing was printed and
    // the file does not exist, the result is an empty string.
    std::ifstream in(printer_file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::filesystem::path dir_;
  std::filesystem::path printer_file_;
  std::unique_ptr<Host> host_;
};

}  // namespace kestrel::employees::testing
