#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "employees/test_fixture.h"

namespace kestrel::employees::testing {
namespace {

TEST_F(EmployeeTest, EscClosesTheCardListOfAnEmployeeWithoutCards) {
  vt().type("{Enter}{Enter}{F5}");
  expect_message("No records found for 111-11-1111", "Y");
  // The add form is open at once; Esc in it closes the list and the employee list goes on.
  vt().type("{Esc}");
  std::string legend;
  vt().then([&] { legend = host().screen().row_text(22); });
  vt().type("{Esc}");
  tamain(host());
  EXPECT_NE(legend.find("Address info"), std::string::npos);
  EXPECT_TRUE(column("TACARDS", "SOCSECNUM").empty());
  EXPECT_EQ(lookup("TNAMEM", "AAA", "GOHEAD"), "1");
}

TEST_F(EmployeeTest, AddedCardGetsTheRoundedTimeAndDuplicatesAreRefused) {
  std::string date = (kWeekEnd - 2).dtoc();
  vt().type("{Enter}{Enter}{F5}");
  expect_message("No records found", "Y");
  vt().type(date + "1" + "0807CLERK{Enter}REG{Enter}{Ctrl+W}");
  vt().type("A" + date + "1" + "0807CLERK{Enter}REG{Enter}{Ctrl+W}");
  expect_message("Could not ADD, record already exists");
  vt().type("{Esc}{Esc}");
  tamain(host());
  EXPECT_EQ(column("TACARDS", "ADJMIN"), (std::vector<std::string>{"15"}));
  EXPECT_EQ(column("TACARDS", "ADJHR"), (std::vector<std::string>{"08"}));
  // A saved card marks the data changed; the company forces the runs.
  EXPECT_EQ(lookup("TNAMEM", "AAA", "GOHEAD"), "0");
}

// A second Kestrel holding the company table: the card is not saved (the status could not go with it) and
// the user is told which program holds it; once it lets go, the card and the status are saved together.
TEST_F(EmployeeTest, CardIsSavedOnlyWithItsStatus) {
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t other = 0;
  auto second_program_takes_the_company_table = [&] {
    other = ::fork();
    if (other == 0) {
      // Only what a second program would have: not the test's open tables (their locks would come along).
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != ready[1] && fd != go[0]) ::close(fd);
      }
      ::alarm(60);
      const int fd = ::open((dir_ / "TNAMEM.DBF").c_str(), O_RDONLY);
      ::flock(fd, LOCK_SH);
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(go[0], &c, 1);
      ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
  };
  const std::string date = (kWeekEnd - 2).dtoc();
  vt().type("{Enter}{Enter}{F5}");
  expect_message("No records found", "Y");
  vt().then(second_program_takes_the_company_table);
  vt().type(date + "1" + "0807CLERK{Enter}REG{Enter}{Ctrl+W}");
  vt().then([&] {
    const std::string expected = "TNAMEM.DBF: in use by another Kestrel, process " + std::to_string(other);
    EXPECT_NE(screen().find(expected), std::string::npos) << screen();
    char c = 1;
    (void)!::write(go[1], &c, 1);
    int status;
    ::waitpid(other, &status, 0);
  });
  vt().type(" ");
  // Had the first been saved, this one would be refused as a duplicate.
  vt().type("A" + date + "1" + "0807CLERK{Enter}REG{Enter}{Ctrl+W}");
  vt().type("{Esc}{Esc}");
  tamain(host());
  EXPECT_EQ(column("TACARDS", "SOCSECNUM"), (std::vector<std::string>{"111-11-1111"}));
  EXPECT_EQ(lookup("TNAMEM", "AAA", "GOHEAD"), "0");
}

// The first card of an employee lands on the record number the empty list stood on (the end of the table):
// the list must still show it once the form closes.
TEST_F(EmployeeTest, FirstCardAppearsInTheList) {
  std::string date = (kWeekEnd - 2).dtoc();
  std::vector<std::string> rows;
  vt().type("{Enter}{Enter}{F5}");
  expect_message("No records found", "Y");
  vt().type(date + "1" + "0807CLERK{Enter}REG{Enter}{Ctrl+W}");
  snapshot(rows);
  vt().type("{Esc}{Esc}");
  tamain(host());
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[15].substr(13, 52), date + " \xB3 1  \xB3 08:07  \xB3 08:15 \xB3  REG \xB3 CLERK  \xB3    ");
  EXPECT_EQ(rows[16].substr(13, 52), std::string(52, ' '));
}

