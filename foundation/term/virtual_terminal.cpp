// A terminal in memory for tests and batch runs: the shown grid can be read back as text and attributes, and keys
// come from a script.
#include "foundation/term/virtual_terminal.h"

#include "foundation/screen/cp437.h"
#include "foundation/term/keys.h"

namespace kestrel {

void VirtualTerminal::show(Screen& screen) {
  int sent = 0;
  uint32_t rows = full_redraw_ ? (1u << kScreenRows) - 1 : screen.dirty_rows();
  for (int r = 0; r < kScreenRows; ++r) {
    if (!(rows & (1u << r))) continue;
    for (int c = 0; c < kScreenCols; ++c) {
      Cell now = screen.at(r, c);
      Cell& was = shown_[static_cast<size_t>(r * kScreenCols + c)];
      if (full_redraw_ || !(now == was)) {
        was = now;
        ++sent;
      }
    }
  }
  full_redraw_ = false;
  screen.clear_dirty();
  cursor_row_ = screen.row();
  cursor_col_ = screen.col();
  shape_ = screen.cursor_shape();
  last_sent_ = sent;
  total_sent_ += sent;
  ++shows_;
}

int VirtualTerminal::read_key(Timeout timeout) {
  while (!script_.empty()) {
    auto step = std::move(script_.front());
    script_.pop_front();
    if (auto* code = std::get_if<int>(&step)) {
      if (*code == key::kNone) {
        if (timeout) return key::kNone;
        continue;
      }
      ++keys_read_;
      return *code;
    }
    std::get<Check>(step)();
  }
  if (timeout) return key::kNone;
  throw KeyScriptExhausted();
}

void VirtualTerminal::type(std::string_view script) {
  for (int code : key::parse(script)) script_.emplace_back(code);
}

std::string VirtualTerminal::line(int row) const {
  std::string out;
  if (row < 0 || row >= kScreenRows) return out;
  for (int c = 0; c < kScreenCols; ++c) {
    uint8_t b = shown_[static_cast<size_t>(row * kScreenCols + c)].ch;
    append_utf8(out, b == 0 ? U' ' : cp437_to_unicode(b));
  }
  return out;
}

std::vector<std::string> VirtualTerminal::lines() const {
  std::vector<std::string> out;
  for (int r = 0; r < kScreenRows; ++r) out.push_back(line(r));
  return out;
}

std::string VirtualTerminal::text() const {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    if (r) out += '\n';
    out += line(r);
  }
  return out;
}

uint8_t VirtualTerminal::attr(int row, int col) const {
  if (!Screen::in_range(row, col)) return 0;
  return shown_[static_cast<size_t>(row * kScreenCols + col)].attr;
}

uint8_t VirtualTerminal::ch(int row, int col) const {
  if (!Screen::in_range(row, col)) return ' ';
  return shown_[static_cast<size_t>(row * kScreenCols + col)].ch;
}

}  // namespace kestrel
