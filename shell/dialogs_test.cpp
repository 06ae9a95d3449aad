#include "shell/dialogs.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "foundation/db/test_util.h"
#include "foundation/dos/settings.h"
#include "foundation/term/keys.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/session.h"

namespace kestrel::shell {
namespace {

class DialogTest : public ::testing::Test {
 protected:
  static HostOptions options(const std::filesystem::path& printer) {
    HostOptions o;
    o.data_dir = std::filesystem::temp_directory_path();
    o.settings = dos::fixed_settings({{"KESTREL_PRINTER", printer.string()}});
    return o;
  }
  void SetUp() override { declare_session(host); }
  std::string row(int r) { return host.screen().row_text(r); }
  uint8_t attr(int r, int c) { return host.screen().at(r, c).attr; }

  db::testing::TempDir tmp;
  Host host{options(tmp / "printer.prn")};
  VirtualTerminal& term = *host.virtual_terminal();
};

// While a screen waits for a key the heading clock keeps time; a screen without the heading is left alone.
TEST_F(DialogTest, HeadingClockTicksWhileAKeyIsAwaited) {
  std::time_t t = 0;
  auto at = [](int h, int m, int s) {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 20;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  };
  t = at(9, 15, 0);
  host.set_clock([&t] { return std::chrono::system_clock::from_time_t(t); });
  host.keyboard().set_idle([this] { tick_heading_clock(host); }, std::chrono::milliseconds(1));
  std::vector<std::string> shown;
  auto clock_text = [&] { shown.push_back(row(1).substr(2, 8)); };

  scrhead(host, " Main Menu ");
  term.then(clock_text);
  term.then([&] { t = at(9, 15, 42); });
  term.pause();  // the user takes his time
  term.then(clock_text);
  term.type("x");
  host.keyboard().inkey();

  host.screen().clear();
  host.screen().say(1, 2, "12:34:56");
  term.then([&] { t = at(10, 0, 0); });
  term.pause();
  term.then(clock_text);
  term.type("x");
  host.keyboard().inkey();
  EXPECT_EQ(shown, (std::vector<std::string>{"09:15:00", "09:15:42", "12:34:56"}));
}

TEST(Strpad, PadsShortTextsAndKeepsLongOnes) {
  EXPECT_EQ(strpad("ab", 5), "ab   ");
  EXPECT_EQ(strpad("abcdef", 5), "abcdef");
  EXPECT_EQ(strpad("", 0), "");
}

TEST(Boxtype, FrameStringsOfEachKind) {
  EXPECT_EQ(boxtype(1), "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA\x20\xB9\xCC\xCC\xB9");
  EXPECT_EQ(boxtype(4), "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA\x20\xB4\xC3\xC7\xB6");
  EXPECT_EQ(boxtype(0), std::string(13, ' '));
  EXPECT_EQ(boxtype(6), std::string(13, ' '));
}

TEST_F(DialogTest, ErrMsgIsAtLeast35WideWaitsForAKeyAndRestores) {
  const std::string before = row(20);
  bool checked = false;
  term.then([&] {
    // (74 - 35) / 2 = 19: the frame runs from column 19 to 60 on rows 19 to 22.
    EXPECT_EQ(static_cast<uint8_t>(row(19)[19]), 0xD5);
    EXPECT_EQ(static_cast<uint8_t>(row(19)[60]), 0xB8);
    EXPECT_EQ(static_cast<uint8_t>(row(22)[19]), 0xD4);
    EXPECT_NE(row(19).find("ERROR"), std::string::npos);
    EXPECT_EQ(row(20).substr(37, 5), "Short");
    EXPECT_NE(row(21).find("** press any key to continue **"), std::string::npos);
    checked = true;
  });
  term.type("x");
  EXPECT_TRUE(err_msg(host, "Short"));
  EXPECT_TRUE(checked);
  EXPECT_EQ(row(20), before);
  EXPECT_EQ(host.keyboard().tones(), (std::vector<Tone>{{60, 3}, {40, 3}}));
}

TEST_F(DialogTest, ErrMsgWithoutSoundAndAWideMessage) {
  const std::string msg(60, 'm');
  term.then([&] { EXPECT_EQ(static_cast<uint8_t>(row(19)[7]), 0xD5); });  // (74 - 60) / 2
  term.type("x");
  err_msg(host, msg, std::nullopt, std::nullopt, false);
  EXPECT_TRUE(host.keyboard().tones().empty());
}

TEST_F(DialogTest, YesNoAnswersOnlyToYOrN) {
  struct Case {
    const char* keys;
    bool answer;
  };
  for (const Case& c :
       {Case{"{Esc}q{Enter}y", true}, Case{"{Esc}Y", true}, Case{"xn", false}, Case{"N", false}}) {
    term.type(c.keys);
    EXPECT_EQ(yes_no(host, "Delete"), c.answer) << c.keys;
    EXPECT_FALSE(term.pending()) << c.keys;
  }
}

TEST_F(DialogTest, YesNoGeometryOfOneAndTwoLines) {
  term.then([&] {
    // "Delete? Y/N " is 12 long: w = 31, box rows 20 to 22, question centred on row 21.
    EXPECT_EQ(static_cast<uint8_t>(row(20)[31]), 0xD5);
    EXPECT_EQ(static_cast<uint8_t>(row(22)[48]), 0xBE);
    EXPECT_EQ(row(21).substr(34, 12), "Delete? Y/N ");
  });
  term.type("y");
  yes_no(host, "Delete");
  term.then([&] {
    EXPECT_EQ(static_cast<uint8_t>(row(19)[25]), 0xD5);  // (74 - 23) / 2
    EXPECT_NE(row(20).find("All records of the week"), std::string::npos);
    EXPECT_NE(row(21).find("Are you sure? Y/N"), std::string::npos);
  });
  term.type("n");
  yes_no(host, "All records of the week", std::string("Are you sure"));
}

TEST_F(DialogTest, ErrorClosesByItselfWithoutAKey) {
  const std::string before = row(12);
  error_box(host, "Not available in this version");
  // The frame was drawn and taken away again; the time-out gives no key.
  EXPECT_EQ(row(12), before);
  EXPECT_EQ(host.screen().cursor_shape(), (CursorShape{6, 7}));
}

TEST_F(DialogTest, ErrorLayout) {
  term.then([&] {
    // L = len("Gone - Hit any key ...") = 22: frame columns 27 to 53, text at column 29.
    EXPECT_EQ(static_cast<uint8_t>(row(11)[27]), 0xDA);
    EXPECT_EQ(static_cast<uint8_t>(row(13)[53]), 0xD9);
    EXPECT_EQ(row(12).substr(29, 21), "Gone - Hit any key...");
  });
  term.type("x");
  error_box(host, "Gone");
}

TEST_F(DialogTest, ShadowOnlyWhereTheBoxLeavesRoom) {
  struct Case {
    int bottom, right;
    bool shadow;
  };
  for (const Case& c :
       {Case{8, 30, true}, Case{24, 30, false}, Case{8, 78, false}, Case{8, 79, false}, Case{23, 77, true}}) {
    host.screen().clear();
    shadowbox(host, 5, 10, c.bottom, c.right, 2);
    const bool right_strip = attr(6, c.right + 1) == 8 && attr(6, c.right + 2) == 8;
    EXPECT_EQ(right_strip, c.shadow) << c.bottom << "," << c.right;
    if (c.shadow) {
      EXPECT_EQ(attr(c.bottom + 1, 12), 8);
      EXPECT_NE(attr(c.bottom + 1, 11), 8);
    }
  }
}

TEST_F(DialogTest, ShadowboxTokenAndTitles) {
  host.screen().say(5, 10, "underneath");
  const std::string token = shadowbox(host, 5, 10, 9, 40, 1, "Title");
  ASSERT_GE(token.size(), 4u);
  EXPECT_EQ(token.substr(0, 4), std::string({5, 10, 10, 42}));
  // Middle 10 + 31 / 2 = 25; the title sits in the top edge from column 25 - 2 - 2.
  EXPECT_EQ(row(5).substr(21, 9), "\xB9 Title \xCC");
  restore_token(host, token);
  EXPECT_EQ(row(5).substr(10, 10), "underneath");
  shadowbox(host, 5, 10, 9, 40, 2, "Title", true);
  EXPECT_EQ(row(6).substr(23, 5), "Title");
  EXPECT_EQ(row(7).substr(10, 31), "\xC3" + std::string(29, '\xC4') + "\xB4");
}

TEST_F(DialogTest, ExboxFillAndShadow) {
  exbox(host, 2, 2, 6, 20, 1, 2, "*", true);
  EXPECT_EQ(row(4)[10], '*');
  EXPECT_EQ(static_cast<uint8_t>(row(2)[2]), 0xC9);
  EXPECT_EQ(attr(3, 21), 8);
}

TEST_F(DialogTest, ExboxAnimationEndsAtAKeyThatIsKeptForTheNextScreen) {
  term.set_animates(true);
  auto opened = [&] {
    EXPECT_EQ(static_cast<uint8_t>(row(2)[2]), 0xC9);
    EXPECT_EQ(static_cast<uint8_t>(row(12)[40]), 0xBC);
  };
  // Nobody types: every step is shown (rows 2-12 and columns 2-40 open in 19 steps).
  int shows = term.shows();
  exbox(host, 2, 2, 12, 40, 1, 1);
  EXPECT_EQ(term.shows() - shows, 19);
  opened();
  // A key during the first step ends it there; the whole box is drawn and the key is read next.
  host.screen().clear();
  term.press('x');
  shows = term.shows();
  exbox(host, 2, 2, 12, 40, 1, 1);
  EXPECT_EQ(term.shows() - shows, 1);
  opened();
  // Keys already typed ahead end it before any step is shown, in their order.
  host.keyboard().stuff('y');
  shows = term.shows();
  exbox(host, 2, 2, 12, 40, 1, 1);
  EXPECT_EQ(term.shows() - shows, 0);
  EXPECT_EQ(host.keyboard().inkey(), 'x');
  EXPECT_EQ(host.keyboard().inkey(), 'y');
}

TEST_F(DialogTest, WaitBox) {
  waitoff(host);  // no box yet: nothing happens
  EXPECT_TRUE(host.keyboard().tones().empty());
  const std::string before = row(12);
  waiton(host);
  // "Now printing... please wait" is 27 long: WAIT_LEFT 23, the text at column 26.
  EXPECT_EQ(row(12).substr(26, 27), "Now printing... please wait");
  EXPECT_TRUE(attr::blink(attr(12, 26)));
  waitoff(host);
  EXPECT_EQ(row(12), before);
  EXPECT_EQ(host.keyboard().tones(), (std::vector<Tone>{{800, 1}, {1600, 1}, {1600, 1}, {800, 1}}));
}

TEST_F(DialogTest, CenterOnScreenAndOn132ColumnPaper) {
  center(host, 3, "abcd");
  EXPECT_EQ(row(3).substr(38, 4), "abcd");
  host.route().device_printer = true;
  center(host, 0, std::string(40, 'x'), 132);
  host.route().device_printer = false;
  host.printer().close();
  const std::string paper = db::testing::read_file(tmp / "printer.prn");
  EXPECT_EQ(paper, std::string(46, ' ') + std::string(40, 'x'));
}

TEST_F(DialogTest, CenterRefusesATextAsLongAsTheRow) {
  host.route().device_printer = true;
  term.then([&] {
    EXPECT_NE(row(20).find("Length of string passed to CENTER() exceeds length of row"), std::string::npos);
  });
  term.type("x");
  center(host, 0, std::string(80, 'x'));
  EXPECT_FALSE(host.route().device_printer);
}

TEST_F(DialogTest, SetprtSendsThePrinterCodeAndEndsTheReport) {
  host.memvars().set("PCHR", Value::num(15));
  waiton(host);
  setprt(host, "S");
  EXPECT_TRUE(host.route().device_printer);
  host.dev_say(1, 0, "line");
  setprt(host, "e");
  EXPECT_FALSE(host.route().device_printer);
  EXPECT_FALSE(host.route().printer);
  EXPECT_FALSE(host.printer().is_open());
  EXPECT_EQ(db::testing::read_file(tmp / "printer.prn"), "\x0F\r\nline\f");
}

TEST(Printok, NotReadyAfterEscGivesUpAtOnce) {
  HostOptions o;
  o.settings = dos::fixed_settings({{"KESTREL_PRINTER", "/nonexistent-dir/printer.prn"}});
  Host host(std::move(o));
  host.keyboard().set_last_key(key::kEsc);
  EXPECT_FALSE(printok(host));
  EXPECT_FALSE(host.route().device_printer);
  EXPECT_TRUE(host.route().console);
}

TEST(Printok, ShowsTheBoxUntilEsc) {
  HostOptions o;
  o.settings = dos::fixed_settings({{"KESTREL_PRINTER", "/nonexistent-dir/printer.prn"}});
  Host host(std::move(o));
  VirtualTerminal& term = *host.virtual_terminal();
  term.then([&] {
    EXPECT_NE(host.screen().row_text(9).find("Printer Error"), std::string::npos);
    EXPECT_EQ(host.screen().row_text(13).substr(17, 45), "(Press Esc key to abort this print operation)");
  });
  term.type("x{Esc}");
  EXPECT_FALSE(printok(host));
  EXPECT_EQ(host.keyboard().tones().size(), 4u);
}

TEST_F(DialogTest, PrintokReadyRoutesOutput) {
  EXPECT_TRUE(printok(host));
  EXPECT_TRUE(host.route().device_printer);
  host.route().device_printer = false;
  EXPECT_TRUE(printok(host, true));
  EXPECT_TRUE(host.route().printer);
  EXPECT_FALSE(host.route().device_printer);
}

TEST_F(DialogTest, CheckmoveMovesTheWindowAndItsShadow) {
  Screen& scr = host.screen();
  scr.say(7, 2, "ground");
  WindowPos pos{2, 2, key::kHome, scr.save(2, 2, 8, 14)};
  scr.box(2, 2, 6, 11, frame::kSingle);  // 5 rows, 10 columns, then the shadow: offsets 6 and 12
  scr.set_attr(7, 4, 7, 13, 8);
  EXPECT_TRUE(checkmove(host, pos, 6, 12));
  EXPECT_EQ(pos.mtop, 0);
  EXPECT_EQ(pos.mleft, 0);
  EXPECT_EQ(static_cast<uint8_t>(row(0)[0]), 0xDA);
  EXPECT_EQ(row(7).substr(2, 6), "ground");
  EXPECT_EQ(attr(7, 5), 7);
  EXPECT_EQ(attr(1, 11), 8);  // the shadow's right strip
  EXPECT_EQ(attr(6, 2), 8);   // and its bottom row
  pos.keypress = key::kUp;
  EXPECT_FALSE(checkmove(host, pos, 6, 12));
  pos.keypress = 'x';
  EXPECT_FALSE(checkmove(host, pos, 6, 12));
  pos.keypress = key::kEnd;
  EXPECT_TRUE(checkmove(host, pos, 6, 12));
  EXPECT_EQ(pos.mtop, 18);
  EXPECT_EQ(pos.mleft, 67);
  EXPECT_EQ(static_cast<uint8_t>(row(18)[67]), 0xDA);
  pos.keypress = key::kRight;
  EXPECT_FALSE(checkmove(host, pos, 6, 12));
}

}  // namespace
}  // namespace kestrel::shell
