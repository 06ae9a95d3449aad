// The keyboard: keys from the stuffed queue first, then from the terminal; the last key; hot keys bound to
// procedures; the stack of running procedure names that hot-key procedures see; tones.
#include "foundation/ui/keyboard.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "foundation/term/keys.h"

namespace kestrel {

Keyboard::Keyboard(Screen& screen, Terminal& terminal) : screen_(screen), terminal_(terminal) {
  const char* s = std::getenv("KESTREL_SOUND");
  // An unset variable gives null, which must be ruled out before strcmp. Other texts, such as
  // "yes", leave the sound off.
  sound_ = s && std::strcmp(s, "1") == 0;
}

int Keyboard::inkey(Terminal::Timeout timeout) {
  int k = key::kNone;
  if (!queue_.empty()) {
    k = queue_.front();
    queue_.pop_front();
  } else {
    // The screen is brought up to date only when the terminal is needed, so a run of stuffed keys
    // shows nothing in between.
    terminal_.show(screen_);
    if (before_wait_ && timeout != Terminal::Timeout(std::chrono::milliseconds(0))) before_wait_();
    k = wait_key(timeout);
    if (k == key::kNone) return k;
  }
  last_key_ = k;
  return k;
}

int Keyboard::wait_key(Terminal::Timeout timeout) {
  // Slicing the wait is pointless without a tick, or when the time-out is no longer than one
  // period.
  if (!idle_ || idle_period_.count() <= 0 || (timeout && *timeout <= idle_period_)) {
    return terminal_.read_key(timeout);
  }
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so time spent in the tick counts towards the time-out. With 2500
  // ms and a period of 1000 ms the slices are about 1000, 1000 and 500.
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  for (;;) {
    auto slice = idle_period_;
    if (timeout) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return key::kNone;
      slice = std::min(slice, left);
    }
    const int k = terminal_.read_key(slice);
    if (k != key::kNone) return k;
    idle_();
    terminal_.show(screen_);
  }
}

int Keyboard::read(std::string_view var, Terminal::Timeout timeout,
                   const std::function<void()>& after_hot_key) {
  ReadingGuard guard(reading_, var);
  for (;;) {
    // The time-out starts anew after each hot key.
    int k = inkey(timeout);
    auto it = hot_keys_.find(k);
    if (k == key::kNone || it == hot_keys_.end()) return k;
    // A copy: the procedure may unbind or rebind its own key while it runs.
    HotKeyProc proc = it->second;
    HotKeyContext ctx{this->proc(), line(), std::string(var)};
    int row = screen_.row(), col = screen_.col();
    proc(ctx);
    reading_ = std::string(var);
    // The procedure may have moved the cursor. It goes back before the callback runs, so that the
    // callback can still place it elsewhere.
    screen_.move(row, col);
    if (after_hot_key) after_hot_key();
  }
}

void Keyboard::refuse(std::string_view message) {
  tone(900, 1);
  if (!refusal_) return;
  begin_validation();
  refusal_(message);
  end_validation();
}

void Keyboard::stuff_text(std::string_view text) {
  // Without the cast, bytes above 127 would become negative where char is signed and miss the
  // form's range of 32 to 255.
  for (char c : text) queue_.push_back(static_cast<unsigned char>(c));
}

void Keyboard::bind(int key, HotKeyProc proc) {
  // An empty procedure must not enter the map: read() would find it and calling it would throw.
  if (!proc) {
    unbind(key);
    return;
  }
  hot_keys_[key] = std::move(proc);
}

void Keyboard::tone(int frequency, int ticks) {
  tones_.push_back({frequency, ticks});
  if (sound_) terminal_.bell();
}

ProcScope::ProcScope(Keyboard& kb, std::string name, int line) : kb_(kb), depth_(kb.procs_.size()) {
  kb_.procs_.push_back({std::move(name), line});
}

ProcScope::~ProcScope() {
  // Cuts the stack back to its size before this scope, so scopes must end in the reverse order of
  // their creation.
  kb_.procs_.resize(depth_);
}

}  // namespace kestrel
