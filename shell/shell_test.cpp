/*
 * These tests drive sign-on, the main menu and the run-time error ending through a scripted
 * terminal, against a freshly installed data directory. Keys and callbacks are queued first, in
 * the order they are to happen, and only then is signon or run_main called to consume them. A
 * callback looks at the screen at its place in the script, so what it finds is either checked
 * there or kept in a local for after the run. Modules are stood in for by lambdas registered under
 * the procedure names the menu calls.
 */
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalog/password.h"
#include "catalog/tables.h"
#include "foundation/db/test_util.h"
#include "foundation/dos/settings.h"
#include "foundation/expr/errors.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::shell {
namespace {

// Each test gets its own directory and host. Tmp is declared before host, so the host is destroyed
// first, while its data directory still exists.
class SignonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog::install_directory(tmp.path(), Date::from_ymd(2026, 12, 16));
    HostOptions o;
    o.data_dir = tmp.path();
    // The printer setting points into the temporary directory, so that a test can read back what
    // was printed.
    o.settings = dos::fixed_settings({{"KESTREL_PRINTER", (tmp / "printer.prn").string()}});
    host = std::make_unique<Host>(std::move(o));
  }
  VirtualTerminal& term() { return *host->virtual_terminal(); }
  std::string row(int r) { return host->screen().row_text(r); }
  // Types the company code, Enter, and the password.
  void sign_on_keys(const std::string& company) {
    // Enter is needed after the company code even when it has three letters; the code alone does
    // not open the password box.
    term().type(company + "{Enter}");
    term().type(catalog::demo_password() + "{Enter}");
  }
  bool seen(const std::string& text) {
    // Searches row by row, so a text that wraps from one row to the next is not found.
    for (int r = 0; r < kScreenRows; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }

  db::testing::TempDir tmp;
  std::unique_ptr<Host> host;
};

TEST_F(SignonTest, ScreenGreetingHintAndSignOn) {
  // Queued before any key, so this runs on the first screen, before the company code is typed.
  term().then([&] {
    const std::string greeting = "WELCOME TO KESTREL Time and Attendance      ";
    // The six trailing blanks count in the centring: the text is 44 long, so it starts at column
    // (80 - 44) / 2 = 18.
    EXPECT_EQ(row(15).substr((80 - greeting.size()) / 2, greeting.size()), greeting);
    EXPECT_EQ(row(16).substr(16, 30), "Please enter the COMPANY Code ");
    EXPECT_EQ(row(17).substr(14, first_time_hint().size()), first_time_hint());
    EXPECT_NE(first_time_hint().find("\"" + catalog::demo_password() + "\""), std::string::npos);
  });
  // The code is typed in small letters; the checks after signon expect it in capitals.
  term().type("aaa{Enter}" + catalog::demo_password());
  term().then([&] {
    // The password box shows nothing of what was typed.
    EXPECT_NE(row(18).find("Enter password:"), std::string::npos);
    EXPECT_EQ(row(18).find(catalog::demo_password()), std::string::npos);
  });
  term().type("{Enter}");
  signon(*host);
  EXPECT_EQ(comp(*host), "AAA");
  EXPECT_EQ(ws_comp(*host), "AAA");
  EXPECT_FALSE(asdte(*host).empty());
  // Sign-on leaves its table open in the current area and the hiding of deleted records switched
  // on.
  EXPECT_TRUE(host->area().used());
  EXPECT_TRUE(host->db_settings().deleted);
}

