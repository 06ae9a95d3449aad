/*
 * Drives the tables menu with scripted keys and checks what appears on the screen, in the tables
 * and on the printer. A test first queues keys with type and checks with then; nothing runs until
 * mtmain starts, and each queued check sees the screen as it stands at that point of the script.
 * Checks on records and printed lines come after mtmain has returned. The order of the queue is
 * therefore the order of the user's actions, and a message box has to be dismissed by a key of its
 * own.
 */
#include <gtest/gtest.h>

#include "catalog/password.h"
#include "foundation/term/keys.h"
#include "shell/module_fixture.h"
#include "tables/tables.h"

namespace kestrel::tables {
namespace {

using shell::testing::C;
using shell::testing::N;

// Text placed at printer columns counted from 1.
std::string at(std::vector<std::pair<int, std::string>> items) {
  std::string line;
  for (const auto& [col, text] : items) {
    // Printer columns count from 1, string positions from 0.
    const size_t from = static_cast<size_t>(col - 1);
    // The line grows with blanks only when an item reaches past its end, so a later item never
    // cuts off an earlier one.
    if (line.size() < from + text.size()) line.resize(from + text.size(), ' ');
    line.replace(from, text.size(), text);
  }
  return line;
}

// The common starting point: two job classes and a sign-on as AAA, whose company record grants
// corporate access. The helpers turn a menu position into keys and run the menu to its end.
class TablesTest : public shell::testing::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // The order of these two matters: CLERK is record 1 and DRIVER record 2, and the search test
    // checks the record numbers on the screen.
    add("TAJOBC", {{"CODE", C("CLERK")}, {"DESCR", C("Clerk")}, {"RATE", N(10)}});
    add("TAJOBC", {{"CODE", C("DRIVER")}, {"DESCR", C("Driver")}, {"RATE", N(12.5)}});
    sign_on("AAA");
  }

  // Runs the tables menu: `keys` choose a table and work in it; QUIT is chosen afterwards.
  void mt(const std::string& keys) {
    // Whatever the test has queued before the call runs first, then `keys`, then the way out. The
    // keys must therefore end with the menu showing.
    vt().type(keys);
    vt().type("{Ctrl+Home}{Home}{Enter}");  // back on QUIT
    // If the menu still waits for input when the script is used up, the test fails with the screen
    // at that moment instead of ending in an uncaught exception.
    try {
      mtmain(host());
    } catch (const KeyScriptExhausted&) {
      ADD_FAILURE() << "keys ran out on\n" << screen();
    }
  }
  // The menu's light bar on item `n` (1 QUIT, 2 JC ... 7 SW), then N: the editor.
  static std::string edit(int n) { return repeat("{Down}", n - 1) + "{Enter}N"; }
  // The bar starts on item 1, so item n takes n - 1 steps: print(7) is six times Down, Enter, and
  // Y for the printer question.
  static std::string print(int n) { return repeat("{Down}", n - 1) + "{Enter}Y"; }
  static std::string repeat(const std::string& k, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += k;
    return s;
  }
  // Compares the cell's attribute only, not its text; row and column count from 1.
  bool highlighted(int r, int c) { return host().screen().at(r, c).attr == host().screen().enhanced(); }
};

TEST_F(TablesTest, EscShowsTheMenuAgainOnQuitAndQuitLeavesWithTablesClosed) {
  // The bar is moved to the third item before Esc, so finding it on QUIT afterwards proves that
  // the menu started over.
  vt().type("{Down}{Down}{Esc}");
  vt().then([&] {
    EXPECT_NE(row(2).find("Maintenance Menu"), std::string::npos);
    // Offset 26 in the row text is screen column 27, the column the highlight is checked at.
    EXPECT_EQ(row(7).substr(26, 27), " QUIT return to MAIN MENU  ");
    EXPECT_TRUE(highlighted(7, 27));
    EXPECT_EQ(row(14).substr(26, 27), " SW. Setup table           ");
    EXPECT_EQ(row(4).substr(31, 17), "Week end 03/09/24");
  });
  vt().type("{Enter}");
  // Called directly, not through mt: the Enter queued above already chooses QUIT.
  mtmain(host());
  EXPECT_FALSE(host().area(9).used());
}

