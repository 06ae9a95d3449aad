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

// A run cut off between writing cards and their count leaves whole records past the header's count: an
// exclusive open tells of them (a shared one cannot: another program may be between a record and its
// count), and the reindex keeps them (and says so, quietly otherwise) instead of dropping them; a count cut
// to nothing keeps every card too.
TEST_F(InstalledDir, ReindexKeepsTheRecordsPastTheHeaderCount) {
  HostOptions o;
  o.data_dir = dir_;
  Host host(std::move(o));
  std::vector<std::string> told;
  host.db().set_uncounted_notice([&told](const std::filesystem::path& table, uint32_t n) {
    told.push_back(table.filename().string() + " " + std::to_string(n));
  });
  const uint32_t cards = use(host, 2, "TACARDS").lastrec();
  host.db().close_all();
  EXPECT_TRUE(told.empty());
  ASSERT_GT(cards, 10u);
  for (const uint32_t counted : {cards - 7, 0u}) {
    {
      std::fstream f(dir_ / "TACARDS.DBF", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(4);
      const unsigned char le[4] = {
          static_cast<unsigned char>(counted), static_cast<unsigned char>(counted >> 8),
          static_cast<unsigned char>(counted >> 16), static_cast<unsigned char>(counted >> 24)};
      f.write(reinterpret_cast<const char*>(le), 4);
    }
    host.db().select(1).open("TACARDS", db::OpenOptions::exclusive_use(false));
    host.db().close_all();
    EXPECT_TRUE(told.empty());
    use(host, 2, "TACARDS");
    host.db().close_all();
    EXPECT_EQ(told, std::vector<std::string>{"TACARDS.DBF " + std::to_string(cards - counted)});
    told.clear();
    const std::vector<std::string> notes = reindex_all(host);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(notes, std::vector<std::string>{"TACARDS.DBF: " + std::to_string(cards - counted) +
                                              " records past the header's count recovered"});
    db::WorkArea& c = use(host, 2, "TACARDS");
    EXPECT_EQ(c.lastrec(), cards);
    uint32_t by_index = 0;
    for (c.go_top(); !c.eof(); c.skip()) ++by_index;
    EXPECT_EQ(by_index, cards);
    host.db().close_all();
    EXPECT_TRUE(told.empty());
  }
}

// An index file that is not its table's (another table's index put in its place, or one left from before
// cards were added) is rebuilt when the table is opened for exclusive use, and refused with its name on a
// shared open; every card is then found through it.
TEST_F(InstalledDir, IndexThatDoesNotMatchItsTableIsRebuiltOrRefused) {
  HostOptions o;
  o.data_dir = dir_;
  Host host(std::move(o));
  const uint32_t cards = use(host, 2, "TACARDS").lastrec();
  host.db().close_all();
  namespace fs = std::filesystem;
  const fs::path old_index = dir_ / "old.ntx";
  fs::copy_file(dir_ / "TASSN.NTX", old_index);
  {
    db::WorkArea& c = use(host, 2, "TACARDS");
    c.append_blank();
    c.put("SOCSECNUM", Value::chr("999-99-9999"));
    host.db().close_all();
  }
  // The entry count is checked where it is cheap, on the exclusive open; the key on every open.
  struct Case {
    const char* what;
    fs::path stale;
    bool refused_shared;
  };
  const Case cases[] = {{"another table's index", dir_ / "TNAMEM.NTX", true},
                        {"an index older than its table", old_index, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::copy_file(k.stale, dir_ / "TASSN.NTX", fs::copy_options::overwrite_existing);
    try {
      use(host, 2, "TACARDS", {.exclusive = false});
      EXPECT_FALSE(k.refused_shared) << "a shared open took the index";
    } catch (const db::OpenError& e) {
      EXPECT_TRUE(k.refused_shared);
      EXPECT_EQ(e.file().filename(), "TASSN.NTX");
      EXPECT_NE(e.fault().find("does not match table TACARDS"), std::string::npos) << e.fault();
    }
    host.db().close_all();
    db::WorkArea& c = use(host, 2, "TACARDS");
    uint32_t by_index = 0;
    for (c.go_top(); !c.eof(); c.skip()) ++by_index;
    EXPECT_EQ(by_index, cards + 1);
    EXPECT_TRUE(c.seek(Value::chr("999-99-9999")));
    EXPECT_NE(host.screen().row_text(24).find("TASSN.NTX did not match TACARDS"), std::string::npos);
    host.db().close_all();
  }
}

TEST_F(InstalledDir, RefusesToInstallTwice) {
  EXPECT_THROW(install_directory(dir_, Date::from_ymd(2026, 12, 16)), InstallError);
}

}  // namespace
}  // namespace kestrel::catalog