TEST_F(SignonTest, CompanyCodeWaitsForEnter) {
  // Three letters fill the code but do not open the password box: the Enter everyone presses next ends the
  // code instead of spending a try on a blank password.
  term().type("AAA");
  term().then([&] {
    EXPECT_EQ(row(18).find("Enter password:"), std::string::npos);
    // The prompt takes 30 columns from column 16, so the code is typed at column 16 + 30 = 46.
    EXPECT_EQ(row(16).substr(46, 3), "AAA");
  });
  term().type("{Enter}");
  term().then([&] { EXPECT_NE(row(18).find("Enter password:"), std::string::npos); });
  term().type(catalog::demo_password() + "{Enter}");
  signon(*host);
  EXPECT_EQ(comp(*host), "AAA");
  // A tone of frequency 60 is the trace a failed try leaves, so its absence shows that the Enter
  // after the third letter cost nothing.
  for (const Tone& t : host->keyboard().tones()) EXPECT_NE(t.frequency, 60) << "a password try failed";
  // Sign-on left a table open; everything is closed before area 1 is used again to add a second
  // company.
  host->db().close_all();

  // A shorter code is ended by Enter as before.
  db::WorkArea& t = catalog::use(*host, 1, "TNAMEM");
  t.append_blank();
  t.put("COMPANY", Value::chr("B"));
  t.put("PASSW", Value::chr(catalog::hash_password("bee")));
  host->db().close_all();
  term().type("b{Enter}bee{Enter}");
  signon(*host);
  // The one-letter code comes back padded to three characters.
  EXPECT_EQ(comp(*host), "B  ");
}

TEST_F(SignonTest, HintOnlyWhileTheDemoPasswordHolds) {
  db::WorkArea& t = catalog::use(*host, 1, "TNAMEM");
  // The assertion stops the test if the company is missing, since the put below writes to whatever
  // record is current.
  ASSERT_TRUE(t.seek(Value::chr("AAA")));
  t.put("PASSW", Value::chr(catalog::hash_password("secret")));
  host->db().close_all();
  // The hint quotes the demo password, so it has to go once the company's stored hash is for
  // another one.
  term().then([&] { EXPECT_EQ(row(17).find("first time user"), std::string::npos); });
  term().type("AAA{Enter}secret{Enter}");
  signon(*host);
  EXPECT_EQ(comp(*host), "AAA");
}

TEST_F(SignonTest, FailedSignOnsEndTheProgram) {
  // The keys of one failed sign-on, the exit status it must give and whether the abort message
  // must have been shown.
  struct Case {
    std::string keys;
    int status;
    bool aborted_message;
  };
  // Esc at the company code is a normal exit with status 0, while an unknown company fails at
  // once. At the password, three failures end the program, and an Esc counts as one just as a
  // wrong word does. The x after each failure answers its message.
  for (const Case& c : {Case{"{Esc}", 0, false}, Case{"QQ{Enter}", 1, true},
                        Case{"AAA{Enter}one{Enter}x two{Enter}x three{Enter}x", 1, true},
                        Case{"AAA{Enter}{Esc}x{Esc}x{Esc}x", 1, true}}) {
    // A case may end before its script is used up, as the Esc case can. What is left must go,
    // because its callback refers to the local flag of the previous pass.
    term().clear_script();
    bool aborted = false;
    term().type(c.keys);
    // The flag keeps its false value if the program ends without asking for another key.
    term().then([&] { aborted = seen("Logon attempt aborted"); });
    term().type("x");
    try {
      signon(*host);
      // Signon reports failure by throwing EndProgram, so a plain return here means the case
      // signed on.
      ADD_FAILURE() << c.keys << " signed on";
    } catch (const EndProgram& end) {
      EXPECT_EQ(end.status(), c.status) << c.keys;
    }
    EXPECT_EQ(aborted, c.aborted_message) << c.keys;
    host->db().close_all();
  }
}

TEST_F(SignonTest, WrongPasswordSaysSo) {
  bool invalid = false;
  term().type("AAA{Enter}wrong{Enter}");
  term().then([&] { invalid = seen("Invalid password"); });
  // Answers the message, so that the correct password after it goes into the password box.
  term().type("x");
  term().type(catalog::demo_password() + "{Enter}");
  signon(*host);
  EXPECT_TRUE(invalid);
  // A blank password is refused for either value of the last argument.
  EXPECT_FALSE(pass_chk(*host, "", 0));
  EXPECT_FALSE(pass_chk(*host, "", 23));
}

