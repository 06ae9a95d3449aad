/*
 * Drives work areas through real table and index files in a test directory, then checks record
 * numbers, field values and, in places, the files themselves. Many tests start from the six time
 * cards that the fixture builds, whose index order 2, 3, 5, 1, 6, 4 differs from record order; the
 * rest create their own tables. The settings object is shared with the areas, so a change to
 * deleted, exact or exclusive acts on later calls in the same test. Other programs are played by a
 * second registry or a forked process.
 */
#include "foundation/db/workarea.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

#include "foundation/db/test_util.h"

namespace kestrel::db {
namespace {

using testing::DbTest;
using testing::read_file;
using testing::write_file;

// Supplies six cards whose key order differs from their record order. Records 1 and 6 have the
// same key, and the hours add up to 0.75. A record is 31 bytes long, the deletion flag and 30
// bytes of fields, and an index key is 24; later tests depend on these numbers.
class Cards : public DbTest {
 protected:
  // A small time-card table: (ssn, date, hour, minute, punch), indexed like the real one.
  WorkArea& open_cards() {
    areas.create("tacards", {{"socsecnum", 'C', 11, 0},
                             {"date", 'D', 8, 0},
                             {"acthr", 'C', 2, 0},
                             {"actmin", 'C', 2, 0},
                             {"punch", 'C', 1, 0},
                             {"hours", 'N', 6, 2}});
    WorkArea& a = areas.select(1);
    a.open("tacards");
    struct Row {
      const char* ssn;
      int day;
      const char* hr;
      const char* mn;
      const char* punch;
      double hours;
    } rows[] = {
        {"222-22-2222", 2, "08", "00", "1", 8},   {"111-11-1111", 1, "07", "55", "1", -2.5},
        {"111-11-1111", 1, "16", "05", "9", 0},   {"333-33-3333", 3, "09", "00", "1", 4},
        {"111-11-1111", 2, "08", "00", "1", -10}, {"222-22-2222", 2, "08", "00", "1", 1.25},
    };
    for (const Row& r : rows) {
      a.append_blank();
      a.put("socsecnum", Value::chr(r.ssn));
      a.put("date", Value::date(Date::from_ymd(2026, 3, r.day)));
      a.put("acthr", Value::chr(r.hr));
      a.put("actmin", Value::chr(r.mn));
      a.put("punch", Value::chr(r.punch));
      a.put("hours", Value::num(r.hours));
    }
    // Built after the rows are in, and it becomes the controlling order, so callers get the area
    // in key order until they call set_order(0).
    a.create_index("tassn", concat(a, {"socsecnum", "date", "acthr", "actmin", "punch"}));
    return a;
  }
};

TEST_F(Cards, IndexOrderPutsEqualKeysInRecordOrder) {
  WorkArea& a = open_cards();
  // The three 111 cards come first by date and time, then 1 and 6, whose equal keys fall back on
  // record number, then 4.
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{2, 3, 5, 1, 6, 4}));
  // Going backward is the exact mirror, ties included: 6 comes before 1.
  EXPECT_EQ(walk_back(a), (std::vector<uint32_t>{4, 6, 1, 5, 3, 2}));
  a.create_index("thours", field(a, "hours"));
  // By value, not by text: -10, -2.5, 0, 1.25, 4, 8. The index just created has taken over as the
  // controlling order.
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{5, 2, 3, 6, 4, 1}));
  a.set_order(0);
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Cards, SeekExactSoftAndPrefix) {
  WorkArea& a = open_cards();
  // Without exact, a shorter key matches as a prefix; with it, the 22-byte key for record 2 fails
  // and the full 24 bytes for record 1 succeed. Soft changes only where a miss lands: 111-11-1112
  // goes on to record 1, the next higher key, while 999 is above every key and still ends at end
  // of file.
  struct Case {
    std::string key;
    bool exact, soft;
    bool found;
    uint32_t recno;  // 0: end of file
  } cases[] = {
      {"111-11-1111", false, false, true, 2},
      {"111-11-111120260302", false, false, true, 5},
      {"222-22-222220260302080", false, false, true, 1},
      {"111-11-1112", false, false, false, 0},
      {"111-11-1112", false, true, false, 1},
      {"999", false, true, false, 0},
      {"111-11-1111", true, false, false, 0},
      {"111-11-111120260301075", true, true, false, 2},
      {"222-22-22222026030208001", true, false, true, 1},
      {"", false, false, true, 2},
  };
  for (const Case& c : cases) {
    settings.exact = c.exact;
    settings.softseek = c.soft;
    EXPECT_EQ(a.seek(Value::chr(c.key)), c.found) << c.key;
    EXPECT_EQ(a.found(), c.found) << c.key;
    if (c.recno) {
      EXPECT_FALSE(a.eof()) << c.key;
      EXPECT_EQ(a.recno(), c.recno) << c.key;
    } else {
      EXPECT_TRUE(a.eof()) << c.key;
      // At end of file the record number is one past the last record, here 7.
      EXPECT_EQ(a.recno(), a.lastrec() + 1) << c.key;
    }
  }
  settings.exact = settings.softseek = false;
  // After a seek, skipping goes on in key order.
  a.seek(Value::chr("111-11-111120260302"));
  // From record 5 the next key is that of record 1; in record order it would have been 6.
  a.skip(1);
  EXPECT_EQ(a.recno(), 1u);
}

