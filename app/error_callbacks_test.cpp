// The program's open-error and print-error boxes outside the query writer: the whole program on the demo
// data, signed on through the main menu, with the callbacks the interactive program sets.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "app/modules.h"
#include "catalog/password.h"
#include "catalog/table_run.h"
#include "catalog/tables.h"
#include "foundation/db/test_util.h"
#include "foundation/dos/settings.h"
#include "foundation/print/printer.h"
#include "foundation/term/virtual_terminal.h"
#include "query/register.h"
#include "shell/listing.h"
#include "shell/shell.h"

namespace kestrel {
namespace {

class ErrorCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog::install_directory(tmp.path(), Date::from_ymd(2026, 12, 16));
    HostOptions o;
    o.data_dir = tmp.path();
    o.settings =
        dos::fixed_settings({{"KESTREL_PRINTER", printer_file().string()}, {"KESTREL_PRINTER_RAW", "1"}});
    host = std::make_unique<Host>(std::move(o));
    register_modules(*host);
    query::use_error_callbacks(*host);
  }

  std::filesystem::path printer_file() const { return tmp / "printer.prn"; }
  VirtualTerminal& term() { return *host->virtual_terminal(); }
  bool seen(const std::string& text) {
    for (int r = 0; r < kScreenRows; ++r)
      if (host->screen().row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  // Checks, when the next key is read, that every text is on the screen.
  void expect_seen(std::vector<std::string> texts) {
    term().then([this, texts] {
      for (const std::string& t : texts) EXPECT_TRUE(seen(t)) << "not on screen: " << t;
    });
  }
  void sign_on() {
    term().type("AAA{Enter}");
    term().type(catalog::demo_password() + "{Enter}");
  }
  int64_t records(const std::string& table) {
    host->db().close_all();
    const int64_t n = catalog::use(*host, 1, table).lastrec();
    host->db().close_all();
    return n;
  }

  db::testing::TempDir tmp;
  std::unique_ptr<Host> host;
};

// A table the system will not open ends the module in the open-error box (with the DOS error's message), not
// the program: after the key every table is closed and the main menu goes on.
TEST_F(ErrorCallbacks, ATableTheSystemRefusesEndsTheModuleInTheOpenErrorBox) {
  // A directory in place of the employee table: opening it for writing is refused (EISDIR, access denied).
  std::filesystem::remove(tmp / "PERSNL.DBF");
  std::filesystem::create_directory(tmp / "PERSNL.DBF");
  sign_on();
  term().type("{Down}{Enter}");  // EM
  expect_seen({"An error has occurred opening", "the file: PERSNL.DBF",
               "Access denied - file may be Read Only", "Press any key to exit ..."});
  term().type(" ");
  bool menu = false;
  term().then([&] {
    menu = seen(" EM. Employee Files ") && !seen("An error has occurred opening");
    for (int n = 2; n <= db::WorkAreas::kMaxAreas; ++n) EXPECT_FALSE(host->area(n).used()) << n;
  });
  term().type("{Esc}");
  const shell::ExitStatus end = shell::run_main(*host);
  EXPECT_EQ(end.code, 0) << end.message;
  EXPECT_TRUE(menu);
  EXPECT_EQ(term().pending(), 0u);
}

// The box comes after the module has unwound: a run it was in is rolled back, never half committed, and
// closing every table loses nothing.
TEST_F(ErrorCallbacks, ARunCutOffByAnOpenErrorIsUndoneBeforeTheBox) {
  const int64_t jobs = records("TAJOBC");
  std::filesystem::remove(tmp / "TAHOLD.DBF");
  int64_t during = 0;
  host->add_procedure("TAMAIN", [&](Host& h) {
    catalog::TableRun run(h, "test run");
    db::WorkArea& a = catalog::use(h, 5, "TAJOBC");
    a.append_blank();
    a.put("CODE", Value::chr("NEWJOB"));
    a.flush();
    during = a.lastrec();
    catalog::use(h, 6, "TAHOLD");
    run.commit();
  });
  sign_on();
  term().type("{Down}{Enter}");
  expect_seen({"the file: TAHOLD.DBF", "DOS Error 2"});
  term().type(" {Esc}");
  EXPECT_EQ(shell::run_main(*host).code, 0);
  EXPECT_EQ(during, jobs + 1);
  EXPECT_EQ(records("TAJOBC"), jobs);
  EXPECT_FALSE(std::filesystem::exists(tmp / "KESTREL.JNL"));
}

// A lock another program holds is not an open error: the module ends with the table's name and the program
// that holds it, and this program goes on at the main menu.
TEST_F(ErrorCallbacks, ATableInUseEndsTheModuleNotTheProgram) {
  HostOptions o;
  o.data_dir = tmp.path();
  o.settings = dos::fixed_settings({});
  Host other(std::move(o));
  catalog::use(other, 1, "PERSNL", {.exclusive = true, .alias = {}, .with_indexes = false});
  sign_on();
  term().type("{Down}{Enter}");  // EM
  bool named = false;
  term().then(
      [&] { named = seen("PERSNL.DBF: in use by another") && !seen("An error has occurred opening"); });
  term().type(" ");
  bool menu = false;
  term().then([&] { menu = seen(" EM. Employee Files ") && !seen("PERSNL.DBF: in use by another"); });
  term().type("{Esc}");
  const shell::ExitStatus end = shell::run_main(*host);
  EXPECT_EQ(end.code, 0) << end.message;
  EXPECT_TRUE(named);
  EXPECT_TRUE(menu);
}

// The printed report every listing goes through, on a printer file that cannot grow past a limit until the
// user "corrects the problem": the print-error box, then the write tried again or the report cancelled.
class PrintErrors : public ErrorCallbacks {
 protected:
  void SetUp() override {
    ErrorCallbacks::SetUp();
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_limit_);
  }
  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Files of this process cannot grow past `bytes` (writes past it fail with EFBIG) until unlimit().
  void limit_files(rlim_t bytes) {
    rlimit l = old_limit_;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  void unlimit() { setrlimit(RLIMIT_FSIZE, &old_limit_); }

  static void body(shell::PageSink& page) {
    for (int i = 1; i <= 120; ++i) {
      if (i % 60 == 1 && i > 1) page.eject();
      page.say((i - 1) % 60 + 1, 1, "LINE " + std::to_string(i) + std::string(90, '.'));
    }
  }

  rlimit old_limit_{};
  void (*old_handler_)(int) = SIG_DFL;
};

TEST_F(PrintErrors, RetryAfterTheProblemIsCorrectedPrintsTheWholeReportOnce) {
  limit_files(3000);
  expect_seen({" Error writing to the printer!", " Press [Esc] to cancel print ",
               "Correct the problem, then press", "any other key to continue ... "});
  term().type(" ");  // nothing corrected yet: the write fails again and the box comes back
  expect_seen({" Error writing to the printer!"});
  term().then([&] { unlimit(); });
  term().type(" ");
  shell::PrinterPages out(*host);
  const shell::ListingOutcome outcome = shell::run_listing(*host, out, body);
  EXPECT_EQ(outcome, shell::ListingOutcome::kPrinted);
  EXPECT_FALSE(host->print_halted());
  const std::string printed = db::testing::read_file(printer_file());
  for (int i = 1; i <= 120; ++i) {
    // Each line once, whole, and ended (a page's last line by the form feed).
    const std::string line = "LINE " + std::to_string(i) + std::string(90, '.');
    const size_t at = printed.find(line);
    ASSERT_NE(at, std::string::npos) << i;
    EXPECT_TRUE(printed.compare(at + line.size(), 2, "\r\n") == 0 || printed[at + line.size()] == '\f') << i;
    EXPECT_EQ(printed.find(line, at + 1), std::string::npos) << i;
  }
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 2);
  EXPECT_EQ(term().pending(), 0u);
}

// A destination that will not open part-way (the report file's directory gone): once it is back, the retry
// makes the failed call again, so its line is not lost.
TEST_F(ErrorCallbacks, ARetryAfterTheDestinationWouldNotOpenPrintsTheLine) {
  const std::filesystem::path dir = tmp / "spool";
  std::filesystem::create_directory(dir);
  host->printer().set_destination(print::Destination::to_file(dir / "report.prn"));
  expect_seen({" Error writing to the printer!", "No such file or directory"});
  term().then([&] { std::filesystem::create_directory(dir); });
  term().type(" ");
  shell::PrinterPages out(*host);
  const shell::ListingOutcome outcome = shell::run_listing(*host, out, [&](shell::PageSink& page) {
    page.say(1, 1, "FIRST PAGE");
    page.eject();
    host->printer().close();
    std::filesystem::rename(dir / "report.prn", tmp / "first.prn");
    std::filesystem::remove(dir);
    page.say(1, 1, "SECOND PAGE");
  });
  EXPECT_EQ(outcome, shell::ListingOutcome::kPrinted);
  EXPECT_NE(db::testing::read_file(dir / "report.prn").find("SECOND PAGE"), std::string::npos);
  EXPECT_EQ(term().pending(), 0u);
}

TEST_F(PrintErrors, EscCancelsTheReportWithoutASecondBox) {
  limit_files(3000);
  expect_seen({" Error writing to the printer!"});
  term().type("{Esc}");  // the one key: a second box (the printer error dialog) would find none
  shell::PrinterPages out(*host);
  const shell::ListingOutcome outcome = shell::run_listing(*host, out, body);
  unlimit();
  EXPECT_EQ(outcome, shell::ListingOutcome::kFailed);
  EXPECT_TRUE(host->print_halted());
  EXPECT_FALSE(seen(" Error writing to the printer!"));
  EXPECT_FALSE(host->route().device_printer);
  EXPECT_FALSE(host->printer().is_open());
  EXPECT_EQ(term().pending(), 0u);
  EXPECT_LE(db::testing::read_file(printer_file()).size(), 3000u);
}

// A report of a menu module: the employee master printout on a printer that takes nothing. Esc at the
// print-error box cancels it, and the employee list goes on without a second box.
TEST_F(ErrorCallbacks, APrinterThatFailsInTheMasterPrintoutIsCancelledAtTheBox) {
  host->printer().set_destination(print::Destination::to_file("/dev/full"));
  sign_on();
  term().type("{Down}{Enter}");  // EM
  term().type("{Enter}{Enter}");
  term().type("{F3}{Enter}{Enter}{Ctrl+Y}2");
  expect_seen({" Error writing to the printer!", " Press [Esc] to cancel print ", "No space left on device"});
  term().type(" ");  // /dev/full stays full: the box again
  expect_seen({" Error writing to the printer!"});
  term().type("{Esc}");
  bool list = false;
  term().then([&] { list = !seen("Printer Error") && !seen(" Error writing to the printer!"); });
  term().type("{Esc}{Esc}");
  shell::run_main(*host);
  EXPECT_TRUE(list) << host->screen().row_text(12);
  EXPECT_FALSE(host->route().device_printer);
  EXPECT_FALSE(host->printer().is_open());
}

}  // namespace
}  // namespace kestrel
