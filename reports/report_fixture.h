// A small data directory for the report tests: companies AAA (corporate access) and BBB, two workrules,
// a handful of employees, on a virtual terminal with a fixed clock (Thursday 03/07/24 10:30) and the printer
// writing to a file. Stand-ins for the company and date checks that stored texts call.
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
#include "foundation/dos/settings.h"
#include "foundation/host.h"
#include "foundation/term/virtual_terminal.h"
#include "reports/register.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::reports::testing {

using Fields = std::vector<std::pair<std::string, Value>>;

inline Value C(std::string s) {
  return Value::chr(std::move(s));
}

class ReportTest : public ::testing::Test {
 protected:
  const Date kWeekEnd = Date::from_ymd(2024, 3, 9);  // Saturday
  const Date kSun = kWeekEnd - 6;

  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrel_reports_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    printer_file_ = dir_ / "printout.txt";
    HostOptions o;
    o.data_dir = dir_;
    o.settings =
        dos::fixed_settings({{"KESTREL_PRINTER", printer_file_.string()}, {"KESTREL_PRINTER_RAW", "1"}});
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
                   {"BARCODE", C("*")}});
    add("TNAMEM", {{"COMPANY", C("BBB")},
                   {"ASOFDT", Value::date(kWeekEnd)},
                   {"PRTHEAD", C("SECOND COMPANY")},
                   {"CORPACC", Value::logical(false)},
                   {"BARCODE", C("=")}});
    // 01 takes a 30-minute unpaid lunch; 02 pays lunch.
    add("TAWORK", {{"CODE", C("01")},
                   {"DESCR", C("Day shift")},
                   {"WR_LNCH_RQ", C("Y")},
                   {"WR_PD_LNCH", C("N")},
                   {"WR_BRK_DUR", Value::num(30)}});
    add("TAWORK", {{"CODE", C("02")},
                   {"DESCR", C("Night shift")},
                   {"WR_LNCH_RQ", C("Y")},
                   {"WR_PD_LNCH", C("Y")},
                   {"WR_BRK_DUR", Value::num(30)}});
    register_reports(*host_);
    stand_ins();
    sign_on("AAA");
  }

  void TearDown() override {
    host_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Host& host() { return *host_; }
  VirtualTerminal& term() { return *host_->virtual_terminal(); }
  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& printer_file() const { return printer_file_; }

  void sign_on(const std::string& company) {
    host().db().close_all();
    db::WorkArea& mem = catalog::use(host(), 1, "TNAMEM", {.alias = "MEM"});
    mem.seek(C(company));
    shell::set_session_text(host(), "COMP", company);
    shell::load_session(host());
    host().db().close_all();
  }

  // Appends one record to a table, which is closed again afterwards.
  void add(const std::string& table, const Fields& fields) {
    db::WorkArea& a = catalog::use(host(), 20, table);
    a.append_blank();
    for (const auto& [name, v] : fields) a.put(name, v);
    a.flush();
    a.close();
  }

  void employee(const std::string& ssn, const std::string& first, const std::string& last,
                const std::string& wr, const std::string& company) {
    add("PERSNL", {{"SOCSECNUM", C(ssn)},
                   {"FNAME", C(first)},
                   {"LNAME", C(last)},
                   {"WORKRULE", C(wr)},
                   {"JOB_CLASS", C("CLERK")},
                   {"COMPANY", C(company)},
                   {"STATUS", C("A")}});
  }

  // "HH:MM" actual time; the adjusted time is the same unless given.
  void card(const std::string& ssn, Date date, const std::string& time, const std::string& punch,
            const std::string& adjusted = "", const std::string& override_code = "") {
    const std::string adj = adjusted.empty() ? time : adjusted;
    add("TACARDS", {{"SOCSECNUM", C(ssn)},
                    {"DATE", Value::date(date)},
                    {"ACTHR", C(time.substr(0, 2))},
                    {"ACTMIN", C(time.substr(3, 2))},
                    {"ADJHR", C(adj.substr(0, 2))},
                    {"ADJMIN", C(adj.substr(3, 2))},
                    {"PUNCH", C(punch)},
                    {"JOBCLASS", C("CLERK")},
                    {"TIMECODE", C("REG")},
                    {"OVERRIDE", C(override_code)}});
  }

  // A schedule of the fixture's week: the same start and end on every day given ("" for a day off).
  void schedule(const std::string& ssn, const std::vector<std::pair<std::string, std::string>>& days) {
    Fields f = {{"SOCSECNUM", C(ssn)}};
    for (size_t d = 0; d < 7; ++d) {
      const std::string n = std::to_string(d + 1);
      const auto& [start, end] = d < days.size() ? days[d] : std::pair<std::string, std::string>();
      f.push_back({"DATE" + n, Value::date(kSun + static_cast<int>(d))});
      f.push_back({"T" + n + "1", C(start)});
      f.push_back({"T" + n + "2", C(end)});
      f.push_back({"COD" + n, C(start.empty() ? "" : "REG")});
      f.push_back({"WRIT" + n, Value::logical(!start.empty())});
      f.push_back({"JOB" + n, C(start.empty() ? "" : "CLERK")});
    }
    add("TASCHED", f);
  }

  // The printer file as pages of lines (trailing blanks removed); empty when nothing was printed.
  std::vector<std::vector<std::string>> pages() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(printer_file_, std::ios::binary);
    if (!in) return out;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    std::vector<std::string> page;
    std::string line;
    auto end_line = [&] {
      line.erase(line.find_last_not_of(' ') + 1);
      page.push_back(line);
      line.clear();
    };
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        end_line();
      } else if (c == '\f') {
        end_line();
        out.push_back(page);
        page.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty() || !page.empty()) {
      end_line();
      out.push_back(page);
    }
    return out;
  }

  // Every printed line, pages run together.
  std::vector<std::string> printed_lines() const {
    std::vector<std::string> all;
    for (const auto& p : pages()) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  bool screen_shows(std::string_view text) { return term().text().find(text) != std::string::npos; }

 private:
  // The company check and the date check of the employee module, as the reports' forms call them.
  void stand_ins() {
    Host& h = host();
    h.registry().add("CORPAC", [&h](std::vector<Value>&) {
      db::WorkArea& mem = catalog::use(h, 25, "TNAMEM");
      const bool access = mem.seek(C(shell::comp(h))) && mem.get("CORPACC").logical();
      mem.close();
      std::string ws = shell::session_text(h, "WS_COMP");
      ws.erase(ws.find_last_not_of(' ') + 1);
      if ((ws == "ALL" || ws != shell::comp(h)) && !access) {
        shell::error_box(h, "Corporate access denied for this company " + shell::comp(h));
        return Value::logical(false);
      }
      return Value::logical(true);
    });
    h.registry().add("CKDATE", [&h, this](std::vector<Value>& a) {
      const Date d = a.empty() ? Date() : a[0].date();
      if (d >= kWeekEnd - 6 && d <= kWeekEnd) return Value::logical(true);
      shell::error_box(h, "Date outside of current range");
      return Value::logical(false);
    });
  }

  std::filesystem::path dir_;
  std::filesystem::path printer_file_;
  std::unique_ptr<Host> host_;
};

}  // namespace kestrel::reports::testing
