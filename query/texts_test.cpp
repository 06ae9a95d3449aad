/*
 * Runs tables of cases through the query writer's text functions and undo steps and compares the
 * results with exact strings. Conditions come from make_condition; one fixture test then sets the
 * composed criteria as a filter on an open table, so the text must also select the right records,
 * not just look right. The undo tests start from the small state catalogue() builds, overwrite the
 * texts and lists of one level, run one step and check what is left. Throughout, the machine text
 * and its readable twin have to change together.
 */
#include <gtest/gtest.h>

#include "query/test_fixture.h"

namespace kestrel::query::testing {
namespace {

// Builds a character condition. The braces fill ConditionInput by position, so their order must
// follow its members; `hi` stays an empty text for operators that take one value.
ConditionInput text_input(std::string field, bool negate, int op, std::string lo, std::string hi = "") {
  return {std::move(field), 'C', negate, op, Value::chr(std::move(lo)), Value::chr(std::move(hi))};
}

TEST(QueryTexts, ConditionsOfEveryOperator) {
  // The expected texts show dates as month/day/two-digit year, so 2 January 2024 becomes 01/02/24,
  // inside CTOD() for the criteria and bare in the readable part.
  const Date d1 = Date::from_ymd(2024, 1, 2), d2 = Date::from_ymd(2024, 12, 31);
  // Letter case in the typed value picks the comparison. "Sm" holds a small letter, so the field
  // goes through upper() and the value becomes 'SM'; "SM" is compared with the field as it stands.
  // The contains operator does the same with "ring" and "RING".
  struct Case {
    ConditionInput in;
    // Negation is one "!" in front of the whole condition. A between test therefore keeps both
    // limits inside one pair of parentheses; without them "!" would bind to the lower limit alone.
    const char* crit;
    // The readable part keeps the value as typed ("contains ring") even where the criteria hold it
    // in capitals. Numbers show the decimals carried by the Value, so 5 with two decimals reads
    // 5.00 in both texts.
    const char* readable;
  } cases[] = {
      {text_input("lastname", false, kEq, "SMITH     "), "(trim(lastname)== 'SMITH')", " = 'SMITH'"},
      {text_input("lastname", true, kStartsWith, "Sm"), "!(upper(lastname)='SM')", " does not start with Sm"},
      {text_input("lastname", true, kStartsWith, "SM"), "!(lastname='SM')", " does not start with SM"},
      {text_input("lastname", false, kStartsWith, "SM"), "(lastname='SM')", " starts with SM"},
      {text_input("city", false, kContains, "ring"), "(at('RING',upper(city))>0) ", " contains ring"},
      {text_input("city", true, kContains, "RING"), "!(at('RING',city)>0) ", " does not contain RING"},
      {text_input("name", false, kSoundsLike, "Smyth"), "(soundex(name)=soundex('Smyth'))",
       " sounds like Smyth"},
      {text_input("name", true, kBlank, ""), "!empty(name)", " is not blank "},
      {text_input("name", false, kBetween, "A  ", "M"), "(name>='A'.AND.name<='M')", " is btwn 'A' & 'M'"},
      {text_input("name", true, kGt, "K"), "!(trim(name) >  'K')", " is not > 'K'"},
      {text_input("name", false, kGe, "K"), "(trim(name) >= 'K')", " >='K'"},
      {{"rate", 'N', false, kLe, Value::num(5, 8, 2), {}}, "(rate <= 5.00)", " <=5.00"},
      {{"rate", 'N', true, kBetween, Value::num(-1, 8, 2), Value::num(9.5, 8, 2)},
       "!(rate>=-1.00.AND.rate<=9.50)",
       " is not btwn -1.00 & 9.50"},
      {{"hired", 'D', false, kLt, Value::date(d1), {}}, "(hired <  CTOD('01/02/24'))", " < 01/02/24"},
      {{"hired", 'D', false, kBetween, Value::date(d1), Value::date(d2)},
       "(hired>=CTOD('01/02/24').AND.hired<=CTOD('12/31/24'))",
       " is btwn 01/02/24 & 12/31/24"},
      {{"active", 'L', false, kEq, Value::logical(true), {}}, "(active== .T.)", " = Y"},
      {{"active", 'L', true, kEq, Value::logical(false), {}}, "!(active== .F.)", " is not = N"},
  };
  for (const Case& c : cases) {
    const Condition got = make_condition(c.in);
    EXPECT_EQ(got.crit, c.crit) << c.in.field << " op " << c.in.op;
    EXPECT_EQ(got.readable, c.readable) << c.in.field << " op " << c.in.op;
  }
}

TEST_F(QueryTest, TypedValuesEnterTheCriteriaOnlyAsLiterals) {
  // A macro variable of the name a value spells: expanding it would change what the criteria compare.
  host().memvars().declare_public("MACRO", Value::chr("lname"));
  // Evaluating the literal must give the text back unchanged. The samples mix both quote
  // characters, brackets and macro signs, so no single delimiter suits all of them.
  for (const char* t : {"O'BRIEN", "a]b", "\"x\"", "&MACRO", "1.OR..T.", "it's \"x\"", "'\"'\"", "[&x]"})
    EXPECT_EQ(host().eval(literal(t)).str(), t) << t;
  // A single quote in the text moves the literal to double quotes; a bracket alone does not, and
  // single quotes stay the first choice.
  EXPECT_EQ(literal("O'BRIEN"), "\"O'BRIEN\"");
  EXPECT_EQ(literal("a]b"), "'a]b'");

  // Each odd name selects exactly its own record, whatever the operator builds around it.
  QueryState q = open_people();
  db::WorkArea& a = host().area(1);
  // The between row shows the comparison by character code: from "A" to "Z" it takes ADAMS,
  // O'BRIEN, SMITH and Smithers, but not a]b, whose small "a" sorts after "Z", nor the names that
  // start with a quote, "&" or "1", which sort before "A". "Smith" finds both SMITH and Smithers
  // because its small letters make the test ignore case, while "SMITH" finds only SMITH.
  struct Case {
    int op;
    bool negate;
    const char* value;
    std::vector<std::string> expect;
  } cases[] = {
      {kEq, false, "O'BRIEN", {"O'BRIEN"}},
      {kEq, false, "a]b", {"a]b"}},
      {kEq, false, "\"x\"", {"\"x\""}},
      {kEq, false, "&MACRO", {"&MACRO"}},
      {kEq, false, "1.OR..T.", {"1.OR..T."}},
      {kStartsWith, false, "O'B", {"O'BRIEN"}},
      {kContains, false, "]", {"a]b"}},
      {kContains, false, "&mac", {"&MACRO"}},
      {kStartsWith, false, "Smith", {"SMITH", "Smithers"}},
      {kStartsWith, false, "SMITH", {"SMITH"}},
      {kBetween, false, "A", {"ADAMS", "O'BRIEN", "SMITH", "Smithers"}},
  };
  for (const Case& c : cases) {
    ConditionInput in = text_input("lname", c.negate, c.op, c.value, c.op == kBetween ? "Z" : "");
    const std::string crit = make_condition(in).crit;
    // The filter is set before go_top, so that the walk starts on a record that passes it.
    a.set_filter(host().condition(crit));
    std::vector<std::string> got;
    for (a.go_top(); !a.eof(); a.skip(1)) got.push_back(trim(a.get("LNAME").str()));
    // Both lists are sorted, so the test does not depend on the order in which the table delivers
    // its records.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.expect;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << crit;
  }
  a.clear_filter();
  (void)q;
}

TEST(QueryTexts, SmallHelpers) {
  EXPECT_EQ(nodbf("PERSNL.DBF"), "PERSNL");
  EXPECT_EQ(nodbf("persnl.dbf"), "persnl");
  EXPECT_EQ(nodbf("NOTES.TXT"), "NOTES.TXT");
  // The width counts everything: the sign takes one of the four places in "-005", and the point
  // and decimal take two of the six in "0003.5".
  EXPECT_EQ(strzero(42, 7), "0000042");
  EXPECT_EQ(strzero(-5, 4), "-005");
  EXPECT_EQ(strzero(3.5, 6, 1), "0003.5");
  // Width 8 with two decimals leaves 8 - 2 - 1 = 5 nines before the point; three extra places make
  // it 8. Without decimals there is no point, and all 5 places are nines.
  EXPECT_EQ(pictgen(Value::num(0, 8, 2)), "99999.99");
  EXPECT_EQ(pictgen(Value::num(0, 8, 2), 3), "99999999.99");
  EXPECT_EQ(pictgen(Value::num(0, 5, 0)), "99999");
  EXPECT_EQ(convnum(Value::num(12.5, 8, 2)), "12.50");
  EXPECT_EQ(convlog(true), "Y");
  EXPECT_EQ(convlog(false), "N");
  EXPECT_EQ(countimes("(", "((a)(b)"), 3);
  EXPECT_EQ(countimes("ab", "xyz"), 0);
  // The keys sit on the edges of the range: 31 and 249 lie just outside it, 248 is the last one
  // inside, and 219 and ";" are the exceptions within.
  struct Key {
    int key;
    bool data;
  } keys[] = {{'a', true}, {' ', true}, {248, true}, {31, false}, {219, false}, {';', false}, {249, false}};
  for (const Key& k : keys) EXPECT_EQ(isdata(k.key), k.data) << k.key;
  // Sort parts are joined with "+" into one character key, so numbers, dates and logicals are
  // converted first. DTOS puts the year first, which makes text order equal date order. An alias
  // such as JOBS-> stays inside the conversion.
  struct Part {
    const char* name;
    char type;
    const char* part;
  } parts[] = {{"rate", 'N', "str(rate)"},
               {"hired", 'D', "DTOS(hired)"},
               {"active", 'L', "convlog(active)"},
               {"lname", 'C', "lname"},
               {"JOBS->grade", 'F', "str(JOBS->grade)"}};
  for (const Part& p : parts) EXPECT_EQ(indx(p.name, p.type), p.part) << p.name;
}

TEST(QueryTexts, WhichOperatorsATypeMayUse) {
  // The position in a row is the operator number and "-" means refused. The first letter doubles
  // as the type and as the answer for operator 0, which works because all five types allow that
  // one. Logical fields allow nothing else.
  const char* allowed[] = {"CCCCCCCCCC", "NNNNNN---N", "DDDDDD---D", "L---------", "MMMMMMMMMM"};
  for (const char* row : allowed)
    for (int op = 0; op < 10; ++op) EXPECT_EQ(oper_allowed(row[0], op), row[op] != '-') << row[0] << op;
}

TEST(QueryTexts, ACompleteConditionEndsTheCriteria) {
  // Blanks after a connective do not make the text complete, and neither does an opening
  // parenthesis. The '1.OR.' row ends in a connective only inside a literal, so it still counts as
  // complete.
  struct Case {
    const char* crit;
    bool complete;
  } cases[] = {{" ", false},
               {"", false},
               {" (trim(a)== 'X')", true},
               {" (trim(a)== 'X').AND. ", false},
               {" (trim(a)== 'X').OR.", false},
               {" (trim(a)== 'X').AND. (", false},
               {" (trim(a)== 'X').OR.(b== .T.)", true},
               {" (", false},
               {" (trim(a)== '1.OR.')", true},
               {" empty(a)", true}};
  for (const Case& c : cases) EXPECT_EQ(ends_in_condition(c.crit), c.complete) << c.crit;
  // Two parentheses open and one closes outside the literal, giving 1; the quoted ")" is not
  // counted.
  EXPECT_EQ(paren_balance(" ((a)== ')'"), 1);
  EXPECT_EQ(paren_balance(" (a== ')')"), 0);
  EXPECT_EQ(rfind_outside_literals(" (a== '.OR.').AND. b", ".OR."), std::string::npos);
}

}  // namespace
}  // namespace kestrel::query::testing

