#include "employees/test_fixture.h"
#include "foundation/term/keys.h"
#include "shell/shell.h"

namespace kestrel::employees::testing {
namespace {

// Opens the list on every employee, runs `keys`, leaves the list.
class MasterTest : public EmployeeTest {
 protected:
  void run_list(const std::string& keys) {
    vt().type("{Enter}{Enter}");
    vt().type(keys);
    vt().type("{Esc}");
    tamain(host());
  }
};

TEST_F(MasterTest, AddStoresANewActiveEmployee) {
  vt().type("{Enter}{Enter}A333333333Ann{Enter}Lee{Enter}01CLERK{Enter}AAA{Ctrl+W}");
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "LNAME"), "Lee                 ");
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "STATUS"), "A ");
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "TYPE"), "F");
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "RECFLAG"), ".T.");
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "COMPANY"), "AAA");
}

TEST_F(MasterTest, AddRefusals) {
  struct Case {
    const char* name;
    const char* keys;
    const char* message;
  } cases[] = {
      {"number on file", "A111111111", "111-11-1111 already exists!"},
      {"workrule unknown", "A333333333{Enter}{Enter}ZZ", "ZZ does not exist!"},
      {"job class unknown", "A333333333{Enter}{Enter}01NURSE{Enter}", "NURSE does not exist!"},
      {"number short of its nine digits", "A023126{Enter}", "Social security number needs all nine digits"},
  };
  for (const auto& c : cases) {
    vt().type("{Enter}{Enter}");
    vt().type(c.keys);
    expect_message(c.message);
    vt().type("{Esc}{Esc}");
    tamain(host());
    EXPECT_EQ(column("PERSNL", "SOCSECNUM").size(), 4u) << c.name;
  }
}

TEST_F(MasterTest, CtrlWBeforeTheWorkruleStoresNothing) {
  vt().type("{Enter}{Enter}A333333333Ann{Ctrl+W}");
  expect_message("Number, workrule, job class and company are needed to save");
  vt().type("{Esc}{Esc}");
  tamain(host());
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "LNAME"), "<none>");
}

// A refused save keeps the form open with what was typed: an unknown job class corrected, the missing
// company added, and the next Ctrl+W stores the employee.
TEST_F(MasterTest, RefusedSaveKeepsTheFormAndTheNextSaveWorks) {
  vt().type("{Enter}{Enter}A333333333Ann{Enter}Lee{Enter}01NURSE{Ctrl+W}");
  expect_message("NURSE does not exist!");
  vt().type("{Ctrl+Y}CLERK{Ctrl+W}");
  expect_message("Number, workrule, job class and company are needed to save");
  vt().type("{Enter}{Enter}{Enter}{Enter}{Enter}AAA{Ctrl+W}");
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "LNAME"), "Lee                 ");
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "JOB_CLASS"), "CLERK ");
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "COMPANY"), "AAA");
}

// A refusal of a typed value waits for its key, however long the user takes: the key that closes it never
// reaches the input.
TEST_F(MasterTest, TheKeyThatClosesARefusalStaysOutOfTheInput) {
  std::string job;
  vt().type("{Enter}{Enter}A333333333Ann{Enter}Lee{Enter}01NURSE{Ctrl+W}");
  vt().pause();
  expect_message("NURSE does not exist!", "x");
  vt().then([&] { job = host().screen().row_text(8).substr(57, 6); });
  vt().type("{Esc}{Esc}");
  tamain(host());
  EXPECT_EQ(job, "NURSE ");
}

// F10 on the job class input: the shell's pick window lists the codes in order, and the chosen line's code
// goes into the input, which the form then carries on with; Esc in the window leaves the input alone.
TEST_F(MasterTest, PickWindowFillsTheJobClass) {
  host().keyboard().bind(key::f(10), [&](const HotKeyContext&) { shell::srwind(host()); });
  std::vector<std::string> items;
  vt().type("{Enter}{Enter}A333333333Ann{Enter}Lee{Enter}01{F10}");
  vt().then([&] {
    for (int r = 8; r <= 9; ++r) items.push_back(detail::rtrim(host().screen().row_text(r).substr(43, 22)));
  });
  vt().type("{Down}{Enter}");  // DRIVER; the cursor is still in the job class input
  vt().type("{Enter}AAA{Ctrl+W}");
  // The same employee edited: the window opens again and Esc closes it without a change.
  std::string window;
  vt().type("E{Enter}{Enter}{Enter}{F10}");
  vt().then([&] { window = host().screen().row_text(8).substr(43, 6); });
  vt().type("{Esc}{Enter}{Enter}{Ctrl+W}");
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(items, (std::vector<std::string>{"CLERK \xB3"
                                             "Clerk",
                                             "DRIVER\xB3"
                                             "Driver"}));
  EXPECT_EQ(window, "CLERK ");
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "JOB_CLASS"), "DRIVER");
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "WORKRULE"), "01");
}

// F10 on the workrule input lists the workrule table that the employee screens hold open themselves; the
// chosen code goes into the input, and help stays off as the module had it.
TEST_F(MasterTest, PickWindowFillsTheWorkruleFromTheOpenTable) {
  host().keyboard().bind(key::f(10), [&](const HotKeyContext&) { shell::srwind(host()); });
  std::string first;
  bool help_bound = true;
  vt().type("{Enter}{Enter}A333333333Ann{Enter}Lee{Enter}{F10}");
  vt().then([&] { first = detail::rtrim(host().screen().row_text(8).substr(43, 2)); });
  vt().type("{Enter}");
  vt().then([&] { help_bound = host().keyboard().bound(key::kF1); });
  vt().type("{Enter}CLERK{Enter}AAA{Ctrl+W}");
  vt().type("{Esc}");
  tamain(host());
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "WORKRULE"), first);
  EXPECT_FALSE(help_bound);
}

