// Printed listings: the page sink every report writes to, the printing sequence around a report with its
// printer errors, the 132-column heading block and the page-length rule.
//
// A report is written as positioned text: say(row, col, text). Columns count from 1 (column 1 is the first
// print position, a 132-column layout ends at column 132); row 1 is the first line of a page, row 0 where the
// paper stands before it. Text on the current row is laid over the line composed so far; a row below the
// current one moves down; a row above it starts a new page first. A line goes to the printer once, whole,
// when the report moves off it, so the printer sees no carriage return inside a line.
//
// Printer errors never leave the sink: the first one stops the report's output and is kept (failure()); the
// caller shows it with printer_error() once the run is over (run_listing does both). On the Host's printer a
// failed write first goes to the program's print-error callback (Host::print_error), where the user may
// correct the printer and have the write tried again; only a cancel (or a failure that cannot be sent again)
// stops the report, and after a cancel printer_error() shows nothing more.
//
// Typical use:
//
//   shell::PrinterPages out(host);
//   shell::HeadingBlock head = shell::session_heading(host, "Employee Master");
//   shell::run_listing(host, out, [&](shell::PageSink& page) {
//     shell::Pager pager(59, [&] { shell::print_heading(page, head); ++head.page_no; });
//     ...
//   });
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"
#include "foundation/print/cp437.h"
#include "foundation/value/value.h"
#include "shell/say_log.h"

namespace kestrel::shell {

inline constexpr int kListingWidth = 132;

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Opens the report: the wait box, the printer ready check (the user may fix the printer or give up), output
  // routed to the printer and the company's printer code sent. False when the user gave up or the printer
  // failed: nothing may be printed, and the wait box is closed again.
  bool start();
  // Text at a row and column (both from 1; a column below 1 is taken as 1).
  void say(int row, int col, std::string_view text);
  // Says a log's texts, each row moved down by `shift`, as say() says them: a line at a time
  // (SayLog::replay_blocks), the lines coded for this sink (text_code()) written as they were coded. For each
  // mark, on_mark(int kind, int row, int& shift) is called, which may move the rows after it (a new page).
  // Gives the shift at the end.
  //
  // Coded lines each on a row below the one before, with the moves coded for this sink's margin (margin()),
  // are held while they follow each other and written together (write_coded_lines) before anything else
  // reaches the printer: the next line that is not one of them, text over the last, a mark's new page, the
  // log's end.
  template <class OnMark>
  int say_log(const SayLog& log, int shift, OnMark&& on_mark) {
    struct Owner {  // the lines held are written and the line left composing copied out of the log
      PageSink& sink;
      ~Owner() { sink.settle(); }
    } owner{*this};
    const bool coded = log.code() && log.code() == text_code();
    const bool runs = coded && log.margin() == margin();
    log.replay_blocks([&](const SayLog::Block& block) { say_block(block, shift, coded, runs); },
                      [&](int kind, int row) { on_mark(kind, row, shift); });
    return shift;
  }
  // How this sink's printer codes a line's text (SayLog::compose), when it takes lines so coded.
  virtual std::optional<print::TextCode> text_code() const { return std::nullopt; }
  // The printer's margin, for the moves of coded lines (SayLog::compose).
  virtual int margin() const { return 0; }
  // Form feed: the next text starts a new page.
  void eject();
  // Ends the report: the last line, a form feed, output back to the screen, the wait box closed.
  void finish();
  // The row last printed on (0 at the top of a new page).
  int row() const { return row_; }
  // True when text said at `row` now lays over a line begun there (else it begins the row's line).
  bool composes(int row) const { return pending_ && !failure_ && std::max(row, 0) == row_; }

  // The printer's message when output failed. From the failure on, the report prints nothing more (the rest
  // of the run goes on, so that the tables a report walks are never left half done); output is back on the
  // screen and the wait box closed.
  const std::optional<std::string>& failure() const { return failure_; }

