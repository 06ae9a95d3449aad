// Pick lists (ACHOICE): the items of an array in a window, one per row, with a light bar.
#include "foundation/ui/pick_list.h"

#include <algorithm>
#include <cctype>

#include "foundation/term/keys.h"

namespace kestrel {
namespace {

class PickList {
 public:
  PickList(Keyboard& kb, int top, int left, int bottom, int right, const std::vector<std::string>& items,
           const PickOptions& o)
      : kb_(kb),
        s_(kb.screen()),
        top_(top),
        left_(left),
        height_(bottom - top + 1),
        width_(right - left + 1),
        items_(items),
        o_(o),
        n_(static_cast<int>(items.size())) {}

  int run();

 private:
  bool selectable(int i) const {
    if (i < 0 || i >= n_) return false;
    return static_cast<size_t>(i) >= o_.selectable.size() || o_.selectable[static_cast<size_t>(i)];
  }
  int next_selectable(int from, int step) const {
    for (int i = from; i >= 0 && i < n_; i += step) {
      if (selectable(i)) return i;
    }
    return -1;
  }
  void draw();
  void keep_visible() {
    if (cur_ < first_) first_ = cur_;
    if (cur_ >= first_ + height_) first_ = cur_ - height_ + 1;
    first_ = std::clamp(first_, 0, std::max(0, n_ - height_));
    if (cur_ < first_) first_ = cur_;
  }
  int row() const { return cur_ - first_; }
  // Moves the bar by `step` items (one or a page); false when it could not move at all.
  bool move_by(int step);
  bool goto_letter(int key);
  // Acts on a user answer; returns the result when the list ends, -1 to go on.
  int answer(int a);
  int call(int mode) { return answer(o_.user(mode, cur_ + 1, row())); }

  Keyboard& kb_;
  Screen& s_;
  int top_, left_, height_, width_;
  const std::vector<std::string>& items_;
  const PickOptions& o_;
  int n_;
  int cur_ = 0;
  int first_ = 0;
};

void PickList::draw() {
  for (int r = 0; r < height_; ++r) {
    int i = first_ + r;
    std::string text = i < n_ ? items_[static_cast<size_t>(i)] : std::string();
    text.resize(static_cast<size_t>(width_), ' ');
    uint8_t a = i == cur_ ? s_.enhanced() : (i < n_ && !selectable(i) ? s_.unselected() : s_.standard());
    s_.say(top_ + r, left_, text, a);
  }
  s_.move(top_ + row(), left_);
}

bool PickList::move_by(int step) {
  int target = std::clamp(cur_ + step, 0, n_ - 1);
  int dir = step > 0 ? 1 : -1;
  int found = next_selectable(target, dir);
  if (found < 0) found = next_selectable(target, -dir);
  if (found < 0 || found == cur_ || (dir > 0 ? found < cur_ : found > cur_)) return false;
  if (step > 1 || step < -1) first_ += found - cur_;
  cur_ = found;
  keep_visible();
  return true;
}

bool PickList::goto_letter(int k) {
  if (k < 32 || k > 255) return false;
  auto want = static_cast<char>(std::toupper(k));
  for (int d = 1; d <= n_; ++d) {
    int i = (cur_ + d) % n_;
    const std::string& item = items_[static_cast<size_t>(i)];
    size_t p = item.find_first_not_of(' ');
    if (p == std::string::npos || !selectable(i)) continue;
    if (static_cast<char>(std::toupper(static_cast<unsigned char>(item[p]))) == want) {
      cur_ = i;
      keep_visible();
      return true;
    }
  }
  return false;
}

int PickList::answer(int a) {
  switch (a) {
    case pick::kAbort:
      return 0;
    case pick::kSelect:
      return selectable(cur_) ? cur_ + 1 : 0;
    case pick::kGoto:
      goto_letter(kb_.last_key());
      return -1;
    default:
      return -1;
  }
}

int PickList::run() {
  if (height_ <= 0 || width_ <= 0) return 0;
  bool any = next_selectable(0, 1) >= 0;
  if (!any) {
    if (!o_.user) return 0;
    cur_ = 0;
    draw();
    for (;;) {
      int a = o_.user(pick::kNoItem, 0, 0);
      if (a == pick::kAbort || a == pick::kSelect) return 0;
      kb_.read(o_.var);
    }
  }
  cur_ = (o_.start >= 1 && o_.start <= n_) ? o_.start - 1 : 0;
  if (!selectable(cur_))
    cur_ = next_selectable(cur_, 1) >= 0 ? next_selectable(cur_, 1) : next_selectable(cur_, -1);
  first_ = o_.start_row >= 0 ? cur_ - std::min(o_.start_row, height_ - 1) : cur_ - height_ + 1;
  first_ = std::clamp(first_, 0, std::max(0, n_ - height_));
  if (cur_ < first_) first_ = cur_;
  for (;;) {
    draw();
    if (o_.user && !kb_.key_waiting()) {
      int r = call(pick::kIdle);
      if (r >= 0) return r;
      draw();
    }
    int k = kb_.read(o_.var);
    int r = -1;
    switch (k) {
      case key::kUp:
        if (!move_by(-1) && o_.user) r = call(pick::kTop);
        break;
      case key::kDown:
        if (!move_by(1) && o_.user) r = call(pick::kBottom);
        break;
      case key::kPgUp:
        if (!move_by(-height_) && o_.user) r = call(pick::kTop);
        break;
      case key::kPgDn:
        if (!move_by(height_) && o_.user) r = call(pick::kBottom);
        break;
      case key::kCtrlPgUp:
        cur_ = next_selectable(0, 1);
        keep_visible();
        break;
      case key::kCtrlPgDn:
        cur_ = next_selectable(n_ - 1, -1);
        keep_visible();
        break;
      default:
        if (o_.user) {
          r = call(pick::kException);
          break;
        }
        if (k == key::kHome) {
          cur_ = next_selectable(0, 1);
          keep_visible();
        } else if (k == key::kEnd) {
          cur_ = next_selectable(n_ - 1, -1);
          keep_visible();
        } else if (k == key::kEnter) {
          r = cur_ + 1;
        } else if (k == key::kEsc) {
          r = 0;
        } else {
          goto_letter(k);
        }
        break;
    }
    if (r >= 0) return r;
  }
}

}  // namespace

int pick_list(Keyboard& kb, int top, int left, int bottom, int right, const std::vector<std::string>& items,
              const PickOptions& options) {
  PickList list(kb, top, left, bottom, right, items, options);
  return list.run();
}

}  // namespace kestrel
