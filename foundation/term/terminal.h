// A terminal shows the screen grid and delivers keys as the system's key codes (foundation/term/keys.h).
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>

#include "foundation/screen/screen.h"

namespace kestrel {

// Thrown by a read when the user leaves at the "terminal too small" message (Esc or Ctrl+C there): the
// program ends, since no screen of it can be shown.
class TerminalLeft : public std::runtime_error {
 public:
  TerminalLeft() : std::runtime_error("the terminal is smaller than 80 columns by 25 rows") {}
};

class Terminal {
 public:
  using Timeout = std::optional<std::chrono::milliseconds>;

  virtual ~Terminal() = default;

  // Bring the display up to date with the screen: only the cells that differ from what the terminal shows are
  // sent, then the cursor (position, shape, visibility). The screen's change marks are cleared.
  virtual void show(Screen& screen) = 0;
  // The next key; with a time-out, key::kNone when none came in time. Without one it waits for a key.
  virtual int read_key(Timeout timeout) = 0;
  virtual void bell() = 0;
  // Give the terminal back to the shell (for a command run from the program) and take it again; after resume
  // the next show() redraws everything.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // A colour display (false: monochrome, attributes shown as normal, bright, inverse, underline, blink).
  virtual bool is_colour() const = 0;
  // The terminal is at least 80 x 25.
  virtual bool size_ok() const = 0;
  // The terminal shows the steps of an animation (an opening box) to someone watching.
  virtual bool animates() const { return true; }
};

}  // namespace kestrel
