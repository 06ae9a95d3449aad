// Memo view and edit in a window (MEMOEDIT): the text word-wrapped at the window's width (or a given line
// length), scrolled to keep the cursor in view.
#include "foundation/ui/memo.h"

#include <algorithm>
#include <vector>

#include "foundation/term/keys.h"

namespace kestrel {
namespace {

struct Line {
  size_t para;
  size_t start;
  size_t len;
};

class Memo {
 public:
  Memo(Keyboard& kb, int top, int left, int bottom, int right, std::string_view text, const MemoOptions& o)
      : kb_(kb),
        s_(kb.screen()),
        top_(top),
        left_(left),
        height_(bottom - top + 1),
        width_(right - left + 1),
        o_(o),
        original_(text) {
    crlf_ = text.find("\r\n") != std::string_view::npos;
    std::string t;
    for (size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      if (c == 141 && i + 1 < text.size() && text[i + 1] == '\n') {
        t += ' ';
        ++i;
      } else if (c != '\r') {
        t += static_cast<char>(c);
      }
    }
    size_t start = 0;
    for (;;) {
      size_t nl = t.find('\n', start);
      paras_.push_back(t.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    wrap_ = o.line_length > 0 ? o.line_length : width_;
  }

  MemoResult run();

 private:
  std::string joined() const {
    std::string out;
    for (size_t i = 0; i < paras_.size(); ++i) {
      if (i) out += crlf_ ? "\r\n" : "\n";
      out += paras_[i];
    }
    return out;
  }
  void rewrap();
  size_t cursor_line() const;
  size_t cursor_col() const { return off_ - lines_[cursor_line()].start; }
  void draw();
  void set_line_col(size_t line, size_t col);
  // One key's own action; false when the editor does not know the key.
  bool act(int k, bool& leave, bool& save);
  bool view_key(int k);
  void insert_char(char c);
  void touch() {
    changed_ = true;
    rewrap();
  }
  int call(int mode) {
    size_t line = cursor_line();
    return o_.user(mode, static_cast<int>(line) + 1, static_cast<int>(off_ - lines_[line].start));
  }

  Keyboard& kb_;
  Screen& s_;
  int top_, left_, height_, width_;
  const MemoOptions& o_;
  std::string original_;
  bool crlf_ = false;
  std::vector<std::string> paras_;
  std::vector<Line> lines_;
  int wrap_ = 1;
  size_t para_ = 0, off_ = 0;
  size_t first_ = 0;
  bool insert_ = true;
  bool changed_ = false;
};

void Memo::rewrap() {
  lines_.clear();
  size_t w = static_cast<size_t>(std::max(wrap_, 1));
  for (size_t p = 0; p < paras_.size(); ++p) {
    const std::string& s = paras_[p];
    size_t start = 0;
    if (s.empty()) lines_.push_back({p, 0, 0});
    while (start < s.size()) {
      size_t len = s.size() - start;
      if (len > w) {
        // Break after the last blank that fits; a blank just past the edge may hang there.
        size_t space = s.rfind(' ', start + w);
        len = (space != std::string::npos && space > start) ? space - start + 1 : w;
      }
      lines_.push_back({p, start, len});
      start += len;
    }
    // A cursor may sit just past the end of a full last line; give it a line of its own.
    if (o_.editable && !s.empty() && lines_.back().len >= w &&
        lines_.back().start + lines_.back().len == s.size()) {
      lines_.push_back({p, s.size(), 0});
    }
  }
}

size_t Memo::cursor_line() const {
  size_t found = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    if (l.para != para_) continue;
    if (off_ >= l.start) found = i;
  }
  return found;
}

void Memo::set_line_col(size_t line, size_t col) {
  line = std::min(line, lines_.size() - 1);
  const Line& l = lines_[line];
  para_ = l.para;
  size_t max_col = l.len;
  // On a wrapped line the cursor stays before the next line's first character.
  bool wrapped = line + 1 < lines_.size() && lines_[line + 1].para == l.para;
  if (wrapped && max_col > 0) --max_col;
  off_ = l.start + std::min(col, max_col);
}

void Memo::draw() {
  size_t line = cursor_line();
  if (o_.editable) {
    if (line < first_) first_ = line;
    if (line >= first_ + static_cast<size_t>(height_)) first_ = line - static_cast<size_t>(height_) + 1;
  }
  for (int r = 0; r < height_; ++r) {
    size_t i = first_ + static_cast<size_t>(r);
    std::string text;
    if (i < lines_.size()) text = paras_[lines_[i].para].substr(lines_[i].start, lines_[i].len);
    text.resize(static_cast<size_t>(width_), ' ');
    s_.say(top_ + r, left_, text, s_.standard());
  }
  if (o_.editable) {
    s_.move(top_ + static_cast<int>(line - first_),
            left_ + static_cast<int>(std::min<size_t>(cursor_col(), width_ - 1)));
  } else {
    s_.move(top_, left_);
  }
}

void Memo::insert_char(char c) {
  std::string& p = paras_[para_];
  if (insert_ || off_ >= p.size()) {
    p.insert(off_, 1, c);
  } else {
    p[off_] = c;
  }
  ++off_;
  touch();
}

bool Memo::view_key(int k) {
  size_t max_first =
      lines_.size() > static_cast<size_t>(height_) ? lines_.size() - static_cast<size_t>(height_) : 0;
  switch (k) {
    case key::kDown:
      first_ = std::min(first_ + 1, max_first);
      break;
    case key::kUp:
      first_ = first_ > 0 ? first_ - 1 : 0;
      break;
    case key::kPgDn:
      first_ = std::min(first_ + static_cast<size_t>(height_), max_first);
      break;
    case key::kPgUp:
      first_ = first_ > static_cast<size_t>(height_) ? first_ - static_cast<size_t>(height_) : 0;
      break;
    case key::kHome:
    case key::kCtrlPgUp:
      first_ = 0;
      break;
    case key::kEnd:
    case key::kCtrlPgDn:
      first_ = max_first;
      break;
    case key::kLeft:
    case key::kRight:
      break;
    default:
      return false;
  }
  set_line_col(first_, 0);
  return true;
}

bool Memo::act(int k, bool& leave, bool& save) {
  if (k == key::kCtrlW) {
    leave = save = true;
    return true;
  }
  if (k == key::kEsc) {
    leave = true;
    return true;
  }
  if (!o_.editable) return view_key(k);
  size_t line = cursor_line();
  size_t col = cursor_col();
  std::string& p = paras_[para_];
  switch (k) {
    case key::kLeft:
      if (off_ > 0) {
        --off_;
      } else if (para_ > 0) {
        --para_;
        off_ = paras_[para_].size();
      }
      return true;
    case key::kRight:
      if (off_ < p.size()) {
        ++off_;
      } else if (para_ + 1 < paras_.size()) {
        ++para_;
        off_ = 0;
      }
      return true;
    case key::kUp:
      if (line > 0) set_line_col(line - 1, col);
      return true;
    case key::kDown:
      if (line + 1 < lines_.size()) set_line_col(line + 1, col);
      return true;
    case key::kHome:
      set_line_col(line, 0);
      return true;
    case key::kEnd:
      set_line_col(line, lines_[line].len);
      return true;
    case key::kPgUp:
      set_line_col(line > static_cast<size_t>(height_) ? line - static_cast<size_t>(height_) : 0, col);
      return true;
    case key::kPgDn:
      set_line_col(line + static_cast<size_t>(height_), col);
      return true;
    case key::kCtrlPgUp:
    case key::kCtrlHome:
      para_ = 0;
      off_ = 0;
      return true;
    case key::kCtrlPgDn:
      para_ = paras_.size() - 1;
      off_ = paras_[para_].size();
      return true;
    case key::kCtrlLeft:
      while (off_ > 0 && p[off_ - 1] == ' ') --off_;
      while (off_ > 0 && p[off_ - 1] != ' ') --off_;
      return true;
    case key::kCtrlRight:
      while (off_ < p.size() && p[off_] != ' ') ++off_;
      while (off_ < p.size() && p[off_] == ' ') ++off_;
      return true;
    case key::kEnter:
      if (insert_) {
        std::string rest = p.substr(off_);
        p.erase(off_);
        paras_.insert(paras_.begin() + static_cast<long>(para_) + 1, rest);
        ++para_;
        off_ = 0;
        touch();
      } else if (line + 1 < lines_.size()) {
        set_line_col(line + 1, 0);
      } else {
        paras_.emplace_back();
        para_ = paras_.size() - 1;
        off_ = 0;
        touch();
      }
      return true;
    case key::kBackspace:
      if (off_ > 0) {
        p.erase(--off_, 1);
        touch();
      } else if (para_ > 0) {
        off_ = paras_[para_ - 1].size();
        paras_[para_ - 1] += p;
        paras_.erase(paras_.begin() + static_cast<long>(para_));
        --para_;
        touch();
      }
      return true;
    case key::kDel:
      if (off_ < p.size()) {
        p.erase(off_, 1);
        touch();
      } else if (para_ + 1 < paras_.size()) {
        p += paras_[para_ + 1];
        paras_.erase(paras_.begin() + static_cast<long>(para_) + 1);
        touch();
      }
      return true;
    case key::kCtrlY: {
      const Line& l = lines_[line];
      if (l.len == 0 && paras_.size() > 1 && p.empty()) {
        paras_.erase(paras_.begin() + static_cast<long>(para_));
        if (para_ >= paras_.size()) para_ = paras_.size() - 1;
        off_ = 0;
      } else {
        p.erase(l.start, l.len);
        off_ = std::min(l.start, p.size());
        if (p.empty() && paras_.size() > 1) {
          paras_.erase(paras_.begin() + static_cast<long>(para_));
          if (para_ >= paras_.size()) para_ = paras_.size() - 1;
          off_ = 0;
        }
      }
      touch();
      return true;
    }
    case key::kCtrlT: {
      size_t end = off_;
      while (end < p.size() && p[end] != ' ') ++end;
      while (end < p.size() && p[end] == ' ') ++end;
      p.erase(off_, end - off_);
      touch();
      return true;
    }
    case key::kTab: {
      size_t n = static_cast<size_t>(std::max(o_.tab_size, 1));
      size_t spaces = n - (col % n);
      for (size_t i = 0; i < spaces; ++i) insert_char(' ');
      return true;
    }
    case key::kIns:
      insert_ = !insert_;
      return true;
    default:
      if (k >= 32 && k <= 255) {
        insert_char(static_cast<char>(k));
        return true;
      }
      return false;
  }
}

// The keys the editor acts on by itself (besides the configurable ones).
bool known(int k, bool editable) {
  switch (k) {
    case key::kUp:
    case key::kDown:
    case key::kLeft:
    case key::kRight:
    case key::kPgUp:
    case key::kPgDn:
    case key::kHome:
    case key::kEnd:
    case key::kCtrlPgUp:
    case key::kCtrlPgDn:
      return true;
    case key::kCtrlHome:
    case key::kCtrlLeft:
    case key::kCtrlRight:
    case key::kEnter:
    case key::kBackspace:
    case key::kDel:
    case key::kTab:
      return editable;
    default:
      return editable && k >= 32 && k <= 255;
  }
}

bool configurable(int k) {
  return k == key::kCtrlY || k == key::kCtrlT || k == key::kIns || k == key::kCtrlW || k == key::kEsc;
}

MemoResult Memo::run() {
  MemoResult result;
  result.text = original_;
  if (height_ <= 0 || width_ <= 0) return result;
  rewrap();
  if (o_.user) {
    for (int i = 0; i < 64; ++i) {
      draw();
      if (call(memo::kInit) == memo::kDefault) break;
    }
  }
  for (;;) {
    draw();
    if (o_.user && !kb_.key_waiting()) {
      call(memo::kIdle);
      draw();
    }
    int k = kb_.read(o_.var);
    bool leave = false, save = false;
    if (o_.user) {
      // Decide whether the key is one the user function sees: configurable keys and unknown ones.
      bool unknown = !configurable(k) && !known(k, o_.editable);
      if (unknown || configurable(k)) {
        int a = call(changed_ ? memo::kUnknownKeyChanged : memo::kUnknownKey);
        if (a == memo::kIgnore) continue;
        if (a == memo::kData) {
          if (o_.editable && k >= 32 && k <= 255) insert_char(static_cast<char>(k));
          continue;
        }
        if (a == memo::kToggleWrap || a == memo::kToggleScroll) continue;
        if (a == memo::kWordRight) {
          act(key::kCtrlRight, leave, save);
          continue;
        }
        if (a == memo::kBottomRight) {
          para_ = paras_.size() - 1;
          off_ = paras_[para_].size();
          continue;
        }
        if (a >= 1 && a <= 31) k = a;
        if (unknown && a == memo::kDefault) continue;
      }
    }
    act(k, leave, save);
    if (leave) {
      result.saved = save;
      if (save) result.text = joined();
      result.last_key = k;
      kb_.set_last_key(k);
      return result;
    }
  }
}

}  // namespace

MemoResult memo_edit(Keyboard& kb, int top, int left, int bottom, int right, std::string_view text,
                     const MemoOptions& options) {
  Memo m(kb, top, left, bottom, right, text, options);
  return m.run();
}

}  // namespace kestrel
