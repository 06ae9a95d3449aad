// A terminal in memory for tests and batch runs: the shown grid can be read back as text and attributes, and
// keys come from a script. A read without time-out after the script has run out throws KeyScriptExhausted, so
// a test that forgets a key fails at once instead of waiting for ever; a read with a time-out gives no key.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/screen/screen.h"
#include "foundation/term/keys.h"
#include "foundation/term/terminal.h"

namespace kestrel {

class KeyScriptExhausted : public std::runtime_error {
 public:
  KeyScriptExhausted() : std::runtime_error("the key script ran out while a key was awaited") {}
};

class VirtualTerminal : public Terminal {
 public:
  // A step of the script runs when a key is read at that point: `check` is called (with the screen as shown
  // so far) and the read goes on with the next step.
  using Check = std::function<void()>;

  VirtualTerminal() = default;

  void show(Screen& screen) override;
  int read_key(Timeout timeout) override;
  void bell() override { ++bells_; }
  void suspend() override { ++suspends_; }
  void resume() override { full_redraw_ = true; }
  bool is_colour() const override { return colour_; }
  bool size_ok() const override { return size_ok_; }
  // Off unless a test turns it on: then each step is shown and waits for a key with a time-out.
  bool animates() const override { return animates_; }

  // Script.
  void type(std::string_view script);  // key::parse notation
  void press(int code) { script_.emplace_back(code); }
  void then(Check check) { script_.emplace_back(std::move(check)); }
  // The user waits: a read with a time-out gets no key here; a read without one passes over the pause.
  void pause() { script_.emplace_back(key::kNone); }
  size_t pending() const { return script_.size(); }
  void clear_script() { script_.clear(); }

  // What the terminal shows.
  std::string line(int row) const;  // 80 characters in UTF-8
  std::vector<std::string> lines() const;
  std::string text() const;  // the 25 lines joined by "\n", trailing blanks kept
  uint8_t attr(int row, int col) const;
  uint8_t ch(int row, int col) const;
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  CursorShape cursor_shape() const { return shape_; }

  // Counters: cells sent by the last show() and by all of them; bells rung; shows; suspends.
  int last_sent() const { return last_sent_; }
  long total_sent() const { return total_sent_; }
  int bells() const { return bells_; }
  int shows() const { return shows_; }
  int suspends() const { return suspends_; }
  int keys_read() const { return keys_read_; }

  void set_colour(bool colour) { colour_ = colour; }
  void set_size_ok(bool ok) { size_ok_ = ok; }
  void set_animates(bool on) { animates_ = on; }

 private:
  std::deque<std::variant<int, Check>> script_;
  std::array<Cell, kScreenRows * kScreenCols> shown_{};
  bool full_redraw_ = true;
  int cursor_row_ = 0, cursor_col_ = 0;
  CursorShape shape_;
  int last_sent_ = 0;
  long total_sent_ = 0;
  int bells_ = 0;
  int shows_ = 0;
  int suspends_ = 0;
  int keys_read_ = 0;
  bool colour_ = true;
  bool size_ok_ = true;
  bool animates_ = false;
};

}  // namespace kestrel
