// The page sinks, the printing sequence with its printer errors, and the heading block of the 132-column
// reports.
#include "shell/listing.h"

#include <algorithm>

#include "foundation/print/printer.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::shell {

template <class F>
void PageSink::guarded(F&& f) {
  if (failure_) return;
  try {
    f();
  } catch (const print::PrintError& e) {
    failure_ = e.what();
    pending_ = false;
    logged_ = false;
    held_log_ = nullptr;
    abandon();
  }
}

void PageSink::write_held() {
  if (held_log_ == nullptr) return;
  const SayLog& log = *held_log_;
  held_log_ = nullptr;
  write_coded_lines(log, held_from_, held_to_, held_shift_);
}

void PageSink::flush() {
  if (!pending_) return;
  write_held();
  pending_ = false;
  if (logged_) {
    logged_ = false;
    write_coded_line(row_, logged_text_, logged_coded_);
  } else {
    write_line(row_, line_);
  }
}

void PageSink::own_line() {
  if (!logged_) return;
  logged_ = false;
  line_.assign(logged_text_);
}

void PageSink::settle() {
  guarded([&] { write_held(); });
  held_log_ = nullptr;
  own_line();
}

bool PageSink::start() {
  bool opened = false;
  row_ = 0;
  pending_ = false;
  guarded([&] { opened = open_report(); });
  return opened && !failure_;
}

bool PageSink::begin_line(int row) {
  guarded([&] {
    flush();
    if (row < row_) {
      form_feed();
      row_ = 0;
    }
  });
  if (failure_) return false;
  row_ = row;
  pending_ = true;
  return true;
}

// Laying text over a line needs no printer: only moving to another line is guarded, once per line.
void PageSink::say(int row, int col, std::string_view text) {
  if (failure_) return;
  row = std::max(row, 0);
  if (!pending_ || row != row_) {
    if (!begin_line(row)) return;
    // A new line: blanks up to the column, then the text.
    line_.assign(static_cast<size_t>(std::max(col, 1) - 1), ' ');
    line_.append(text);
    return;
  }
  own_line();
  const size_t at = static_cast<size_t>(std::max(col, 1) - 1);
  if (line_.size() < at + text.size()) line_.resize(at + text.size(), ' ');
  std::copy(text.begin(), text.end(), line_.begin() + static_cast<std::ptrdiff_t>(at));
}

void PageSink::say_block(const SayLog::Block& block, int shift, bool coded, bool runs) {
  const SayLog& log = block.log();
  for (size_t k = 0; k < block.size(); ++k) {
    if (failure_) return;
    const int row = block.row(k) + shift;
    const size_t line = block.index(k);
    if (composes(row)) {
      block.each_said(k, [&](int r, int col, std::string_view text) { say(r + shift, col, text); });
    } else if (!coded) {
      say(row, 1, block.text(k));
    } else if (runs && logged_ && logged_log_ == &log && logged_line_ + 1 == line && logged_shift_ == shift &&
               log.moves_down(line)) {
      // The log's line after the one composing, below it: that one is held, to be written with the lines
      // held before it and the ones that follow.
      if (held_log_ == nullptr) {
        held_log_ = &log;
        held_from_ = logged_line_;
        held_shift_ = shift;
      }
      held_to_ = line;
      row_ = row;
      logged_line_ = line;
      logged_text_ = block.text(k);
      logged_coded_ = block.coded(k);
    } else if (begin_line(std::max(row, 0))) {
      // The line stays the log's until it is written or text is laid over it.
      logged_ = true;
      logged_log_ = row >= 0 ? &log : nullptr;  // a row above the page's top is no row to move down from
      logged_line_ = line;
      logged_shift_ = shift;
      logged_text_ = block.text(k);
      logged_coded_ = block.coded(k);
    }
  }
}

void PageSink::write_coded_line(int row, std::string_view text, std::string_view) {
  line_.assign(text);
  write_line(row, line_);
}

void PageSink::write_coded_lines(const SayLog& log, size_t from, size_t to, int shift) {
  for (size_t k = from; k < to; ++k)
    write_coded_line(log.line_row(k) + shift, log.line_text(k), log.line_coded(k));
}

void PageSink::eject() {
  guarded([&] {
    flush();
    form_feed();
    row_ = 0;
  });
}

void PageSink::finish() {
  guarded([&] {
    flush();
    close_report();
    row_ = 0;
  });
}

// --- the Host's printer ---

namespace {

// retrying_printer() over any calls, so that the write of each line is made without a std::function.
template <class Write, class Ask>
void retry_write(Host& host, Write&& write, Ask&& ask) {
  try {
    write();
  } catch (const print::PrintError& e) {
    std::string message = e.what();
    for (;;) {
      if (!ask(message)) throw;
      try {
        if (host.printer().is_open()) {
          host.printer().retry();  // the whole call is pending: sent now
        } else {
          write();  // the destination did not open: nothing of the call was queued
        }
        return;
      } catch (const print::PrintError& again) {
        message = again.what();
      }
    }
  }
}

}  // namespace

