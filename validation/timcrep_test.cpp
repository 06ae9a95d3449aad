#include "validation/timcrep.h"

#include <gtest/gtest.h>

#include "foundation/db/transaction.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/dialogs.h"
#include "validation/register.h"
#include "validation/test_fixture.h"

namespace kestrel::validation {
namespace {

using namespace testing;

// Stands in for the employee module's corporate access check: every company but "XYZ" may be selected.
void corpac_refusing_xyz(Host& host) {
  host.registry().add("CORPAC", [&host](std::vector<Value>&) {
    const Value* ws = host.memvars().value("WS_COMP");
    if (ws && rtrim(ws->str()) == "XYZ") {
      shell::error_box(host, "Corporate access denied for this company " + shell::comp(host));
      return Value::logical(false);
    }
    return Value::logical(true);
  });
}

void sign_on(Host& host, std::string company, Date asdte) {
  shell::declare_session(host);
  shell::set_session_text(host, "COMP", std::move(company));
  host.memvars().set("ASDTE", Value::date(asdte));
  corpac_refusing_xyz(host);
  register_validation(host);
}

std::string digits(Date d) {
  std::string s = d.dtoc();
  return s.substr(0, 2) + s.substr(3, 2) + s.substr(6, 2);
}

bool screen_shows(Host& host, std::string_view text) {
  return host.virtual_terminal()->text().find(text) != std::string::npos;
}

struct ScreenFixture {
  ScreenFixture() : f("screen") {
    small_week(f);
    sign_on(f.host(), "ABC", mon() + 6);
    before = f.stored_cards();
  }
  VirtualTerminal& term() { return *f.host().virtual_terminal(); }
  bool printed() { return std::filesystem::exists(f.dir() / "report.prn"); }
  TableFixture f;
  std::vector<std::string> before;
};

TEST(SelectionScreen, EscLeavesEverythingAsItWas) {
  for (const char* keys : {"{Esc}", "030424{Esc}", "030424031024{Esc}"}) {
    ScreenFixture s;
    s.term().then([&] {
      EXPECT_TRUE(screen_shows(s.f.host(), "Week end 03/10/24"));
      EXPECT_TRUE(screen_shows(s.f.host(), "Enter Date Range        From:"));
      EXPECT_TRUE(screen_shows(s.f.host(), "Print by 'A'lpha or 'S'ocial order?"));
    });
    s.term().type(keys);
    s.f.host().call("TIMCREP");
    EXPECT_EQ(s.term().pending(), 0u) << keys;
    EXPECT_FALSE(s.printed()) << keys;
    EXPECT_EQ(s.f.stored_cards(), s.before) << keys;
    EXPECT_EQ(s.f.gohead("ABC"), "2") << keys;
  }
}

TEST(SelectionScreen, RefusalsKeepTheFormAndItsValues) {
  ScreenFixture s;
  // Eight days: refused, the form again with the dates kept.
  s.term().type("030424031124{PgDn}");
  s.term().then([&] { EXPECT_TRUE(screen_shows(s.f.host(), std::string(kRangeTooLong))); });
  s.term().type(" ");
  s.term().then([&] {
    EXPECT_TRUE(screen_shows(s.f.host(), "03/04/24"));
    EXPECT_TRUE(screen_shows(s.f.host(), "03/11/24"));
  });
  // A company the signed-on one may not select: refused in its field.
  s.term().type("{Down}031024XYZ");
  s.term().then(
      [&] { EXPECT_TRUE(screen_shows(s.f.host(), "Corporate access denied for this company ABC")); });
  s.term().type(" {Home}ALL{PgDn}");
  // "Selection complete" answered no: the form once more; then yes.
  s.term().then([&] { EXPECT_TRUE(screen_shows(s.f.host(), std::string(kSelectionComplete))); });
  s.term().type("{Esc}xN{End}{PgDn}");
  s.term().then([&] { EXPECT_TRUE(screen_shows(s.f.host(), std::string(kSelectionComplete))); });
  s.term().type("y");
  // The end of the run says where the report went.
  s.term().then([&] {
    EXPECT_TRUE(screen_shows(s.f.host(), "Report printed to "));
    EXPECT_TRUE(screen_shows(s.f.host(), "report.prn - Hit any key"));
  });
  s.f.host().call("TIMCREP");
  EXPECT_EQ(s.term().pending(), 0u);
  ASSERT_TRUE(s.printed());
  const std::string report = read_text(s.f.dir() / "report.prn");
  EXPECT_NE(report.find("Date Range: 03/04/24 - 03/10/24 Comp: ALL"), std::string::npos);
  EXPECT_NE(report.find("Baker,Ann"), std::string::npos);
  EXPECT_NE(report.find('\f'), std::string::npos);
  EXPECT_EQ(s.f.stored_cards().size(), s.before.size() + 6);
  EXPECT_EQ(s.f.gohead("ABC"), "0");
}

TEST(SelectionScreen, ABackwardRangeAndAnUnknownCompanyAreAskedForAgain) {
  ScreenFixture s;
  s.term().type("031024030424{PgDn}");
  s.term().then([&] { EXPECT_TRUE(screen_shows(s.f.host(), std::string(kRangeBackwards))); });
  s.term().type(" {Home}030424031024QQQ{PgDn}");
  s.term().then([&] { EXPECT_TRUE(screen_shows(s.f.host(), "Company QQQ does not exist!")); });
  s.term().type(" {Esc}");
  s.f.host().call("TIMCREP");
  EXPECT_EQ(s.term().pending(), 0u);
  EXPECT_FALSE(s.printed());
  EXPECT_EQ(s.f.stored_cards(), s.before);
  EXPECT_EQ(s.f.gohead("ABC"), "2");
}

TEST(SelectionScreen, EmptyDatesAreAskedForAgain) {
  ScreenFixture s;
  s.term().type("{PgDn}");
  s.term().then([&] { EXPECT_TRUE(screen_shows(s.f.host(), std::string(kRangeIncomplete))); });
  s.term().type(" {Esc}");
  s.f.host().call("TIMCREP");
  EXPECT_EQ(s.term().pending(), 0u);
  EXPECT_FALSE(s.printed());
}

TEST(SelectionScreen, CompanyWorkruleAndOrderReachTheRun) {
  ScreenFixture s;
  s.term().type("030424031024abcw2a");
  s.term().type("y");
  s.f.host().call("TIMCREP");
  const std::string report = read_text(s.f.dir() / "report.prn");
  EXPECT_NE(report.find("Sequence: Name Workrule: W2 Date Range: 03/04/24 - 03/10/24 Comp: ABC"),
            std::string::npos)
      << report.substr(0, 800);
  EXPECT_NE(report.find("Dunn,Cy"), std::string::npos);
  EXPECT_EQ(report.find("Baker,Ann"), std::string::npos);
}

// The demo data directory: the validation of its week flags the exceptions the demo staff was made for and
// records the status in the company record.
TEST(TimcrepEndToEnd, DemoWeekToAPrinterFile) {
  const Date today = day(2026, 3, 4);
  const std::filesystem::path dir = fresh_dir("demo");
  catalog::install_directory(dir, today);
  {
    std::unique_ptr<Host> host = host_on(dir, today);
    shell::declare_session(*host);
    catalog::use(*host, 1, "TNAMEM");
    ASSERT_TRUE(host->area().seek(Value::chr("AAA")));
    host->area().put("GOHEAD", Value::chr("2"));
    host->area().commit();
    shell::set_session_text(*host, "COMP", "AAA");
    shell::load_session(*host);
    host->db().close_all();
    const Date asdte = shell::asdte(*host);
    ASSERT_FALSE(asdte.empty());
    corpac_refusing_xyz(*host);
    register_validation(*host);
    host->virtual_terminal()->type(digits(asdte - 6) + digits(asdte) + "{PgDn}y");
    host->call("TIMCREP");
    EXPECT_EQ(host->virtual_terminal()->pending(), 0u);

    const std::string report = read_text(dir / "report.prn");
    EXPECT_NE(report.find("Time Card Report"), std::string::npos);
    EXPECT_NE(report.find("Kestrel"), std::string::npos) << report.substr(0, 400);
    // Error lines are marked, and the demo week's kinds of exception show in their cells.
    EXPECT_NE(report.find("    *      |"), std::string::npos);
    for (const char* code : {"|SL |", "|IJ |", "|TJ |", "|OT |", "Total->", "Weekly Overtime ->"}) {
      EXPECT_NE(report.find(code), std::string::npos) << code;
    }
    EXPECT_EQ(report.back(), '\f');

    catalog::use(*host, 1, "TNAMEM");
    ASSERT_TRUE(host->area().seek(Value::chr("AAA")));
    EXPECT_EQ(host->area().get("GOHEAD").str(), "0");  // errors found under "Force VR/TS?"
    host->db().close_all();
  }
  std::filesystem::remove_all(dir);
}

// A printer that fails part way (a command that ends at once, one that stops reading after 100 bytes): the
// report is lost, and with it the run: the cards and the status are as they were.
TEST(TimcrepEndToEnd, PrinterFailingPartWayUndoesTheRun) {
  const Date today = day(2026, 3, 4);
  // A command that fails, and one that stops reading part way and says so. (One that stops reading and still
  // exits 0 cannot be told apart from a printer that took the whole report when the report fits the pipe.)
  for (const char* printer : {"|false", "|head -c 100 >/dev/null; exit 3"}) {
    SCOPED_TRACE(printer);
    const std::filesystem::path dir = fresh_dir("printfail");
    catalog::install_directory(dir, today);
    HostOptions o;
    o.data_dir = dir;
    o.settings = dos::fixed_settings({{"KESTREL_PRINTER", printer}});
    std::unique_ptr<Host> clocked = host_on(dir, today);
    o.clock = [&clocked] { return clocked->now(); };
    Host host(std::move(o));
    shell::declare_session(host);
    catalog::use(host, 1, "TNAMEM");
    ASSERT_TRUE(host.area().seek(Value::chr("AAA")));
    host.area().put("GOHEAD", Value::chr("2"));
    host.area().commit();
    shell::set_session_text(host, "COMP", "AAA");
    shell::load_session(host);
    host.db().close_all();
    const std::string cards = read_text(dir / "TACARDS.DBF");
    const std::string company = read_text(dir / "TNAMEM.DBF");
    corpac_refusing_xyz(host);
    register_validation(host);
    const Date asdte = shell::asdte(host);
    host.virtual_terminal()->type(digits(asdte - 6) + digits(asdte) + "{PgDn}y" + std::string(12, ' '));
    try {
      host.call("TIMCREP");
    } catch (const std::exception& e) {
      std::string screen;
      for (int r = 0; r < 25; ++r) screen += host.screen().row_text(r) + "\n";
      ADD_FAILURE() << e.what() << "\n" << screen;
    }
    host.db().close_all();
    EXPECT_EQ(read_text(dir / "TACARDS.DBF"), cards);
    EXPECT_EQ(read_text(dir / "TNAMEM.DBF"), company);
    EXPECT_FALSE(std::filesystem::exists(dir / db::kJournalName));
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace kestrel::validation
