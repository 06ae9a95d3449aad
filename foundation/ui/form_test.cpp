/*
 * Drives Form through scripted keys and checks the stored values, the last key and the screen. The
 * fixture supplies the keyboard, terminal and screen the tests share. A test usually binds local
 * values to a form, queues its keys and calls read(), which takes them as if typed. Callbacks
 * queued between keys look at the form in the middle of a read. Where a script may run out before
 * the read ends, the exception it raises is part of the expected course.
 */
#include "foundation/ui/form.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/ui/ui_fixture.h"

namespace kestrel {
namespace {

using FormTest = UiTest;

// One text field, typed keys, the value it ends with and the last key.
TEST_F(FormTest, EditingKeysOnOneTextField) {
  // Typing overwrites until Ins is pressed. Filling the last position ends a one-field read
  // without Enter, so those rows expect the typed character as last key: "{End}de" starts at
  // position 3, fills 3 and 4 and ends with 'e'.
  struct Case {
    const char* initial;
    const char* picture;
    const char* keys;
    const char* result;
    int last_key;
  } cases[] = {
      {"abc  ", "", "xy{Enter}", "xyc  ", 13},
      {"abc  ", "", "{End}de", "abcde", 'e'},
      {"abc  ", "", "{Ins}x{Enter}", "xabc ", 13},
      {"abc  ", "", "{Right}{Del}{Enter}", "ac   ", 13},
      {"abc  ", "", "{Right}{Right}{Backspace}{Enter}", "ac   ", 13},
      {"abc  ", "", "{Right}{Ctrl+Y}{Enter}", "a    ", 13},
      {"abc  ", "", "{Right}{Left}{Home}z{Ctrl+W}", "zbc  ", 23},
      {"ab cd", "", "{Ctrl+T}{Enter}", "cd   ", 13},
      {"abc  ", "", "zz{Esc}", "abc  ", 27},
      {"abc  ", "@K", "q{Enter}", "q    ", 13},
      {"abc", "!!!", "xyz", "XYZ", 'z'},  // typing past the end leaves the read
      {"   ", "999", "1a2{Enter}", "12 ", 13},
      {"123456789", "@R 999-99-9999", "987654321", "987654321", '1'},
      {"555-12-1234", "999-99-9999", "98765{Enter}", "987-65-1234", 13},
      {"x", "!XXXXXXXX", "john{Enter}", "John     ", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.initial) + " | " + c.picture + " | " + c.keys);
    Value v = Value::chr(c.initial);
    // The initial "x" is only a marker for nine blanks, as many as the picture "!XXXXXXXX" has
    // positions.
    if (std::string(c.initial) == "x") v = Value::chr("         ");
    Form form(kb);
    form.add(3, 4, "MVAR", v, c.picture);
    // Drops leftover keys, so that one case cannot feed the next.
    term.clear_script();
    term.type(c.keys);
    ReadResult r = form.read();
    EXPECT_EQ(v.str(), c.result);
    EXPECT_EQ(r.last_key, c.last_key);
    EXPECT_EQ(kb.last_key(), c.last_key);
  }
}

TEST_F(FormTest, NumericFieldsStartFreshAndJumpToTheDecimals) {
  // With 12.5 shown as "12.500", three Rights go from position 0 to 1, 3 and 4, skipping the
  // point. The 9 then replaces the second decimal and gives 12.59; as the cursor has left the
  // first position, the number does not start fresh.
  struct Case {
    double initial;
    const char* picture;
    const char* keys;
    double result;
  } cases[] = {
      {12.5, "99.999", "7{Enter}", 7.0}, {12.5, "99.999", "3.25{Enter}", 3.25},
      {12.5, "99.999", "{Enter}", 12.5}, {12.5, "99.999", "{Right}{Right}{Right}9{Enter}", 12.59},
      {0, "9999", "42{Enter}", 42},      {5, "9999", "-3{Enter}", -3},
      // A letter is not taken and leaves the value shown; a digit after it still starts fresh.
      {12.5, "99.999", "ab{Enter}", 12.5}, {12.5, "99.999", "x7{Enter}", 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + c.keys);
    Value v = Value::num(c.initial, 6, 3);
    Form form(kb);
    form.add(3, 4, "MRATE", v, c.picture);
    term.type(c.keys);
    form.read();
    EXPECT_DOUBLE_EQ(v.num(), c.result);
  }
  // This form is never read: add() alone puts the value on the screen.
  Value v = Value::num(7, 6, 3);
  Form form(kb);
  form.add(3, 4, "MRATE", v, "99.999");
  EXPECT_EQ(row(3, 4, 6), " 7.000");  // right-aligned
}

TEST_F(FormTest, MovingBetweenFieldsAndEndingTheRead) {
  // In the Esc row the X was already stored when Enter left the first field, so "aa" comes back
  // from the saved value, while the Y never left the edit buffer. The second Up in
  // "{Up}{Up}W{PgUp}" shows that Up stays on the first field.
  struct Case {
    const char* keys;
    const char* a;
    const char* b;
    const char* c;
    int last_key;
  } cases[] = {
      {"{Enter}{Enter}{Enter}", "aa", "bb", "cc", 13},
      {"X{Down}Y{Enter}Z{Enter}", "Xa", "Yb", "Zc", 13},
      {"{Enter}{Enter}{Up}Q{PgDn}", "aa", "Qb", "cc", 3},
      {"{Up}{Up}W{PgUp}", "Wa", "bb", "cc", 18},
      {"XX", "XX", "bb", "cc", 'X'},  // past the end of field 1 into field 2, then the script ends
      {"{Enter}Y{Ctrl+Home}Z{Ctrl+W}", "Za", "Yb", "cc", 23},
      {"X{Enter}Y{Esc}", "aa", "bb", "cc", 27},  // Esc stores nothing typed in this read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Value a = Value::chr("aa"), b = Value::chr("bb"), cc = Value::chr("cc");
    Form form(kb);
    form.add(1, 0, "A", a);
    form.add(2, 0, "B", b);
    form.add(3, 0, "C", cc);
    term.clear_script();
    term.type(c.keys);
    ReadResult r;
    // "XX" fills and stores the first field, then the second waits for a key that is not there.
    // The exception leaves read() without a result, so the last key comes from the keyboard.
    try {
      r = form.read();
    } catch (const KeyScriptExhausted&) {
      r.last_key = kb.last_key();
    }
    EXPECT_EQ(a.str(), c.a);
    EXPECT_EQ(b.str(), c.b);
    EXPECT_EQ(cc.str(), c.c);
    EXPECT_EQ(r.last_key, c.last_key);
  }
}

TEST_F(FormTest, ValidationKeepsTheCursorAndWhenSkips) {
  Value code = Value::chr("  "), skipped = Value::chr("ss"), last = Value::chr("ll");
  int checks = 0;
  Form form(kb);
  // The callback is set on the returned reference at once, before the next add() can invalidate
  // it.
  form.add(1, 0, "MCODE", code, "!!").valid = [&] {
    ++checks;
    return code.str() == "OK";
  };
  form.add(2, 0, "MSKIP", skipped).when = [] { return false; };
  form.add(3, 0, "MLAST", last).display_only = false;
  // Starts at the value active() has when no field is edited, so the 0 expected later proves that
  // the queued callback ran inside the first field.
  int in_field_after_fail = -1;
  term.type("no");  // fills the field, which is left by typing past its end
  term.then([&] { in_field_after_fail = form.active(); });
  // The picture turns "no" into "NO", which fails the check. Editing starts over at the first
  // position, so "ok" replaces it and passes, the second field is skipped and the Z lands in the
  // third.
  term.type("okZ{Enter}");
  ReadResult r = form.read();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(in_field_after_fail, 0);
  EXPECT_EQ(code.str(), "OK");
  EXPECT_EQ(skipped.str(), "ss");
  EXPECT_EQ(last.str(), "Zl");
  EXPECT_TRUE(r.updated);
}

TEST_F(FormTest, DatesAndLogicals) {
  Value d = Value::date(Date::from_ymd(2026, 1, 5));
  Value l = Value::logical(false);
  Form form(kb);
  form.add(1, 0, "MDATE", d);
  form.add(2, 0, "MFLAG", l, "Y");
  EXPECT_EQ(row(1, 0, 8), "01/05/26");
  // 02/30/26 is no day: refused with a tone, the cursor stays; then a good date.
  term.type("023026");
  // The refused date leaves the cursor at the end, hence Home before the new digits. The sixth
  // digit leaves the date field, and the y fills the one-position flag, which ends the read
  // without Enter.
  term.type("{Home}031526y");
  ReadOptions options;
  // A fixed pivot keeps the two-digit years independent of the system clock.
  options.pivot_year = 2026;
  std::vector<std::string> said;
  kb.set_refusal([&](std::string_view m) {
    said.emplace_back(m);
    EXPECT_TRUE(kb.validating());  // the notice waits for its key
  });
  form.read(options);
  EXPECT_EQ(d.date(), Date::from_ymd(2026, 3, 15));
  EXPECT_TRUE(l.logical());
  EXPECT_EQ(kb.tones().size(), 1u);
  EXPECT_EQ(said, std::vector<std::string>{"Invalid date"});
}

TEST_F(FormTest, FieldsShowInTheEnhancedColourAndClipAtTheEdge) {
  screen.set_colour("W/B,N/W");
  Value v = Value::chr("0123456789");
  Form form(kb);
  // Ten characters from column 75 run over the edge, where five columns are left. Only the display
  // is cut: the value is whole after the read.
  form.add(24, 75, "MLONG", v);
  EXPECT_EQ(row(24, 75, 5), "01234");
  EXPECT_EQ(screen.at(24, 75).attr, 0x70);
  term.type("{End}{Enter}");
  form.read();
  EXPECT_EQ(v.str(), "0123456789");
  // A form without fields returns at once, takes no key and reports the keyboard's existing last
  // key.
  Form empty(kb);
  EXPECT_EQ(empty.read().last_key, kb.last_key());
}

TEST_F(FormTest, HotKeyMayFillTheFieldBeingRead) {
  Value v = Value::chr("  ");
  // The procedure changes the variable directly, not through the form, so the field can learn of
  // it only by asking for its value again.
  kb.bind(key::f(10), [&](const HotKeyContext& ctx) {
    if (ctx.var == "MWORKR") v = Value::chr("07");
  });
  Form form(kb);
  form.add(1, 0, "MWORKR", v, "!!");
  std::string shown;
  term.type("{F10}");
  term.then([&] { shown = row(1, 0, 2); });  // before the next key
  term.type("{Enter}");
  form.read();
  // Enter must not write the old blanks back: the editor was rebuilt from "07" and counts as
  // unchanged.
  EXPECT_EQ(v.str(), "07");
  EXPECT_EQ(shown, "07");
}

}  // namespace
}  // namespace kestrel