TEST_F(Cards, SeekNumbersAndDates) {
  WorkArea& a = open_cards();
  a.create_index("thours", field(a, "hours"));
  EXPECT_TRUE(a.seek(Value::num(-2.5)));
  EXPECT_EQ(a.recno(), 2u);
  // -3 lies between -10 and -2.5, so a plain seek misses and goes to end of file. The soft seek
  // below passes true as its second argument and stops on -2.5.
  EXPECT_FALSE(a.seek(Value::num(-3)));
  EXPECT_TRUE(a.eof());
  EXPECT_FALSE(a.seek(Value::num(-3), true));
  EXPECT_EQ(a.recno(), 2u);  // the next higher key: -2.5
  a.create_index("tdate", field(a, "date"));
  EXPECT_TRUE(a.seek(Value::date(Date::from_ymd(2026, 3, 2))));
  // Records 1, 5 and 6 share this date, and the lowest record number comes first.
  EXPECT_EQ(a.recno(), 1u);
  a.set_order(0);
  // With order 0 there is no index to search, which is an error and not a mere miss.
  EXPECT_THROW(a.seek(Value::chr("x")), Error);
}

TEST_F(Cards, DeletedAndFilteredRecordsAreSkippedEverywhere) {
  WorkArea& a = open_cards();
  a.go_to(5);
  a.delete_record();
  a.go_to(2);
  a.delete_record();
  settings.deleted = true;
  // The full order 2, 3, 5, 1, 6, 4 without the deleted 2 and 5.
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{3, 1, 6, 4}));
  EXPECT_EQ(walk_back(a), (std::vector<uint32_t>{4, 6, 1, 3}));
  EXPECT_TRUE(a.seek(Value::chr("111-11-1111")));
  EXPECT_EQ(a.recno(), 3u);  // the first visible card of the key
  a.set_filter(when([&a] { return a.get("punch").str() == "1"; }, "punch='1'"));
  // The filter also takes out record 3, whose punch is 9, so no 111 card is left to find.
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{1, 6, 4}));
  EXPECT_FALSE(a.seek(Value::chr("111-11-1111")));  // its only visible card is filtered out
  a.set_order(0);
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{1, 4, 6}));
  EXPECT_EQ(a.count(Scope::all()), 3u);
  settings.deleted = false;
  // With the setting off, 2 and 5 are visible again, but the filter still hides 3.
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{1, 2, 4, 5, 6}));
  a.recall();  // at end of file: nothing to do
  a.go_to(2);
  EXPECT_TRUE(a.deleted());
  a.recall();
  EXPECT_FALSE(a.deleted());
}

TEST_F(Cards, EndAndBeginningOfFile) {
  WorkArea& a = open_cards();
  a.go_bottom();
  // The last record in key order, not the one with the highest number.
  EXPECT_EQ(a.recno(), 4u);
  a.skip(1);
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recno(), 7u);
  // At end of file the fields read as blank in their full width, so callers need no check of their
  // own before get.
  EXPECT_EQ(a.get("socsecnum").str(), std::string(11, ' '));
  EXPECT_TRUE(a.get("date").date().empty());
  EXPECT_EQ(a.get("hours").num(), 0);
  a.skip(1);
  EXPECT_TRUE(a.eof());
  // One step back from end of file reaches the last record in key order.
  a.skip(-1);
  EXPECT_FALSE(a.eof());
  EXPECT_EQ(a.recno(), 4u);
  a.go_top();
  a.skip(-1);
  EXPECT_TRUE(a.bof());
  // Skipping back past the first record stays on it and sets bof.
  EXPECT_EQ(a.recno(), 2u);
  a.skip(3);
  // Three steps from record 2 pass 3 and 5 and reach 1.
  EXPECT_EQ(a.recno(), 1u);
  a.skip(-10);
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recno(), 2u);
  a.go_to(0);
  EXPECT_TRUE(a.eof());
  a.go_to(3);
  EXPECT_FALSE(a.eof());
  // When no record is visible, go_top sets both eof and bof.
  a.set_filter(when([] { return false; }));
  a.go_top();
  EXPECT_TRUE(a.eof());
  EXPECT_TRUE(a.bof());
}

