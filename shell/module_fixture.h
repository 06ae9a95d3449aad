// A test fixture for the menu modules: an empty data directory (the catalogue's tables without demo data),
// a Host on a virtual terminal with a fixed clock and the printer writing to a file, the session declared,
// and helpers to add records, read tables back and look at the screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/tables.h"
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/session.h"

namespace kestrel::shell::testing {

using Fields = std::vector<std::pair<std::string, Value>>;

inline Value C(std::string s) {
  return Value::chr(std::move(s));
}
inline Value N(double n) {
  return Value::num(n);
}

class ModuleTest : public ::testing::Test {
 protected:
  // The clock stands on Thursday 03/07/2024, 10:30; the week ends on Saturday 03/09/2024.
  const Date kToday = Date::from_ymd(2024, 3, 7);
  const Date kWeekEnd = Date::from_ymd(2024, 3, 9);

  virtual std::vector<std::pair<std::string, std::string>> extra_settings() { return {}; }

  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrel_module_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    printer_file_ = dir_ / "printout.txt";
    std::map<std::string, std::string, std::less<>> settings = {{"KESTREL_PRINTER", printer_file_.string()},
                                                                {"KESTREL_PRINTER_RAW", "1"}};
    for (auto& [name, value] : extra_settings()) settings[name] = value;
    HostOptions o;
    o.data_dir = dir_;
    o.settings = dos::fixed_settings(settings);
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
                     {.today = kToday, .password = std::string("x"), .demo_data = false});
    host_->db_settings().deleted = true;
    declare_session(*host_);
    add("TNAMEM", {{"COMPANY", C("AAA")},
                   {"ASOFDT", Value::date(kWeekEnd)},
                   {"PRTHEAD", C("KESTREL TEST COMPANY")},
                   {"SCRHEAD", C("KESTREL")},
                   {"CORPACC", Value::logical(true)},
                   {"GOHEAD", C("0")}});
    add("TNAMEM", {{"COMPANY", C("BBB")},
                   {"ASOFDT", Value::date(kWeekEnd)},
                   {"PRTHEAD", C("SECOND COMPANY")},
                   {"CORPACC", Value::logical(false)},
                   {"GOHEAD", C("0")}});
  }

  void TearDown() override {
    host_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Host& host() { return *host_; }
  VirtualTerminal& vt() { return *host_->virtual_terminal(); }

  void sign_on(const std::string& company) {
    db::WorkArea& mem = catalog::use(host(), 1, "TNAMEM", {.alias = "MEM"});
    mem.seek(C(company));
    set_session_text(host(), "COMP", company);
    load_session(host());
    host().db().close_all();
  }

  // Appends one record to a table, which is closed again afterwards.
  void add(const std::string& table, const Fields& fields) {
    const int current = host().db().current_number();
    db::WorkArea& a = catalog::use(host(), 200, table);
    a.append_blank();
    for (const auto& [name, v] : fields) a.put(name, v);
    a.flush();
    a.close();
    host().db().select(current);
  }

  // Every visible record of a table: the values of some fields, joined by "|", in the order of its first
  // index.
  std::vector<std::string> rows(const std::string& table, const std::vector<std::string>& fields) {
    host().db().close_all();
    db::WorkArea& a = catalog::use(host(), 200, table);
    std::vector<std::string> out;
    for (a.go_top(); !a.eof(); a.skip(1)) {
      std::string line;
      for (const std::string& f : fields) line += (line.empty() ? "" : "|") + a.get(f).to_display();
      out.push_back(line);
    }
    a.close();
    return out;
  }

  // True when the table's first index finds `key`.
  bool seek(const std::string& table, const Value& key) {
    host().db().close_all();
    db::WorkArea& a = catalog::use(host(), 200, table);
    const bool found = a.seek(key);
    a.close();
    return found;
  }

  std::string row(int r) { return host().screen().row_text(r); }
  std::string screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += row(r) + "\n";
    return s;
  }
  bool on_screen(const std::string& text) { return screen().find(text) != std::string::npos; }
  // Checks, when the next key is read, that `text` is on the screen.
  void expect_on_screen(const std::string& text) {
    vt().then([this, text] {
      EXPECT_TRUE(on_screen(text)) << "not on screen: " << text << "\n" << screen();
    });
  }
  std::string printout() {
    std::ifstream in(printer_file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The printout's lines without their line ends; a form feed is a line of its own.
  std::vector<std::string> printed_lines() {
    std::vector<std::string> out;
    std::string text;
    for (char ch : printout()) text += ch == '\f' ? std::string("\r\n\f\r\n") : std::string(1, ch);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return out;
  }

  std::filesystem::path dir_;
  std::filesystem::path printer_file_;
  std::unique_ptr<Host> host_;
};

}  // namespace kestrel::shell::testing
