#include "timesheet/screens.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/term/virtual_terminal.h"
#include "shell/session.h"
#include "shell/validators.h"
#include "timesheet/test_fixture.h"

namespace kestrel::timesheet {
namespace {

using namespace fixture;

void sign_on(Host& host) {
  shell::declare_session(host);
  shell::register_shell(host);
  shell::set_session_text(host, "COMP", "ABC");
  shell::set_session_text(host, "PHD", "Kestrel Test Company");
  host.memvars().set("ASDTE", Value::date(sat()));
}

MemoryTables small_week() {
  MemoryTables t = tables();
  t.tawork[0].wr_wk_hr = 10;
  t.tnamem[0].gohead = "1";
  t.persnl.push_back(employee(kJones, "Jones", "Mary"));
  t.tacards = {card(mon(), "07:00", '1'), card(mon(), "17:00", '9'), card(tue(), "08:00", '1'),
               card(tue(), "12:00", '2', "WELDER"), card(tue(), "17:00", '9', "WELDER")};
  return t;
}

// The printer file as paper shows it: pages of lines, a carriage return going back over the line (blanks
// moving on without erasing what is there), trailing blanks and printer codes left out.
std::vector<std::vector<std::string>> printed_pages(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  size_t col = 0;
  auto end_line = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    pages.back().push_back(line);
    line.clear();
    col = 0;
  };
  for (char ch : ss.str()) {
    if (ch == '\f') {
      end_line();
      pages.emplace_back();
    } else if (ch == '\n') {
      end_line();
    } else if (ch == '\r') {
      col = 0;
    } else if (static_cast<unsigned char>(ch) >= 0x20) {
      if (line.size() <= col) line.resize(col + 1, ' ');
      if (ch != ' ') line[col] = ch;
      ++col;
    }
  }
  end_line();
  for (auto& p : pages) {
    while (!p.empty() && p.back().empty()) p.pop_back();
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

TEST(TimsrepScreen, SelectionQuestionsAndPrintedReportLineByLine) {
  MemoryTables mem = small_week();
  TempDir dir("timsrep");
  install_with(dir.path, mem, day(1990, 1, 15));
  auto host = make_host(dir.path);
  sign_on(*host);
  VirtualTerminal& vt = *host->virtual_terminal();
  // A range of eight days is refused first, then the week is taken.
  vt.type("010790011490ABC{Enter}S");
  vt.then([&] {
    EXPECT_NE(host->screen().row_text(12).find("Cannot extend beyond a week"), std::string::npos)
        << host->virtual_terminal()->text();
  });
  vt.type("{Enter}");
  vt.type("{Enter}011390{Enter}{Enter}S");
  vt.then([&] { EXPECT_NE(host->screen().row_text(2).find("Time Sheet Report"), std::string::npos); });
  vt.type("YN");
  timsrep(*host);

  shell::MemoryPages expected;
  Selection sel;
  sel.ws_start_d = sun();
  sel.ws_end_dat = sat();
  sel.ws_comp = "ABC";
  sel.ws_alp_soc = "S";
  timsrep_body(mem, expected, {"ABC", "Kestrel Test Company", sat(), host->time_text(), host->today()}, sel);
  const auto got = printed_pages(dir.path / "PRINTER.PRN");
  const auto want = expected.pages();
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < got.size(); ++p) {
    ASSERT_EQ(got[p].size(), want[p].size()) << "page " << p;
    for (size_t l = 0; l < got[p].size(); ++l)
      EXPECT_EQ(got[p][l], want[p][l]) << "page " << p << " line " << l;
  }
  EXPECT_EQ(sheet_table(*host, "TASHEET"), mem.tasheet);
}

TEST(TimsrepScreen, StatusWarningAnsweredNoEndsTheRun) {
  MemoryTables mem = small_week();
  mem.tnamem[0].gohead = "0";
  mem.tasheet = {line("REG", "CLERK", 1, 10)};
  TempDir dir("warn");
  install_with(dir.path, mem, day(1990, 1, 15));
  auto host = make_host(dir.path);
  sign_on(*host);
  VirtualTerminal& vt = *host->virtual_terminal();
  vt.then([&] {
    EXPECT_NE(host->screen().row_text(12).find("CAUTION errors exist in Time Cards. Please run VR."),
              std::string::npos);
  });
  vt.type("{Enter}N");
  timsrep(*host);
  EXPECT_EQ(sheet_table(*host, "TASHEET"), mem.tasheet);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "PRINTER.PRN"));
}

TEST(EndperdScreen, QuestionsCopiesAndClose) {
  MemoryTables mem = tables();
  mem.tacards = {card(mon(), "08:00", '1')};
  mem.tasheet = {line("REG", "CLERK", 8, 80)};
  TempDir dir("endperd");
  install_with(dir.path, mem, day(1990, 1, 15));
  {
    // "No" to either question changes nothing and copies nothing.
    auto host = make_host(dir.path);
    sign_on(*host);
    host->virtual_terminal()->type("YN");
    endperd(*host);
    EXPECT_FALSE(host->dos().exists("*.SAV"));
  }
  auto host = make_host(dir.path);
  sign_on(*host);
  host->virtual_terminal()->type("YY{Enter}{Enter}{Enter}{Enter}");
  endperd(*host);
  EXPECT_TRUE(host->dos().exists("TACARDS.SAV"));
  EXPECT_EQ(sheet_table(*host, "TAHIST"), mem.tasheet);
  SeekSettings s(*host);
  db::WorkArea& m = catalog::use(*host, 0, "TNAMEM");
  EXPECT_EQ(m.get("ASOFDT").date(), sat() + 7);
  EXPECT_EQ(catalog::use(*host, 0, "TACARDS").lastrec(), 0u);
}

}  // namespace
}  // namespace kestrel::timesheet