TEST_F(Cards, LocateContinueCountAndSum) {
  WorkArea& a = open_cards();
  a.set_order(0);
  // Record 3 alone has another punch, so the matches are 1, 2, 4, 5 and 6. Four continues reach 6
  // and the fifth runs to end of file.
  Condition first_punch = when([&a] { return a.get("punch").str() == "1"; });
  EXPECT_TRUE(a.locate(Scope::all(first_punch)));
  EXPECT_EQ(a.recno(), 1u);
  EXPECT_TRUE(a.continue_locate());
  EXPECT_EQ(a.recno(), 2u);
  EXPECT_TRUE(a.continue_locate());
  EXPECT_EQ(a.recno(), 4u);
  EXPECT_TRUE(a.continue_locate());
  EXPECT_TRUE(a.continue_locate());
  EXPECT_EQ(a.recno(), 6u);
  EXPECT_FALSE(a.continue_locate());
  EXPECT_TRUE(a.eof());
  EXPECT_FALSE(a.locate(Scope::all(when([] { return false; }))));
  EXPECT_TRUE(a.eof());

  KeyExpr hours = field(a, "hours");
  // In record order the hours are 8, -2.5, 0, 4, -10, 1.25. The rest from record 3 gives 0 + 4 -
  // 10 + 1.25 = -4.75, and ten from record 5 stop at end of file after two. The last case starts
  // at the top although the pointer is on 6, and its while condition ends it at record 4: 8 - 2.5
  // + 0 = 5.5.
  struct Case {
    Scope scope;
    uint32_t start;
    uint32_t count;
    double sum;
  } cases[] = {
      {Scope::all(), 3, 6, 0.75},
      {Scope::rest(), 3, 4, -4.75},
      {Scope::next_n(2), 3, 2, 4},
      {Scope::next_n(10), 5, 2, -8.75},
      {Scope::all(first_punch), 1, 5, 0.75},
      {Scope{Scope::Kind::kAll, 0, {}, when([&a] { return a.recno() < 4; })}, 6, 3, 5.5},
  };
  for (const Case& c : cases) {
    a.go_to(c.start);
    EXPECT_EQ(a.count(c.scope), c.count);
    // Counting moved the pointer, and the rest and next scopes start from it, so it is put back
    // before the sum.
    a.go_to(c.start);
    EXPECT_DOUBLE_EQ(a.sum({hours}, c.scope)[0], c.sum);
  }
  a.go_to(3);
  a.count(Scope::next_n(2));
  EXPECT_EQ(a.recno(), 4u);  // next n stops on the last record counted
  a.count(Scope::all());
  EXPECT_TRUE(a.eof());
}

// Every attached index stays current through appends, key changes and deletes: after random changes each
// index holds exactly the keys the records give, in order, and its tree passes the integrity check.
TEST_F(DbTest, AllIndexesStayCurrentThroughRandomChanges) {
  areas.create(
      "persnl",
      {{"socsecnum", 'C', 11, 0}, {"fname", 'C', 15, 0}, {"lname", 'C', 20, 0}, {"rate", 'N', 7, 3}});
  WorkArea& a = areas.select(1);
  a.open("persnl");
  a.create_index("tamssn", field(a, "socsecnum"));
  a.create_index("persnl", concat(a, {"lname", "fname"}));
  a.create_index("trate", field(a, "rate"));
  // Reopened in a fixed sequence, so orders 1, 2 and 3 are tamssn, persnl and trate; the checks
  // below choose key and length by that number.
  a.close_indexes();
  a.open_index("tamssn", field(a, "socsecnum"));
  a.open_index("persnl", concat(a, {"lname", "fname"}));
  a.open_index("trate", field(a, "rate"));
  // The fixed seed repeats the same numbers on each run, so a failing step can be reproduced.
  std::mt19937 rng(7);
  // Few letters and numbers below 50 make equal keys likely: name(3) can give only 150 values.
  auto name = [&](int n) {
    return std::string(1, static_cast<char>('A' + rng() % n)) + std::to_string(rng() % 50);
  };
  for (int step = 0; step < 3000; ++step) {
    int op = static_cast<int>(rng() % 10);
    // Half the steps append, three in ten change keys, one deletes and one only moves. An empty
    // table always gets an append, since the other branches take a remainder by lastrec().
    if (op < 5 || a.lastrec() == 0) {
      a.append_blank();
      a.put("socsecnum", Value::chr(name(26)));
      a.put("lname", Value::chr(name(3)));
      a.put("fname", Value::chr(name(3)));
      a.put("rate", Value::num(static_cast<double>(static_cast<int>(rng() % 20000) - 10000) / 1000));
    } else if (op < 8) {
      a.go_to(1 + rng() % a.lastrec());
      a.put(rng() % 2 ? "lname" : "socsecnum", Value::chr(name(5)));
      if (rng() % 2) a.put("rate", Value::num(static_cast<double>(rng() % 100) - 50));
    } else if (op < 9) {
      a.go_to(1 + rng() % a.lastrec());
      a.delete_record();
    } else {
      // Moves by -3 to 3 records, so that held changes are also finished by plain movement.
      a.skip(static_cast<int64_t>(rng() % 7) - 3);
    }
  }
  // The last step may have left a change held in the record.
  a.commit();
  for (int order = 1; order <= 3; ++order) {
    // Order 0 reads the table without any index, which makes the expected keys independent of what
    // is being tested.
    a.set_order(0);
    std::vector<std::pair<std::string, uint32_t>> want;
    for (a.go_top(); !a.eof(); a.skip(1)) {
      Value v = order == 1   ? a.get("socsecnum")
                : order == 2 ? Value::chr(a.get("lname").str() + a.get("fname").str())
                             : a.get("rate");
      // Key lengths follow the fields: 11 for the number, 20 + 15 = 35 for the two names, 7 with
      // three decimals for the rate. Sorting the pairs puts equal keys in record order, as the
      // index does.
      want.emplace_back(key_bytes(v, order == 1 ? 11 : order == 2 ? 35 : 7, order == 3 ? 3 : 0), a.recno());
    }
    std::sort(want.begin(), want.end());
    std::vector<uint32_t> want_order;
    for (const auto& w : want) want_order.push_back(w.second);
    a.set_order(order);
    EXPECT_EQ(walk(a), want_order) << order;
  }
  // The files on disk pass the integrity check after the area closes.
  std::vector<std::filesystem::path> files = {a.index_path(1), a.index_path(2), a.index_path(3)};
  uint32_t n = a.lastrec();
  a.close();
  // The deleted records count as well: each index must hold one entry for every record in the
  // table.
  for (const auto& p : files) EXPECT_EQ(IndexFile::open(p, false, Share::kNone)->check(), n) << p;
}

