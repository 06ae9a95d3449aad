// The row vocabulary over the demo data: every row type reads its table, a row written and read back is the
// same, and the keys of rows (and so the orders of a memory table) are the keys the real indexes hold.
#include "catalog/rows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "catalog/memory_rows.h"
#include "catalog/tables.h"

namespace kestrel::catalog::rows {
namespace {

class RowsOverDemoData : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kestrel-rows-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    install_directory(dir_, Date::from_ymd(2026, 12, 16));
    HostOptions o;
    o.data_dir = dir_;
    host_.emplace(std::move(o));
  }
  void TearDown() override {
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Reads the table in the order of each of its permanent indexes and checks every row's key against the
  // key the index holds, and the memory table's order against the real one.
  template <class Row>
  void keys_agree() {
    const TableSpec& t = table(Row::kTable);
    db::WorkArea& a = use(*host_, 1, t.name);
    TableRows<Row> rows(a);
    ASSERT_GT(a.lastrec(), 0u) << t.name;
    int order = 1;
    for (const IndexSpec* ix : t.attached_indexes()) {
      a.set_order(order++);
      MemoryTable<Row> memory;
      std::vector<std::string> real_keys;
      for (a.go_top(); !a.eof(); a.skip()) {
        const Row r = rows.read();
        EXPECT_EQ(key(r, ix->file), host_->eval(ix->key).str()) << t.name << " " << ix->file;
        real_keys.push_back(key(r, ix->file));
      }
      for (uint32_t n = 1; n <= a.lastrec(); ++n) {
        a.go_to(n);
        memory.append(rows.read());
      }
      std::vector<std::string> memory_keys;
      for (const auto& s : memory.in_order(ix->file)) memory_keys.push_back(key(s.row, ix->file));
      EXPECT_EQ(memory_keys, real_keys) << t.name << " " << ix->file;
    }
    a.close();
  }

  std::filesystem::path dir_;
  std::optional<Host> host_;
};

TEST_F(RowsOverDemoData, KeysOfRowsAreTheKeysOfTheIndexes) {
  keys_agree<Employee>();
  keys_agree<Card>();
  keys_agree<Schedule>();
  keys_agree<Workrule>();
  keys_agree<Company>();
  keys_agree<TimeCode>();
  keys_agree<JobClass>();
  keys_agree<Holiday>();
  keys_agree<Badge>();
}

TEST_F(RowsOverDemoData, WrittenRowsReadBackAndShortTextsArePadded) {
  db::WorkArea& a = use(*host_, 1, "TACARDS");
  TableRows<Card> cards(a);
  Card c;
  c.socsecnum = "900-11-1001";
  c.date = Date::from_ymd(2026, 12, 14);
  c.acthr = "7";
  c.actmin = "05";
  c.punch = "1";
  c.jobclass = "CLERK";
  c.procflg = true;
  cards.append(c);
  const uint32_t recno = a.recno();
  Card back = cards.read();
  EXPECT_EQ(back.acthr, "7 ");
  EXPECT_EQ(back.jobclass, "CLERK ");
  EXPECT_EQ(back.timecode, "   ");
  EXPECT_TRUE(back.procflg);
  EXPECT_EQ(key(back, "TASSN"), key(c, "TASSN"));
  EXPECT_EQ(key(c, "TASSN"),
            "900-11-100120261214"
            "7 051");

  back.adjhr = "08";
  back.timecode = "VAC";
  cards.write(back, {"ADJHR"});  // only the field named
  a.go_to(recno);
  Card again = cards.read();
  EXPECT_EQ(again.adjhr, "08");
  EXPECT_EQ(again.timecode, "   ");

  // A workrule's overtime bands and numbers by field name.
  db::WorkArea& w = use(*host_, 2, "TAWORK");
  Workrule wr = TableRows<Workrule>(w).read();
  EXPECT_DOUBLE_EQ(wr.bands[0].over, w.get("WR_OT_OVR1").num());
  EXPECT_EQ(wr.number_field("wr_ot_unr2"), w.get("WR_OT_UNR2").num());
  EXPECT_EQ(wr.number_field("WR_USE_OT"), std::nullopt);  // a text field
  EXPECT_EQ(wr.number_field("NOSUCH"), std::nullopt);
}

// A table copy's group is the employee's cards in the order of index TASSN (equal keys in record order), and
// stays so when a card's time is changed in the copy and when cards are added to it.
TEST_F(RowsOverDemoData, ACopysGroupKeepsTheIndexOrderThroughUpdatesAndAppends) {
  db::WorkArea& a = use(*host_, 1, "TACARDS");
  TableRows<Card> rows(a);
  TableCopy<Card> copy = cards_by_employee(rows, false);
  Card first;
  copy.read(1, first);
  const std::string ssn = first.socsecnum;
  const auto index_order = [&] {
    std::vector<std::pair<std::string, uint32_t>> keyed;
    for (uint32_t r = 1; r <= copy.count(); ++r) {
      Card c;
      copy.read(r, c);
      if (c.socsecnum == ssn) keyed.emplace_back(key(c, "TASSN"), r);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<uint32_t> recnos;
    for (const auto& k : keyed) recnos.push_back(k.second);
    return recnos;
  };
  ASSERT_GE(copy.group(ssn).size(), 2u);
  EXPECT_EQ(copy.group(ssn), index_order());

  const std::vector<uint32_t> before = copy.group(ssn);
  Card moved;  // the first card of the group goes last: its date moves past all the others
  copy.read(before.front(), moved);
  moved.date = Date::from_ymd(2099, 12, 31);
  copy.update(before.front(), moved, rows.fields({"DATE"}));
  EXPECT_EQ(copy.group(ssn).back(), before.front());
  EXPECT_EQ(copy.group(ssn), index_order());

  Card same = moved;  // a card of the same key comes after it; one of the earliest day, first
  const uint32_t twin = copy.append(same);
  Card early = moved;
  early.date = Date::from_ymd(1990, 1, 1);
  const uint32_t earliest = copy.append(early);
  EXPECT_EQ(copy.group(ssn).back(), twin);
  EXPECT_EQ(copy.group(ssn).front(), earliest);
  EXPECT_EQ(copy.group(ssn), index_order());
  EXPECT_TRUE(copy.group("000-00-0000").empty());
}

// Many employees' cards as a clock brings them, day by day, in an order that changes from day to day and with
// employees missing on some days: every group holds exactly its employee's cards, in the index order.
TEST_F(RowsOverDemoData, ACopyGroupsCardsThatStandInClockOrder) {
  db::WorkArea& a = use(*host_, 1, "TACARDS");
  TableRows<Card> rows(a);
  std::vector<Card> added;
  for (int day = 0; day < 3; ++day) {
    for (int n = 0; n < 60; ++n) {
      const int e = day == 1 ? 59 - n : n;
      if (day == 2 && e % 7 == 3) continue;
      for (const char* hour : {"17", "08"}) {  // the later punch first: the group must sort
        Card c;
        c.socsecnum = "900-00-" + std::to_string(1000 + e);
        c.date = Date::from_ymd(2026, 12, 1 + day);
        c.acthr = hour;
        c.actmin = "00";
        c.punch = "1";
        added.push_back(c);
      }
    }
  }
  rows.append_all(added);
  TableCopy<Card> copy = cards_by_employee(rows, false);
  std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> expected;
  for (uint32_t r = 1; r <= copy.count(); ++r) {
    Card c;
    copy.read(r, c);
    expected[c.socsecnum].emplace_back(key(c, "TASSN"), r);
  }
  ASSERT_GT(expected.size(), 60u);
  for (auto& [ssn, keyed] : expected) {
    std::sort(keyed.begin(), keyed.end());
    std::vector<uint32_t> recnos;
    for (const auto& k : keyed) recnos.push_back(k.second);
    EXPECT_EQ(copy.group(ssn), recnos) << ssn;
  }
  EXPECT_TRUE(copy.group("900-00-9999").empty());
  // A copy sorted at once, and one nobody sorted, answer from several threads at a time with the same record
  // numbers.
  {
    TableCopy<Card> shared = cards_by_employee(rows, false);
    shared.sort_groups();
    const TableCopy<Card> unsorted = cards_by_employee(rows, false);
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&] {
        std::vector<uint32_t> own;
        for (const auto& [ssn, keyed] : expected) {
          std::vector<uint32_t> recnos;
          for (const auto& k : keyed) recnos.push_back(k.second);
          const uint32_t lowest = *std::min_element(recnos.begin(), recnos.end());
          if (shared.sorted_group(ssn) != recnos || shared.first_record(ssn) != lowest) ++wrong;
          unsorted.group_into(ssn, own);
          if (own != recnos) ++wrong;
        }
        if (!shared.sorted_group("900-00-9999").empty() || shared.first_record("900-00-9999") != 0) ++wrong;
        unsorted.group_into("900-00-9999", own);
        if (!own.empty()) ++wrong;
      });
    }
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
  }
  // Asked again in the other order, twice in a row, and for a group an append made after the groups were
  // first asked for: the same record numbers.
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
    ASSERT_EQ(copy.group(it->first).size(), it->second.size()) << it->first;
    ASSERT_EQ(copy.group(it->first).size(), it->second.size()) << it->first;
    uint32_t lowest = UINT32_MAX;
    for (const auto& k : it->second) lowest = std::min(lowest, k.second);
    EXPECT_EQ(copy.first(it->first), lowest);
  }
  Card late;
  late.socsecnum = "900-00-0999";
  const uint32_t r = copy.append(late);
  EXPECT_EQ(copy.group(late.socsecnum), std::vector<uint32_t>{r});
  EXPECT_EQ(copy.first(late.socsecnum), r);
  EXPECT_EQ(copy.first("900-00-9999"), 0u);
}

