// The screen helpers that work on the display and cursor directly, and the two that report where the program runs
// from.
#include "foundation/screen/helpers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestrel {

void zxattr(Screen& screen, int top, int left, int bottom, int right, int attribute) {
  auto top_b = static_cast<uint8_t>(top);
  auto left_b = static_cast<uint8_t>(left);
  auto bottom_b = static_cast<int8_t>(static_cast<uint8_t>(bottom));
  auto right_b = static_cast<int8_t>(static_cast<uint8_t>(right));
  if (top_b >= 24) return;
  if (left_b >= 79) return;
  if (bottom_b < static_cast<int>(top_b)) return;
  if (right_b < static_cast<int>(left_b)) return;
  int last_row = std::min<int>(bottom_b, kScreenRows - 1);
  int last_col = std::min<int>(right_b, kScreenCols - 1);
  screen.set_attr(top_b, left_b, last_row, last_col, static_cast<uint8_t>(attribute));
}

void newcurs(Screen& screen, int start, int end) {
  screen.set_cursor_shape(static_cast<uint8_t>(start), static_cast<uint8_t>(end));
}

int curs_top(const Screen& screen) {
  return screen.cursor_shape().start;
}
int curs_bot(const Screen& screen) {
  return screen.cursor_shape().end;
}

void swapcurs(Screen& screen) {
  CursorShape s = screen.cursor_shape();
  if (s.start == 0) {
    s.start = std::max(s.end - 1, 0);
  } else {
    s.start = 0;
  }
  screen.set_cursor_shape(s.start, s.end);
}

namespace {

bool inside(const std::filesystem::path& dir, const std::filesystem::path& cwd) {
  std::error_code ec;
  auto d = std::filesystem::weakly_canonical(dir, ec);
  if (ec) return false;
  auto rel = cwd.lexically_relative(d);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

int getdrv() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return 2;
  const char* names[2] = {"KESTREL_DRIVE_A", "KESTREL_DRIVE_B"};
  for (int d = 0; d < 2; ++d) {
    const char* dir = std::getenv(names[d]);
    if (dir && *dir && inside(dir, cwd)) return d;
  }
  return 2;
}

std::string getorig() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string path = ec ? std::string() : exe.string();
  std::string out = "C:";
  for (char c : path) out += c == '/' ? '\\' : c;
  return out;
}

}  // namespace kestrel