TEST_F(TablesTest, EnterChangesACellInPlaceKeepsTheIndexAndMovesRight) {
  vt().type(edit(2));
  vt().then([&] {
    // The literal is split because D and e are hex digits: written in one piece, they would be
    // read as part of the \xB3 escape.
    EXPECT_NE(row(7).find("Job Class\xB3"
                          "Description"),
              std::string::npos)
        << screen();
    EXPECT_EQ(row(4).substr(67), "Record    1  ") << "nothing of the menu's heading is left beside it";
    EXPECT_EQ(row(9).substr(0, 6), "CLERK ");
  });
  vt().type("{Enter}ADMIN{Enter}");
  vt().then([&] { EXPECT_TRUE(highlighted(9, 10)) << "the highlight is not on the description"; });
  // A value that fills its field ends the input by itself.
  vt().type("{Right}{Enter}12.75{Esc}");
  mt("");
  EXPECT_EQ(rows("TAJOBC", {"CODE", "RATE"}), (std::vector<std::string>{"ADMIN | 12.75", "DRIVER| 12.50"}));
  // The row alone would not reveal a stale index, so the new key must be found and the old one
  // must be gone.
  EXPECT_TRUE(seek("TAJOBC", C("ADMIN")));
  EXPECT_FALSE(seek("TAJOBC", C("CLERK")));
}

TEST_F(TablesTest, EscInACellAndAnImpossibleDateLeaveTheRecordAsItWas) {
  add("TAHOLD", {{"DATE", Value::date(Date::from_ymd(2024, 1, 1))}, {"DESCR", C("New Year")}});
  struct Case {
    const char* keys;
  };
  // The first case abandons a half-typed cell; the second enters 30 February and then gives up.
  // Both must leave the same single record.
  for (const Case& c : {Case{"{Enter}XYZ{Esc}"}, Case{"{Enter}02/30/24{Enter}{Esc}"}}) {
    SCOPED_TRACE(c.keys);
    vt().type(edit(5));
    vt().type(c.keys);
    // The Esc within the case only leaves the cell; this one leaves the editor.
    vt().type("{Esc}");
    mt("");
    EXPECT_EQ(rows("TAHOLD", {"DATE", "DESCR"}),
              (std::vector<std::string>{"01/01/24|New Year" + std::string(22, ' ')}));
  }
}

TEST_F(TablesTest, AddingKeepsEveryRecordEnteredBeforeEsc) {
  // One full record, then Esc at the first field of the next: that one stays blank.
  vt().type(edit(2) + "+");
  vt().then([&] { EXPECT_EQ(row(6).substr(2, 9), "Job Class"); });
  vt().type("BAKER{Enter}Baker{Enter}9.5{Enter}{Esc}{Esc}");
  mt("");
  // The rows come in key order, so the blank record stands first although it was added last.
  EXPECT_EQ(
      rows("TAJOBC", {"CODE", "DESCR", "RATE"}),
      (std::vector<std::string>{"      |                    |  0.00", "BAKER |Baker               |  9.50",
                                "CLERK |Clerk               | 10.00", "DRIVER|Driver              | 12.50"}));
}

TEST_F(TablesTest, MinusDeletesOnlyOnYes) {
  struct Case {
    const char* answer;
    std::vector<std::string> left;
  };
  // The N case has to come first: both cases work on the same table, and Y removes the record for
  // good.
  for (const Case& c : {Case{"N", {"CLERK ", "DRIVER"}}, Case{"Y", {"CLERK "}}}) {
    vt().type(edit(2) + "{Down}-" + c.answer + "{Esc}");
    mt("");
    EXPECT_EQ(rows("TAJOBC", {"CODE"}), c.left) << c.answer;
  }
}

TEST_F(TablesTest, ALetterFindsInTheIndexAndPastTheLastKeyStaysPut) {
  struct Case {
    const char* keys;
    int record;  // the record highlighted afterwards
    bool end_of_file;
  };
  // DRI is enough to find DRIVER, record 2. ZZZ lies past the last key, so the highlight must stay
  // on record 2, where Down had put it.
  for (const Case& c :
       {Case{"dDRI{Enter}", 2, false}, Case{"{Down}zZZ{Enter}", 2, true}, Case{"a", 1, false}}) {
    SCOPED_TRACE(c.keys);
    // Set by a check that runs inside mtmain and compared after it has returned, so it has to live
    // outside the lambda.
    bool eof_seen = false;
    vt().type(edit(2) + c.keys);
    if (c.end_of_file) {
      vt().then([&] { eof_seen = on_screen("End of File"); });
      // The blank dismisses the message; without it the next key would be used up by the box.
      vt().type(" ");
    }
    vt().then([&] {
      EXPECT_EQ(row(4).substr(67, 11), "Record    " + std::to_string(c.record)) << screen();
      EXPECT_FALSE(on_screen("Enter Id to search for"));
    });
    vt().type("{Esc}");
    mt("");
    EXPECT_EQ(eof_seen, c.end_of_file);
  }
}

