#include "foundation/db/dbf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/db/test_util.h"

namespace kestrel::db {
namespace {

using testing::DbTest;
using testing::read_file;
using testing::write_file;

uint32_t u32(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
         static_cast<unsigned char>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
uint16_t u16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1])
                                                                       << 8);
}

class Dbf : public DbTest {
 protected:
  void make_people() {
    areas.create("people", {{"name", 'C', 10, 0},
                            {"amount", 'N', 8, 2},
                            {"born", 'D', 8, 0},
                            {"active", 'L', 1, 0},
                            {"notes", 'M', 10, 0}});
  }
};

TEST_F(Dbf, HeaderAndDescriptorsAreWrittenByteForByte) {
  make_people();
  std::string h = read_file(dir / "PEOPLE.DBF");
  ASSERT_EQ(h.size(), 32u * 5 + 33 + 1);  // header, no records, end mark
  EXPECT_EQ(static_cast<unsigned char>(h[0]), 0x83);
  EXPECT_EQ(h[1], 126);  // 2026 - 1900
  EXPECT_EQ(h[2], 3);
  EXPECT_EQ(h[3], 14);
  EXPECT_EQ(u32(h, 4), 0u);
  EXPECT_EQ(u16(h, 8), 32 * 5 + 33);
  EXPECT_EQ(u16(h, 10), 1 + 10 + 8 + 8 + 1 + 10);
  EXPECT_EQ(h[29], 1);  // code page 437
  EXPECT_EQ(h.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(h[32 + 11], 'C');
  EXPECT_EQ(u32(h, 32 + 12), 1u);
  EXPECT_EQ(h[32 + 16], 10);
  EXPECT_EQ(h[64 + 11], 'N');
  EXPECT_EQ(u32(h, 64 + 12), 11u);
  EXPECT_EQ(h[64 + 17], 2);
  EXPECT_EQ(h[32 * 6], 0x0D);
  EXPECT_EQ(static_cast<unsigned char>(h.back()), 0x1A);
  EXPECT_TRUE(std::filesystem::exists(dir / "PEOPLE.DBT"));
  std::string m = read_file(dir / "PEOPLE.DBT");
  ASSERT_EQ(m.size(), 512u);
  EXPECT_EQ(u32(m, 0), 1u);
  EXPECT_EQ(m[16], 3);
}

// The count on disk always equals the records on disk: a committed append is held back and reaches the file
// together with its count when the table's changes are written back (flush, the wait for a key, close).
TEST_F(Dbf, HeaderCountIsTrueAfterEveryAppend) {
  areas.create("t", {{"a", 'C', 3, 0}});
  WorkArea& t = areas.select(1);
  t.open("t");
  for (uint32_t i = 1; i <= 5; ++i) {
    t.append_blank();
    EXPECT_EQ(t.lastrec(), i);
    t.put("a", Value::chr("x" + std::to_string(i)));
    std::string before = read_file(dir / "T.DBF");
    EXPECT_EQ(u32(before, 4), i - 1);
    EXPECT_EQ(before.size(), 65u + 4 * (i - 1) + 1);
    if (i % 2) {
      t.commit();
    } else {
      t.skip(0);
    }
    EXPECT_EQ(read_file(dir / "T.DBF"), before);
    areas.write_pending();
    std::string f = read_file(dir / "T.DBF");
    EXPECT_EQ(u32(f, 4), i);
    EXPECT_EQ(f.size(), 65u + 4 * i + 1);
    EXPECT_EQ(static_cast<unsigned char>(f.back()), 0x1A);
  }
  t.close();
  std::string f = read_file(dir / "T.DBF");
  EXPECT_EQ(f.substr(65, 4), " x1 ");
  EXPECT_EQ(f.substr(65 + 16, 4), " x5 ");
}

TEST_F(Dbf, EveryFieldTypeRoundTrips) {
  make_people();
  struct Case {
    const char* field;
    Value in;
    std::string stored;
    Value out;
  } cases[] = {
      {"name", Value::chr("Ann"), "Ann       ", Value::chr("Ann       ")},
      {"name", Value::chr("Bartholomew!"), "Bartholome", Value::chr("Bartholome")},
      {"amount", Value::num(42.5), "   42.50", Value::num(42.5)},
      {"amount", Value::num(-3.125), "   -3.13", Value::num(-3.13)},
      {"amount", Value::num(0), "    0.00", Value::num(0)},
      {"born", Value::date(Date::from_ymd(1990, 2, 3)), "19900203", Value::date(Date::from_ymd(1990, 2, 3))},
      {"born", Value::date(Date()), "        ", Value::date(Date())},
      {"active", Value::logical(true), "T", Value::logical(true)},
      {"active", Value::logical(false), "F", Value::logical(false)},
      {"notes", Value::memo("line one\r\nline two"), "         1", Value::memo("line one\r\nline two")},
      {"notes", Value::memo(""), "          ", Value::memo("")},
  };
  for (const Case& c : cases) {
    WorkArea& t = areas.select(1);
    t.open("people");
    t.zap();
    t.append_blank();
    t.put(c.field, c.in);
    t.close();
    t.open("people");
    EXPECT_EQ(t.raw(t.field_index(c.field)), c.stored) << c.field;
    Value got = t.get(c.field);
    EXPECT_EQ(got.type(), c.out.type()) << c.field;
    if (c.out.is_num())
      EXPECT_NEAR(got.num(), c.out.num(), 1e-9) << c.field;
    else
      EXPECT_TRUE(got == c.out) << c.field << ": " << got.to_display();
    // The in-place views decode to the same value and emptiness.
    const int i = t.field_index(c.field);
    for (const FieldRef& r : {t.field(i), t.record()[i]}) {
      EXPECT_EQ(r.is_empty(), got.is_empty()) << c.field;
      EXPECT_TRUE(r.value() == got) << c.field;
      if (got.is_num()) {
        EXPECT_EQ(r.number(), got.num()) << c.field;
      }
      if (got.is_date()) {
        EXPECT_EQ(r.date(), got.date()) << c.field;
      }
      if (got.is_logical()) {
        EXPECT_EQ(r.logical(), got.logical()) << c.field;
      }
      if (got.is_char()) {
        EXPECT_EQ(r.text(), got.str()) << c.field;
      }
    }
    t.close();
  }
  EXPECT_THROW(areas.select(1).field(0), Error);
}

// EMPTY() of text in place is blanks, tabs, CRs and LFs only, at every width (the test goes by whole words
// and their overlapping tails) and wherever the odd byte lies: as EMPTY() of the same text as a value.
TEST(FieldRefText, EmptyOnlyWhenEveryByteIsBlank) {
  const char odd[] = {'A', '!', '\x1f', '\0', '\t', '\r', '\n', '\x80', '\xff', '\x0b'};
  for (int len = 0; len <= 40; ++len) {
    const FieldDef def{"TEXT", 'C', len, 0};
    FieldDef known = def;
    known.kind = kind_of('C', static_cast<size_t>(len));
    std::vector<std::string> cases = {std::string(static_cast<size_t>(len), ' '),
                                      std::string(static_cast<size_t>(len), '\t')};
    for (int at = 0; at < len; ++at)
      for (char c : odd) {
        std::string t(static_cast<size_t>(len), ' ');
        t[static_cast<size_t>(at)] = c;
        cases.push_back(t);
        if (at + 1 < len) t[static_cast<size_t>(at) + 1] = 'x';  // and a byte that holds something after it
        cases.push_back(t);
      }
    for (const std::string& t : cases) {
      const std::vector<char> bytes(t.begin(), t.end());  // exactly the field: nothing to read past it
      const std::string_view in_place(bytes.data(), bytes.size());
      // As a table's record gives it (its kind decided once) and as made by hand (kind left unset).
      for (const FieldRef& r : {FieldRef{&known, in_place, nullptr}, FieldRef{&def, in_place, nullptr}})
        EXPECT_EQ(r.is_empty(), Value::chr(t).is_empty()) << len << " \"" << t << "\"";
      // As the last field of a record that holds only what must lie before it (a short text is tested as
      // the word that ends with it), whatever those bytes hold.
      FieldDef last = def;
      last.offset = std::max(1, 8 - len);
      set_kind(last);
      EXPECT_EQ(last.kind == FieldKind::kShortText, len >= 2 && len <= 8) << len;
      for (char before : {' ', 'x'}) {
        std::vector<char> record(static_cast<size_t>(last.offset), before);
        record.insert(record.end(), t.begin(), t.end());
        const FieldRef r{&last, std::string_view(record.data() + last.offset, t.size()), nullptr};
        EXPECT_EQ(r.is_empty(), Value::chr(t).is_empty()) << len << " \"" << t << "\" after " << before;
      }
    }
  }
}

TEST_F(Dbf, ReadsOtherWritersSpellings) {
  make_people();
  WorkArea& t = areas.select(1);
  t.open("people");
  t.append_blank();
  t.close();
  std::string f = read_file(dir / "PEOPLE.DBF");
  size_t rec = 32 * 5 + 33;
  struct Case {
    char logical;
    bool value;
  } cases[] = {{'T', true},  {'t', true},  {'Y', true},  {'y', true},
               {'F', false}, {'n', false}, {'?', false}, {' ', false}};
  for (const Case& c : cases) {
    f[rec + 1 + 10 + 8 + 8] = c.logical;
    std::memcpy(&f[rec + 11], "   7    ", 8);  // a number without decimals in a 2-decimal field
    write_file(dir / "PEOPLE.DBF", f);
    t.open("people");
    EXPECT_EQ(t.get("active").logical(), c.value) << c.logical;
    EXPECT_EQ(t.get("amount").num(), 7);
    t.close();
  }
}

TEST_F(Dbf, WrongValuesAreRefusedWithTheFieldNamed) {
  make_people();
  WorkArea& t = areas.select(1);
  t.open("people");
  t.append_blank();
  EXPECT_THROW(t.put("amount", Value::num(1234567.0)), Error);
  EXPECT_THROW(t.put("amount", Value::chr("12")), Error);
  EXPECT_THROW(t.put("born", Value::chr("19900101")), Error);
  EXPECT_THROW(t.put("nosuch", Value::chr("x")), Error);
  try {
    t.put("amount", Value::num(1e9));
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("AMOUNT"), std::string::npos);
  }
  t.go_to(99);
  EXPECT_THROW(t.put("name", Value::chr("x")), Error);  // end of file has no record to change
}