void retrying_printer(Host& host, const std::function<void()>& write,
                      const std::function<bool(std::string_view message)>& ask) {
  retry_write(host, write, ask);
}

// A write that fails goes to the program's print-error callback: the user corrects the printer and the write
// is tried again, or cancels, and the failure stops the report.
void PrinterPages::retrying(const std::function<void()>& write) {
  retrying_printer(host_, write, [this](std::string_view message) { return host_.print_error(message); });
}

bool PrinterPages::open_report() {
  host_.set_print_halted(false);
  waiton(host_);
  if (!printok(host_)) {
    host_.route().device_printer = false;
    waitoff(host_);
    return false;
  }
  retrying([&] { setprt(host_, "S"); });
  return true;
}

void PrinterPages::write_line(int row, const std::string& text) {
  print::Printer& printer = host_.printer();
  retry_write(
      host_, [&] { printer.say(row, 0, text); },
      [this](std::string_view message) { return host_.print_error(message); });
}

std::optional<print::TextCode> PrinterPages::text_code() const {
  return host_.printer().text_code();
}

int PrinterPages::margin() const {
  return host_.printer().margin();
}

// The first line moves from wherever the printer stands; the others go in runs of lines, each run as long
// as the printer sends nothing before its last line (Printer::room), so that output goes out, and fails, at
// the lines where it would line by line, and a retry sends the run whole. A file's printer writes a run
// from where the log holds it, which it keeps until then.
void PrinterPages::write_coded_lines(const SayLog& log, size_t from, size_t to, int shift) {
  print::Printer& printer = host_.printer();
  const auto ask = [this](std::string_view message) { return host_.print_error(message); };
  write_coded_line(log.line_row(from) + shift, log.line_text(from), log.line_coded(from));
  for (size_t k = from + 1; k < to;) {
    const size_t room = printer.room();
    size_t end = k, bytes = 0;
    do {
      bytes += log.coded_size(end++);
    } while (end < to && bytes < room);
    const size_t last = end - 1;
    retry_write(
        host_,
        [&] {
          if (!printer.is_open()) {  // opened again: each line moves from the top of the page
            for (size_t j = k; j < end; ++j)
              printer.say_coded(log.line_row(j) + shift, 0, log.line_coded(j), log.line_text(j).size());
            return;
          }
          printer.say_coded_lines(log.coded_run(k, end), log.line_row(last) + shift,
                                  log.line_text(last).size(), log.coded_keep());
        },
        ask);
    k = end;
  }
}

void PrinterPages::write_coded_line(int row, std::string_view text, std::string_view coded) {
  print::Printer& printer = host_.printer();
  retry_write(
      host_, [&] { printer.say_coded(row, 0, coded, text.size()); },
      [this](std::string_view message) { return host_.print_error(message); });
}

void PrinterPages::form_feed() {
  retrying([&] { host_.printer().eject(); });
}

void PrinterPages::close_report() {
  print::Printer& p = host_.printer();
  // The last page and whatever a file's printer still holds go out while the user can retry.
  retrying([&] {
    p.eject();
    p.flush();
  });
  host_.route().device_printer = false;
  host_.route().printer = false;
  // What the destination says at its end (a printer command that failed) cannot be sent again: it stops
  // the report as a failure.
  p.close();
  waitoff(host_);
}

void PrinterPages::abandon() {
  host_.printer().abandon();
  host_.route().device_printer = false;
  host_.route().printer = false;
  waitoff(host_);
}

// --- pages in memory ---

bool MemoryPages::open_report() {
  started_ = ready;
  return ready;
}

void MemoryPages::write_line(int row, const std::string& text) {
  if (fail_after >= 0 && written_ >= fail_after)
    throw print::PrintError("Error writing to the printer memory: No space left on device");
  ++written_;
  if (page_.size() <= static_cast<size_t>(row)) page_.resize(static_cast<size_t>(row) + 1);
  std::string line = text;
  line.erase(line.find_last_not_of(' ') + 1);
  page_[static_cast<size_t>(row)] = std::move(line);
}

void MemoryPages::form_feed() {
  ++form_feeds_;
  done_.push_back(std::move(page_));
  page_.clear();
}

void MemoryPages::close_report() {
  form_feed();
  finished_ = true;
}

std::vector<std::vector<std::string>> MemoryPages::pages() const {
  std::vector<std::vector<std::string>> all = done_;
  std::vector<std::string> current = page_;
  if (const std::string* line = composing()) {
    const size_t r = static_cast<size_t>(row());
    if (current.size() <= r) current.resize(r + 1);
    current[r] = *line;
    current[r].erase(current[r].find_last_not_of(' ') + 1);
  }
  if (!current.empty()) all.push_back(std::move(current));
  return all;
}

std::vector<std::string> MemoryPages::lines() const {
  std::vector<std::string> out;
  const std::vector<std::vector<std::string>> all = pages();
  for (size_t p = 0; p < all.size(); ++p) {
    if (p > 0) out.emplace_back("\f");
    const std::vector<std::string>& rows = all[p];
    out.insert(out.end(), rows.begin() + std::min<size_t>(1, rows.size()), rows.end());
  }
  return out;
}

// --- the sequence and its errors ---