 protected:
  virtual bool open_report() = 0;
  // Writes one composed line (a row's text from column 1, without the line end) at `row`.
  virtual void write_line(int row, const std::string& text) = 0;
  // The same, with the text coded for the printer as text_code() says (by default the text is written).
  virtual void write_coded_line(int row, std::string_view text, std::string_view coded);
  // Lines [from, to) of a log coded with this sink's margin, each after the first on a row below the one
  // before, their rows moved down by `shift` (by default each is written by write_coded_line()).
  virtual void write_coded_lines(const SayLog& log, size_t from, size_t to, int shift);
  virtual void form_feed() = 0;
  virtual void close_report() = 0;
  // After a failure: the destination released, output back to the screen.
  virtual void abandon() {}
  // The line being composed and not yet written (nullptr when there is none).
  const std::string* composing() const { return pending_ ? &line_ : nullptr; }

 private:
  void flush();
  template <class F>
  void guarded(F&& f);
  // Moves to `row` (0 or more) for a new line: the line before written, a new page when the row is above it.
  // False when output failed.
  bool begin_line(int row);
  // `coded`: the block's lines are coded as text_code() says; `runs`: with their moves for margin().
  void say_block(const SayLog::Block& block, int shift, bool coded, bool runs);
  // The line composing held as a log's text and coded text (logged_) copied into line_.
  void own_line();
  // The lines held (held_log_) written.
  void write_held();
  // At a log's end: the lines held written, the line composing copied out of it.
  void settle();

  int row_ = 0;
  std::string line_;
  bool pending_ = false;  // line_ holds the composed line of row_, not yet written
  // While a log is said: the composed line is still the log's text and its coded text (line_ unused), line
  // logged_line_ of logged_log_, said with the shift logged_shift_.
  bool logged_ = false;
  std::string_view logged_text_, logged_coded_;
  const SayLog* logged_log_ = nullptr;
  size_t logged_line_ = 0;
  int logged_shift_ = 0;
  // Lines [held_from_, held_to_) of held_log_, begun and left before the line composing and not yet
  // written (none while held_log_ is null).
  const SayLog* held_log_ = nullptr;
  size_t held_from_ = 0, held_to_ = 0;
  int held_shift_ = 0;
  std::optional<std::string> failure_;
};

// The report on the Host's printer; a failed write is offered for retry through Host::print_error().
class PrinterPages : public PageSink {
 public:
  explicit PrinterPages(Host& host) : host_(host) {}
  std::optional<print::TextCode> text_code() const override;
  int margin() const override;

 protected:
  bool open_report() override;
  void write_line(int row, const std::string& text) override;
  void write_coded_line(int row, std::string_view text, std::string_view coded) override;
  void write_coded_lines(const SayLog& log, size_t from, size_t to, int shift) override;
  void form_feed() override;
  void close_report() override;
  void abandon() override;

 private:
  void retrying(const std::function<void()>& write);

  Host& host_;
};

// The pages kept as text, for tests. A page is its rows from row 0 to the last row written, each without
// trailing blanks; every form feed ends a page, and the page being written counts when it holds anything.
class MemoryPages : public PageSink {
 public:
  explicit MemoryPages(bool ready = true) : ready(ready) {}

  bool ready;           // what the ready check answers
  int fail_after = -1;  // >= 0: writing the line after this many lines raises a printer error

  std::vector<std::vector<std::string>> pages() const;
  size_t page_count() const { return pages().size(); }
  // One page's rows (row 0 first).
  std::vector<std::string> page(size_t index) const { return pages().at(index); }
  // Every page's rows from row 1 on, pages separated by a line holding only "\f".
  std::vector<std::string> lines() const;
  bool started() const { return started_; }
  bool finished() const { return finished_; }
  int form_feeds() const { return form_feeds_; }

 protected:
  bool open_report() override;
  void write_line(int row, const std::string& text) override;
  void form_feed() override;
  void close_report() override;