TEST_F(Dbf, ChangedMemoGoesToNewBlocksAndPackReclaimsThem) {
  make_people();
  WorkArea& t = areas.select(1);
  t.open("people");
  t.append_blank();
  std::string big(700, 'x');  // two blocks
  t.put("notes", Value::memo(big));
  t.commit();
  EXPECT_EQ(t.raw(4), "         1");
  t.put("notes", Value::memo("short"));
  t.commit();
  EXPECT_EQ(t.raw(4), "         3");
  EXPECT_EQ(t.get("notes").str(), "short");
  std::string m = read_file(dir / "PEOPLE.DBT");
  EXPECT_EQ(m.size(), 4u * 512);
  EXPECT_EQ(u32(m, 0), 4u);
  EXPECT_EQ(m.substr(3 * 512, 7), "short\x1A\x1A");
  EXPECT_EQ(m[3 * 512 + 7], '\0');
  t.pack();
  EXPECT_EQ(t.raw(4), "         1");
  EXPECT_EQ(t.get("notes").str(), "short");
  EXPECT_EQ(read_file(dir / "PEOPLE.DBT").size(), 2u * 512);
  EXPECT_THROW(t.put("notes", Value::memo("a\x1A\x1A"
                                          "b")),
               Error);
}

TEST_F(Dbf, NamesAreFoundCaseBlindAndNewFilesAreUpperCase) {
  areas.create("mixed.dbf", {{"a", 'C', 1, 0}});
  EXPECT_TRUE(std::filesystem::exists(dir / "MIXED.DBF"));
  std::filesystem::rename(dir / "MIXED.DBF", dir / "MiXeD.dbf");
  WorkArea& t = areas.select(1);
  t.open("MIXED");
  EXPECT_EQ(t.path().filename(), "MiXeD.dbf");
  EXPECT_EQ(t.alias(), "MIXED");
}

