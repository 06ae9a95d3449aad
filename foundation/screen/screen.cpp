// The 25 x 80 text screen: cells of a code page 437 byte and an attribute byte, the current colours and the
// cursor.
#include "foundation/screen/screen.h"

#include <algorithm>

namespace kestrel {

std::string SavedRegion::bytes() const {
  std::string out;
  out.reserve(cells.size() * 2);
  for (const Cell& c : cells) {
    out.push_back(static_cast<char>(c.ch));
    out.push_back(static_cast<char>(c.attr));
  }
  return out;
}

SavedRegion SavedRegion::from_bytes(int top, int left, int bottom, int right, std::string_view bytes) {
  SavedRegion r;
  r.top = top;
  r.left = left;
  r.bottom = bottom;
  r.right = right;
  if (bottom < top || right < left) return r;
  size_t n = static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1);
  r.cells.resize(n);
  for (size_t i = 0; i < n && 2 * i + 1 < bytes.size(); ++i) {
    r.cells[i] = {static_cast<uint8_t>(bytes[2 * i]), static_cast<uint8_t>(bytes[2 * i + 1])};
  }
  return r;
}

Screen::Screen() {
  mark_all_dirty();
}

Cell Screen::at(int row, int col) const {
  if (!in_range(row, col)) return Cell{};
  return cells_[static_cast<size_t>(row * kScreenCols + col)];
}

std::string Screen::row_text(int row) const {
  std::string s(kScreenCols, ' ');
  if (row < 0 || row >= kScreenRows) return s;
  for (int c = 0; c < kScreenCols; ++c) s[static_cast<size_t>(c)] = static_cast<char>(at(row, c).ch);
  return s;
}

void Screen::put(int row, int col, uint8_t ch, uint8_t attr) {
  if (!in_range(row, col)) return;
  cell(row, col) = {ch, attr};
  touch(row);
}

void Screen::say(int row, int col, std::string_view text) {
  say(row, col, text, standard());
}

void Screen::say(int row, int col, std::string_view text, uint8_t attr) {
  if (row >= 0 && row < kScreenRows) {
    int first = std::max(col, 0);
    long last = std::min<long>(static_cast<long>(col) + static_cast<long>(text.size()), kScreenCols);
    for (long c = first; c < last; ++c) {
      cell(row, static_cast<int>(c)) = {static_cast<uint8_t>(text[static_cast<size_t>(c - col)]), attr};
    }
    if (first < last) touch(row);
  }
  move(row, static_cast<int>(
                std::min<long>(static_cast<long>(col) + static_cast<long>(text.size()), kScreenCols)));
}

void Screen::fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenCols - 1);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) cell(r, c) = {ch, attr};
    if (left <= right) touch(r);
  }
}

void Screen::clear_rect(int top, int left, int bottom, int right) {
  fill(top, left, bottom, right, ' ', standard());
  move(top, left);
}

void Screen::clear() {
  clear_rect(0, 0, kScreenRows - 1, kScreenCols - 1);
}

void Screen::box(int top, int left, int bottom, int right, std::string_view f) {
  box(top, left, bottom, right, f, standard());
}

void Screen::box(int top, int left, int bottom, int right, std::string_view f, uint8_t attr) {
  if (bottom < top || right < left) return;
  auto ch = [&](size_t i) -> uint8_t { return i < f.size() ? static_cast<uint8_t>(f[i]) : ' '; };
  if (f.size() >= 9) fill(top + 1, left + 1, bottom - 1, right - 1, ch(8), attr);
  if (top == bottom) {
    for (int c = left; c <= right; ++c) put(top, c, ch(1), attr);
  } else if (left == right) {
    for (int r = top; r <= bottom; ++r) put(r, left, ch(3), attr);
  } else {
    put(top, left, ch(0), attr);
    put(top, right, ch(2), attr);
    put(bottom, right, ch(4), attr);
    put(bottom, left, ch(6), attr);
    for (int c = std::max(left + 1, 0); c < right && c < kScreenCols; ++c) {
      put(top, c, ch(1), attr);
      put(bottom, c, ch(5), attr);
    }
    for (int r = std::max(top + 1, 0); r < bottom && r < kScreenRows; ++r) {
      put(r, left, ch(7), attr);
      put(r, right, ch(3), attr);
    }
  }
  move(top + 1, left + 1);
}

void Screen::set_attr(int top, int left, int bottom, int right, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenCols - 1);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) cell(r, c).attr = attr;
    if (left <= right) touch(r);
  }
}

SavedRegion Screen::save(int top, int left, int bottom, int right) const {
  SavedRegion r;
  r.top = std::max(top, 0);
  r.left = std::max(left, 0);
  r.bottom = std::min(bottom, kScreenRows - 1);
  r.right = std::min(right, kScreenCols - 1);
  if (r.bottom < r.top || r.right < r.left) {
    r.bottom = r.top - 1;
    r.right = r.left - 1;
    return r;
  }
  r.cells.reserve(static_cast<size_t>(r.rows() * r.cols()));
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int c = r.left; c <= r.right; ++c) r.cells.push_back(at(row, c));
  }
  return r;
}

void Screen::restore(const SavedRegion& region) {
  restore_at(region.top, region.left, region);
}

void Screen::restore_at(int top, int left, const SavedRegion& region) {
  if (region.empty()) return;
  int cols = region.cols();
  for (int r = 0; r < region.rows(); ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell& src = region.cells[static_cast<size_t>(r * cols + c)];
      put(top + r, left + c, src.ch, src.attr);
    }
  }
}

std::string Screen::set_colour(std::string_view text) {
  std::string old = colours_.text();
  colours_ = ColourSet::parse(text, colours_);
  return old;
}

void Screen::move(int row, int col) {
  row_ = std::clamp(row, 0, kScreenRows - 1);
  col_ = std::clamp(col, 0, kScreenCols - 1);
}

}  // namespace kestrel