// Help is not offered while the employee files run: F1 in the add form calls nothing. Leaving the module
// binds F1 again, and it then tells HELP where it was pressed: procedure, line and input.
TEST_F(MasterTest, HelpIsOffOnlyWhileTheModuleRuns) {
  std::vector<std::vector<Value>> calls;
  host().registry().add("HELP", [&](std::vector<Value>& a) {
    calls.push_back(a);
    return Value::logical(true);
  });
  host().keyboard().bind(key::kF1, [&](const HotKeyContext& c) {
    host().call("HELP", {Value::chr(c.proc), Value::num(c.line), Value::chr(c.var)});
  });
  vt().type("{Enter}{Enter}A333333333{F1}{Esc}{F1}{Esc}");
  tamain(host());
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(host().keyboard().bound(key::kF1));

  ProcScope scope(host().keyboard(), "MAIN", 42);
  auto frame = host().memvars().push_frame();
  host().memvars().declare_private("MCHOICE", C("  "));
  Form form(host().keyboard());
  detail::add_input(host(), form, 10, 10, "MCHOICE", "XX");
  vt().type("{F1}{Esc}");
  form.read();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 3u);
  EXPECT_EQ(calls[0][0].str(), "MAIN");
  EXPECT_EQ(calls[0][1].num(), 42);
  EXPECT_EQ(calls[0][2].str(), "MCHOICE");
}

TEST_F(MasterTest, AddIntoAnotherCompanyKeepsTheSelectedList) {
  std::vector<std::string> rows;
  vt().type("{Enter}BBB");
  vt().type("A333333333Ann{Enter}Lee{Enter}01CLERK{Enter}AAA{Ctrl+W}");
  vt().then([&] { rows = listed(); });
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(rows, (std::vector<std::string>{"555-55-5555", "777-77-7777"}));
  EXPECT_EQ(lookup("PERSNL", "333-33-3333", "COMPANY"), "AAA");
}

TEST_F(MasterTest, EditKeepsTheNumber) {
  run_list("E{Ctrl+Y}Alan{Enter}{Ctrl+W}");
  EXPECT_EQ(lookup("PERSNL", "111-11-1111", "FNAME"), "Alan           ");
  EXPECT_EQ(column("PERSNL", "SOCSECNUM").size(), 4u);
}

TEST_F(MasterTest, EscStoresNothing) {
  run_list("E{Ctrl+Y}Alan{Enter}{Esc}");
  EXPECT_EQ(lookup("PERSNL", "111-11-1111", "FNAME"), "Adam           ");
}

TEST_F(MasterTest, CompanyChangeOfAnEmployeeWithCardsIsStoredWithANotice) {
  card("111-11-1111", kWeekEnd - 2, "08", "00", "1");
  vt().type("{Enter}{Enter}E{Enter}{Enter}{Enter}{Enter}BBB");
  // Typing past the company ends the read; the form comes round again.
  vt().type("{Ctrl+W}");
  expect_message("Company changed for employee with time cards!");
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(lookup("PERSNL", "111-11-1111", "COMPANY"), "BBB");
}

TEST_F(MasterTest, DeleteRefusals) {
  card("111-11-1111", kWeekEnd - 2, "08", "00", "1");
  add("TASCHED", {{"SOCSECNUM", C("222-22-2222")}});
  vt().type("{Enter}{Enter}");
  vt().type("D");
  expect_message("Do you want to do this", "Y");
  expect_message("111-11-1111 has Time Cards!");
  vt().type("{Down}D");
  expect_message("Do you want to do this", "Y");
  expect_message("222-22-2222 has Schedule Entries!");
  vt().type("{Down}D");
  expect_message("Do you want to do this", "N");
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(column("PERSNL", "SOCSECNUM").size(), 4u);
}

TEST_F(MasterTest, DeleteHidesTheEmployee) {
  std::vector<std::string> rows;
  vt().type("{Enter}{Enter}{Down}{Down}D");
  expect_message("Do you want to do this", "Y");
  vt().then([&] { rows = listed(); });
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(rows, (std::vector<std::string>{"111-11-1111", "222-22-2222", "777-77-7777"}));
  EXPECT_EQ(column("PERSNL", "SOCSECNUM"),
            (std::vector<std::string>{"111-11-1111", "222-22-2222", "777-77-7777"}));
}

TEST_F(MasterTest, AddressSaveSetsGoheadToZeroUnderForcedRuns) {
  vt().type("{Enter}{Enter}{F2}{Ctrl+Y}2 Oak Ave{Enter}{Enter}XX");
  expect_message("Invalid State Entered");
  vt().type("{Ctrl+Y}WI{Ctrl+W}{Esc}");
  tamain(host());
  EXPECT_EQ(lookup("PERSNL", "111-11-1111", "STREET"), "2 Oak Ave                     ");
  EXPECT_EQ(lookup("PERSNL", "111-11-1111", "STATE"), "WI");
  EXPECT_EQ(lookup("TNAMEM", "AAA", "GOHEAD"), "0");
}

}  // namespace
}  // namespace kestrel::employees::testing
