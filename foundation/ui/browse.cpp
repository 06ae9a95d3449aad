// Record browse (DBEDIT) in a window over an abstract source of rows.
#include "foundation/ui/browse.h"

#include <algorithm>

#include "foundation/term/keys.h"

namespace kestrel {

MemoryRowSource::MemoryRowSource(long rows, std::function<bool(long)> hidden)
    : rows_(rows), hidden_(std::move(hidden)) {
  go_top();
}

void MemoryRowSource::go_top() {
  cur_ = 0;
  for (long r = 1; r <= rows_; ++r) {
    if (visible(r)) {
      cur_ = r;
      return;
    }
  }
}

void MemoryRowSource::go_bottom() {
  cur_ = 0;
  for (long r = rows_; r >= 1; --r) {
    if (visible(r)) {
      cur_ = r;
      return;
    }
  }
}

long MemoryRowSource::skip(long n) {
  if (cur_ == 0) return 0;
  long moved = 0;
  long step = n > 0 ? 1 : -1;
  long r = cur_;
  while (moved != n) {
    long next = r + step;
    while (next >= 1 && next <= rows_ && !visible(next)) next += step;
    if (next < 1 || next > rows_) break;
    r = next;
    moved += step;
    ++visits_;
  }
  cur_ = r;
  return moved;
}

bool MemoryRowSource::bof() const {
  if (cur_ != 0) return false;
  for (long r = 1; r <= rows_; ++r) {
    if (visible(r)) return false;
  }
  return true;
}

void MemoryRowSource::go_to(long recno) {
  cur_ = visible(recno) ? recno : 0;
}

namespace {

std::vector<std::string> split_heading(const std::string& h) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t semi = h.find(';', start);
    lines.push_back(h.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return lines;
}

class Browser {
 public:
  Browser(Keyboard& kb, int top, int left, int bottom, int right, RowSource& src,
          const std::vector<BrowseColumn>& cols, const BrowseOptions& o)
      : kb_(kb),
        s_(kb.screen()),
        top_(top),
        left_(left),
        bottom_(bottom),
        right_(right),
        src_(src),
        cols_(cols),
        o_(o) {}

  int run();

 private:
  struct Span {
    size_t column;
    int x;
    int width;
  };

  void layout();
  void compute_spans();
  void draw_frame();
  void fill_page();
  void fetch_row(int r);
  void draw_row(int r);
  void draw_all_rows() {
    for (int r = 0; r < rows_; ++r) draw_row(r);
  }
  void place_cursor();
  int call(int mode) { return o_.user(mode, static_cast<int>(col_) + 1); }
  bool empty() const { return src_.eof() && src_.bof(); }
  int last_filled() const {
    int last = -1;
    for (int r = 0; r < rows_; ++r) {
      if (rec_[static_cast<size_t>(r)] != 0) last = r;
    }
    return last;
  }
  void move_down();
  void move_up();
  void page(int dir);
  void set_column(size_t c);

  Keyboard& kb_;
  Screen& s_;
  int top_, left_, bottom_, right_;
  RowSource& src_;
  const std::vector<BrowseColumn>& cols_;
  const BrowseOptions& o_;