TEST(Dispatch, NamesOfTheMainMenuChoices) {
  // Item 1 is the quit item and 11 lies past the last one; both give an empty name, while 2 to 10
  // name procedures.
  EXPECT_EQ(dispatch_name(1), "");
  EXPECT_EQ(dispatch_name(2), "TAMAIN");
  EXPECT_EQ(dispatch_name(5), "ENDPERD");
  EXPECT_EQ(dispatch_name(9), "RW");
  EXPECT_EQ(dispatch_name(10), "UTMENU");
  EXPECT_EQ(dispatch_name(11), "");
}

TEST_F(SignonTest, MainMenuRunsModulesAndQuits) {
  int ran = 0;
  // TAMAIN is the name dispatch_name gives for item 2, so this lambda runs when that item is
  // chosen.
  host->add_procedure("TAMAIN", [&](Host& h) {
    ++ran;
    // A module that leaves tables open and changes the company record.
    h.db().close_all();
    db::WorkArea& t = catalog::use(h, 3, "TNAMEM");
    t.seek(Value::chr("AAA"));
    // The menu must read the company record again after a module returns: the next callback looks
    // for this 42 in the heading.
    t.put("CURPERD", Value::num(42));
  });
  sign_on_keys("AAA");
  term().then([&] {
    EXPECT_EQ(row(8).substr(26, 28), " QUIT EXIT from System      ");
    EXPECT_EQ(row(18).substr(26, 28), " UT. Utility Menu           ");
    EXPECT_EQ(row(4).substr(31, 9), "Week end ");
  });
  term().type("{Down}{Enter}");  // EM
  term().then([&] { EXPECT_NE(row(2).find("Period:42"), std::string::npos); });
  // The highlight stays on the item just run, so one Down from item 2 reaches item 3.
  term().type("{Down}{Enter}");  // VR: not registered
  bool refused = false;
  term().then([&] { refused = seen("Not available in this version"); });
  // The x answers the refusal and Esc leaves the menu, which counts as a normal end with code 0.
  term().type("x{Esc}");
  ExitStatus end = run_main(*host);
  EXPECT_EQ(end.code, 0) << end.message;
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(host->area(1).used());
}

TEST_F(SignonTest, SleIsSharedWithSubMenus) {
  host->add_procedure("UTMENU", [](Host& h) {
    // SLE holds the highlighted item for whichever menu is running. The main menu was on item 10,
    // beyond this menu's five items, so the sub menu starts by setting it to 1.
    h.memvars().set("SLE", Value::num(1));
    const std::vector<MenuItem> items = {
        {" QUIT", ""}, {" RE", "a"}, {" BK", "b"}, {" RS", "c"}, {" XX", "d"}};
    // Choosing item 1 returns 1 and ends the loop, which returns to the main menu.
    while (menu_pass(h, " Utility Menu ", 6, 13, items) > 1) {
    }
  });
  sign_on_keys("AAA");
  term().type("{End}{Enter}");  // UT
  // The enhanced attribute marks the highlighted item; here it must be on the sub menu's first
  // row.
  term().then([&] { EXPECT_EQ(host->screen().at(7, 26).attr, host->screen().enhanced()); });
  term().type("{Enter}");  // its quit item
  // Back in the main menu on item 1.
  term().then([&] { EXPECT_EQ(host->screen().at(8, 27).attr, host->screen().enhanced()); });
  term().type("{Enter}");
  EXPECT_EQ(run_main(*host).code, 0);
}

TEST_F(SignonTest, PracticeSwitchAndMissingPracticeData) {
  sign_on_keys("ZZZ");
  term().type("{Esc}");
  // Only the index is removed, and the run must build it again. Below, the table itself is
  // removed, which ends the program with a message instead.
  std::filesystem::remove(tmp / "zzz" / "TNAMEM.NTX");
  EXPECT_EQ(run_main(*host).code, 0);
  EXPECT_EQ(host->data_dir().filename(), "zzz");
  EXPECT_TRUE(std::filesystem::exists(tmp / "zzz" / "TNAMEM.NTX"));

  // The first host's data directory has moved to the practice directory, so the second case needs
  // a host that starts from the main one.
  HostOptions o;
  o.data_dir = tmp.path();
  Host second(std::move(o));
  std::filesystem::remove(tmp / "zzz" / "TNAMEM.DBF");
  bool told = false;
  second.virtual_terminal()->type("ZZZ{Enter}" + catalog::demo_password() + "{Enter}");
  second.virtual_terminal()->then([&] {
    told = second.screen().row_text(12).find("Practice system not installed, Please reinstall") !=
           std::string::npos;
  });
  ExitStatus end = run_main(second);
  EXPECT_EQ(end.code, 1) << end.message;
  EXPECT_TRUE(told) << end.message;
}