TEST_F(Cards, PackAndZapRebuildTheIndexes) {
  WorkArea& a = open_cards();
  a.go_to(2);
  a.delete_record();
  a.go_to(4);
  a.delete_record();
  a.pack();
  EXPECT_EQ(a.lastrec(), 4u);
  // Records 1, 3, 5 and 6 remain and become 1 to 4. The old key order 3, 5, 1, 6 therefore reads
  // 2, 3, 1, 4.
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{2, 3, 1, 4}));
  a.go_top();
  EXPECT_EQ(text(a, "socsecnum"), "111-11-1111");
  EXPECT_EQ(IndexFile::open(dir / "TASSN.NTX", false, Share::kNone)->check(), 4u);
  // No file with "~KS" in its name may be left beside the table once the pack is done.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("~KS"), std::string::npos) << e.path();
  a.zap();
  EXPECT_EQ(a.lastrec(), 0u);
  EXPECT_TRUE(a.eof());
  // An empty table is its header, a 32-byte start, 32 bytes for each of six fields and one
  // terminator, and then a single end mark: 226 bytes.
  EXPECT_EQ(read_file(dir / "TACARDS.DBF").size(), 32u * 6 + 33 + 1);
  a.append_blank();
  a.put("socsecnum", Value::chr("x"));
  // The emptied index must still be attached and take new keys.
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{1}));
}

TEST_F(Cards, PackZapAndReindexNeedExclusiveUse) {
  open_cards().close();
  WorkArea& a = areas.select(1);
  // Opened shared, which by itself must be enough for all three calls to be refused.
  a.open("tacards", OpenOptions::exclusive_use(false));
  EXPECT_THROW(a.pack(), Error);
  EXPECT_THROW(a.zap(), Error);
  EXPECT_THROW(a.reindex(), Error);
}

TEST_F(Cards, CopyAppendAndStructures) {
  WorkArea& a = open_cards();
  a.go_to(2);
  a.delete_record();
  settings.deleted = true;
  // Record 2 is hidden as deleted and record 3 has punch 9, so four cards are copied.
  EXPECT_EQ(a.copy_to("copy1", Scope::all(when([&a] { return a.get("punch").str() == "1"; })),
                      {"punch", "socsecnum", "hours"}),
            4u);
  WorkArea& b = areas.select(2);
  b.open("copy1");
  ASSERT_EQ(b.field_count(), 3);
  EXPECT_EQ(b.fields()[0].name, "PUNCH");
  EXPECT_EQ(b.lastrec(), 4u);
  EXPECT_EQ(text(b, "socsecnum"), "111-11-1111");  // copied in index order: 5, 1, 6, 4
  EXPECT_EQ(b.get("hours").num(), -10);
  // Append same-named fields from another table, converting a numeric field into a text one.
  areas.create("other", {{"socsecnum", 'C', 11, 0}, {"hours", 'C', 6, 0}, {"extra", 'L', 1, 0}});
  WorkArea& c = areas.select(3);
  c.open("other");
  // The condition looks at c, the table being appended to, because it is tested on the new record.
  // It turns away the 333 card.
  EXPECT_EQ(c.append_from("copy1", when([&c] { return c.get("socsecnum").str()[0] != '3'; })), 3u);
  EXPECT_EQ(c.recno(), 3u);
  // The pointer ends on the last record added, which came from card 6. Its number was turned into
  // text with the source's width and decimals.
  EXPECT_EQ(c.get("hours").str(), "  1.25");
  c.go_top();
  EXPECT_EQ(c.get("hours").str(), "-10.00");
  // Copy structure, structure extended and create from it.
  a.copy_structure("empty", {"socsecnum", "date"});
  WorkArea& d = areas.select(4);
  d.open("empty");
  EXPECT_EQ(d.lastrec(), 0u);
  EXPECT_EQ(d.fields()[1].type, 'D');
  d.close();
  a.copy_structure_extended("struct");
  d.open("struct");
  // One row for each field of tacards.
  ASSERT_EQ(d.lastrec(), 6u);
  EXPECT_EQ(d.fields()[0], (FieldDef{"FIELD_NAME", 'C', 10, 0}));
  EXPECT_EQ(d.fields()[2], (FieldDef{"FIELD_LEN", 'N', 3, 0}));
  d.go_to(6);
  EXPECT_EQ(text(d, "field_name"), "HOURS");
  EXPECT_EQ(d.get("field_len").num(), 6);
  EXPECT_EQ(d.get("field_dec").num(), 2);
  // Changes the description and not the table: the HOURS row now says RATE, and closing the area
  // writes that before create_from reads it.
  d.put("field_name", Value::chr("RATE"));
  d.close();
  areas.create_from("made", "struct");
  d.open("made");
  ASSERT_EQ(d.field_count(), 6);
  // The renamed row keeps its length and decimals, so only the name differs from the source table.
  EXPECT_EQ(d.fields()[5], (FieldDef{"RATE", 'N', 6, 2}));
  EXPECT_EQ(d.fields()[1], (FieldDef{"DATE", 'D', 8, 0}));
  // A copy onto a table that is open is refused.
  EXPECT_THROW(a.copy_to("made"), OpenError);
}

