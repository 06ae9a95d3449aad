#include "utilities/reindex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "catalog/tables.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/session.h"
#include "utilities/register.h"

namespace kestrel::utilities {
namespace {

namespace fs = std::filesystem;

TEST(Reindex, PacksEveryTableAndRebuildsEveryIndexUnderItsScreen) {
  const fs::path dir = fs::temp_directory_path() / ("kestrel-ts2-reindex-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  catalog::install_directory(dir, Date::from_ymd(1990, 1, 11));
  HostOptions o;
  o.data_dir = dir;
  Host host(std::move(o));
  shell::declare_session(host);
  register_utilities(host);
  // A deleted card, and every index file lost.
  uint32_t cards = 0;
  {
    db::WorkArea& c = catalog::use(host, 0, "TACARDS");
    cards = c.lastrec();
    c.delete_record();
    host.db().close_all();
  }
  for (const catalog::IndexRef& ref : catalog::reindex_plan())
    fs::remove(host.resolve(ref.index->file, "NTX"));

  host.call("REINDEX");
  EXPECT_NE(host.screen().row_text(2).find("Reindex Utility"), std::string::npos);
  EXPECT_NE(host.screen().row_text(4).find("Week end"), std::string::npos);

  for (const catalog::IndexRef& ref : catalog::reindex_plan()) {
    const fs::path p = host.resolve(ref.index->file, "NTX");
    EXPECT_TRUE(fs::exists(p)) << p;
  }
  db::WorkArea& c = catalog::use(host, 0, "TACARDS");
  EXPECT_EQ(c.lastrec(), cards - 1);
  EXPECT_EQ(c.index_key_text(1), "socsecnum+dtos(date)+acthr+actmin+punch");
  host.db().close_all();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrel::utilities

namespace kestrel::utilities {
namespace {

// A FIFO where an index belongs is refused or replaced, never waited on: the reindex runs in a child that
// must end within ten seconds.
TEST(Reindex, AFifoInPlaceOfAnIndexDoesNotHoldTheRun) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kestrel-reindex-fifo-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  catalog::install_directory(dir, Date::from_ymd(2026, 12, 20));
  fs::remove(dir / "TASSN.NTX");
  ASSERT_EQ(::mkfifo((dir / "TASSN.NTX").c_str(), 0600), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostOptions o;
    o.data_dir = dir;
    Host host(std::move(o));
    try {
      catalog::reindex_all(host);
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) ::usleep(100'000);
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ended) << "the reindex waited on the FIFO";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrel::utilities