// Times stored with a leading blank (the validation run's rounding writes " 9" for an hour) show as the
// reports print them, with their zero.
TEST_F(EmployeeTest, CardTimesShowWithTwoDigits) {
  const Date date = kWeekEnd - 2;
  card("111-11-1111", date, " 8", " 6", "1");
  card("111-11-1111", date, "15", "06", "9");
  std::vector<std::string> rows;
  vt().type("{Enter}{Enter}{F5}");
  snapshot(rows);
  vt().type("{Esc}{Esc}");
  tamain(host());
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[15].substr(13, 30), date.dtoc() + " \xB3 1  \xB3 08:06  \xB3 08:06");
  EXPECT_EQ(rows[16].substr(13, 30), date.dtoc() + " \xB3 9  \xB3 15:06  \xB3 15:06");
}

// The find box of the card list seeks in the card index, whose keys begin with the number: the employee's
// own number finds his first card, a text beyond his cards (another employee's, hidden by the list) is
// "End of File" with the highlighted card kept, Esc changes nothing.
TEST_F(EmployeeTest, CardFindBox) {
  for (int d : {-4, -3, -2}) card("111-11-1111", kWeekEnd + d, "08", "00", "1");
  card("222-22-2222", kWeekEnd - 2, "08", "00", "1");
  struct Case {
    const char* keys;
    bool end_of_file;
    Date highlighted;
  } cases[] = {
      {"F111-11-111", false, kWeekEnd - 4},  // ten characters fill the input: no Enter
      {"f0{Enter}", false, kWeekEnd - 4},
      {"Z2{Enter}", true, kWeekEnd - 2},
      {"X111{Esc}", false, kWeekEnd - 2},
  };
  for (const auto& c : cases) {
    std::string prompt, bar;
    vt().type("{Enter}{Enter}{F5}{Down}{Down}");
    vt().type(std::string(c.keys, 1));
    vt().then([&] { prompt = host().screen().row_text(16).substr(23, 23); });
    vt().type(c.keys + 1);
    if (c.end_of_file) expect_message("End of File");
    vt().then([&] { bar = host().screen().row_text(host().screen().row()).substr(13, 8); });
    vt().type("{Esc}{Esc}");
    tamain(host());
    EXPECT_EQ(prompt, "Enter Id to search for ") << c.keys;
    EXPECT_EQ(bar, c.highlighted.dtoc()) << c.keys;
  }
}

