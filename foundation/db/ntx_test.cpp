#include "foundation/db/ntx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "foundation/db/error.h"
#include "foundation/db/test_util.h"

namespace kestrel::db {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Entry = std::pair<std::string, uint32_t>;

std::vector<Entry> entries(IndexFile& x) {
  std::vector<Entry> out;
  IndexFile::Cursor c;
  for (bool ok = x.first(c); ok; ok = x.next(c)) out.emplace_back(std::string(x.key(c)), x.recno(c));
  return out;
}

// The little-endian 16-bit number at `at` of a file's bytes, and setting one.
int u16_at(const std::string& f, size_t at) {
  return static_cast<int>(static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8);
}
void set16_at(std::string& f, size_t at, int v) {
  f[at] = static_cast<char>(v & 0xFF);
  f[at + 1] = static_cast<char>(v >> 8);
}

std::vector<Entry> entries_backwards(IndexFile& x) {
  std::vector<Entry> out;
  IndexFile::Cursor c;
  for (bool ok = x.last(c); ok; ok = x.prev(c)) out.emplace_back(std::string(x.key(c)), x.recno(c));
  std::reverse(out.begin(), out.end());
  return out;
}

TEST(NtxKey, ValuesBecomeKeyBytes) {
  struct Case {
    Value v;
    int size, dec;
    std::string key;
  } cases[] = {
      {Value::chr("abc"), 5, 0, "abc  "},
      {Value::chr("abcdef"), 4, 0, "abcd"},
      {Value::date(Date::from_ymd(2026, 3, 4)), 8, 0, "20260304"},
      {Value::date(Date()), 8, 0, "        "},
      {Value::logical(true), 1, 0, "T"},
      {Value::num(42.5), 7, 2, "0042.50"},
      {Value::num(0), 5, 0, "00000"},
      {Value::num(-42.5), 7, 2, ",,(*.',"},  // each digit d as 0x2C - d
      {Value::num(-9), 3, 0, ",,#"},
      {Value::num(-0.001), 5, 2, "00.00"},  // rounds to zero: not negative
      {Value::num(123456), 4, 0, "9999"},   // too large: held at the largest the key shows
      {Value::num(-123456), 6, 2, "###.##"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_bytes(c.v, c.size, c.dec), c.key) << c.v.to_display();
}

TEST(NtxKey, NumericKeysSortLikeTheirNumbers) {
  std::vector<double> nums = {-1000, -999.99, -12.5, -12.25, -1, -0.5, 0, 0.25, 1, 12.25, 12.5, 999.99, 1000};
  for (size_t i = 1; i < nums.size(); ++i)
    EXPECT_LT(key_bytes(Value::num(nums[i - 1]), 8, 2), key_bytes(Value::num(nums[i]), 8, 2)) << nums[i];
}

TEST(Ntx, MaximumItemsFollowThePageFormula) {
  for (int k = 1; k <= kMaxKeySize; ++k) {
    int m = ntx_max_items(k);
    EXPECT_LE(2 + 2 * (m + 1) + (m + 1) * (k + 8), 1024) << k;
    EXPECT_GT(2 + 2 * (m + 2) + (m + 2) * (k + 8), 1024) << k;
  }
  EXPECT_EQ(ntx_max_items(24), 29);
}

TEST(Ntx, HeaderLayout) {
  TempDir d;
  IndexFile::Builder b(10, 0, "lname+fname", true);
  b.add("SMITH", 3);
  auto x = b.finish(d / "X.NTX", Share::kExclusive);
  x->flush();
  std::string f = read_file(d / "X.NTX");
  ASSERT_EQ(f.size(), 2048u);
  auto u16 = [&](size_t at) {
    return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8;
  };
  EXPECT_EQ(u16(0), 6);
  EXPECT_EQ(u16(4), 1024);  // root
  EXPECT_EQ(u16(8), 0);     // no free page
  EXPECT_EQ(u16(12), 18);   // item size
  EXPECT_EQ(u16(14), 10);   // key size
  EXPECT_EQ(u16(18), ntx_max_items(10));
  EXPECT_EQ(u16(20), ntx_max_items(10) / 2);
  EXPECT_EQ(f.substr(22, 12), std::string("lname+fname\0", 12));
  EXPECT_EQ(f[278], 1);
  // The data page: count, offsets, then the item (child 0, record 3, key).
  EXPECT_EQ(u16(1024), 1);
  int first = u16(1026);
  EXPECT_EQ(first, 2 + 2 * (ntx_max_items(10) + 1));
  EXPECT_EQ(f.substr(1024 + static_cast<size_t>(first), 18), std::string("\0\0\0\0\3\0\0\0SMITH     ", 18));
}

// Builds of many sizes: every page boundary case of one, two and three levels.
TEST(Ntx, BulkBuildGivesSortedBalancedTrees) {
  TempDir d;
  const int max = ntx_max_items(4);
  for (int n : {0, 1, 2, max - 1, max, max + 1, 2 * max + 1, (max + 1) * (max + 1), (max + 1) * (max + 1) + 1,
                5000}) {
    IndexFile::Builder b(4, 0, "k", false);
    std::vector<Entry> want;
    std::mt19937 rng(static_cast<unsigned>(n));
    for (int i = 1; i <= n; ++i) {
      std::string k = std::to_string(rng() % 700);
      k.resize(4, ' ');
      b.add(k, static_cast<uint32_t>(i));
      want.emplace_back(k, i);
    }
    std::sort(want.begin(), want.end());
    auto x = b.finish(d / "B.NTX", Share::kExclusive);
    EXPECT_EQ(x->check(), static_cast<uint64_t>(n)) << n;
    EXPECT_EQ(entries(*x), want) << n;
    EXPECT_EQ(entries_backwards(*x), want) << n;
  }
}

TEST(Ntx, UniqueBuildKeepsTheFirstRecordOfAKey) {
  TempDir d;
  IndexFile::Builder b(1, 0, "k", true);
  for (uint32_t r : {5u, 2u, 9u}) b.add("A", r);
  b.add("B", 1);
  auto x = b.finish(d / "U.NTX", Share::kExclusive);
  EXPECT_EQ(entries(*x), (std::vector<Entry>{{"A", 2}, {"B", 1}}));
  EXPECT_FALSE(x->insert("A", 1));
  EXPECT_TRUE(x->insert("C", 1));
}

TEST(Ntx, SeekFindsTheFirstEntryAtOrAfterAPrefix) {
  TempDir d;
  IndexFile::Builder b(3, 0, "k", false);
  for (auto [k, r] : std::vector<Entry>{{"AAA", 1}, {"ABA", 2}, {"ABB", 3}, {"ABB", 4}, {"ACA", 5}})
    b.add(k, r);
  auto x = b.finish(d / "S.NTX", Share::kExclusive);
  IndexFile::Cursor c;
  struct Case {
    std::string key;
    uint32_t rec;
    bool ok;
    uint32_t got;
  } cases[] = {{"AB", 0, true, 2}, {"ABB", 0, true, 3}, {"ABB", 4, true, 4}, {"ABB", 5, true, 5},
               {"AA", 0, true, 1}, {"AC", 0, true, 5},  {"B", 0, false, 0},  {"", 0, true, 1}};
  for (const Case& t : cases) {
    EXPECT_EQ(x->seek(c, t.key, t.rec), t.ok) << t.key;
    if (t.ok) {
      EXPECT_EQ(x->recno(c), t.got) << t.key;
    }
  }
}

// Random inserts and removes against a sorted reference, with the whole tree checked as it goes, for keys
// small (many items a page) and large (few items, deep trees).
TEST(Ntx, RandomChangesKeepTheTreeSoundAndInOrder) {
  TempDir d;
  for (int key_size : {2, 40, 250}) {
    IndexFile::Builder b(key_size, 0, "k", false);
    std::set<Entry> ref;
    std::mt19937 rng(static_cast<unsigned>(key_size));
    auto make_key = [&](unsigned v) {
      std::string k = std::to_string(v % 97);
      k.resize(static_cast<size_t>(key_size), ' ');
      return k;
    };
    for (uint32_t r = 1; r <= 300; ++r) {
      std::string k = make_key(rng());
      b.add(k, r);
      ref.emplace(k, r);
    }
    auto x = b.finish(d / "R.NTX", Share::kExclusive, 16);  // a small cache forces evictions
    uint32_t next_rec = 301;
    for (int step = 0; step < 4000; ++step) {
      if (rng() % 2 == 0 || ref.empty()) {
        std::string k = make_key(rng());
        uint32_t r = next_rec++;
        EXPECT_TRUE(x->insert(k, r));
        ref.emplace(k, r);
      } else {
        auto it = ref.begin();
        std::advance(it, static_cast<long>(rng() % ref.size()));
        EXPECT_TRUE(x->remove(it->first, it->second));
        ref.erase(it);
      }
      if (step % 500 == 0) {
        ASSERT_EQ(x->check(), ref.size()) << key_size << " step " << step;
      }
    }
    EXPECT_FALSE(x->remove(make_key(1), 999999));
    ASSERT_EQ(x->check(), ref.size());
    EXPECT_EQ(entries(*x), std::vector<Entry>(ref.begin(), ref.end()));
    // Emptied completely, then refilled.
    for (const Entry& e : ref) ASSERT_TRUE(x->remove(e.first, e.second));
    EXPECT_EQ(x->check(), 0u);
    IndexFile::Cursor c;
    EXPECT_FALSE(x->first(c));
    for (uint32_t r = 1; r <= 100; ++r) x->insert(make_key(r), r);
    EXPECT_EQ(x->check(), 100u);
    // Written out and read back by a fresh open.
    x.reset();
    auto y = IndexFile::open(d / "R.NTX", false, Share::kShared);
    EXPECT_EQ(y->check(), 100u);
    EXPECT_EQ(std::filesystem::file_size(d / "R.NTX") % 1024, 0u);
  }
}

TEST(Ntx, DamagedIndexesAreRefusedWithTheFault) {
  TempDir d;
  IndexFile::Builder b(8, 0, "code", false);
  for (uint32_t r = 1; r <= 200; ++r) b.add("K" + std::to_string(r), r);
  b.finish(d / "G.NTX", Share::kNone).reset();
  const std::string good = read_file(d / "G.NTX");
  auto set16 = [](std::string& f, size_t at, int v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>(v >> 8);
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> mutate;
    const char* fault;
  } cases[] = {
      {"size", [](std::string& f) { f.resize(f.size() - 3); }, "not a multiple of 1024"},
      {"one page", [](std::string& f) { f.resize(1024); }, "shorter than two pages"},
      {"signature", [&](std::string& f) { set16(f, 0, 9); }, "unknown signature"},
      {"item size", [&](std::string& f) { set16(f, 12, 20); }, "item size"},
      {"unique flag", [](std::string& f) { f[278] = 2; }, "unique flag"},
      {"root outside", [&](std::string& f) { set16(f, 6, 0x7F); }, "root page offset"},
      {"root unaligned", [&](std::string& f) { set16(f, 4, 1000); }, "root page offset"},
      {"free outside", [&](std::string& f) { set16(f, 10, 0x7F); }, "free page offset"},
      {"maximum items", [&](std::string& f) { set16(f, 18, 200); }, "does not fit a page"},
      {"half page", [&](std::string& f) { set16(f, 20, 0); }, "half page"},
      {"item offset", [&](std::string& f) { set16(f, 1024 + 2, 1020); }, "outside the page"},
      {"overlapping items", [&](std::string& f) { set16(f, 1024 + 4, f[1024 + 2] & 0xFF); }, "items overlap"},
      {"item count", [&](std::string& f) { set16(f, 1024, 300); }, "more than the maximum"},
  };
  for (const Case& c : cases) {
    std::string f = good;
    c.mutate(f);
    write_file(d / "G.NTX", f);
    try {
      auto x = IndexFile::open(d / "G.NTX", true, Share::kExclusive);
      x->check();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const OpenError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("G.NTX"), std::string::npos) << c.what;
    }
  }
}

// The check walks a tree of many more pages than its cache holds: it counts every entry, and a key out of
// order in a leaf far from the first is still found.
TEST(Ntx, CheckThroughASmallCacheSeesTheWholeTree) {
  TempDir d;
  IndexFile::Builder b(4, 0, "k", false);
  const uint32_t n = 5000;
  for (uint32_t r = 1; r <= n; ++r) b.add(std::to_string(1000 + r), r);
  b.finish(d / "S.NTX", Share::kNone).reset();
  EXPECT_EQ(IndexFile::open(d / "S.NTX", false, Share::kNone, 4)->check(), n);

  std::string f = read_file(d / "S.NTX");
  const auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1])
                                                                         << 8);
  };
  // A leaf in the second half of the file gets a key above every other in its first item.
  size_t leaf = 0;
  for (size_t page = f.size() / kNtxPage / 2; page > 0 && leaf == 0; --page) {
    const size_t at = page * kNtxPage;
    const size_t item = at + u16(at + 2);
    if (u16(at) > 1 && u16(item) == 0 && u16(item + 2) == 0) leaf = item;
  }
  ASSERT_NE(leaf, 0u);
  f.replace(leaf + 8, 4, "9999");
  write_file(d / "S.NTX", f);
  try {
    IndexFile::open(d / "S.NTX", false, Share::kNone, 4)->check();
    ADD_FAILURE() << "no error";
  } catch (const OpenError& e) {
    EXPECT_NE(std::string(e.what()).find("out of order"), std::string::npos) << e.what();
  }
}