namespace kestrel::query::testing {
namespace {

// c_fld, c_typ and h_fld are parallel, one entry per field, and must be filled before
// setup_levels, which makes the level lists from them.
QueryState catalogue() {
  QueryState q = init_public();
  q.c_fld = {"lname", "fname", "rate"};
  q.c_typ = {'C', 'C', 'N'};
  q.h_fld = {"LNAME", "FNAME", "RATE"};
  setup_levels(q);
  return q;
}

using List = std::vector<std::string>;

TEST(QueryUndo, BackspaceAtSelect) {
  // One step takes the last field off the statement and puts it at the head of the pick list. When
  // no field remains, "SELECT ___" and the "(ALL)" entry return. The kNoMoreFields entry gives way
  // to the field that comes back, and a step on an empty selection changes nothing.
  struct Case {
    std::string selstrg;
    List list;
    std::string after;
    List after_list;
    int fscnt;
  } cases[] = {
      {"SELECT lname, fname", {"rate"}, "SELECT lname", {"fname", "rate"}, 1},
      {"SELECT lname", {"fname", "rate"}, "SELECT ___", {"(ALL)", "lname", "fname", "rate"}, 0},
      {"SELECT ___",
       {"(ALL)", "lname", "fname", "rate"},
       "SELECT ___",
       {"(ALL)", "lname", "fname", "rate"},
       0},
      {"SELECT ALL",
       {"(ALL)", "lname", "fname", "rate"},
       "SELECT ___",
       {"(ALL)", "lname", "fname", "rate"},
       0},
      {"SELECT lname, fname, rate", {std::string(kNoMoreFields)}, "SELECT lname, fname", {"rate"}, 2},
  };
  for (const Case& c : cases) {
    QueryState q = catalogue();
    q.selstrg = c.selstrg;
    q.sel_fld = c.list;
    // Commas plus one gives the number of chosen fields: "SELECT lname, fname" has one comma, so
    // 2, and 1 after the step. The two placeholder statements count as 0.
    q.fscnt = q.selstrg == "SELECT ___" || q.selstrg == "SELECT ALL" ? 0 : countimes(",", c.selstrg) + 1;
    q.a_fldsel.assign(static_cast<size_t>(q.fscnt), "x");
    q.a_fldlen = static_cast<int>(c.list.size());
    undo_select(q);
    EXPECT_EQ(q.selstrg, c.after) << c.selstrg;
    EXPECT_EQ(q.sel_fld, c.after_list) << c.selstrg;
    EXPECT_EQ(q.fscnt, c.fscnt) << c.selstrg;
    EXPECT_EQ(q.a_fldlen, static_cast<int>(c.after_list.size())) << c.selstrg;
    EXPECT_FALSE(q.selall);
  }
}

TEST(QueryUndo, BackspaceAtSortedBy) {
  // "(NONE)" has no type, so with it at the head srt_typ is one shorter than srt_fld: four names,
  // three types. Undoing rate must drop "+str(rate)" from the key and put 'N' back at the front of
  // the types.
  struct Case {
    std::string srtstrg, indxby;
    List list;
    std::vector<char> types;
    std::string after, after_indxby;
    List after_list;
    std::vector<char> after_types;
  } cases[] = {
      {"SORTED BY lname, rate",
       "lname+str(rate)",
       {"fname"},
       {'C'},
       "SORTED BY lname",
       "lname",
       {"rate", "fname"},
       {'N', 'C'}},
      {"SORTED BY lname",
       "lname",
       {"fname", "rate"},
       {'C', 'N'},
       "SORTED BY ___",
       "",
       {"(NONE)", "lname", "fname", "rate"},
       {'C', 'C', 'N'}},
      {"SORTED BY ___", "", {"(NONE)", "lname"}, {'C'}, "SORTED BY ___", "", {"(NONE)", "lname"}, {'C'}},
      {"SORTED BY lname, fname, rate",
       "lname+fname+str(rate)",
       {std::string(kNoMoreFields)},
       {},
       "SORTED BY lname, fname",
       "lname+fname",
       {"rate"},
       {'N'}},
  };
  for (const Case& c : cases) {
    QueryState q = catalogue();
    q.srtstrg = c.srtstrg;
    q.indxby = c.indxby;
    q.srt_fld = c.list;
    q.srt_typ = c.types;
    undo_sort(q);
    EXPECT_EQ(q.srtstrg, c.after) << c.srtstrg;
    EXPECT_EQ(q.indxby, c.after_indxby) << c.srtstrg;
    EXPECT_EQ(q.srt_fld, c.after_list) << c.srtstrg;
    EXPECT_EQ(q.srt_typ, c.after_types) << c.srtstrg;
  }
}

TEST(QueryUndo, BackspaceAtWhere) {
  // `odd` holds a connective inside its quotes; a plain search for the last ".OR." would cut the
  // literal in two.
  const std::string a = "(trim(lname)== 'SMITH')", b = "(rate > 5.00)", odd = "(trim(lname)== '1.OR..T.')";
  const std::string sa = "WHERE lname = 'SMITH'", sb = "rate > 5.00";
  // In the readable text \xFF stands before each connective. A step removes the last condition
  // together with its connective, or the connective alone when nothing follows it yet.
  struct Case {
    std::string crit, where;
    std::string after, after_where;
    bool all_back;
  } cases[] = {
      {" " + a + ".AND. " + b, sa + "\xFF& " + sb, " " + a, sa, false},
      {" " + a + ".OR." + b, sa + "\xFFOR " + sb, " " + a, sa, false},
      {" " + a + ".AND. ", sa + "\xFF& ", " " + a, sa, false},
      {" " + a, sa, "", "WHERE ___", true},
      {" " + odd + ".AND. " + b, "WHERE lname = '1.OR..T.'\xFF& " + sb, " " + odd, "WHERE lname = '1.OR..T.'",
       false},
  };
  for (const Case& c : cases) {
    QueryState q = catalogue();
    // setup_levels leaves kAll at the head of the list. Removing it imitates a level where a
    // condition was already given, so the check below can tell whether the step brought it back.
    q.whr_fld.erase(q.whr_fld.begin());
    q.critext = c.crit;
    q.swrstrg = c.where;
    undo_where(q);
    EXPECT_EQ(q.critext, c.after) << c.crit;
    EXPECT_EQ(q.swrstrg, c.after_where) << c.crit;
    EXPECT_EQ(q.whr_fld.front() == kAll, c.all_back) << c.crit;
  }
  // Before the first condition only parentheses can have been typed; they go back.
  QueryState q = catalogue();
  q.critext = " ((";
  q.swrstrg = "WHERE ((";
  undo_where(q);
  EXPECT_EQ(q.critext, " ");
  EXPECT_EQ(q.swrstrg, "WHERE ___");
  // kAll was still in the list here, so the size of 4 shows it was not inserted a second time.
  EXPECT_EQ(q.whr_fld.size(), 4u);
}

TEST(QueryUndo, LeavingWhereDropsADanglingConnective) {
  // Only a connective at the very end goes, from both texts at once; one between two conditions
  // stays.
  struct Case {
    std::string crit, where, after, after_where;
  } cases[] = {
      {" (a).AND. ", "WHERE a\xFF& ", " (a)", "WHERE a"},
      {" (a).OR.", "WHERE a\xFFOR ", " (a)", "WHERE a"},
      {" (a).OR.(b)", "WHERE a\xFFOR b", " (a).OR.(b)", "WHERE a\xFFOR b"},
  };
  for (const Case& c : cases) {
    QueryState q = catalogue();
    q.critext = c.crit;
    q.swrstrg = c.where;
    drop_trailing_connective(q);
    EXPECT_EQ(q.critext, c.after) << c.crit;
    EXPECT_EQ(q.swrstrg, c.after_where) << c.crit;
  }
}

}  // namespace
}  // namespace kestrel::query::testing