// A copy's write-back leaves the table as the same changes made record by record through the table leave
// it: changes close together, far apart (more than one write's span between them), on the last record, one
// undone in the copy before it went back, and an appended card; then later changes, after the write-back, to
// a card it wrote, one it did not and the appended card, in a second write-back.
TEST_F(RowsOverDemoData, ACopysWriteBackLeavesTheTableAsChangesRecordByRecordDo) {
  {
    db::WorkArea& a = use(*host_, 1, "TACARDS");
    std::vector<Card> added(4000);
    for (size_t i = 0; i < added.size(); ++i) {
      added[i].socsecnum = "900-00-" + std::to_string(1000 + i % 50);
      added[i].date = Date::from_ymd(2026, 12, 1 + static_cast<int>(i / 1000));
      added[i].acthr = added[i].adjhr = "08";
    }
    TableRows<Card>(a).append_all(added);
    host_->db().close_all();
  }
  const std::filesystem::path by_record = dir_.string() + "-by-record";
  std::filesystem::remove_all(by_record);
  std::filesystem::copy(dir_, by_record);
  const uint32_t n = [&] {
    db::WorkArea& a = use(*host_, 1, "TACARDS");
    const uint32_t count = a.lastrec();
    a.close();
    return count;
  }();
  ASSERT_GT(n, 4000u);
  std::vector<uint32_t> changed = {1, 2, 4, 7, 3000, n};
  for (uint32_t r = 10; r < 200; r += 3) changed.push_back(r);
  const auto change = [](Card& c, uint32_t r) {
    c.adjhr = std::to_string(10 + r % 80);
    c.procflg = !c.procflg;
  };
  Card extra;
  extra.socsecnum = "900-00-0001";
  extra.date = Date::from_ymd(2026, 12, 9);
  const std::vector<uint32_t> later = {2, 5, n + 1};

  for (const std::filesystem::path& dir : {dir_, by_record}) {
    HostOptions o;
    o.data_dir = dir;
    Host host(std::move(o));
    db::WorkArea& a = catalog::use(host, 1, "TACARDS", {.exclusive = true, .alias = {}});
    TableRows<Card> rows(a);
    const auto written = rows.fields({"ADJHR", "ADJMIN", "PROCFLG"});
    if (dir == dir_) {
      TableCopy<Card> copy = cards_by_employee(rows, false);
      Card c;
      for (uint32_t r : changed) {
        copy.read(r, c);
        change(c, r);
        copy.update(r, c, written);
      }
      copy.read(n - 100, c);  // changed and changed back
      const Card was = c;
      c.adjmin = "59";
      copy.update(n - 100, c, written);
      copy.update(n - 100, was, written);
      copy.append(extra);
      copy.write_back();
      for (uint32_t r : later) {
        copy.read(r, c);
        change(c, r + 1);
        copy.update(r, c, written);
      }
      copy.write_back();
    } else {
      for (uint32_t r : changed) {
        a.go_to(r);
        Card c = rows.read();
        change(c, r);
        rows.write(c, written);
      }
      rows.append(extra);
      for (uint32_t r : later) {
        a.go_to(r);
        Card c = rows.read();
        change(c, r + 1);
        rows.write(c, written);
      }
    }
    host.db().close_all();
  }
  const auto bytes = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s.size() > 4) s.replace(1, 3, "YMD");  // the date of the last change
    return s;
  };
  EXPECT_EQ(bytes(dir_ / "TACARDS.DBF"), bytes(by_record / "TACARDS.DBF"));
  std::filesystem::remove_all(by_record);
}