TEST_F(TablesTest, SetupTableHidesPasswordsAndStoresANewOneHashed) {
  vt().type(edit(7));
  vt().then([&] {
    EXPECT_NE(screen().find("**********"), std::string::npos);
    // The stored hash must not show up on the screen in place of the password either.
    EXPECT_EQ(screen().find("$y$"), std::string::npos);
  });
  // Password column: Right twice from the week date.
  vt().type("{Right}{Right}{Enter}secret{Enter}");
  vt().then([&] { EXPECT_FALSE(on_screen("secret")); });
  // The new password is asked for twice; this is the matching second entry.
  vt().type("secret{Enter}");
  // A second try whose entries differ changes nothing.
  vt().type("{Left}{Enter}other{Enter}else{Enter}");
  vt().then([&] { EXPECT_TRUE(on_screen("differ")); });
  vt().type(" {Esc}");
  mt("");
  // The table is closed and opened again, so that the check reads what was stored and not what the
  // editor held.
  host().db().close_all();
  db::WorkArea& a = catalog::use(host(), 1, "TNAMEM");
  ASSERT_TRUE(a.seek(C("AAA")));
  // Typed in small letters but checked in capitals: the case of the entry does not count.
  EXPECT_TRUE(catalog::check_password("SECRET", a.get("PASSW").str()));
  EXPECT_EQ(a.get("PASSW").str().find("secret"), std::string::npos);
}

TEST_F(TablesTest, AChangedWeekDateShowsInTheMenuAtOnce) {
  // The editor opens on the week date, the first column, so no arrow key is needed.
  vt().type(edit(7) + "{Enter}03/16/24{Esc}");
  // Queued after the Esc that leaves the editor, so it reads the heading of the menu shown next.
  vt().then([&] { EXPECT_EQ(row(4).substr(31, 17), "Week end 03/16/24"); });
  mt("");
  EXPECT_EQ(shell::asdte(host()), Date::from_ymd(2024, 3, 16));
}

TEST_F(TablesTest, WithoutCorporateAccessOnlyTheOwnSetupRecordAndNoAccessChange) {
  // Replaces the sign-on of the fixture; the record of BBB has no corporate access.
  sign_on("BBB");
  vt().type(edit(7));
  vt().then([&] {
    EXPECT_NE(row(9).find("BBB"), std::string::npos);
    EXPECT_EQ(screen().find("AAA"), std::string::npos) << screen();
  });
  vt().type("+");
  vt().then([&] { EXPECT_TRUE(on_screen("cannot be added")); });
  // The leading blank dismisses the message of the key before; the following steps do the same.
  vt().type(" -");
  vt().then([&] { EXPECT_TRUE(on_screen("cannot be deleted")); });
  // Corporate Access? is the 13th column.
  vt().type(" {Ctrl+Home}" + repeat("{Right}", 12) + "{Enter}");
  vt().then([&] { EXPECT_TRUE(on_screen("cannot be changed")); });
  vt().type(" {Esc}");
  // A second visit in the same run of the menu: the filter has to be set again for the printout.
  mt(print(7));
  // Read without the filter, both companies are still there and neither access flag has changed.
  EXPECT_EQ(rows("TNAMEM", {"COMPANY", "CORPACC"}), (std::vector<std::string>{"AAA|.T.", "BBB|.F."}));
  const std::string text = printout();
  EXPECT_NE(text.find("  BBB  03/09/24  **********"), std::string::npos) << text;
  EXPECT_EQ(text.find("  AAA  "), std::string::npos);
  EXPECT_EQ(text.find("$y$"), std::string::npos);
}

TEST_F(TablesTest, SimplePrintoutHeadingAndLines) {
  mt(print(2));
  std::vector<std::string> lines = printed_lines();
  ASSERT_GE(lines.size(), 11u);
  const std::string dashes(48, '-');
  // Index and print row agree: lines[1] is row 1 of the page.
  EXPECT_EQ(lines[1], at({{1, "10:30:00"}, {42, dashes}, {125, "03/07/24"}}));
  // Centred text starts at column (132 - length) / 2, rounded down: 56 for these 20 characters, 58
  // for the 15 of the title and 59 for the 14 of the date line.
  EXPECT_EQ(lines[2], at({{1, "Company: AAA"}, {42, "|"}, {56, "KESTREL TEST COMPANY"}, {89, "|"}}));
  EXPECT_EQ(lines[3], at({{42, "|"}, {58, "Job Class Table"}, {89, "|"}}));
  EXPECT_EQ(lines[4], at({{42, "|"}, {59, "As of 03/09/24"}, {89, "|"}}));
  EXPECT_EQ(lines[5], at({{42, dashes}}));
  EXPECT_EQ(lines[6], std::string(132, '-'));
  EXPECT_EQ(lines[7], "Code     Description            Rate");
  EXPECT_EQ(lines[8], std::string(132, '-'));
  // Two blanks precede each value: the code is 6 wide, the description 20 and the rate 6, which
  // makes 38 characters.
  EXPECT_EQ(lines[9], "  CLERK   Clerk                  10.00");
  EXPECT_EQ(lines[10], "  DRIVER  Driver                 12.50");
}

