// A record of the text a part of a report run said, to be said later into the real report in the same
// order. A run that works out its employees on several threads gives each part its own log, and the calling
// thread replays the logs one after the other into the report, acting on the marks the run placed (a page
// check, say) as it goes.
//
// The log also composes its lines once it is complete (compose()), as a page sink composes them: the texts
// said on one row with no mark between them laid over each other on a blank line from column 1. Said into the
// report on a row it has not begun, such a line is the row the texts make, and the thread that says the log
// costs one say per line instead of one per text (replay_blocks); coded for the printer beforehand, the line
// costs that thread hardly more than a copy. A coded line below the one before it is coded with the move
// there (CR LF per row, the margin's blanks), so that a run of such lines is one range of bytes for the
// printer (coded_run). The coded lines' storage may be shared with a printer that writes them from where they
// lie (coded_keep()): composing again takes other storage while the printer holds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/print/cp437.h"

namespace kestrel::shell {

class SayLog {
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
    uint32_t coded_at = 0, coded_size = 0;  // its coded text's place in *coded_
    uint32_t moved_at = 0;  // where its move from the line before starts in *coded_ (coded_at: none)
  };

 public:
  void say(int row, int col, std::string_view text) {
    entries_.push_back({row, col, static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())});
    text_.append(text);
    composed_ = false;
  }
  // A mark of the run's own kind (0 or more) at a row.
  void mark(int kind, int row) {
    entries_.push_back({row, kind, 0, kMark});
    composed_ = false;
  }
  // Empties the log; it keeps its storage for the next part.
  void clear() {
    entries_.clear();
    text_.clear();
    lines_.clear();
    line_text_.clear();
    coded_.reset();
    code_.reset();
    margin_ = 0;
    composed_ = false;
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

  // Composes the lines for replay_blocks(), and codes each as a printer with `code` sends it (append_coded)
  // when a code is given, for a sink that takes lines so coded: the thread that records the log does the
  // work instead of the one that says it. A line on a row below the line before it is preceded by the move
  // from there for a printer with `margin`: a CR LF per row and the margin's blanks.
  void compose(std::optional<print::TextCode> code = std::nullopt, int margin = 0) {
    lines_.clear();
    line_text_.clear();
    bool open = false;  // the entry before is a text: a text said on its row goes on its line
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.size == kMark) {
        open = false;
        continue;
      }
      if (!open || lines_.back().row != e.row)
        lines_.push_back({e.row, static_cast<uint32_t>(line_text_.size()), 0, i, i});
      open = true;
      lay(lines_.back(), e.col, std::string_view(text_.data() + e.at, e.size));
      lines_.back().to = i + 1;
    }
    coded_.reset();  // a printer may still hold it
    if (code) {
      coded_ = fresh_coded();
      std::string& coded = *coded_;
      for (size_t k = 0; k < lines_.size(); ++k) {
        Line& l = lines_[k];
        l.moved_at = static_cast<uint32_t>(coded.size());
        if (k > 0 && l.row > lines_[k - 1].row) {
          for (int r = lines_[k - 1].row; r < l.row; ++r) coded.append("\r\n");
          coded.append(static_cast<size_t>(std::max(margin, 0)), ' ');
        }
        l.coded_at = static_cast<uint32_t>(coded.size());
        print::append_coded(coded, std::string_view(line_text_.data() + l.at, l.size), *code);
        l.coded_size = static_cast<uint32_t>(coded.size() - l.coded_at);
      }
    }
    code_ = code;
    margin_ = std::max(margin, 0);
    composed_ = true;
  }

  // The lines' code (compose()), or nothing when they are not coded.
  const std::optional<print::TextCode>& code() const { return code_; }
  // The printer margin the coded lines' moves were made for.
  int margin() const { return margin_; }

  // The composed lines counted from the log's first; line `k` of a block is the log's line block.index(k).
  size_t line_count() const { return lines_.size(); }
  int line_row(size_t line) const { return lines_[line].row; }
  // The line's text from column 1 and its coded text.
  std::string_view line_text(size_t line) const {
    return std::string_view(line_text_.data() + lines_[line].at, lines_[line].size);
  }
  std::string_view line_coded(size_t line) const {
    return std::string_view(coded_->data() + lines_[line].coded_at, lines_[line].coded_size);
  }
  // Whether the (coded) line is on a row below the line before it, its move coded in front of it.
  bool moves_down(size_t line) const { return line > 0 && lines_[line].row > lines_[line - 1].row; }
  // The coded bytes of lines [from, to), each with its move in front of it (moves_down() for each).
  std::string_view coded_run(size_t from, size_t to) const {
    const Line& last = lines_[to - 1];
    const uint32_t at = lines_[from].moved_at;
    return std::string_view(coded_->data() + at, last.coded_at + last.coded_size - at);
  }
  // What holds the coded lines' bytes where coded_run() and line_coded() give them (nothing when the lines
  // are not coded): while a printer holds it, the bytes stay as they are.
  std::shared_ptr<const void> coded_keep() const { return coded_; }
  // The size of line `line`'s coded_run().
  size_t coded_size(size_t line) const {
    return lines_[line].coded_at + lines_[line].coded_size - lines_[line].moved_at;
  }

  // Composed lines one after the other with no mark between them, in the order they were recorded.
  class Block {
   public:
    size_t size() const { return to_ - from_; }
    int row(size_t k) const { return line(k).row; }
    // Line k's text from column 1, without the line end.
    std::string_view text(size_t k) const {
      const Line& l = line(k);
      return std::string_view(log_.line_text_.data() + l.at, l.size);
    }
    // Line k's text coded (empty when the lines were not coded).
    std::string_view coded(size_t k) const {
      if (!log_.code_) return {};
      const Line& l = line(k);
      return std::string_view(log_.coded_->data() + l.coded_at, l.coded_size);
    }
    // Calls on_say(int row, int col, std::string_view text) for each text line k was composed of, in order.
    template <class OnSay>
    void each_said(size_t k, OnSay&& on_say) const {
      const Line& l = line(k);
      for (size_t i = l.from; i < l.to; ++i) {
        const Entry& e = log_.entries_[i];
        on_say(e.row, e.col, std::string_view(log_.text_.data() + e.at, e.size));
      }
    }

    // Line k's place among the log's lines.
    size_t index(size_t k) const { return from_ + k; }
    const SayLog& log() const { return log_; }

   private:
    friend class SayLog;
    Block(const SayLog& log, size_t from, size_t to) : log_(log), from_(from), to_(to) {}
    const Line& line(size_t k) const { return log_.lines_[from_ + k]; }
    const SayLog& log_;
    size_t from_, to_;
  };

  // Calls on_block(const Block&) for each run of composed lines between marks and on_mark(int kind, int row)
  // for each mark, in the order they were recorded. Saying a line's text at column 1 on a row the report
  // has not begun is saying the texts it was composed of; on a row it has begun, the texts must be said.
  // The log is composed (compose()) since the last text or mark.
  template <class OnBlock, class OnMark>
  void replay_blocks(OnBlock&& on_block, OnMark&& on_mark) const {
    if (!composed_) throw std::logic_error("a log said by its lines before they were composed");
    size_t line = 0;
    for (size_t i = 0; i < entries_.size();) {
      const Entry& e = entries_[i];
      if (e.size == kMark) {
        on_mark(e.col, e.row);
        ++i;
        continue;
      }
      size_t end = line;
      while (end < lines_.size() && (end == line || lines_[end].from == lines_[end - 1].to)) ++end;
      on_block(Block(*this, line, end));
      i = lines_[end - 1].to;
      line = end;
    }
  }

 private:
  // Lays `text` over `line` (the last one of line_text_) at `col`, as a page sink lays it (a column below 1
  // is taken as 1; blanks up to the column where the line is shorter).
  void lay(Line& line, int col, std::string_view text) {
    const size_t at = static_cast<size_t>(std::max(col, 1) - 1);
    if (line.size < at + text.size()) {
      line.size = static_cast<uint32_t>(at + text.size());
      line_text_.resize(line.at + line.size, ' ');
    }
    std::copy(text.begin(), text.end(), line_text_.begin() + static_cast<std::ptrdiff_t>(line.at + at));
  }

  std::vector<Entry> entries_;
  std::string text_;
  std::vector<Line> lines_;
  std::string line_text_;
  // Empty storage for coded lines: a spare one, or a new one. Storage let go (by the log and every printer
  // that held it) comes back as a spare, emptied, with its room.
  std::shared_ptr<std::string> fresh_coded() {
    if (spare_ == nullptr) spare_ = std::make_shared<Spare>();
    std::unique_ptr<std::string> s;
    {
      const std::lock_guard lock(spare_->mutex);
      if (!spare_->texts.empty()) {
        s = std::move(spare_->texts.back());
        spare_->texts.pop_back();
      }
    }
    if (s == nullptr) s = std::make_unique<std::string>();
    return std::shared_ptr<std::string>(s.release(), [spare = spare_](std::string* text) {
      text->clear();
      const std::lock_guard lock(spare->mutex);
      if (spare->texts.size() < Spare::kKept)
        spare->texts.emplace_back(text);  // within the room reserved: nothing to fail
      else
        delete text;
    });
  }
  struct Spare {
    static constexpr size_t kKept = 2;  // one being written while the log composes into the other
    Spare() { texts.reserve(kKept); }
    std::mutex mutex;
    std::vector<std::unique_ptr<std::string>> texts;
  };

  std::shared_ptr<std::string> coded_;  // the coded lines, while composed with a code
  std::shared_ptr<Spare> spare_;
  std::optional<print::TextCode> code_;
  int margin_ = 0;
  bool composed_ = false;  // lines_ are the entries' lines
};

}  // namespace kestrel::shell