TEST_F(Cards, AppendedRecordsInOneWriteAreCountedIndexedAndReadBack) {
  WorkArea& a = open_cards();
  std::string records;
  // Each record is spelled out as stored: a blank deletion flag, then the fields in table order
  // without separators, 31 bytes together.
  for (const char* ssn : {"000-00-0001", "999-99-9999"}) {
    std::string rec = " ";
    rec += ssn;
    rec +=
        "20260305"
        "1200"
        "1"
        "  1.00";
    records += rec;
  }
  EXPECT_EQ(a.append_records(records), 2u);
  EXPECT_EQ(a.recno(), 8u);
  EXPECT_EQ(a.get("socsecnum").str(), "999-99-9999");
  // The smallest key belongs to record 7 and the largest to record 8, so both ends of the index
  // show that the new entries arrived.
  EXPECT_TRUE(a.seek(Value::chr("000-00-000120260305")));
  EXPECT_EQ(a.recno(), 7u);
  a.go_bottom();
  EXPECT_EQ(a.recno(), 8u);
  // The data must consist of whole records; five bytes are not one.
  EXPECT_THROW(a.append_records("short"), Error);
  // Reopening shows that the record count was written to the file, not just kept in memory.
  a.close();
  a.open("tacards");
  EXPECT_EQ(a.lastrec(), 8u);
  a.go_to(7);
  EXPECT_EQ(a.get("hours").num(), 1.0);
}

TEST_F(DbTest, AppendFromFixedColumnText) {
  areas.create("taxref",
               {{"recid", 'C', 1, 0}, {"badge", 'C', 5, 0}, {"time", 'N', 4, 0}, {"date", 'D', 8, 0}});
  write_file(dir / "CLOCK.TXT",
             "A12345081520260301\r\nB99999120020260301\r\nA54321  7 20260302\nA1\x1A"
             "A77777\n");
  WorkArea& a = areas.select(1);
  a.open("taxref");
  // The B line fails the condition. The "A1" before the end mark still counts and the A77777 after
  // it does not, which leaves three.
  EXPECT_EQ(a.append_from_text("clock", {}, when([&a] { return a.get("recid").str() == "A"; })), 3u);
  a.go_top();
  EXPECT_EQ(a.get("badge").str(), "12345");
  EXPECT_EQ(a.get("time").num(), 815);
  EXPECT_EQ(a.get("date").date().dtos(), "20260301");
  a.skip(1);
  EXPECT_EQ(a.get("badge").str(), "54321");
  // This line ends in a bare newline and its number has blanks on both sides, "  7 ".
  EXPECT_EQ(a.get("time").num(), 7);
  a.skip(1);
  EXPECT_EQ(a.get("badge").str(), "1    ");
  EXPECT_EQ(a.raw(2), "    ");  // nothing in its columns: an empty number
  // Columns given per field.
  a.zap();
  write_file(dir / "COLS.TXT", "xx0930yy42\n");
  // Columns count from 1: 3 to 6 hold 0930, and 9 and 10 hold 42. Fields not listed stay blank.
  EXPECT_EQ(a.append_from_text("cols.txt", {{"time", 3, 4}, {"badge", 9, 2}}), 1u);
  EXPECT_EQ(a.get("time").num(), 930);
  EXPECT_EQ(a.get("badge").str(), "42   ");
  EXPECT_THROW(a.append_from_text("nosuch"), OpenError);
}

TEST_F(DbTest, KeyThatMovesThePointerIndexesTheRecordItLeftCurrent) {
  areas.create("t", {{"k", 'C', 2, 0}});
  WorkArea& a = areas.select(1);
  a.open("t");
  for (const char* k : {"d", "c", "b", "a", "e"}) {
    a.append_blank();
    a.put("k", Value::chr(k));
  }
  // The key skips one record forward whenever it sees "c": record 3 is indexed in place of 2, and 4 follows.
  KeyExpr skipping{[&a] {
                     if (a.get("k").str() == "c ") a.skip(1);
                     return a.get("k");
                   },
                   "skipper()"};
  a.create_index("skip", skipping);
  // The values by record are d, c, b, a, e. Record 2 has no entry, and 3 has just one although the
  // key moved onto it from 2.
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{4, 3, 1, 5}));
}