TEST_F(TablesTest, ALongTablePrintsTheHeadingAgainOnEachPage) {
  // The first page holds 52 of the 60 holidays, so 8 are left for a second page.
  for (int d = 1; d <= 60; ++d)
    add("TAHOLD", {{"DATE", Value::date(Date::from_ymd(2024, 1, 1) + (d - 1))},
                   {"DESCR", C("Day " + std::to_string(d))}});
  mt(print(5));
  const std::vector<std::string> lines = printed_lines();
  int headings = 0;
  size_t page_start = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 133u) << i;  // a form feed may lead a line
    if (lines[i].find("Holiday Table") == std::string::npos) continue;
    ++headings;
    // This is the line with the title, print row 3 of the second page; the offsets below count
    // back from it to the end of the first.
    if (headings == 2) page_start = i;
  }
  EXPECT_EQ(headings, 2);
  ASSERT_GT(page_start, 0u);
  EXPECT_EQ(lines[page_start - 4], "\f");
  // Rows 9 to 60 of the first page: 52 holidays; the print row passed 59 with the last of them.
  EXPECT_EQ(lines[page_start - 5].substr(0, 12), "  02/21/24  ");
}

TEST_F(TablesTest, WorkrulePrintoutBlock) {
  // Only some of the fields are filled, so that the zeros printed for the others are checked as
  // well.
  add("TAWORK", {{"CODE", C("01")},
                 {"DESCR", C("Office")},
                 {"WR_SK_EDIT", C("N")},
                 {"WR_WK_HR", N(40)},
                 {"WR_WK_DAL", N(8)},
                 {"WR_TIM_ACT", N(15)},
                 {"WR_ARRI_F", N(5)},
                 {"WR_ARRI_L", N(7)},
                 {"WR_ROLL_S", Value::logical(true)},
                 {"WR_SUN_FCT", N(1.5)},
                 {"WR_WED_FCT", N(2)},
                 {"WR_USE_OT", C("Y")},
                 {"WR_OT_OVR1", N(8)},
                 {"WR_OT_UNR1", N(12)},
                 {"WR_OT_FCT1", C("OT1")},
                 {"WR_WK_OT", C("OTW")}});
  mt(print(6));
  const std::vector<std::string> lines = printed_lines();
  auto find = [&](const std::string& start) {
    // rfind from position 0 matches only at the start of a line. The first such line is returned,
    // or a marker text that shows up in the failure message.
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0) return l;
    return std::string("<none>");
  };
  // A line of the values at their columns (counted from 1); each lies under its heading.
  auto line = [](std::string lead, std::vector<std::pair<int, std::string>> values) {
    for (const auto& [column, text] : values) {
      // Pads the line to the column before the value, but would also cut it if it were longer. The
      // values must therefore be given in ascending order without overlap.
      lead.resize(static_cast<size_t>(column - 1), ' ');
      lead += text;
    }
    return lead;
  };
  EXPECT_EQ(find("01   Office"), line("", {{1, "01"},
                                  {6, "Office"},
                                  {38, "N"},
                                  {42, "40.00"},
                                  {49, "8.00"},
                                  {56, "15"},
                                  {61, "0"},
                                  {94, "0"},
                                  {100, "0"},
                                  {102, "T"}}));
  EXPECT_EQ(find("Grace:"), line("Grace:", {{14, "5"}, {23, "7"}, {34, "0"}, {48, "0"}, {59, "0"}}));
  // Seven pairs of factor and rate from Sunday on: 1.5 opens the first pair and Wednesday's 2.0
  // the fourth.
  EXPECT_EQ(find("Diff:"), line("Diff:", {{15, "1.5"},  {19, "0.00"}, {27, "0.0"}, {31, "0.00"}, {39, "0.0"},
                                          {43, "0.00"}, {51, "2.0"},  {55, "0.00"}, {64, "0.0"}, {68, "0.00"},
                                          {78, "0.0"},  {82, "0.00"}, {90, "0.0"},  {94, "0.00"}}));
  // After the switch come three bands of over, under and factor. Only the first has a factor, OT1;
  // the other two leave that column blank, and the weekly factor OTW closes the line.
  EXPECT_EQ(find("Ovrtime:"), line("Ovrtime:", {{10, "Y"},
                                                {16, "8.00"},
                                                {23, "12.00"},
                                                {29, "OT1"},
                                                {36, "0.00"},
                                                {44, "0.00"},
                                                {56, "0.00"},
                                                {63, "0.00"},
                                                {76, "OTW"}}));
  EXPECT_EQ(find("<<"), "<< --- End Workrule 01 -------------------------------------------------- >>");
  // A full line has 132 characters; one more is allowed for a form feed in front.
  for (const std::string& l : lines) EXPECT_LE(l.size(), 133u);
}

}  // namespace
}  // namespace kestrel::tables
