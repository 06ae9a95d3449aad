// A record of the text a part of a report run said, to be said later into the real report in the same
// order. A run that works out its employees on several threads gives each part its own log, and the calling
// thread replays the logs one after the other into the report, acting on the marks the run placed (a page
// check, say) as it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::shell {

class SayLog {
 public:
  void say(int row, int col, std::string_view text) {
    entries_.push_back({row, col, static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())});
    text_.append(text);
  }
  // A mark of the run's own kind (0 or more) at a row.
  void mark(int kind, int row) { entries_.push_back({row, kind, 0, kMark}); }
  // Empties the log; it keeps its storage for the next part.
  void clear() {
    entries_.clear();
    text_.clear();
  }
  bool empty() const { return entries_.empty(); }

  // Calls on_say(int row, int col, std::string_view text) and on_mark(int kind, int row) in the order they
  // were recorded.
  template <class OnSay, class OnMark>
  void replay(OnSay&& on_say, OnMark&& on_mark) const {
    for (const Entry& e : entries_) {
      if (e.size == kMark)
        on_mark(e.col, e.row);
      else
        on_say(e.row, e.col, std::string_view(text_.data() + e.at, e.size));
    }
  }

 private:
  static constexpr uint32_t kMark = UINT32_MAX;  // an entry's size when it is a mark (col holds the kind)
  struct Entry {
    int row;
    int col;
    uint32_t at;    // the text's place in text_
    uint32_t size;  // its length, or kMark
  };
  std::vector<Entry> entries_;
  std::string text_;
};

}  // namespace kestrel::shell