TEST(Rows, MistakesInARowAreNamed) {
  Card c;
  EXPECT_THROW(key(c, "NOSUCH"), std::out_of_range);
  // TAFLDS's only index is a work index over a field the layout row keeps.
  LayoutField f;
  f.fieldst = 7;
  EXPECT_EQ(key(f, "TTEMP"), "  7");
  MemoryTable<Card> t;
  EXPECT_THROW(t.at(1), std::out_of_range);
  t.append(c);
  t.remove(1);
  EXPECT_TRUE(t.records().empty());
}

// The short comparisons of field bytes agree with memcmp at every width, bytes above 127 included, wherever
// the first difference stands.
TEST(Rows, ShortComparisonsAgreeWithMemcmp) {
  const auto sign = [](int c) { return (c > 0) - (c < 0); };
  for (size_t n = 0; n <= 20; ++n) {
    for (size_t at = 0; at <= n; ++at) {
      for (const auto& [x, y] : {std::pair<char, char>{'A', 'B'}, {'B', 'A'}, {'\xb0', 'A'}, {'1', '\xff'}}) {
        std::string a(n, '5'), b(n, '5');
        if (at < n) a[at] = x, b[at] = y;
        if (at + 1 < n) a[at + 1] = '\xee', b[at + 1] = '\x01';  // a later difference must not count
        const int want = sign(std::memcmp(a.data(), b.data(), n));
        EXPECT_EQ(sign(detail::compare_short(a.data(), b.data(), n)), want) << n << " " << at;
        EXPECT_EQ(detail::same_short(a.data(), b.data(), n), want == 0) << n << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::catalog::rows
