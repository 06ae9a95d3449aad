/*
 * Drives the report menu through a scripted terminal. Keys and screen checks are queued first, and
 * host().call("ADHOCRP") then plays them, so a check sees the screen as it stands between the keys
 * around it. Small procedures registered under the report names record that they were run. A
 * pending() of 0 afterwards shows that the menu used up the whole script.
 */
#include <gtest/gtest.h>

#include "catalog/system_texts.h"
#include "foundation/value/text.h"
#include "reports/report_fixture.h"
#include "reports/reports.h"

namespace kestrel::reports {
namespace {

using namespace testing;

// 1 is the place of QUIT, the first item of the menu, so it has no report; 0 and 6 lie outside the
// items and give an empty name too.
TEST(ReportMenu, ChoicesNameReports) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, ""}, {1, ""}, {2, "EMPLST"}, {3, "APPOVT"}, {4, "EMPSHED"}, {5, "HISTREP"}, {6, ""}};
  for (const auto& [choice, name] : cases) EXPECT_EQ(report_name(choice), name) << choice;
}

class MenuTest : public ReportTest {};

TEST_F(MenuTest, RunsTheChosenReportAndComesBack) {
  std::vector<std::string> ran;
  // The name is captured by value because the loop variable is gone by the time the procedure
  // runs; the literal it points to lives on.
  for (const char* name : {"EMPLST", "APPOVT", "EMPSHED"})
    host().add_procedure(name, [&ran, name](Host&) { ran.push_back(name); });
  term().then([&] {
    EXPECT_TRUE(screen_shows("Report Menu"));
    EXPECT_TRUE(screen_shows("Week end 03/09/24"));
    EXPECT_NE(term().line(7).find(" QUIT Return to Main Menu   "), std::string::npos);
    EXPECT_NE(term().line(9).find(" EL. Employee Listing       "), std::string::npos);
    EXPECT_NE(term().line(12).find(" HR. History Reports        "), std::string::npos);
  });
  term().type("{Down}{Enter}");              // EL
  term().type("{Down}{Down}{Enter}");        // the bar starts on the first item again: OT
  term().type("{Down}{Down}{Down}{Enter}");  // SR
  term().type("{Enter}");                    // QUIT
  host().call("ADHOCRP");
  EXPECT_EQ(ran, (std::vector<std::string>{"EMPLST", "APPOVT", "EMPSHED"}));
  EXPECT_EQ(term().pending(), 0u);
  // Esc leaves too.
  term().type("{Esc}");
  host().call("ADHOCRP");
  EXPECT_EQ(term().pending(), 0u);
}

TEST_F(MenuTest, HistoryNotice) {
  // The installed notice, then one more line of the same code; another code is not shown.
  add("TEXT", {{"CODE", C("HIST")}, {"TEXT", C(std::string(60, 'x') + "ABCDEF")}});
  add("TEXT", {{"CODE", C("OTHER")}, {"TEXT", C("Not this one")}});
  const std::vector<std::string_view>& notice = catalog::history_notice();
  term().type("{End}{Enter}");
  term().then([&] {
    EXPECT_EQ(term().line(7), std::string(80, ' '));
    EXPECT_EQ(term().line(8), std::string(80, ' '));
    for (size_t i = 0; i < notice.size(); ++i) {
      std::string expected = std::string(13, ' ') + std::string(notice[i]);
      expected.resize(80, ' ');
      EXPECT_EQ(term().line(9 + static_cast<int>(i)), expected) << i;
    }
    // 60 times x and six letters make 66 characters, so this covers the added line from column 14
    // to its last letter and would show a cut.
    EXPECT_EQ(term().line(9 + static_cast<int>(notice.size())).substr(13, 66),
              std::string(60, 'x') + "ABCDEF");
    EXPECT_FALSE(screen_shows("Not this one"));
  });
  term().type("x{Enter}");  // a key ends the notice; then QUIT
  host().call("ADHOCRP");
  EXPECT_EQ(term().pending(), 0u);
  EXPECT_FALSE(host().area(1).used());
}

// A notice longer than the screen scrolls up as line output does: its last line ends on row 24.
TEST_F(MenuTest, LongHistoryNoticeScrolls) {
  // Rows 9 to 24 hold 16 lines, so the 20 added here overflow the screen by themselves and push
  // the installed notice off the top.
  for (int i = 0; i < 20; ++i) add("TEXT", {{"CODE", C("HIST")}, {"TEXT", C("Line " + std::to_string(i))}});
  const std::string first(catalog::history_notice().front());
  term().type("{End}{Enter}");
  term().then([&] {
    EXPECT_EQ(rtrim(term().line(24)), std::string(13, ' ') + "Line 19");
    EXPECT_EQ(rtrim(term().line(23)), std::string(13, ' ') + "Line 18");
    EXPECT_FALSE(screen_shows(first));
  });
  term().type("x{Enter}");
  host().call("ADHOCRP");
  EXPECT_EQ(term().pending(), 0u);
}

}  // namespace
}  // namespace kestrel::reports
