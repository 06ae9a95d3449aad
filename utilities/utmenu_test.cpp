#include "utilities/utmenu.h"

#include <gtest/gtest.h>

#include "utilities/test_support.h"

namespace kestrel::utilities {
namespace {

// Each item runs its module by name on a cleared work area; only a restore whose run ended brings the
// reindex notice. The modules here are stand-ins that say what ran.
TEST(UtilityMenu, ItemsRunTheirModulesAndARestoreThatEndedBringsTheNotice) {
  struct Case {
    std::string keys;
    std::string ran;
    bool restore_ended;
    bool notice;
  };
  const Case cases[] = {
      {"{Down}{Enter}", "BACKITU", false, false},
      {"{Down}{Down}{Enter}", "RESTORE", true, true},
      {"{Down}{Down}{Enter}", "RESTORE", false, false},
      {"{Down}{Down}{Down}{Enter}", "REINDEX", false, false},
      {"{End}{Enter}", "HLPDOC", false, false},
  };
  for (const Case& c : cases) {
    testing::Scratch s;
    auto host = testing::make_host(s / "data", {});
    std::vector<std::string> ran;
    bool cleared = false;
    for (const char* name : {"BACKITU", "RESTORE", "REINDEX", "HLPDOC"}) {
      host->add_procedure(name, [&, name](Host& h) {
        ran.push_back(name);
        EXPECT_EQ(h.keyboard().proc(), name) << "help and the error handler see the module";
        cleared = h.screen().row_text(8).find("Backup") == std::string::npos;
        if (std::string(name) == "RESTORE") h.memvars().set("LEXIT", Value::logical(c.restore_ended));
      });
    }
    VirtualTerminal& term = *host->virtual_terminal();
    bool notice = false;
    term.then([&] {
      EXPECT_NE(host->screen().row_text(2).find("Utility Menu"), std::string::npos);
      EXPECT_EQ(host->screen().row_text(7).substr(26, 28), " QUIT Return to Main Menu   ");
      EXPECT_EQ(host->screen().row_text(12).substr(26, 28), " HP. Help and Documentation ");
    });
    term.type(c.keys);
    term.then([&] { notice = host->screen().row_text(12).find(kReindexNotice) != std::string::npos; });
    term.type("x");  // closes the notice, or is taken by the menu's next pass and ignored
    term.type("{Esc}");
    host->call("UTMENU");
    EXPECT_EQ(ran, std::vector<std::string>{c.ran}) << c.keys;
    EXPECT_TRUE(cleared) << c.ran;
    EXPECT_EQ(notice, c.notice) << c.ran << " " << c.restore_ended;
  }
}

TEST(UtilityMenu, QuitAndEscReturnAndTheMainMenuFindsIt) {
  testing::Scratch s;
  auto host = testing::make_host(s / "data", {});
  EXPECT_NE(host->registry().find("UTMENU"), nullptr);
  for (const char* keys : {"{Enter}", "{Esc}"}) {
    host->virtual_terminal()->type(keys);
    host->call("UTMENU");
    EXPECT_EQ(host->virtual_terminal()->pending(), 0u) << keys;
  }
}

}  // namespace
}  // namespace kestrel::utilities
