/*
 * Tests the layout functions and the steps of a transfer that work on plain values: cutting text
 * into punches, checking badges and building card keys. Everything runs on literals and lambdas,
 * so no host or table is opened. The layout tests loop over case tables, with links building the
 * input and names flattening the result for comparison. The transfer tests share one constant cut,
 * made by cut_of, that describes where the fields of a sample line lie.
 */
#include "clocks/layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "catalog/rows.h"
#include "clocks/transfer.h"

namespace kestrel::clocks {
namespace {

// The width is always derived from the columns here, so cases that need an ending column of 0 or a
// wrong width spell out their LayoutField or change it afterwards.
std::vector<LayoutField> links(std::vector<std::tuple<std::string, int, int>> spans) {
  std::vector<LayoutField> out;
  for (const auto& [name, first, last] : spans) out.push_back({name, first, last, "C", last - first + 1});
  return out;
}

// One string carries the order, the filler names and the spans, so a single comparison covers all
// three. Types and widths are not part of it.
std::string names(const std::vector<LayoutField>& columns) {
  std::string s;
  for (const LayoutField& f : columns)
    s += (s.empty() ? "" : " ") + f.name + ":" + std::to_string(f.first) + "-" + std::to_string(f.last);
  return s;
}

TEST(Layout, FillersCoverEveryGapInColumnOrder) {
  struct Case {
    std::vector<LayoutField> links;
    std::string columns;
  };
  const Case cases[] = {
      // A gap of three columns after the first field; none between 13 and 14.
      {links({{"RECID", 1, 1}, {"BADGE", 5, 13}, {"TIME", 14, 17}}),
       "RECID:1-1 FILL2:2-4 BADGE:5-13 TIME:14-17"},
      // The installed layout, entered out of column order.
      {links({{"TIME", 14, 17},
              {"RECID", 1, 1},
              {"CLOCK", 3, 5},
              {"BADGE", 7, 12},
              {"PUNCH", 19, 19},
              {"DEPT", 21, 24}}),
       "RECID:1-1 FILL2:2-2 CLOCK:3-5 FILL4:6-6 BADGE:7-12 FILL6:13-13 TIME:14-17 FILL8:18-18 PUNCH:19-19 "
       "FILL10:20-20 DEPT:21-24"},
      // A first field after column 1 gets a filler before it, so it is read from its own columns.
      {links({{"RECID", 3, 3}, {"BADGE", 4, 9}}), "FILL1:1-2 RECID:3-3 BADGE:4-9"},
      // An ending column of 0 is the starting column; unused links are left out.
      {{{"RECID", 1, 0, "C", 1}, {"", 0, 0, "", 0}, {"PUNCH", 3, 0, "C", 1}},
       "RECID:1-1 FILL2:2-2 PUNCH:3-3"},
  };
  for (const Case& c : cases) EXPECT_EQ(names(with_fillers(c.links)), c.columns);
}

TEST(Layout, FaultsAreFoundBeforeTheWorkTableIsBuilt) {
  const auto base = [] {
    // One free column lies between neighbours (2, 9 and 14), and columns from 16 on are free for
    // the cases that append a link.
    return links({{"RECID", 1, 1}, {"BADGE", 3, 8}, {"TIME", 10, 13}, {"PUNCH", 15, 15}});
  };
  struct Case {
    // Edits a fresh copy of the base layout, so each case should bring in just the one fault it
    // names.
    std::function<void(std::vector<LayoutField>&)> change;
    std::string fault;  // a part of the message; "" for none
  };
  const Case cases[] = {
      {[](auto&) {}, ""},
      {[](auto& l) {
         // BADGE ends at column 8, where this TIME starts. Its width of 4 matches 8 to 11, so the
         // width check does not answer first.
         l[2] = {"TIME", 8, 11, "C", 4};
       },
       "BADGE and TIME overlap"},
      {[](auto& l) {
         // Width 7 matches 250 to 256, leaving the column limit as the only thing wrong.
         l[3] = {"PUNCH", 250, 256, "C", 7};
       },
       "past 255"},
      {[](auto& l) { l[2].width = 5; }, "does not match"},
      {[](auto& l) { l[2].last = 9; }, "before the starting column"},
      {[](auto& l) { l[3].name = "TIME"; }, "named twice"},
      {[](auto& l) { l[3].name = "DATE"; }, "taken"},
      {[](auto& l) { l[3].name = "2X"; }, "letters, digits"},
      {[](auto& l) { l[0].type = "N"; }, "character"},
      {[](auto& l) { l.erase(l.begin() + 2); }, "TIME is missing"},
      {[](auto& l) {
         // Having columns keeps this link from counting as unused, so the missing name is
         // reported.
         l.push_back({"", 20, 21, "C", 2});
       },
       "without a name"},
      {[](auto& l) {
         // Columns 20 to 26 are seven characters, one more than a job class may have.
         l.push_back({"JOBCLASS", 20, 26, "C", 7});
       },
       "at most 6"},
      {[](auto& l) {
         // The reverse of the nameless link: a name with no columns is not unused either, and its
         // first column of 0 is refused.
         l.push_back({"X", 0, 0, "C", 1});
       },
       "1 or more"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<LayoutField> l = base();
    cases[i].change(l);
    const std::string fault = layout_fault(l);
    if (cases[i].fault.empty()) {
      EXPECT_EQ(fault, "") << i;
    } else {
      // Only a part of the message is matched, so the wording around it can change; the case
      // number and the full text are printed on failure.
      EXPECT_NE(fault.find(cases[i].fault), std::string::npos) << i << ": " << fault;
    }
  }
}

TEST(Layout, ClockTimesAreTimesOfDay) {
  struct Case {
    const char* text;
    int minutes;  // -1: refused
  };
  // The refused texts each break a different rule: "2400" has hour 24, "1260" minute 60, "12:5" a
  // single minute digit and "12345" too many digits without a colon.
  const Case cases[] = {{"0800", 480},  {"08:00", 480}, {" 800", 480}, {"7:05", 425},
                        {"2359", 1439}, {"0000", 0},    {"2400", -1},  {"1260", -1},
                        {"25:00", -1},  {"12:5", -1},   {"", -1},      {"    ", -1},
                        {"12a0", -1},   {"12345", -1},  {"-100", -1},  {"\x01\x02\x03\x04", -1}};
  for (const Case& c : cases) {
    const std::optional<int> m = clock_minutes(c.text);
    // -1 can stand for a refusal because a valid time lies between 0 and 1439.
    EXPECT_EQ(m.value_or(-1), c.minutes) << '"' << c.text << '"';
  }
}

// The members set here are indexes into the field list, not columns: in kCut, BADGE is index 2
// although it starts at column 3. A name that is absent leaves its member at the default, as
// JOBCLASS does there.
LineCut cut_of(const std::vector<std::pair<std::string, int>>& fields) {
  LineCut cut;
  cut.fields = fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    const int at = static_cast<int>(i);
    if (fields[i].first == "RECID") cut.recid = at;
    if (fields[i].first == "BADGE") cut.badge = at;
    if (fields[i].first == "TIME") cut.time = at;
    if (fields[i].first == "PUNCH") cut.punch = at;
    if (fields[i].first == "JOBCLASS") cut.jobclass = at;
  }
  return cut;
}

// RECID 1, filler 2, BADGE 3-6, filler 7, TIME 8-11, filler 12, PUNCH 13.
const LineCut kCut =
    cut_of({{"RECID", 1}, {"FILL2", 1}, {"BADGE", 4}, {"FILL4", 1}, {"TIME", 4}, {"FILL6", 1}, {"PUNCH", 1}});

TEST(Transfer, FallingTimesStartTheNextDay) {
  const std::string text =
      "H header line\r\n"
      "A B001 0800  \r\n"
      "A B001 1200 L\r\n"
      "A B001 1700 O\r\n"
      "A B001 0805  \r\n"
      "A B001 1630 O\r\n"
      "T trailer\r\n";
  // The first day is given by the caller, since the lines carry times only. 0805 after 1700 is a
  // step back, which moves the date on to 10/02.
  const ReadPunches r = read_punches(text, kCut, Date::from_ymd(1990, 10, 1));
  ASSERT_EQ(r.punches.size(), 5u);
  std::vector<std::string> got;
  for (const ClockPunch& p : r.punches)
    got.push_back(p.date.dtoc() + " " + p.hour() + p.minute() + " " + p.punch);
  // A blank punch column comes out as "1", while both L and O come out as "4".
  EXPECT_EQ(got, (std::vector<std::string>{"10/01/90 0800 1", "10/01/90 1200 4", "10/01/90 1700 4",
                                           "10/02/90 0805 1", "10/02/90 1630 4"}));
  EXPECT_TRUE(r.left_out.empty());
  // The header and trailer lines are counted here although they give neither a punch nor an entry
  // in left_out.
  EXPECT_EQ(r.lines, 7u);
}

TEST(Transfer, BadLinesAreLeftOutWithTheirReasonAndTheRestRead) {
  // LF line ends, a short line, a time that is no time, binary bytes, no line end at the end.
  const std::string text = std::string("A B001 0800\n") + "A B002\n" + "A B003 2561  \n" +
                           "A B\x01\x02 \xff\xfe\n" + "X B001 0900  \n" + "A B004 0930 O";
  const ReadPunches r = read_punches(text, kCut, Date::from_ymd(2024, 3, 4));
  std::vector<std::string> got;
  for (const ClockPunch& p : r.punches) got.push_back(p.badge + " " + p.hour() + p.minute() + " " + p.punch);
  // The first line ends right after TIME and is still read, with its absent punch taken as blank.
  // The last one is read without a line end.
  EXPECT_EQ(got, (std::vector<std::string>{"B001 0800 1", "B004 0930 4"}));
  ASSERT_EQ(r.left_out.size(), 3u);
  EXPECT_EQ(r.left_out[0].badge, "B002");
  EXPECT_EQ(r.left_out[0].line, 2u);
  EXPECT_NE(r.left_out[1].reason.find("\"2561\""), std::string::npos);
  EXPECT_EQ(r.left_out[2].line, 4u);
}

// Rejections are listed in badge order; the accepted punches stay in file order.
TEST(Transfer, BadgeChecksInBadgeOrder) {
  std::vector<ClockPunch> punches;
  size_t line = 0;
  for (const char* badge : {"B5", "B1", "B2", "B3", "B4", "B1", "B9"}) {
    ClockPunch p;
    p.badge = badge;
    p.line = ++line;
    p.jobclass = line == 6 ? "OWNJOB" : "";
    punches.push_back(p);
  }
  Lookups l;
  // Each badge takes its own path: B2 is inactive, B3 points to a number the employee lookup does
  // not know, B4 belongs to an inactive employee and B9 is not found. B5 has its status padded
  // with a blank, which must still count as active.
  l.badge = [](const std::string& b) -> std::optional<BadgeHolder> {
    if (b == "B1") return BadgeHolder{"A", "111-11-1111"};
    if (b == "B2") return BadgeHolder{"I", "111-11-1111"};
    if (b == "B3") return BadgeHolder{"A", "999-99-9999"};
    if (b == "B4") return BadgeHolder{"A", "444-44-4444"};
    if (b == "B5") return BadgeHolder{"A ", "555-55-5555"};
    return std::nullopt;
  };
  l.employee = [](const std::string& s) -> std::optional<Employee> {
    if (s == "111-11-1111") return Employee{"A ", "CLERK"};
    if (s == "444-44-4444") return Employee{"T ", "CLERK"};
    if (s == "555-55-5555") return Employee{"A ", "DRIVER"};
    return std::nullopt;
  };
  std::vector<LeftOut> left;
  const std::vector<ClockPunch> ok = check_badges(punches, l, left);
  std::vector<std::string> accepted;
  for (const ClockPunch& p : ok) accepted.push_back(p.badge + " " + p.socsecnum + " " + p.jobclass);
  // B5 stays ahead of B1 because accepted punches keep the order they were given in.
  EXPECT_EQ(accepted, (std::vector<std::string>{"B5 555-55-5555 DRIVER", "B1 111-11-1111 CLERK",
                                                "B1 111-11-1111 OWNJOB"}));
  std::vector<std::string> reasons;
  for (const LeftOut& o : left) reasons.push_back(o.badge + " " + o.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"B2 inactive badge", "B3 no socsec", "B4 inactive employee",
                                               "B9 no badge"}));
}

}  // namespace
}  // namespace kestrel::clocks

namespace kestrel::clocks {
namespace {

// The duplicate guard compares keys built without the key text; they must be the card index's own keys.
TEST(Transfer, CardKeysAreTheCardIndexKeys) {
  // The shorter and the empty number test that both sides build the same key when the value does
  // not fill its field.
  for (const char* ssn : {"111-11-1111", "9", ""}) {
    ClockPunch p;
    p.socsecnum = ssn;
    p.date = Date::from_ymd(2024, 3, 4);
    // 7 * 60 + 5 = 425 minutes, a time whose hour and minute both need a leading zero.
    p.minutes = 7 * 60 + 5;
    p.punch = "4";
    catalog::rows::Card c;
    c.socsecnum = ssn;
    c.date = p.date;
    c.acthr = p.hour();
    c.actmin = p.minute();
    c.punch = p.punch;
    EXPECT_EQ(card_key(p), catalog::rows::key(c, "TASSN")) << ssn;
  }
}

}  // namespace
}  // namespace kestrel::clocks