  std::vector<int> widths_;
  int head_rows_ = 0, foot_rows_ = 0;
  int data_top_ = 0, rows_ = 0;
  std::vector<Span> spans_;
  size_t first_col_ = 0;  // the first unfrozen column shown
  size_t col_ = 0;
  int row_ = 0;
  std::vector<long> rec_;
  std::vector<std::vector<std::string>> text_;
  int pending_ = 0;  // the mode to report after a move that hit an end
};

void Browser::layout() {
  head_rows_ = 0;
  foot_rows_ = 0;
  widths_.clear();
  for (const auto& c : cols_) {
    auto lines = split_heading(c.heading);
    bool any = false;
    for (const auto& l : lines) any = any || !l.empty();
    if (any) head_rows_ = std::max(head_rows_, static_cast<int>(lines.size()));
    if (!c.footing.empty())
      foot_rows_ = std::max(foot_rows_, static_cast<int>(split_heading(c.footing).size()));
    int w = c.width;
    if (w <= 0) {
      for (const auto& l : lines) w = std::max(w, static_cast<int>(l.size()));
      for (const auto& l : split_heading(c.footing)) w = std::max(w, static_cast<int>(l.size()));
      if (!empty() && c.value) w = std::max(w, static_cast<int>(c.value().size()));
      w = std::max(w, 1);
    }
    widths_.push_back(w);
  }
  data_top_ = top_ + head_rows_ + (head_rows_ > 0 && !o_.heading_sep.empty() ? 1 : 0);
  int data_bottom = bottom_ - foot_rows_ - (o_.footing_sep.empty() ? 0 : 1);
  rows_ = data_bottom - data_top_ + 1;
}

void Browser::compute_spans() {
  spans_.clear();
  int x = left_;
  int sep = static_cast<int>(o_.column_sep.size());
  size_t frozen = std::min(static_cast<size_t>(std::max(o_.freeze, 0)), cols_.size());
  if (first_col_ < frozen) first_col_ = frozen;
  auto add = [&](size_t c) {
    if (x > right_) return false;
    if (!spans_.empty()) x += sep;
    if (x > right_ && !spans_.empty()) return false;
    int w = std::min(widths_[c], right_ - x + 1);
    if (w <= 0) return false;
    spans_.push_back({c, x, w});
    x += widths_[c];
    return true;
  };
  for (size_t c = 0; c < frozen; ++c) add(c);
  for (size_t c = first_col_; c < cols_.size(); ++c) {
    if (!add(c)) break;
  }
}

void Browser::draw_frame() {
  uint8_t a = s_.standard();
  s_.fill(top_, left_, bottom_, right_, ' ', a);
  int sep = static_cast<int>(o_.column_sep.size());
  size_t mark = o_.column_sep.find_first_not_of(' ');
  int mark_at = mark == std::string::npos ? sep / 2 : static_cast<int>(mark);
  auto line = [&](int row, const std::string& s) {
    if (s.empty()) return;
    auto horizontal = static_cast<uint8_t>(s[0]);
    auto junction = static_cast<uint8_t>(s[s.size() / 2]);
    s_.fill(row, left_, row, right_, horizontal, a);
    for (size_t i = 1; i < spans_.size(); ++i) s_.put(row, spans_[i].x - sep + mark_at, junction, a);
  };
  for (size_t i = 0; i < spans_.size(); ++i) {
    const Span& sp = spans_[i];
    if (i > 0) {
      int x = sp.x - sep;
      for (int r = 0; r < head_rows_; ++r) s_.say(top_ + r, x, o_.column_sep, a);
      for (int r = 0; r < foot_rows_; ++r) s_.say(bottom_ - foot_rows_ + 1 + r, x, o_.column_sep, a);
    }
    auto lines = split_heading(cols_[sp.column].heading);
    for (int r = 0; r < head_rows_ && r < static_cast<int>(lines.size()); ++r) {
      s_.say(top_ + r, sp.x, lines[static_cast<size_t>(r)].substr(0, static_cast<size_t>(sp.width)), a);
    }
    auto feet = split_heading(cols_[sp.column].footing);
    for (int r = 0; r < foot_rows_ && r < static_cast<int>(feet.size()); ++r) {
      s_.say(bottom_ - foot_rows_ + 1 + r, sp.x,
             feet[static_cast<size_t>(r)].substr(0, static_cast<size_t>(sp.width)), a);
    }
  }
  if (head_rows_ > 0) line(top_ + head_rows_, o_.heading_sep);
  if (!o_.footing_sep.empty()) line(bottom_ - foot_rows_, o_.footing_sep);
}

void Browser::fetch_row(int r) {
  auto& t = text_[static_cast<size_t>(r)];
  t.assign(cols_.size(), std::string());
  if (rec_[static_cast<size_t>(r)] == 0) return;
  for (const auto& sp : spans_) {
    const auto& c = cols_[sp.column];
    if (c.value) t[sp.column] = c.value();
  }
}

void Browser::draw_row(int r) {
  int y = data_top_ + r;
  uint8_t a = s_.standard();
  const auto& t = text_[static_cast<size_t>(r)];
  for (size_t i = 0; i < spans_.size(); ++i) {
    const Span& sp = spans_[i];
    if (i > 0) s_.say(y, sp.x - static_cast<int>(o_.column_sep.size()), o_.column_sep, a);
    std::string cell = sp.column < t.size() ? t[sp.column] : std::string();
    cell.resize(static_cast<size_t>(sp.width), ' ');
    bool current = r == row_ && sp.column == col_ && rec_[static_cast<size_t>(r)] != 0;
    s_.say(y, sp.x, cell, current ? s_.enhanced() : a);
  }
}

void Browser::place_cursor() {
  int x = left_;
  for (const auto& sp : spans_) {
    if (sp.column == col_) x = sp.x;
  }
  s_.move(data_top_ + row_, x);
}

// Rebuilds the page around the source's current row, which stays on the bar's row when the rows above allow.
void Browser::fill_page() {
  rec_.assign(static_cast<size_t>(rows_), 0);
  text_.assign(static_cast<size_t>(rows_), {});
  if (empty()) {
    row_ = 0;
    draw_all_rows();
    return;
  }
  long current = src_.recno();
  row_ = std::clamp(row_, 0, rows_ - 1);
  row_ = static_cast<int>(-src_.skip(-row_));
  for (int r = 0; r < rows_; ++r) {
    if (r > 0 && src_.skip(1) != 1) break;
    rec_[static_cast<size_t>(r)] = src_.recno();
    fetch_row(r);
  }
  src_.go_to(current);
  draw_all_rows();
}

void Browser::move_down() {
  if (row_ < last_filled()) {
    int old = row_;
    ++row_;
    src_.go_to(rec_[static_cast<size_t>(row_)]);
    draw_row(old);
    draw_row(row_);
    return;
  }
  if (src_.skip(1) != 1) {
    pending_ = browse::kBottom;
    return;
  }
  if (row_ < rows_ - 1) {  // a short page: the new row goes below the last one
    ++row_;
  } else {
    rec_.erase(rec_.begin());
    text_.erase(text_.begin());
    rec_.push_back(0);
    text_.emplace_back();
  }
  rec_[static_cast<size_t>(row_)] = src_.recno();
  fetch_row(row_);
  draw_all_rows();
}

void Browser::move_up() {
  if (row_ > 0) {
    int old = row_;
    --row_;
    src_.go_to(rec_[static_cast<size_t>(row_)]);
    draw_row(old);
    draw_row(row_);
    return;
  }
  if (src_.skip(-1) != -1) {
    pending_ = browse::kTop;
    return;
  }
  rec_.insert(rec_.begin(), src_.recno());
  text_.insert(text_.begin(), std::vector<std::string>());
  rec_.pop_back();
  text_.pop_back();
  fetch_row(0);
  draw_all_rows();
}

void Browser::page(int dir) {
  long moved = src_.skip(dir * static_cast<long>(rows_));
  if (moved == 0) {
    pending_ = dir > 0 ? browse::kBottom : browse::kTop;
    return;
  }
  if (moved * dir < rows_) row_ = dir > 0 ? rows_ - 1 : 0;
  fill_page();
}

void Browser::set_column(size_t c) {
  if (c >= cols_.size()) return;
  col_ = c;
  size_t frozen = std::min(static_cast<size_t>(std::max(o_.freeze, 0)), cols_.size());
  bool visible = false;
  // A column cut at the right edge counts as hidden unless nothing more can be panned away.
  for (const auto& sp : spans_)
    visible = visible || (sp.column == c && (sp.width == widths_[c] || first_col_ >= c));
  if (!visible && c >= frozen) {
    if (c < first_col_) {
      first_col_ = c;
    } else {
      // Pan right until the column fits.
      while (first_col_ < c) {
        ++first_col_;
        compute_spans();
        bool now = false;
        for (const auto& sp : spans_) now = now || (sp.column == c && sp.width == widths_[c]);
        if (now) break;
      }
    }
  }
  compute_spans();
  draw_frame();
  fill_page();
}

int Browser::run() {
  if (cols_.empty() || right_ < left_) return kb_.last_key();
  if (src_.eof() && !src_.bof()) src_.go_bottom();
  layout();
  if (rows_ <= 0) return kb_.last_key();
  compute_spans();
  draw_frame();
  fill_page();
  for (;;) {
    place_cursor();
    if (pending_ && o_.user) {
      int mode = pending_;
      pending_ = 0;
      int a = call(mode);
      if (a == browse::kEnd) return kb_.last_key();
      if (a == browse::kRedraw) fill_page();
      continue;
    }
    pending_ = 0;
    if (o_.user && !kb_.key_waiting()) {
      int a = call(empty() ? browse::kEmpty : browse::kIdle);
      if (a == browse::kEnd) return kb_.last_key();
      if (a == browse::kRedraw) {
        if (src_.eof() && !src_.bof()) src_.go_bottom();
        fill_page();
      }
      place_cursor();
    }
    int k = kb_.read(o_.var);
    bool is_empty = empty();
    switch (k) {
      case key::kDown:
        if (!is_empty) move_down();
        continue;
      case key::kUp:
        if (!is_empty) move_up();
        continue;
      case key::kPgDn:
        if (!is_empty) page(1);
        continue;
      case key::kPgUp:
        if (!is_empty) page(-1);
        continue;
      case key::kCtrlPgUp:
        src_.go_top();
        row_ = 0;
        fill_page();
        continue;
      case key::kCtrlPgDn:
        src_.go_bottom();
        row_ = rows_ - 1;
        fill_page();
        continue;
      case key::kLeft:
        if (col_ > 0) set_column(col_ - 1);
        continue;
      case key::kRight:
        set_column(col_ + 1);
        continue;
      case key::kHome:
        if (!spans_.empty()) set_column(spans_.front().column);
        continue;
      case key::kEnd:
        if (!spans_.empty()) set_column(spans_.back().column);
        continue;
      case key::kCtrlHome:
        set_column(0);
        continue;
      case key::kCtrlEnd:
        if (!o_.user) {
          set_column(cols_.size() - 1);
          continue;
        }
        break;
      case key::kCtrlLeft:
        if (first_col_ > static_cast<size_t>(std::max(o_.freeze, 0))) {
          --first_col_;
          compute_spans();
          set_column(std::max(col_, spans_.empty() ? col_ : std::min(col_, spans_.back().column)));
        }
        continue;
      case key::kCtrlRight:
        if (first_col_ + 1 < cols_.size()) {
          ++first_col_;
          compute_spans();
          bool shown = false;
          for (const auto& sp : spans_) shown = shown || sp.column == col_;
          set_column(shown || spans_.empty() ? col_ : spans_.back().column);
        }
        continue;
      default:
        break;
    }
    if (!o_.user) {
      if (k == key::kEsc || k == key::kEnter) return k;
      continue;
    }
    long before = src_.recno();
    int a = call(browse::kException);
    if (a == browse::kEnd) return kb_.last_key();
    if (src_.eof() && !src_.bof()) src_.go_bottom();
    if (a == browse::kRedraw || src_.recno() != before) {
      fill_page();
    } else if (!empty()) {
      fetch_row(row_);
      draw_row(row_);
    }
  }
}

}  // namespace

int run_browse(Keyboard& kb, int top, int left, int bottom, int right, RowSource& source,
               const std::vector<BrowseColumn>& columns, const BrowseOptions& options) {
  Browser b(kb, top, left, bottom, right, source, columns, options);
  return b.run();
}

}  // namespace kestrel