TEST_F(Dbf, NewTableFieldListsAreChecked) {
  std::vector<std::vector<FieldDef>> bad = {
      {},
      {{"", 'C', 1, 0}},
      {{"toolongname", 'C', 1, 0}},
      {{"a-b", 'C', 1, 0}},
      {{"a", 'C', 0, 0}},
      {{"a", 'C', 256, 0}},
      {{"a", 'N', 5, 4}},
      {{"a", 'X', 5, 0}},
      {{"a", 'C', 1, 0}, {"A", 'N', 2, 0}},
  };
  for (auto& fields : bad)
    EXPECT_THROW(areas.create("bad", fields), Error) << (fields.empty() ? "" : fields[0].name);
}

// Damaged tables: each case mutates a good file and names the fault the open must report.
TEST_F(Dbf, DamagedTablesAreRefusedWithTheFault) {
  make_people();
  {
    WorkArea& t = areas.select(1);
    t.open("people");
    for (int i = 0; i < 3; ++i) {
      t.append_blank();
      t.put("notes", Value::memo("memo " + std::to_string(i)));
    }
    t.close();
  }
  const std::string good = read_file(dir / "PEOPLE.DBF");
  const std::string good_memo = read_file(dir / "PEOPLE.DBT");
  const size_t hl = 32 * 5 + 33, rl = 38;
  struct Case {
    const char* what;
    std::function<void(std::string&)> mutate;
    const char* fault;
  } cases[] = {
      {"truncated header", [](std::string& f) { f.resize(20); }, "shorter than a table header"},
      {"version", [](std::string& f) { f[0] = 0x30; }, "unknown version byte 0x30"},
      {"header length", [](std::string& f) { f[8] = static_cast<char>(hl + 5); }, "does not match"},
      {"no end mark", [](std::string& f) { f[32 * 6] = 'X'; }, "no end mark"},
      {"record length", [](std::string& f) { f[10] = 40; }, "not 1 + the field widths"},
      {"count past the end", [](std::string& f) { f[4] = 9; }, "fewer records than its header counts"},
      {"short record area", [&](std::string& f) { f.resize(hl + 2 * rl + 5); }, "fewer records"},
      {"unknown type", [](std::string& f) { f[32 + 11] = 'Q'; }, "unknown type"},
      {"date width", [](std::string& f) { f[32 * 3 + 16] = 6, f[10] = 36; }, "date of width 6"},
      {"logical width", [](std::string& f) { f[32 * 4 + 16] = 2, f[10] = 39; }, "logical of width 2"},
      {"duplicate name", [](std::string& f) { std::memcpy(&f[64], "NAME\0\0", 6); }, "duplicate field name"},
      {"memo without 0x83", [](std::string& f) { f[0] = 0x03; }, "memo field but the version byte"},
      {"empty name", [](std::string& f) { f[32] = 0; }, "has no name"},
      {"delete flag", [&](std::string& f) { f[hl + rl] = 'X'; }, "unknown delete flag"},
  };
  for (const Case& c : cases) {
    std::string f = good;
    c.mutate(f);
    write_file(dir / "PEOPLE.DBF", f);
    WorkArea& t = areas.select(1);
    try {
      t.open("people");
      for (t.go_top(); !t.eof(); t.skip(1)) (void)t.get("notes");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const OpenError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("PEOPLE"), std::string::npos) << c.what;
    }
    t.close();
  }
  // Memo file faults: missing, truncated, and a record pointing past its end.
  write_file(dir / "PEOPLE.DBF", good);
  std::filesystem::remove(dir / "PEOPLE.DBT");
  EXPECT_THROW(areas.select(1).open("people"), OpenError);
  write_file(dir / "PEOPLE.DBT", good_memo.substr(0, 100));
  EXPECT_THROW(areas.select(1).open("people"), OpenError);
  write_file(dir / "PEOPLE.DBT", good_memo);
  std::string f = good;
  std::memcpy(&f[hl + 28], "        99", 10);
  write_file(dir / "PEOPLE.DBF", f);
  WorkArea& t = areas.select(1);
  t.open("people");
  try {
    (void)t.get("notes");
    ADD_FAILURE() << "memo past the end";
  } catch (const OpenError& e) {
    EXPECT_NE(std::string(e.what()).find("block 99 lies past the end"), std::string::npos) << e.what();
  }
  std::memcpy(&f[hl + 28], "      x  1", 10);
  t.close();
  write_file(dir / "PEOPLE.DBF", f);
  t.open("people");
  EXPECT_THROW((void)t.get("notes"), OpenError);
}

TEST_F(Dbf, UncountedTrailingRecordIsIgnoredAndHeaderPlusOneAccepted) {
  areas.create("t", {{"a", 'C', 2, 0}});
  std::string f = read_file(dir / "T.DBF");
  f.pop_back();
  f += " zz\x1A";  // a record written but not counted
  write_file(dir / "T.DBF", f);
  WorkArea& t = areas.select(1);
  t.open("t");
  EXPECT_EQ(t.lastrec(), 0u);
  t.close();
  // A header of 32 x fields + 34 bytes (a 0x00 after the 0x0D) is read too.
  std::string g = read_file(dir / "T.DBF").substr(0, 65);
  g += '\0';
  g[8] = 66;
  g[4] = 1;
  g += " ab\x1A";
  write_file(dir / "T.DBF", g);
  t.open("t");
  EXPECT_EQ(t.lastrec(), 1u);
  EXPECT_EQ(t.get("a").str(), "ab");
}

}  // namespace
}  // namespace kestrel::db