// Edit mode: the form starts from the highlighted card, the adjusted time follows the new minute, the card
// is rewritten in place (no duplicate check, no second card) and the change marks the data changed. Esc in
// an edit leaves the card and, for an employee who had cards, the list open.
TEST_F(EmployeeTest, CardEdit) {
  card("111-11-1111", kWeekEnd - 2, "07", "00", "1");
  std::vector<std::string> after_esc;
  vt().type("{Enter}{Enter}{F5}");
  vt().type("E{Enter}{Enter}0846{Enter}OVT{Enter}{Ctrl+W}");
  vt().type("E{Enter}{Enter}2359{Esc}");
  snapshot(after_esc);
  vt().type("{Esc}{Esc}");
  tamain(host());
  EXPECT_EQ(column("TACARDS", "ACTHR"), (std::vector<std::string>{"08"}));
  EXPECT_EQ(column("TACARDS", "ACTMIN"), (std::vector<std::string>{"46"}));
  EXPECT_EQ(column("TACARDS", "ADJHR"), (std::vector<std::string>{"09"}));
  EXPECT_EQ(column("TACARDS", "ADJMIN"), (std::vector<std::string>{"00"}));
  EXPECT_EQ(column("TACARDS", "TIMECODE"), (std::vector<std::string>{"OVT"}));
  EXPECT_EQ(column("TACARDS", "DATE"), (std::vector<std::string>{(kWeekEnd - 2).dtoc()}));
  EXPECT_EQ(column("TACARDS", "JOBCLASS"), (std::vector<std::string>{"CLERK "}));
  ASSERT_EQ(after_esc.size(), 25u);
  EXPECT_NE(after_esc[15].find("08:46"), std::string::npos) << after_esc[15];
  EXPECT_NE(after_esc[15].find("09:00"), std::string::npos) << after_esc[15];
  EXPECT_EQ(lookup("TNAMEM", "AAA", "GOHEAD"), "0");
}

TEST_F(EmployeeTest, CardInputsRefuseBadValues) {
  card("111-11-1111", kWeekEnd - 1, "07", "00", "1");
  vt().type("{Enter}{Enter}{F5}A");
  vt().type((kWeekEnd - 7).dtoc());
  expect_message("Date outside of current range");
  vt().type((kWeekEnd - 1).dtoc() + "X");  // not a punch code: the cursor stays without a message
  vt().type(
      "{Ctrl+Y}9"
      "24");
  expect_message("Invalid Hours entered 00-23");
  vt().type("{Ctrl+Y}1761");
  expect_message("Invalid Minutes entered 00-59");
  vt().type("{Esc}{Esc}{Esc}");
  tamain(host());
  EXPECT_EQ(column("TACARDS", "SOCSECNUM").size(), 1u);
}

TEST_F(EmployeeTest, ScheduleCreatedAndLeftWithEscStaysOnFile) {
  vt().type("{Enter}{Enter}{F4}");
  expect_message("Schedule not found", "Y");
  vt().type("{Esc}{Esc}");
  tamain(host());
  EXPECT_EQ(lookup("TASCHED", "111-11-1111", "DATE1"), (kWeekEnd - 6).dtoc());
  EXPECT_EQ(lookup("TASCHED", "111-11-1111", "DATE7"), kWeekEnd.dtoc());
  EXPECT_EQ(lookup("TASCHED", "111-11-1111", "COD3"), "REG");
  EXPECT_EQ(lookup("TASCHED", "111-11-1111", "JOB5"), "CLERK ");
}

TEST_F(EmployeeTest, ScheduleBlankCodeIsRefusedAndSaveWritesTheGrid) {
  vt().type("{Enter}{Enter}{F4}");
  expect_message("Schedule not found", "Y");
  vt().type(
      "0800"
      "1630"
      "{Ctrl+Y}{Enter}");
  expect_message("does not exist!");
  vt().type("OVT{Ctrl+W}{Esc}");
  tamain(host());
  EXPECT_EQ(lookup("TASCHED", "111-11-1111", "T11"), "08:00");
  EXPECT_EQ(lookup("TASCHED", "111-11-1111", "T12"), "16:30");
  EXPECT_EQ(lookup("TASCHED", "111-11-1111", "COD1"), "OVT");
}

TEST_F(EmployeeTest, PgDnInTheScheduleDeletesIt) {
  add("TASCHED", {{"SOCSECNUM", C("111-11-1111")}, {"COD1", C("REG")}, {"JOB1", C("CLERK")}});
  vt().type("{Enter}{Enter}{F4}{PgDn}");
  expect_message("Schedule will be deleted from the file", "Y");
  vt().type("{Esc}");
  tamain(host());
  EXPECT_EQ(lookup("TASCHED", "111-11-1111", "COD1"), "<none>");
}

}  // namespace
}  // namespace kestrel::employees::testing