TEST_F(Cards, RelationsSeekTheChildWheneverTheParentMoves) {
  areas.create("persnl", {{"socsecnum", 'C', 11, 0}, {"lname", 'C', 10, 0}});
  WorkArea& p = areas.select(2);
  p.open("persnl");
  // Stored as 222 and then 111, so a child positioned by key cannot be mistaken for one positioned
  // by record number.
  for (const char* s : {"222-22-2222", "111-11-1111"}) {
    p.append_blank();
    p.put("socsecnum", Value::chr(s));
    p.put("lname", Value::chr(std::string("N") + s[0]));
  }
  p.create_index("tamssn", field(p, "socsecnum"));
  WorkArea& cards = open_cards();
  cards.set_relation(p, field(cards, "socsecnum"));
  EXPECT_THROW(p.set_relation(cards, field(p, "socsecnum")), Error);  // would be a cycle
  std::vector<std::string> names;
  for (cards.go_top(); !cards.eof(); cards.skip(1)) names.push_back(p.eof() ? "-" : text(p, "lname"));
  // In key order come three 111 cards, two 222 cards and the 333 card. Nobody matches the last,
  // which leaves the child at end of file.
  EXPECT_EQ(names, (std::vector<std::string>{"N1", "N1", "N1", "N2", "N2", "-"}));
  EXPECT_TRUE(p.eof());  // the parent at end of file takes the child there too
  // A child without an index is positioned by record number.
  p.set_order(0);
  cards.clear_relations();
  cards.set_relation(p, {[&cards] { return Value::num(cards.recno() % 3); }, "recno()%3"});
  cards.go_to(2);
  EXPECT_EQ(p.recno(), 2u);
  KeyExpr by_number{[&cards] { return Value::num(cards.recno() % 3); }, "recno()%3"};
  // One relation is already set, so seven more make eight and the next throws. Several relations
  // into the same child are allowed; only a way back to the parent is a cycle.
  for (int i = 1; i < 8; ++i) cards.set_relation(p, by_number);
  EXPECT_THROW(cards.set_relation(p, by_number), Error);  // eight at most
}

TEST_F(DbTest, AliasesLettersAndAreas) {
  areas.create("tnamem", {{"company", 'C', 3, 0}});
  areas.create("persnl", {{"socsecnum", 'C', 11, 0}});
  // Zero selects the lowest unused area. It is still area 1 until a table is opened there, and
  // then the next call gives 2.
  WorkArea& a = areas.select(0);
  EXPECT_EQ(a.number(), 1);
  a.open("tnamem", OpenOptions::as("mem"));
  EXPECT_EQ(a.alias(), "MEM");
  EXPECT_EQ(areas.select(0).number(), 2);
  areas.current().open("persnl");
  EXPECT_EQ(areas.select("Mem").number(), 1);
  EXPECT_EQ(areas.select("persnl").number(), 2);
  // No alias is B, so the letter stands for area 2. C finds area 3 although nothing is open in it.
  EXPECT_EQ(areas.select("B").number(), 2);
  EXPECT_EQ(areas.find("C")->number(), 3);
  EXPECT_EQ(areas.find("nosuch"), nullptr);
  EXPECT_THROW(areas.select("nosuch"), Error);
  EXPECT_THROW(areas.select(251), Error);
  // An alias may belong to only one open area.
  EXPECT_THROW(areas.select(3).open("persnl", OpenOptions::as("mem")), Error);
  // One table open in two areas (not exclusively) shares its records.
  areas.close_all();
  // Under exclusive use the second open below would be refused.
  settings.exclusive = false;
  WorkArea& x = areas.select(1);
  x.open("persnl");
  WorkArea& y = areas.select(2);
  y.open("persnl", OpenOptions::as("again"));
  x.append_blank();
  x.put("socsecnum", Value::chr("1"));
  x.commit();
  y.go_top();
  EXPECT_EQ(y.lastrec(), 1u);
  EXPECT_EQ(y.get("socsecnum").str()[0], '1');
  // Both areas share the table, so a request for exclusive use has to fail even within one
  // program.
  EXPECT_THROW(areas.select(3).open("persnl", OpenOptions::exclusive_use(true, "third")), OpenError);
}

