// A record of the text a part of a report run said, to be said later into the real report in the same
// order. A run that works out its employees on several threads gives each part its own log, and the calling
// thread replays the logs one after the other into the report, acting on the marks the run placed (a page
// check, say) as it goes.
//
// The log also composes its lines as it goes, as a page sink composes them: the texts said on one row with
// no mark between them laid over each other on a blank line from column 1. Said into the report on a row it
// has not begun, such a line is the row the texts make, and the thread that says the log costs one say per
// line instead of one per text (replay_lines).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::shell {

class SayLog {
 public:
  void say(int row, int col, std::string_view text) {
    if (!line_open_ || lines_.back().row != row) {
      lines_.push_back({row, static_cast<uint32_t>(line_text_.size()), 0, entries_.size(), entries_.size()});
      line_open_ = true;
    }
    entries_.push_back({row, col, static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())});
    text_.append(text);
    compose(lines_.back(), col, text);
  }
  // A mark of the run's own kind (0 or more) at a row.
  void mark(int kind, int row) {
    entries_.push_back({row, kind, 0, kMark});
    line_open_ = false;
  }
  // Empties the log; it keeps its storage for the next part.
  void clear() {
    entries_.clear();
    text_.clear();
    lines_.clear();
    line_text_.clear();
    line_open_ = false;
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

  // The texts that make one composed line, as they were said.
  class Said {
   public:
    // Calls on_say(int row, int col, std::string_view text) for each, in order.
    template <class OnSay>
    void each(OnSay&& on_say) const {
      for (size_t i = from_; i < to_; ++i) {
        const Entry& e = log_.entries_[i];
        on_say(e.row, e.col, std::string_view(log_.text_.data() + e.at, e.size));
      }
    }

   private:
    friend class SayLog;
    Said(const SayLog& log, size_t from, size_t to) : log_(log), from_(from), to_(to) {}
    const SayLog& log_;
    size_t from_, to_;
  };

  // Calls on_line(int row, std::string_view line, const Said& said) for each composed line (its text from
  // column 1, without the line end; `said` the texts it was composed of) and on_mark(int kind, int row) for
  // each mark, in the order they were recorded. Saying `line` at column 1 on a row the report has not begun
  // is saying the texts; on a row it has begun, the texts must be said (`said`).
  template <class OnLine, class OnMark>
  void replay_lines(OnLine&& on_line, OnMark&& on_mark) const {
    size_t next_line = 0;
    for (size_t i = 0; i < entries_.size();) {
      const Entry& e = entries_[i];
      if (e.size == kMark) {
        on_mark(e.col, e.row);
        ++i;
        continue;
      }
      const Line& l = lines_[next_line++];
      on_line(l.row, std::string_view(line_text_.data() + l.at, l.size), Said(*this, l.from, l.to));
      i = l.to;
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
  // A composed line: the texts entries_[from, to), laid over each other.
  struct Line {
    int row;
    uint32_t at;    // its place in line_text_
    uint32_t size;  // its length
    size_t from, to;
  };

  // Lays `text` over `line` (the last one of line_text_) at `col`, as a page sink lays it (a column below 1
  // is taken as 1; blanks up to the column where the line is shorter).
  void compose(Line& line, int col, std::string_view text) {
    const size_t at = static_cast<size_t>(std::max(col, 1) - 1);
    if (line.size < at + text.size()) {
      line.size = static_cast<uint32_t>(at + text.size());
      line_text_.resize(line.at + line.size, ' ');
    }
    std::copy(text.begin(), text.end(), line_text_.begin() + static_cast<std::ptrdiff_t>(line.at + at));
    line.to = entries_.size();
  }

  std::vector<Entry> entries_;
  std::string text_;
  std::vector<Line> lines_;
  std::string line_text_;
  bool line_open_ = false;  // the last entry is a text: a text said on its row goes on its line
};

}  // namespace kestrel::shell