TEST_F(SignonTest, RunTimeErrorWritesRowZeroAndEnds) {
  host->add_procedure("TAMAIN", [](Host& h) {
    // Output is left directed at the printer on purpose: the error line must still reach the
    // screen, and the route must be reset afterwards.
    h.route().device_printer = true;
    h.call("NO_SUCH_PROC");
  });
  sign_on_keys("AAA");
  term().type("{Down}{Enter}");
  ExitStatus end = run_main(*host);
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "Proc TAMAIN line 0, Undefined procedure NO_SUCH_PROC");
  EXPECT_EQ(row(0).substr(0, end.message.size()), end.message);
  EXPECT_FALSE(host->route().device_printer);
  EXPECT_FALSE(host->area(1).used());
}

// Reads the record count of a table's header straight from its file.
uint32_t header_count(const std::filesystem::path& dbf) {
  const std::string bytes = db::testing::read_file(dbf);
  // A file too short to hold the count gives 0, which the caller's check for more than zero
  // records then catches.
  if (bytes.size() < 8) return 0;
  uint32_t n = 0;
  // The count is stored low byte first in bytes 4 to 7, so the loop starts at the high end: bytes
  // 5, 1, 0, 0 give 1 * 256 + 5 = 261. The cast to uint8_t keeps bytes above 127 from turning
  // negative.
  for (int i = 7; i >= 4; --i) n = n * 256 + static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
  return n;
}

TEST_F(SignonTest, RunTimeErrorsOfEachKindEndTheProgram) {
  const std::filesystem::path jobc = tmp / "TAJOBC.DBF";
  // Taken before the cases run, as the base for the two records the table case appends.
  const uint32_t jobs = header_count(jobc);
  ASSERT_GT(jobs, 0u);
  struct Case {
    const char* what;
    std::function<void(Host&)> module;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"expression",
       [](Host& h) {
         h.keyboard().set_line(12);
         h.eval("1 + 'a'");
       },
       "Proc TAMAIN line 12, Type mismatch"},
      {"undefined name",
       [](Host& h) {
         h.keyboard().set_line(7);
         h.eval("MNOSUCH + 1");
       },
       "Proc TAMAIN line 7, Undefined variable MNOSUCH"},
      {"table, with an append in progress",
       [](Host& h) {
         // Two records are appended and the second is still unfinished when the put to a missing
         // field throws; both must survive the error ending.
         db::WorkArea& a = catalog::use(h, 5, "TAJOBC");
         a.append_blank();
         a.put("CODE", Value::chr("NEWJOB"));
         a.append_blank();
         a.put("CODE", Value::chr("LASTJB"));
         h.keyboard().set_line(140);
         a.put("NOFIELD", Value::num(1));
       },
       "Proc TAMAIN line 140, TAJOBC: no field NOFIELD"},
      {"while printing",
       [](Host& h) {
         waiton(h);
         ASSERT_TRUE(printok(h));
         setprt(h, "S");
         // The first page is out when the second fails.
         h.dev_say(2, 10, "A REPORT LINE");
         // Sends the first page out, so the printed file can be told apart from the second page,
         // which is still being built when the error comes.
         h.printer().eject();
         h.dev_say(2, 10, "PAGE TWO");
         // Both routes are moved away from their normal state so that the checks after the run
         // prove they were put back.
         h.route().printer = true;
         h.route().console = false;
         h.keyboard().set_line(3);
         h.eval("MNOSUCH");
       },
       "Proc TAMAIN line 3, Undefined variable MNOSUCH"},
  };
  for (const Case& c : cases) {
    // The same host runs every case, so each pass drops leftover keys, registers its own TAMAIN
    // and signs on afresh.
    term().clear_script();
    host->add_procedure("TAMAIN", c.module);
    sign_on_keys("AAA");
    term().type("{Down}{Enter}");
    ExitStatus end = run_main(*host);
    EXPECT_EQ(end.code, 1) << c.what;
    EXPECT_EQ(end.message, c.line) << c.what;
    // The rest of the row must be blank, which shows that nothing of the menu is left beside the
    // message.
    EXPECT_EQ(row(0), c.line + std::string(80 - c.line.size(), ' ')) << c.what;
    // Output is the screen's again, and no table is left open.
    EXPECT_FALSE(host->route().device_printer) << c.what;
    EXPECT_FALSE(host->route().printer) << c.what;
    EXPECT_TRUE(host->route().console) << c.what;
    for (int n = 1; n <= db::WorkAreas::kMaxAreas; ++n) EXPECT_FALSE(host->area(n).used()) << c.what << n;
  }
  // The records appended before the table error are all counted in the header and readable.
  EXPECT_EQ(header_count(jobc), jobs + 2);
  // Without indexes the table is in record order, so the bottom record's number equals the number
  // of records.
  db::WorkArea& a = catalog::use(*host, 1, "TAJOBC", {.exclusive = true, .alias = {}, .with_indexes = false});
  a.go_bottom();
  EXPECT_EQ(a.recno(), jobs + 2);
  EXPECT_EQ(a.get("CODE").str(), "LASTJB");
  // The error line went to the screen only; the report's finished page went to the printer.
  const std::string printed = db::testing::read_file(tmp / "printer.prn");
  EXPECT_EQ(printed.find("Proc TAMAIN"), std::string::npos) << printed;
  EXPECT_NE(printed.find("A REPORT LINE"), std::string::npos) << printed;
}