// Pages far into a large file are checked where the file's mapping holds them (not copied into the cache):
// a damaged leaf there is refused with the same faults as one read into the cache.
TEST(Ntx, CheckFindsDamageInPagesReadInTheMapping) {
  TempDir d;
  IndexFile::Builder b(4, 0, "k", false);
  for (uint32_t r = 1; r <= 5000; ++r) b.add(std::to_string(1000 + r), r);
  b.finish(d / "M.NTX", Share::kNone).reset();
  const std::string good = read_file(d / "M.NTX");
  const auto u16 = [&](size_t at) { return u16_at(good, at); };
  const auto set16 = set16_at;
  // The last leaf of the file: past the first 64 pages, which are read through the cache.
  size_t leaf = 0;
  for (size_t page = good.size() / kNtxPage - 1; page > 64 && leaf == 0; --page) {
    const size_t at = page * kNtxPage;
    const size_t item = at + static_cast<size_t>(u16(at + 2));
    if (u16(at) > 1 && u16(item) == 0 && u16(item + 2) == 0) leaf = at;
  }
  ASSERT_NE(leaf, 0u);
  const int item_size = 4 + 8;
  struct Case {
    const char* what;
    std::function<void(std::string&)> mutate;
    const char* fault;
  } cases[] = {
      {"same offset twice", [&](std::string& f) { set16(f, leaf + 4, u16(leaf + 2)); }, "items overlap"},
      {"offsets closer than an item",
       [&](std::string& f) { set16(f, leaf + 4, u16(leaf + 2) + item_size / 2); }, "items overlap"},
      {"item offset", [&](std::string& f) { set16(f, leaf + 2, 1020); }, "outside the page"},
      {"child in a leaf", [&](std::string& f) { set16(f, leaf + static_cast<size_t>(u16(leaf + 4)), 1024); },
       "mixes leaf and branch items"},
      {"key order",
       [&](std::string& f) { f.replace(leaf + static_cast<size_t>(u16(leaf + 2)) + 8, 4, "9999"); },
       "out of order"},
  };
  for (const Case& c : cases) {
    std::string f = good;
    c.mutate(f);
    write_file(d / "M.NTX", f);
    try {
      IndexFile::open(d / "M.NTX", false, Share::kNone, 4)->check();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const OpenError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// The check on several threads gives what it gives on one: the number of entries of a sound tree of three
// levels (one built whole, one grown by inserts, with free pages), and for a damaged one the same first
// fault, wherever the damage lies: in a leaf, at the seam of two subtrees walked apart, in the levels above
// them, or a page reached from two places.
TEST(Ntx, CheckOnSeveralThreadsFindsWhatOneFinds) {
  TempDir d;
  IndexFile::Builder b(5, 0, "k", false);
  for (uint32_t r = 1; r <= 20000; ++r) b.add(std::to_string(10000 + r / 3), r);
  b.finish(d / "T.NTX", Share::kNone).reset();
  const auto outcome = [&](unsigned threads) {
    try {
      return std::to_string(IndexFile::open(d / "T.NTX", false, Share::kNone, 4)->check(threads));
    } catch (const OpenError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(outcome(4), "20000");
  const std::string good = read_file(d / "T.NTX");
  const auto u16 = [&](size_t at) { return u16_at(good, at); };
  const auto set16 = set16_at;
  struct Case {
    const char* what;
    std::function<void(std::string&, size_t)> mutate;  // of the page at
  } cases[] = {
      {"low first key",
       [&](std::string& f, size_t at) { f.replace(at + static_cast<size_t>(u16(at + 2)) + 8, 4, "0000"); }},
      {"high last key",
       [&](std::string& f, size_t at) {
         f.replace(at + static_cast<size_t>(u16(at + 2 + 2 * (u16(at) - 1))) + 8, 4, "9999");
       }},
      {"overlap", [&](std::string& f, size_t at) { set16(f, at + 4, u16(at + 2)); }},
      {"few items", [&](std::string& f, size_t at) { set16(f, at, 2); }},
      {"child reached twice",
       [&](std::string& f, size_t at) {
         f.replace(at + static_cast<size_t>(u16(at + 2)), 4,
                   good.substr(good.size() / 2 / kNtxPage * kNtxPage +
                                   static_cast<size_t>(u16(good.size() / 2 / kNtxPage * kNtxPage + 2)),
                               4));
       }},
  };
  for (const Case& c : cases) {
    for (size_t at = kNtxPage; at < good.size(); at += 13 * kNtxPage) {
      std::string f = good;
      c.mutate(f, at);
      write_file(d / "T.NTX", f);
      EXPECT_EQ(outcome(4), outcome(1)) << c.what << " at " << at;
    }
  }
  // Grown by inserts and removals: pages filled unevenly, free pages in the file.
  write_file(d / "T.NTX", good);
  {
    auto x = IndexFile::open(d / "T.NTX", true, Share::kExclusive);
    for (uint32_t r = 20001; r <= 26000; ++r) x->insert(std::to_string(10000 + (r * 7919) % 9000), r);
    for (uint32_t r = 1; r <= 8000; r += 2) x->remove(std::to_string(10000 + r / 3), r);
    x->flush();
  }
  EXPECT_EQ(outcome(4), outcome(1));
  EXPECT_EQ(outcome(1), "22000");
}

TEST(Ntx, ChildPointingOutsideTheFileIsReportedWhenReached) {
  TempDir d;
  IndexFile::Builder b(8, 0, "code", false);
  for (uint32_t r = 1; r <= 200; ++r) b.add("K" + std::to_string(1000 + r), r);
  b.finish(d / "C.NTX", Share::kNone).reset();
  std::string f = read_file(d / "C.NTX");
  uint32_t root = static_cast<unsigned char>(f[4]) | static_cast<unsigned char>(f[5]) << 8;
  // The root's second child points past the end of the file.
  size_t slot = root + 2 + 2 * 1;
  size_t item = root + (static_cast<unsigned char>(f[slot]) | static_cast<unsigned char>(f[slot + 1]) << 8);
  f[item + 1] = 0x7F;
  write_file(d / "C.NTX", f);
  try {
    auto x = IndexFile::open(d / "C.NTX", false, Share::kNone);
    IndexFile::Cursor c;
    for (bool ok = x->first(c); ok; ok = x->next(c)) {
    }
    ADD_FAILURE() << "no error";
  } catch (const OpenError& e) {
    EXPECT_NE(std::string(e.what()).find("outside the file"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kestrel::db