ListingOutcome run_listing(Host& host, PageSink& out, const std::function<void(PageSink&)>& body) {
  if (!out.start()) {
    if (!out.failure()) return ListingOutcome::kNotReady;
    printer_error(host, *out.failure());
    return ListingOutcome::kFailed;
  }
  body(out);
  out.finish();
  if (!out.failure()) return ListingOutcome::kPrinted;
  printer_error(host, *out.failure());  // nothing more when the user cancelled at the print error
  return ListingOutcome::kFailed;
}

// --- the heading block ---

HeadingBlock session_heading(Host& host, std::string title) {
  HeadingBlock h;
  h.time_of_day = host.time_text();
  h.today = host.today();
  h.comp = comp(host);
  std::string phd = session_text(host, "PHD");
  phd.erase(phd.find_last_not_of(' ') + 1);
  phd.erase(0, std::min(phd.find_first_not_of(' '), phd.size()));
  h.phd = std::move(phd);
  h.title = std::move(title);
  h.asdte = asdte(host);
  return h;
}

namespace {

// The column a text centred on a line of `width` columns starts at: (width - length) / 2; -1 when it is not
// shorter than the line (it is not written).
int centred_col(std::string_view text, int width) {
  const int length = static_cast<int>(text.size());
  return length >= width ? -1 : (width - length) / 2;
}

// The heading's texts in the order they are laid on the page, `at(row, col, text)` for each; the page
// number last on row 2 when `with_page`.
template <class At>
void heading_texts(const HeadingBlock& h, bool with_page, At&& at) {
  static const std::string rule48 = dashes(48), rule = dashes(kListingWidth);
  at(1, 1, h.time_of_day);
  at(1, 42, rule48);
  at(1, 125, h.today.dtoc());
  const std::string as_of = "As of " + h.asdte.dtoc();
  const std::string_view framed[] = {h.phd, h.title, as_of};
  for (int row = 2; row <= 4; ++row) {
    if (row == 2) at(row, 1, "Company: " + h.comp);
    at(row, 42, "|");
    if (const int col = centred_col(framed[row - 2], kListingWidth); col >= 0) at(row, col, framed[row - 2]);
    at(row, 89, "|");
    if (row == 2 && with_page) at(row, 124, page_text(h.page_no));
  }
  at(5, 42, rule48);
  if (const int col = centred_col(h.selection, kListingWidth); col >= 0) at(6, col, h.selection);
  at(7, 1, rule);
  int row = 8;
  for (const std::vector<Caption>& captions : h.captions) {
    if (captions.empty()) at(row, 1, "");
    for (const Caption& c : captions) at(row, c.col, c.text);
    ++row;
  }
}

}  // namespace

void center(PageSink& out, int row, std::string_view text, int width) {
  if (const int col = centred_col(text, width); col >= 0) out.say(row, col, text);
}

std::string page_text(int page_no) {
  return "Page " + str_number(page_no, 2);
}

PageHeading::PageHeading(const HeadingBlock& block) : block_(block) {
  // Each row as the sink composes it: every text laid over the row at its column, the row blank between.
  heading_texts(block_, false, [this](int row, int col, std::string_view text) {
    if (rows_.size() < static_cast<size_t>(row)) rows_.resize(static_cast<size_t>(row));
    std::string& line = rows_[static_cast<size_t>(row) - 1];
    const size_t at = static_cast<size_t>(std::max(col, 1) - 1);
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
  });
  for (size_t i = 0; i < rows_.size(); ++i) (i < 2 ? top_ : rest_).say(static_cast<int>(i) + 1, 1, rows_[i]);
  top_.compose();
  rest_.compose();
}

void PageHeading::print(PageSink& out, int page_no) const {
  if (out.row() == 1) {
    // A line of row 1 may be composing: the texts go over it one by one, as print_heading always laid them.
    HeadingBlock numbered = block_;
    numbered.page_no = page_no;
    heading_texts(numbered, true,
                  [&out](int row, int col, std::string_view text) { out.say(row, col, text); });
    return;
  }
  // Each row said at column 1, the page number laid over row 2.
  const std::optional<print::TextCode> code = out.text_code();
  if (top_.code() != code || top_.margin() != out.margin()) {
    top_.compose(code, out.margin());
    rest_.compose(code, out.margin());
  }
  const auto no_marks = [](int, int, int&) {};
  out.say_log(top_, 0, no_marks);
  if (rows_.size() >= 2) out.say(2, 124, page_text(page_no));
  out.say_log(rest_, 0, no_marks);
}

void print_heading(PageSink& out, const HeadingBlock& h) {
  // Printed once: its texts laid on the page one by one, without composing the rows first.
  heading_texts(h, true, [&out](int row, int col, std::string_view text) { out.say(row, col, text); });
}

std::string selection_line(std::string_view sequence, std::string_view workrule, Date from, Date to,
                           std::string_view company) {
  return "Sequence: " + std::string(sequence) + " Workrule: " + std::string(workrule) +
         " Date Range: " + from.dtoc() + " - " + to.dtoc() + " Comp: " + std::string(company);
}

}  // namespace kestrel::shell
