#include "catalog/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kestrel::catalog {
namespace {

class InstalledDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kestrel-cat-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    install_directory(dir_, Date::from_ymd(2026, 12, 16));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(InstalledDir, TablesOpenWithTheirIndexesAndSeek) {
  HostOptions o;
  o.data_dir = dir_;
  Host host(std::move(o));
  db::WorkArea& mem = use(host, 0, "tnamem", {.exclusive = true, .alias = "MEM"});
  EXPECT_TRUE(mem.seek(Value::chr("AAA")));
  EXPECT_EQ(host.eval("company").str(), "AAA");
  EXPECT_EQ(host.eval("MEM->company").str(), "AAA");
  db::WorkArea& p = use(host, 1, "PERSNL");
  EXPECT_EQ(p.index_count(), 2);
  EXPECT_GT(p.lastrec(), 0u);
  // Social security order first: every next key is not below the last.
  std::string last;
  int n = 0;
  for (p.go_top(); !p.eof(); p.skip()) {
    std::string k = host.eval("socsecnum").str();
    EXPECT_LE(last, k);
    last = k;
    ++n;
  }
  EXPECT_EQ(static_cast<uint32_t>(n), p.lastrec());
  use(host, 2, "TACARDS");
  EXPECT_GT(host.eval("reccount()").num(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "zzz" / "TNAMEM.DBF"));
}

TEST_F(InstalledDir, ReindexRebuildsEveryIndexAndAMissingOneIsRebuiltOnOpen) {
  std::filesystem::remove(dir_ / "TASSN.NTX");
  HostOptions o;
  o.data_dir = dir_;
  Host host(std::move(o));
  db::WorkArea& c = use(host, 2, "TACARDS");
  EXPECT_EQ(c.index_count(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "TASSN.NTX"));
  host.db().close_all();
  int steps = 0;
  reindex_all(host, [&](const IndexRef&) { ++steps; });
  EXPECT_EQ(static_cast<size_t>(steps), reindex_plan().size());
}

// A run cut off between writing cards and their count leaves whole records past the header's count: the
// reindex keeps them (and says so) instead of dropping them; a count cut to nothing keeps every card too.
TEST_F(InstalledDir, ReindexKeepsTheRecordsPastTheHeaderCount) {
  HostOptions o;
  o.data_dir = dir_;
  Host host(std::move(o));
  const uint32_t cards = use(host, 2, "TACARDS").lastrec();
  host.db().close_all();
  ASSERT_GT(cards, 10u);
  for (const uint32_t counted : {cards - 7, 0u}) {
    {
      std::fstream f(dir_ / "TACARDS.DBF", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(4);
      const unsigned char le[4] = {static_cast<unsigned char>(counted), static_cast<unsigned char>(counted >> 8),
                                   static_cast<unsigned char>(counted >> 16), static_cast<unsigned char>(counted >> 24)};
      f.write(reinterpret_cast<const char*>(le), 4);
    }
    const std::vector<std::string> notes = reindex_all(host);
    EXPECT_EQ(notes, std::vector<std::string>{"TACARDS.DBF: " + std::to_string(cards - counted) +
                                              " records past the header's count recovered"});
    db::WorkArea& c = use(host, 2, "TACARDS");
    EXPECT_EQ(c.lastrec(), cards);
    uint32_t by_index = 0;
    for (c.go_top(); !c.eof(); c.skip()) ++by_index;
    EXPECT_EQ(by_index, cards);
    host.db().close_all();
  }
}

TEST_F(InstalledDir, RefusesToInstallTwice) {
  EXPECT_THROW(install_directory(dir_, Date::from_ymd(2026, 12, 16)), InstallError);
}

}  // namespace
}  // namespace kestrel::catalog