 private:
  std::vector<std::vector<std::string>> done_;
  std::vector<std::string> page_;
  int written_ = 0;
  int form_feeds_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

// Runs `write`, a call of the Host's printer. When it fails, `ask` is given the printer's message: while it
// answers true (the user corrected the printer), the output still pending is sent again (or, when the
// destination could not be opened, the call is made again), until it goes through; when it answers false,
// the printer error is thrown on.
void retrying_printer(Host& host, const std::function<void()>& write,
                      const std::function<bool(std::string_view message)>& ask);

enum class ListingOutcome {
  kPrinted,   // the whole report went to the printer
  kNotReady,  // the printer was not ready and the user gave up; nothing printed
  kFailed,    // a printer error stopped the report; it was shown and output is back on the screen
};

// The printing sequence around `body`: start() (wait box, ready check, route, printer code), the body,
// finish() (form feed, output back to the screen). A printer error anywhere on the way (print::PrintError)
// stops the report's output, takes output back to the screen, closes the wait box and is shown in the printer
// error dialog; the body runs to its end all the same and the program goes on.
ListingOutcome run_listing(Host& host, PageSink& out, const std::function<void(PageSink&)>& body);

// The page-length rule of a listing: before a line goes below `limit`, a new page with its heading.
class Pager {
 public:
  Pager(int limit, std::function<void()> heading) : limit_(limit), heading_(std::move(heading)) {}
  // Prints the heading (a new page) when `row` is past the limit; true when it did.
  bool new_page_past(int row) {
    if (row <= limit_) return false;
    heading_();
    return true;
  }
  void heading() { heading_(); }
  int limit() const { return limit_; }

 private:
  int limit_;
  std::function<void()> heading_;
};

// A caption of the heading's column rows: text at a column.
struct Caption {
  int col = 1;
  std::string text;
};

// The heading block of a 132-column report:
//   row 1  time of day at 1, 48 dashes at 42, today at 125
//   row 2  "Company: " + company at 1, bars at 42 and 89, the report header centred, "Page " + page at 124
//   row 3  bars at 42 and 89, the title centred
//   row 4  bars at 42 and 89, "As of " + week-end date centred
//   row 5  48 dashes at 42
//   row 6  the selection line centred
//   row 7  132 dashes
//   row 8 on: the report's column captions, one list per row
struct HeadingBlock {
  std::string time_of_day;  // "HH:MM:SS"
  Date today;
  std::string comp;  // the signed-on company
  std::string phd;   // the company's report header, trimmed
  std::string title;
  Date asdte;  // the week-end date
  std::string selection;
  int page_no = 1;
  std::vector<std::vector<Caption>> captions;
};

// The facts of the heading that come from the session: time, today, company, report header, week end.
HeadingBlock session_heading(Host& host, std::string title);

// Prints the heading block from row 1 of a new page (a printer standing lower moves on to the next page).
void print_heading(PageSink& out, const HeadingBlock& heading);

// A heading block composed into its rows once, for a report that prints it on every page: a page then costs
// one line per row, with the page's number put on row 2, the rows coded once for the sink's printer. Prints
// what print_heading() prints. One thread at a time prints a heading.
class PageHeading {
 public:
  explicit PageHeading(const HeadingBlock& block);
  void print(PageSink& out, int page_no) const;

 private:
  HeadingBlock block_;
  std::vector<std::string> rows_;  // row 1 first, without the page number
  // The rows to row 2 and those after it, composed for the sink printed on last.
  mutable SayLog top_, rest_;
};

// "Page " and the page number, as the heading's row 2 ends.
std::string page_text(int page_no);

// `count` dashes (a caption's rule).
inline std::string dashes(int count) {
  return std::string(static_cast<size_t>(count < 0 ? 0 : count), '-');
}

// Writes `text` centred on a line of `width` columns: at column (width - length) / 2; a text not shorter than
// the line is not written.
void center(PageSink& out, int row, std::string_view text, int width = kListingWidth);

// The selection line of the time card and time sheet reports.
std::string selection_line(std::string_view sequence, std::string_view workrule, Date from, Date to,
                           std::string_view company);

}  // namespace kestrel::shell
