/*
 * Checks the time, state, date and company validations by direct calls, and the employee list by
 * running tamain() on typed keys. A list test queues everything beforehand: keys, the messages to
 * expect, and callbacks that read the screen when their turn comes. tamain() then works through
 * that queue, so the order of the queueing lines is the order of events, and the keys must end
 * with the Esc that leaves the list. Expectations on rows and tables follow after it returns.
 */
#include "employees/test_fixture.h"

namespace kestrel::employees::testing {
namespace {

// 08:46 in units of 15 rounds up to minute 60, which becomes 09:00, while 08:15 is already a
// multiple and stays. Units 0 and 1 change nothing.
TEST_F(EmployeeTest, AdjustedTimeRoundsUpToTheUnit) {
  struct Case {
    const char* hour;
    const char* minute;
    int unit;
    const char* adj_hour;
    const char* adj_minute;
  } cases[] = {
      {"08", "07", 15, "08", "15"}, {"08", "15", 15, "08", "15"}, {"08", "46", 15, "09", "00"},
      {"08", "07", 1, "08", "07"},  {"08", "07", 0, "08", "07"},  {"08", "01", 4, "08", "04"},
      {"08", "00", 15, "08", "00"}, {"15", "01", 6, "15", "06"},  {"22", "50", 15, "23", "00"},
      // A rounding past midnight stays at the end of the punch's own day.
      {"23", "50", 15, "23", "59"}, {"23", "59", 6, "23", "59"},
  };
  for (const auto& c : cases) {
    AdjustedTime t = adjust_time(c.hour, c.minute, c.unit);
    EXPECT_EQ(t.hour, c.adj_hour) << c.hour << ":" << c.minute << " unit " << c.unit;
    EXPECT_EQ(t.minute, c.adj_minute) << c.hour << ":" << c.minute << " unit " << c.unit;
  }
}

// Small letters pass, but a blank state, an unknown code and a single letter are refused.
TEST_F(EmployeeTest, StateCodes) {
  struct Case {
    const char* state;
    bool ok;
  } cases[] = {{"IL", true}, {"dc", true}, {"WY", true}, {"  ", false}, {"XX", false}, {"I", false}};
  for (const auto& c : cases) {
    // Announced before the call, because the message appears while the check is running.
    if (!c.ok) expect_message("Invalid State Entered");
    EXPECT_EQ(shell::isstate(host(), C(c.state)), c.ok) << c.state;
  }
}

// The week is the seven days that end on kWeekEnd: offsets -6 to 0 pass, -7 and 1 fall just
// outside. An empty date is refused as well.
TEST_F(EmployeeTest, DatesOfTheCurrentWeek) {
  struct Case {
    int offset;
    bool ok;
  } cases[] = {{0, true}, {-6, true}, {-3, true}, {-7, false}, {1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(shell::ckdate(host(), Value::date(kWeekEnd + c.offset)), c.ok) << c.offset;
  }
  EXPECT_FALSE(shell::ckdate(host(), Value::date(Date())));
}

// A blank time passes with or without its colon. "7 :30" fails because the hour needs two digits,
// "24:00" and "12:60" because they are one past the range.
TEST_F(EmployeeTest, TimesOfDay) {
  struct Case {
    const char* time;
    bool ok;
  } cases[] = {{"  :  ", true},  {"     ", true},  {"00:00", true}, {"23:59", true},
               {"24:00", false}, {"12:60", false}, {"07:30", true}, {"7 :30", false}};
  for (const auto& c : cases) EXPECT_EQ(vtime(host(), C(c.time)), c.ok) << c.time;
}

TEST_F(EmployeeTest, StoredValidationTextsRunAgainstTheEmployeeAreas) {
  host().db().close_all();
  detail::open_employee_tables(host());
  // The stored texts find their variables by name, so these are declared as privates in a frame
  // that lasts until the test ends.
  auto frame = host().memvars().push_frame();
  host().memvars().declare_private("MSSN", C("111-11-1111"));
  host().memvars().declare_private("MWORKR", C("01"));
  host().memvars().declare_private("MJOB", C("NOPE  "));
  // With 'A' the check is for a new number: one already on file fails, an unused one passes, and
  // so does a blank one.
  EXPECT_FALSE(host().eval_logical("there(mssn,'A')"));
  host().memvars().set("MSSN", C("999-99-9999"));
  EXPECT_TRUE(host().eval_logical("there(mssn,'A')"));
  host().memvars().set("MSSN", C("   -  -    "));
  EXPECT_TRUE(host().eval_logical("there(mssn,'A')"));
  // Here the sense is the reverse of there(): the code must be found in its table, and a blank job
  // class is refused too.
  EXPECT_TRUE(host().eval_logical("lookupt(mworkr,'F')"));
  // Bells are compared with the count before the call, so earlier ones do not matter.
  int bells = vt().bells();
  EXPECT_FALSE(host().eval_logical("lookupt(mjob,'E')"));
  EXPECT_EQ(vt().bells(), bells + 1);
  host().memvars().set("MJOB", C("      "));
  EXPECT_FALSE(host().eval_logical("lookupt(mjob,'E')"));
  // The caller's area is selected again and soft seek is left on.
  EXPECT_EQ(host().db().current_number(), 1);
  EXPECT_TRUE(host().db_settings().softseek);
}

// Signed on as AAA, both "ALL" and another company may be selected; BBB may select only itself.
// The message names the company signed on, not the one selected.
TEST_F(EmployeeTest, CorporateAccess) {
  host().db().close_all();
  detail::open_employee_tables(host());
  struct Case {
    const char* signed_on;
    const char* ws_comp;
    bool ok;
  } cases[] = {{"AAA", "ALL", true},
               {"AAA", "BBB", true},
               {"BBB", "ALL", false},
               {"BBB", "AAA", false},
               {"BBB", "BBB", true}};
  for (const auto& c : cases) {
    shell::set_session_text(host(), "COMP", c.signed_on);
    shell::set_session_text(host(), "WS_COMP", c.ws_comp);
    if (!c.ok) expect_message(std::string("Corporate access denied for this company ") + c.signed_on);
    EXPECT_EQ(host().eval_logical("corpac(comp)"), c.ok) << c.signed_on << " " << c.ws_comp;
    // The time codes are back in area 4 and area 1 is selected.
    EXPECT_EQ(host().area(4).alias(), "TATCODE");
    EXPECT_EQ(host().db().current_number(), 1);
  }
}

// The workrule is typed first, then the company. A full input moves on by itself, so "02BBB" needs
// no Enter, and an Enter alone keeps the default that selects everything.
TEST_F(EmployeeTest, SelectionFiltersTheList) {
  struct Case {
    const char* keys;
    std::vector<std::string> shown;
  } cases[] = {
      {"{Enter}{Enter}", {"111-11-1111", "222-22-2222", "555-55-5555", "777-77-7777"}},
      {"{Enter}BBB", {"555-55-5555", "777-77-7777"}},
      {"01{Enter}", {"111-11-1111", "555-55-5555"}},
      {"02BBB", {"777-77-7777"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> rows;
    vt().type(c.keys);
    vt().then([&] { rows = listed(); });
    vt().type("{Esc}");
    tamain(host());
    EXPECT_EQ(rows, c.shown) << c.keys;
  }
}

TEST_F(EmployeeTest, CompanyWithoutCorporateAccessMustSelectItself) {
  sign_on("BBB");
  std::vector<std::string> rows;
  vt().type("{Enter}{Enter}");
  // The default company is refused for BBB; the second argument holds the keys typed after the
  // message, which clear the input and enter BBB.
  expect_message("Corporate access denied for this company BBB", "{Ctrl+Y}BBB");
  vt().then([&] { rows = listed(); });
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(rows, (std::vector<std::string>{"555-55-5555", "777-77-7777"}));
}

TEST_F(EmployeeTest, EscAtTheSelectionLeavesTheMasterOpen) {
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(host().area(1).alias(), "PERSNL");
  // GOHEAD reads "2" after an Esc at the selection, but "1" when the list itself was reached and
  // left unchanged, as the next test shows.
  EXPECT_EQ(lookup("TNAMEM", "AAA", "GOHEAD"), "2");
}

TEST_F(EmployeeTest, LeavingWithoutChangesMarksTheDataValidated) {
  vt().type("{Enter}{Enter}{Esc}");
  tamain(host());
  EXPECT_EQ(host().area(1).alias(), "PERSNL");
  EXPECT_EQ(lookup("TNAMEM", "AAA", "GOHEAD"), "1");
}

TEST_F(EmployeeTest, EnterMovesDownAndFindPositionsByNumber) {
  struct Case {
    const char* keys;
    const char* highlighted;
  } cases[] = {
      {"{Enter}", "222-22-2222"},
      {"F5{Enter}", "555-55-5555"},  // the first number that begins with 5
      {"f3{Enter}", "555-55-5555"},  // none begins with 3: the next higher one
      {"q9{Enter}", "111-11-1111"},  // beyond the last: End of File, the highlight stays
  };
  for (const auto& c : cases) {
    vt().type("{Enter}{Enter}");
    vt().type(c.keys);
    // Of these cases, just the search for 9 runs past the last number and shows a message.
    if (std::string(c.keys).find('9') != std::string::npos) expect_message("End of File");
    std::string bar;
    // The cursor rests on the highlighted row, where the number takes 11 characters from column 2.
    vt().then([&] { bar = host().screen().row_text(host().screen().row()).substr(2, 11); });
    vt().type("{Esc}");
    tamain(host());
    EXPECT_EQ(bar, c.highlighted) << c.keys;
  }
}

// The find box takes a whole social security number (11 characters) and says what it searches by.
TEST_F(EmployeeTest, FindBoxTakesTheWholeNumberAndNamesItsOrder) {
  std::string title, typed;
  vt().type("{Enter}{Enter}F");
  vt().then([&] { title = host().screen().row_text(16); });
  // Ten letters leave the eleven-character input one short, so it does not end by itself and its
  // text can still be read from the box.
  vt().type("abcdefghij");
  vt().then([&] { typed = host().screen().row_text(17).substr(46, 10); });
  // The first Esc closes the find box, the second leaves the list.
  vt().type("{Esc}{Esc}");
  tamain(host());
  EXPECT_NE(title.find("by social security number"), std::string::npos) << title;
  EXPECT_EQ(typed, "abcdefghij");
}

}  // namespace
}  // namespace kestrel::employees::testing