TEST_F(DbTest, ExclusiveOpenLocksOutASecondProcess) {
  areas.create("t", {{"a", 'C', 1, 0}});
  WorkArea& a = areas.select(1);
  // What a second program gets when it opens the table: 0 opened, 1 open error, 2 anything else.
  auto second_program = [&](bool exclusive) {
    // A separate process with its own registry: the child's WorkAreas knows nothing of the areas
    // here, so only the lock on the file can turn it away.
    pid_t pid = fork();
    if (pid == 0) {
      int code = 2;
      try {
        Settings s;
        WorkAreas other(s, directory_resolver(dir.path()));
        other.select(1).open("t", OpenOptions::exclusive_use(exclusive));
        code = 0;
      } catch (const OpenError& e) {
        // The message must name the holder, which is this test's process and so the child's
        // parent. An open error with any other text counts as 2.
        const std::string holder = "in use by another Kestrel, process " + std::to_string(getppid());
        code = std::string(e.what()).find(holder) != std::string::npos ? 1 : 2;
      } catch (...) {
      }
      // Leaves at once, without running the destructors of the test state copied by fork.
      _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 3 means that the child did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
  };
  a.open("t", OpenOptions::exclusive_use(true));
  a.create_index("ta", field(a, "a"));
  EXPECT_EQ(second_program(false), 1);
  EXPECT_EQ(second_program(true), 1);
  a.close();
  EXPECT_EQ(second_program(true), 0);
  a.open("t", OpenOptions::exclusive_use(false));
  // A shared open lets a second shared one in; the exclusive one on the next line is still
  // refused.
  EXPECT_EQ(second_program(false), 0);
  EXPECT_EQ(second_program(true), 1);
  EXPECT_TRUE(a.lock_record(1));
  EXPECT_TRUE(a.lock_file());
  a.unlock();
  a.close();
  // The lock survives a pack, which puts a new file in place of the old.
  a.open("t", OpenOptions::exclusive_use(true));
  a.pack();
  EXPECT_EQ(second_program(false), 1);
}

TEST_F(Cards, IndexesOpenedLaterAreReadBack) {
  WorkArea& a = open_cards();
  a.close();
  a.open("tacards");
  // open_index gets no key here, so the text stored in the index file is handed to this function
  // to be turned into one.
  areas.set_key_compiler([](WorkArea& area, const std::string& text) {
    EXPECT_EQ(text, "socsecnum+date+acthr+actmin+punch");
    return concat(area, {"socsecnum", "date", "acthr", "actmin", "punch"});
  });
  a.open_index("TASSN");
  EXPECT_EQ(a.index_key_text(1), "socsecnum+date+acthr+actmin+punch");
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{2, 3, 5, 1, 6, 4}));
  // Damaged index: an open error naming the file.
  a.close();
  std::string f = read_file(dir / "TASSN.NTX");
  // Cuts the index short, so that opening it has to fail with an error that names the file.
  f.resize(1500);
  write_file(dir / "TASSN.NTX", f);
  a.open("tacards");
  try {
    a.open_index("tassn");
    ADD_FAILURE();
  } catch (const OpenError& e) {
    EXPECT_NE(std::string(e.what()).find("TASSN.NTX"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrel::db

namespace kestrel::db {
namespace {

// Two areas on one table: an append still being filled in one area is written before the other appends, so
// record numbers never collide and each area sees the other's records.
TEST_F(DbTest, AppendsFromTwoAreasOnOneTable) {
  settings.exclusive = false;
  areas.create("t", {{"a", 'C', 2, 0}});
  WorkArea& x = areas.select(1);
  x.open("t");
  // The last argument makes the index unique, which decides what happens to the equal key below.
  x.create_index("ta", field(x, "a"), true);
  WorkArea& y = areas.select(2);
  y.open("t", OpenOptions::as("y"));
  y.open_index("ta", field(y, "a"));
  x.append_blank();
  x.put("a", Value::chr("x1"));
  y.append_blank();  // writes x's record first
  EXPECT_EQ(x.recno(), 1u);
  EXPECT_EQ(y.recno(), 2u);
  y.put("a", Value::chr("x1"));  // the same key: a unique index keeps the first record only
  y.commit();
  x.append_blank();
  x.put("a", Value::chr("a0"));
  x.commit();
  EXPECT_EQ(x.lastrec(), 3u);
  // Record 2 is in the table but not in the unique index, so the walk by key gives a0 and then the
  // first x1.
  EXPECT_EQ(walk(x), (std::vector<uint32_t>{3, 1}));
  EXPECT_TRUE(y.seek(Value::chr("x1")));
  EXPECT_EQ(y.recno(), 1u);
  y.set_order(0);
  // Order 0 still shows all three, including the one that the index left out.
  EXPECT_EQ(walk(y), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_GT(areas.generation(), 0u);
}

TEST_F(Cards, WholeRecordPutKeepsTheIndexesCurrent) {
  WorkArea& a = open_cards();
  a.go_to(1);
  // The first 31 bytes are record 1 as stored, with the deletion flag in front; the number takes
  // the 11 bytes after it.
  std::string bytes(a.stored_records().substr(0, 31));
  bytes.replace(1, 11, "000-00-0000");
  bytes[0] = '*';
  a.put_record(bytes);
  a.go_top();
  EXPECT_EQ(a.recno(), 1u);  // first in key order now
  EXPECT_TRUE(a.deleted());
  EXPECT_EQ(a.stored_records().substr(0, 31), bytes);
  // A record one byte short is refused, and below so is one whose flag is neither blank nor an
  // asterisk.
  EXPECT_THROW(a.put_record(bytes.substr(1)), Error);
  bytes[0] = 'x';
  EXPECT_THROW(a.put_record(bytes), Error);
}

TEST_F(Cards, ReindexRebuildsFromTheKeys) {
  WorkArea& a = open_cards();
  // Damage the index behind the engine's back, then rebuild it.
  a.close();
  std::string f = read_file(dir / "TASSN.NTX");
  // The key length is 11 + 8 + 2 + 2 + 1 = 24, with no decimals and not unique, like the index
  // that it replaces.
  IndexFile::Builder b(24, 0, "socsecnum+date+acthr+actmin+punch", false);
  // reset() lets go of the finished file so that the area can open it.
  b.finish(dir / "TASSN.NTX", Share::kNone).reset();  // an empty index
  a.open("tacards");
  a.open_index("tassn", concat(a, {"socsecnum", "date", "acthr", "actmin", "punch"}));
  EXPECT_TRUE(walk(a).empty());
  a.reindex();
  EXPECT_EQ(walk(a), (std::vector<uint32_t>{2, 3, 5, 1, 6, 4}));
  // The rebuilt index has the same size as the one that create_index made.
  EXPECT_EQ(read_file(dir / "TASSN.NTX").size(), f.size());
}

}  // namespace
}  // namespace kestrel::db

namespace kestrel::db {
namespace {

TEST_F(Cards, StaleIndexEntryPastTheTableIsAnOpenError) {
  WorkArea& a = open_cards();
  a.close_indexes();
  for (uint32_t r : {4u, 5u, 6u}) {
    a.go_to(r);
    a.delete_record();
  }
  a.pack();  // no index attached: TASSN still lists records 4 to 6
  // Key order starts 2, 3, 5, so the walk passes two good entries and fails on 5, although 4 is
  // also gone.
  a.open_index("tassn", concat(a, {"socsecnum", "date", "acthr", "actmin", "punch"}));
  try {
    walk(a);
    ADD_FAILURE() << "no error";
  } catch (const OpenError& e) {
    EXPECT_NE(std::string(e.what()).find("TASSN.NTX: refers to record 5 of a table of 3"), std::string::npos)
        << e.what();
  }
}

// Two programs with one table and its index open shared, saving in turn (their saves ordered by a lock, as
// the company's status orders card saves): each append lands after the other's records and each index entry
// beside the other's, however long ago the program read the header and the index pages.
TEST_F(DbTest, SharedAppendsOfTwoProgramsTakeInEachOthers) {
  // Builds the table exclusively and closes it, so both programs start from the same files: 600
  // records with keys M100 to M699.
  areas.create("t", {{"a", 'C', 4, 0}});
  areas.select(1).open("t", OpenOptions::exclusive_use(true));
  areas.current().create_index("ta", field(areas.current(), "a"));
  for (int i = 0; i < 600; ++i) {  // enough entries for a tree of more than one page
    areas.current().append_blank();
    areas.current().put("a", Value::chr("M" + std::to_string(100 + i)));
  }
  areas.close_all();
  settings.exclusive = false;
  Settings other_settings;
  other_settings.exclusive = false;
  // The second registry stands for the other program: it shares no handles, caches or counts with
  // the first.
  WorkAreas other(other_settings, directory_resolver(dir.path()));
  WorkArea& a = areas.select(1);
  WorkArea& b = other.select(1);
  a.open("t");
  a.open_index("ta", field(a, "a"));
  b.open("t");
  b.open_index("ta", field(b, "a"));
  ASSERT_TRUE(b.seek(Value::chr("M150")));  // b's cache holds the pages of the tree
  // flush() ends each save, so its record and index entry are written before the other program
  // takes its turn.
  auto save = [](WorkArea& w, const std::string& text) {
    w.append_blank();
    w.put("a", Value::chr(text));
    w.flush();
  };
  save(a, "A001");
  save(b, "B001");
  // Record 1 held M100, so its old entry must go and C001 must come in, in pages that the other
  // program has changed since.
  b.go_to(1);
  ASSERT_TRUE(b.lock_record());
  b.put("a", Value::chr("C001"));  // a change of key in place, after the other's append
  b.flush();
  b.unlock();
  save(a, "A002");
  areas.close_all();
  other.close_all();

  Settings check_settings;
  // A third registry, opened after both have closed, sees only what reached the files.
  WorkAreas check(check_settings, directory_resolver(dir.path()));
  WorkArea& c = check.select(1);
  c.open("t", OpenOptions::exclusive_use(true));
  c.open_index("ta", field(c, "a"));
  // 600 records and three appends; the change of key adds none.
  EXPECT_EQ(c.lastrec(), 603u);
  for (const char* key : {"A001", "A002", "B001", "C001", "M101", "M699"})
    EXPECT_TRUE(c.seek(Value::chr(key))) << key;
  // The old key of record 1 must not stay behind in the index.
  EXPECT_FALSE(c.seek(Value::chr("M100")));
  c.go_to(1);
  EXPECT_EQ(c.get("a").str(), "C001");
}

}  // namespace
}  // namespace kestrel::db
