// The keyboard: keys from the stuffed queue first, then from the terminal; the last key; hot keys bound to
// procedures; the stack of running procedure names that hot-key procedures see; tones.
//
// Hot keys act only where the program waits for input (forms, menus, pick lists, browses, memo views),
// through read(): the bound procedure runs with the running procedure's name, its line and the name of the
// input being read, and the input goes on afterwards. inkey() is the plain read and runs nothing.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/screen/screen.h"
#include "foundation/term/terminal.h"

namespace kestrel {

struct HotKeyContext {
  std::string proc;  // the running procedure
  int line = 0;      // its line, as the procedure last gave it
  std::string var;   // the input variable (or menu choice variable) being read
};
using HotKeyProc = std::function<void(const HotKeyContext&)>;

struct Tone {
  int frequency = 0;  // Hz
  int ticks = 0;      // 1/18.2 s
  bool operator==(const Tone&) const = default;
};

class Keyboard {
 public:
  // Sound is on when the setting KESTREL_SOUND is "1".
  Keyboard(Screen& screen, Terminal& terminal);

  Screen& screen() { return screen_; }
  Terminal& terminal() { return terminal_; }

  // The next key: a stuffed one, or (after showing the screen) one from the terminal. With a time-out,
  // key::kNone when nothing came. The key becomes the last key (a time-out leaves the last key alone).
  int inkey(Terminal::Timeout timeout = std::nullopt);
  // The same inside an input named `var`: bound keys run their procedure and reading goes on;
  // `after_hot_key` runs after each such procedure (an input shows a value the procedure gave it at once).
  int read(std::string_view var, Terminal::Timeout timeout = std::nullopt,
           const std::function<void()>& after_hot_key = {});
  int last_key() const { return last_key_; }
  // Runs before every wait on the terminal (not when a stuffed key is there, nor for a look that does not
  // wait): the Host writes the tables' held-back changes here, so nothing is lost while the program sits
  // idle.
  void set_before_wait(std::function<void()> f) { before_wait_ = std::move(f); }
  // Runs `tick` about every `period` while a key is awaited from the terminal, and shows what it changed
  // (the heading clock keeps time while a screen waits). An empty `tick` stops it.
  void set_idle(std::function<void()> tick, std::chrono::milliseconds period) {
    idle_ = std::move(tick);
    idle_period_ = period;
  }
  void set_last_key(int k) { last_key_ = k; }

  // The queue read before the terminal.
  void stuff(int key) { queue_.push_back(key); }
  void stuff_text(std::string_view text);
  void clear_queue() { queue_.clear(); }
  bool key_waiting() const { return !queue_.empty(); }

  void bind(int key, HotKeyProc proc);
  void unbind(int key) { hot_keys_.erase(key); }
  bool bound(int key) const { return hot_keys_.count(key) != 0; }
  // The procedure bound to `key` (empty when none), so a window can take a key away and give it back.
  HotKeyProc binding(int key) const {
    auto it = hot_keys_.find(key);
    return it == hot_keys_.end() ? HotKeyProc() : it->second;
  }
  // Binds `proc`, or unbinds the key when it is empty.
  void rebind(int key, HotKeyProc proc) {
    if (proc) {
      bind(key, std::move(proc));
    } else {
      unbind(key);
    }
  }

  // The running procedure (innermost ProcScope), "" when none.
  std::string proc() const { return procs_.empty() ? std::string() : procs_.back().name; }
  int line() const { return procs_.empty() ? 0 : procs_.back().line; }
  void set_line(int line) {
    if (!procs_.empty()) procs_.back().line = line;
  }
  // The input variable being read now ("" outside inputs).
  const std::string& reading() const { return reading_; }
  // True while a form checks the value just typed (its validation runs): a notice shown then refuses that
  // value and the cursor goes back into the input.
  bool validating() const { return validating_ > 0; }
  void begin_validation() { ++validating_; }
  void end_validation() { --validating_; }

  // A refusal of what was typed that the input itself finds ("Invalid date"): a tone, and the message shown
  // by the procedure the program set (the system's notice box); without one only the tone.
  void set_refusal(std::function<void(std::string_view)> show) { refusal_ = std::move(show); }
  void refuse(std::string_view message);

  // A tone: recorded, and rung as the terminal's bell when sound is on.
  void tone(int frequency, int ticks);
  const std::vector<Tone>& tones() const { return tones_; }
  void clear_tones() { tones_.clear(); }
  void set_sound(bool on) { sound_ = on; }
  bool sound() const { return sound_; }

 private:
  friend class ProcScope;
  struct Frame {
    std::string name;
    int line = 0;
  };

  Screen& screen_;
  Terminal& terminal_;
  std::deque<int> queue_;
  int last_key_ = 0;
  std::map<int, HotKeyProc> hot_keys_;
  std::vector<Frame> procs_;
  std::string reading_;
  int validating_ = 0;
  std::vector<Tone> tones_;
  bool sound_ = false;
  std::function<void()> before_wait_;
  std::function<void(std::string_view)> refusal_;
  std::function<void()> idle_;
  std::chrono::milliseconds idle_period_{1000};

  int wait_key(Terminal::Timeout timeout);
};

// Names the running procedure for as long as it lives: `ProcScope scope(kb, "TAMAIN");`.
class ProcScope {
 public:
  ProcScope(Keyboard& kb, std::string name, int line = 0);
  ~ProcScope();
  ProcScope(const ProcScope&) = delete;
  ProcScope& operator=(const ProcScope&) = delete;

 private:
  Keyboard& kb_;
  size_t depth_;
};

// Sets the input variable being read for the life of the guard and puts the previous one back after.
class ReadingGuard {
 public:
  ReadingGuard(std::string& slot, std::string_view var) : slot_(slot), old_(slot) {
    slot_ = std::string(var);
  }
  ~ReadingGuard() { slot_ = old_; }
  ReadingGuard(const ReadingGuard&) = delete;
  ReadingGuard& operator=(const ReadingGuard&) = delete;

 private:
  std::string& slot_;
  std::string old_;
};

}  // namespace kestrel
