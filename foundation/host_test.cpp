#include "foundation/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kestrel {
namespace {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kestrel-host-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    HostOptions o;
    o.data_dir = dir_;
    o.settings = dos::fixed_settings({});
    host_ = std::make_unique<Host>(std::move(o));
  }
  void TearDown() override {
    host_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::unique_ptr<Host> host_;
};

// Stored texts see the current area's fields, other areas through aliases and letters, and the memory
// variables; two memo fields of one record stay apart in one text.
TEST_F(HostTest, TextsReadFieldsVariablesAndMemos) {
  Host& h = *host_;
  h.db().create("NOTES", {{"CODE", 'C', 3, 0}, {"A", 'M', 10, 0}, {"B", 'M', 10, 0}, {"N", 'N', 6, 2}});
  db::WorkArea& a = h.db().select(2);
  a.open("notes");
  a.append_blank();
  a.put("CODE", Value::chr("AB"));
  a.put("A", Value::memo("first "));
  a.put("B", Value::memo("second"));
  a.put("N", Value::num(12.5));
  a.commit();
  h.memvars().declare_public("MCODE", Value::chr("AB"));
  EXPECT_EQ(h.eval("a+b").str(), "first second");
  EXPECT_TRUE(h.eval_logical("code = mcode .and. n > 12"));
  EXPECT_EQ(h.eval("str(n, 6, 2)").str(), " 12.50");
  h.db().select(1);
  EXPECT_EQ(h.eval("B->code").str(), "AB ");
  EXPECT_EQ(h.eval("notes->b").str(), "second");
  EXPECT_THROW(h.eval("nosuchname"), UndefinedNameError);
  EXPECT_THROW(h.eval("\"abc\" + 1"), ExpressionError);
}

// An index key and a filter made from texts serve the table engine.
TEST_F(HostTest, KeysAndFiltersFromTexts) {
  Host& h = *host_;
  h.db().create("T", {{"NAME", 'C', 8, 0}, {"D", 'D', 8, 0}});
  db::WorkArea& a = h.db().select(1);
  a.open("T");
  const char* names[] = {"pear", "apple", "fig"};
  for (int i = 0; i < 3; ++i) {
    a.append_blank();
    a.put("NAME", Value::chr(names[i]));
    a.put("D", Value::date(Date::from_ymd(2026, 12, 20 - i)));
  }
  a.commit();
  a.create_index("TNAME", h.key_expr("upper(name)+dtos(d)"));
  a.set_filter(h.condition("name <> 'fig'"));
  std::string seen;
  for (a.go_top(); !a.eof(); a.skip()) seen += h.eval("trim(name)").str() + ",";
  EXPECT_EQ(seen, "apple,pear,");
}

// Keys of plain texts (character fields and DTOS() of date fields joined by +) are built from the record's
// bytes: the index files come out byte for byte as those of the same texts evaluated, through a build,
// appends and changes, blank and impossible dates included. Other texts are evaluated.
TEST_F(HostTest, PlainKeysAreTheBytesTheEvaluatedKeysAre) {
  Host& h = *host_;
  h.db().create("T", {{"NAME", 'C', 8, 0}, {"CODE", 'C', 3, 0}, {"D", 'D', 8, 0}, {"N", 'N', 6, 2}});
  db::WorkArea& a = h.db().select(1);
  a.open("T");
  // Live records with a date, a blank date and dates that are no calendar day.
  std::string records;
  for (const char* r : {"pear    AB 20261220  1.50", "fig     C  20261345  2.00", "apple   AB          -3.00",
                        "kiwi    X  2026o220 10.00"})
    records += std::string(" ") + r;
  a.append_records(records);
  const auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const char* const texts[] = {"name+dtos(d)", " CODE + DTOS( d ) + Name ", "dtos(d)",
                               "code",         "name+str(n,6,2)",           "upper(name)"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    db::KeyExpr evaluated = h.key_expr(text);
    evaluated.compiled = false;
    a.create_index("EVAL", evaluated);
    a.create_index("PLAIN", h.key_expr(text));
    a.close_indexes();
    a.open_index("EVAL", evaluated);
    a.open_index("PLAIN");
    a.append_blank();
    a.put("NAME", Value::chr("plum"));
    a.put("D", Value::date(Date::from_ymd(2026, 1, 2)));
    a.go_to(1);
    a.put("CODE", Value::chr("Z"));
    a.put("D", Value::date(Date()));
    a.go_to(3);
    a.delete_record();
    a.flush();
    a.close_indexes();
    EXPECT_EQ(bytes(dir_ / "EVAL.NTX"), bytes(dir_ / "PLAIN.NTX"));
  }
}

}  // namespace
}  // namespace kestrel