// The error that ends the program goes to standard error whole: a file named by the path it was opened
// under, however long; only row 0 is cut at the screen's 80 columns.
TEST_F(SignonTest, RunTimeErrorPastEightyColumnsEndsWithTheWholeText) {
  // Nothing is created under this path; the module throws the open error itself, so only the
  // length of the text matters.
  const std::filesystem::path file =
      tmp.path() / "a directory name long enough to pass the screen's width" / "and below it" / "TAWORK.DBF";
  host->add_procedure("TAMAIN", [file](Host&) { throw db::OpenError(file, "file not found"); });
  sign_on_keys("AAA");
  term().type("{Down}{Enter}");
  ExitStatus end = run_main(*host);
  EXPECT_EQ(end.code, 1);
  EXPECT_EQ(end.message, "Proc TAMAIN line 0, " + file.string() + ": file not found");
  // Guards the test itself: with a shorter message the check of the cut row below would prove
  // nothing.
  ASSERT_GT(end.message.size(), 80u);
  EXPECT_EQ(row(0), end.message.substr(0, 80));
}

TEST(ErrorLine, EachKindOfError) {
  // The expression's source text is not part of the line. An undefined name is added after the
  // message, and other exceptions give just their what() text.
  EXPECT_EQ(error_line(ExpressionError("Type mismatch", "a+1"), "TIMCREP", 12),
            "Proc TIMCREP line 12, Type mismatch");
  EXPECT_EQ(error_line(UndefinedNameError("Undefined variable", "x", "MWORKR"), "P", 3),
            "Proc P line 3, Undefined variable MWORKR");
  EXPECT_EQ(error_line(std::runtime_error("disk full"), "P", 0), "Proc P line 0, disk full");
}

TEST_F(SignonTest, SecondProgramOnTheSameDataGetsTheOpenError) {
  // The first host holds the company table exclusively, so the second fails to open it before any
  // key is needed; none is scripted.
  catalog::use(*host, 1, "TNAMEM", {.exclusive = true, .alias = {}, .with_indexes = true});
  HostOptions o;
  o.data_dir = tmp.path();
  Host second(std::move(o));
  ExitStatus end = run_main(second);
  EXPECT_EQ(end.code, 1);
  EXPECT_NE(end.message.find("TNAMEM"), std::string::npos) << end.message;
}

}  // namespace
}  // namespace kestrel::shell
