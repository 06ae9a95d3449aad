// A small data directory for the report tests on the module fixture: companies AAA (corporate access, bar
// character "*") and BBB, two workrules, and helpers for employees, time cards and schedules; the reports and
// the validation functions registered.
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
#include "shell/module_fixture.h"
#include "shell/session.h"
#include "shell/validators.h"

namespace kestrel::reports::testing {

using shell::testing::C;
using shell::testing::Fields;

class ReportTest : public shell::testing::ModuleTest {
 protected:
  const Date kSun = kWeekEnd - 6;

  void SetUp() override {
    ModuleTest::SetUp();
    set_company("AAA", "*");
    set_company("BBB", "=");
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
    register_reports(host());
    shell::register_shell(host());
    sign_on("AAA");
  }

  VirtualTerminal& term() { return vt(); }
  const std::filesystem::path& printer_file() const { return printer_file_; }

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

  // A schedule of the fixture's week: the start and end of each day given ("" for a day off).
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

  // The printer file as pages of lines (trailing blanks removed, row 0 first); empty when nothing was
  // printed.
  std::vector<std::vector<std::string>> pages() {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> page;
    for (std::string line : printed_lines()) {
      if (line == "\f") {
        out.push_back(page);
        page.clear();
        continue;
      }
      line.erase(line.find_last_not_of(' ') + 1);
      page.push_back(line);
    }
    if (page.size() > 1 || (page.size() == 1 && !page[0].empty())) out.push_back(page);
    return out;
  }

  // Every printed line, pages run together.
  std::vector<std::string> report_lines() {
    std::vector<std::string> all;
    for (const auto& p : pages()) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  bool screen_shows(std::string_view text) { return term().text().find(text) != std::string::npos; }

 private:
  // The company record's bar character for the Gantt chart.
  void set_company(const std::string& company, const std::string& bar) {
    db::WorkArea& mem = catalog::use(host(), 200, "TNAMEM");
    if (mem.seek(C(company))) mem.put("BARCODE", C(bar));
    mem.flush();
    mem.close();
  }
};

}  // namespace kestrel::reports::testing
