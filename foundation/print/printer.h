// The printer: positioned and line output to a destination, form feed, print row and column, ready test.
//
// A destination is a file (appended to, or replaced for a report written to a named file) or a command that
// each report is piped to. One report is one open ... close of the destination; output before an explicit
// open() opens it. A printer device or a command gets each page when it ends; a file's output is held and
// written in whole pages once they fill 64 KiB, the rest at close() (or flush()). A file's blocks are written
// by a writer thread of the report while the caller composes the next one; the caller waits for the writer
// only when it hands over the next block, at flush() and at close(). A failed write raises PrintError and
// leaves the report marked failed: close() then raises too, so a report that lost output is never taken as
// printed. A block the writer could not write raises at the next call that waits for it (the next block
// handed over, flush(), close()); what it did not write is held again in front of what came since, so
// retry() sends every byte once.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/print/cp437.h"

namespace kestrel::print {

// Looks a setting up by name (the Host passes the environment; tests pass a map). nullopt = not set.
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

class PrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Destination {
  enum class Kind { kFile, kPipe };
  Kind kind = Kind::kFile;
  std::filesystem::path file;  // kFile
  std::string command;         // kPipe: run by /bin/sh with the report on its standard input
  bool replace = false;        // kFile: the report replaces the file's contents instead of being appended

  static Destination to_file(std::filesystem::path path, bool replace = false);
  static Destination to_pipe(std::string command);
  // The setting's form: "|command", or a file path (a relative one lies in `data_dir`); empty or blank
  // gives the file PRINTER.PRN in `data_dir`.
  static Destination from_setting(std::string_view text, const std::filesystem::path& data_dir);
  // For messages: the file's path or "|" and the command.
  std::string describe() const;
};

struct PrinterOptions {
  Destination device;  // the printer device that reports go to unless a report names a file
  bool raw = false;    // send text bytes as they are instead of translating code page 437 to UTF-8

  // KESTREL_PRINTER (destination) and KESTREL_PRINTER_RAW ("1", "yes", "true" or "on" for raw bytes).
  static PrinterOptions from_settings(const SettingLookup& settings, const std::filesystem::path& data_dir);
};

// Where the Host sends output: line output to the screen (console) and/or the printer, positioned output to
// the screen or the printer (device).
struct OutputRoute {
  bool console = true;
  bool printer = false;
  bool device_printer = false;
};

// Bytes queued for a destination, in the order they go out: the printer's own, and ranges of bytes held
// elsewhere that are written from where they lie (each kept by its holder's handle until it is written or
// dropped), so that text coded on another thread reaches the file without a copy.
class Output {
 public:
  size_t size() const { return own_.size() + shared_size_; }
  bool empty() const { return size() == 0; }
  void append(std::string_view bytes) { own_.append(bytes); }
  void append(size_t count, char c) { own_.append(count, c); }
  void append_coded(std::string_view text, TextCode code) { print::append_coded(own_, text, code); }
  // `bytes` where they lie; `keep` holds them until they are written or dropped.
  void append_shared(std::string_view bytes, std::shared_ptr<const void> keep);
  void reserve(size_t bytes) { own_.reserve(bytes); }
  void clear();
  // The first `count` bytes into `front` (which is replaced; its storage is reused for what stays here).
  void split_front(size_t count, Output& front);
  void erase_front(size_t count);
  // front's bytes from `from` on put in front of these.
  void prepend(Output& front, size_t from);
  // Writes the first `count` bytes (writev for the ranges held elsewhere), counting them in `written`: 0, or
  // the errno of the write that failed (ENOSPC for one that wrote nothing).
  int write(int fd, size_t count, bool guard_sigpipe, size_t& written) const;

 private:
  struct Shared {
    size_t at;  // the own bytes before it
    std::string_view bytes;
    std::shared_ptr<const void> keep;
  };
  // Where the first `count` bytes end: the own bytes and the ranges held elsewhere they take whole, and the
  // bytes they take of the range after those.
  struct Cut {
    size_t own = 0, whole = 0, part = 0;
  };
  Cut cut(size_t count) const;

  std::string own_;
  std::vector<Shared> shared_;  // in their order
  size_t shared_size_ = 0;
};

class Printer {
 public:
  explicit Printer(PrinterOptions options);
  ~Printer();  // an open report is closed; errors at that point are dropped
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  const Destination& device() const { return options_.device; }
  const Destination& destination() const { return dest_; }
  // A report to a named file instead of the device; an open report is closed first.
  void set_destination(Destination dest);
  // Back to the printer device; an open report is closed first.
  void reset_destination();
  bool raw() const { return options_.raw; }
  void set_raw(bool raw) { options_.raw = raw; }
  // How text goes out (raw() or not).
  TextCode text_code() const { return options_.raw ? TextCode::kRaw : TextCode::kCp437Utf8; }

  // True when the destination can be opened for writing (always true while a report is open).
  bool ready() const;
  // Why the destination cannot be opened ("cannot open PATH: reason"), or "" when it is ready.
  std::string not_ready_reason() const;
  // Starts a report: opens the file or starts the command. PrintError when not ready.
  void open();
  // Ends the report: writes what is pending, closes the file or waits for the command and checks its exit
  // status. PrintError when any output of the report was lost; the destination is released either way.
  void close();
  // Ends the report without caring for its fate (the user cancelled after a printer error, or the program
  // ends on an error). The pages a file's printer holds that had ended are written, unless output failed;
  // the page under way is dropped.
  void abandon() noexcept;
  bool is_open() const { return fd_ >= 0; }
  // True when output of the open report has failed and not been written since.
  bool failed() const { return failed_; }
  // Tries again to write output that failed (PrintError when it fails again).
  void retry();
  // Writes all output held so far (PrintError when it fails; retry() sends it again).
  void flush();

  // Positioned output: a row above the current one ejects first; moving down is CR LF per row, moving right
  // is blanks, every line starting with the margin.
  void say(int row, int col, std::string_view text);
  // say() of a text of `columns` characters that append_coded() made ready with the printer's text_code()
  // (elsewhere, on another thread, say): the same bytes go out.
  void say_coded(int row, int col, std::string_view coded, size_t columns);
  // Lines that append_coded() made ready, each with the move to it in front (a CR LF per row down, then the
  // margin's blanks), as say_coded() of each at its row from column 0 moves there from the line before: the
  // bytes are queued as they are, and the printer then stands on `row` after the last line's `columns`
  // characters. With a `keep`, the bytes are written from where they lie when the destination is a file
  // (`keep` holds them until then; others get a copy).
  void say_coded_lines(std::string_view coded, int row, size_t columns,
                       std::shared_ptr<const void> keep = nullptr);
  // How many bytes can be queued before the printer sends output (a call that queues fewer sends nothing).
  size_t room() const;
  void move_to(int row, int col);
  // Text at the current position.
  void out(std::string_view text);
  // Line output: CR LF, then the text.
  void line(std::string_view text);
  void newline();
  // Bytes sent unchanged and not counted as columns: printer control codes and setup strings.
  void raw_out(std::string_view bytes);
  // Form feed; row and column go back to 0.
  void eject();

  int prow() const { return row_; }
  int pcol() const { return col_ - margin_ > 0 ? col_ - margin_ : 0; }
  // Tells the printer where it stands without moving it.
  void setprc(int row, int col);
  int margin() const { return margin_; }
  void set_margin(int margin) { margin_ = margin < 0 ? 0 : margin; }

 private:
  void ensure_open();
  void position(int row, int col);
  void put(std::string_view text);
  // The text at the position the printer stands at (position() has been called).
  void put_here(std::string_view text);
  void feed();
  void flush_if_full();
  void emit(std::string_view bytes);
  // Writes the first `count` pending bytes; on failure what was not written stays pending.
  void write_pending(size_t count);
  // Gives the first `count` pending bytes to the writer thread (started on the first block of a report).
  void hand_over(size_t count);
  // Waits until the writer has written the block it was given. When the write failed, what it did not write
  // is pending again, in front of what came since, and the failure is raised.
  void await_writer();
  // Starts the writer thread; false when no thread is to be had.
  bool start_writer();
  void stop_writer();
  void write_blocks(int fd);
  [[noreturn]] void fail(int error);
  void finish(bool check);

  PrinterOptions options_;
  Destination dest_;
  int fd_ = -1;
  bool guard_sigpipe_ = true;  // the destination is a pipe: a reader that leaves must not kill the program
  bool hold_ = false;          // the destination is a regular file: output is written in whole pages
  size_t ended_ = 0;           // held: the pending bytes up to the last page end
  pid_t child_ = -1;
  int child_err_ = -1;  // the command's error output, kept for the message when it fails
  Output pending_;
  bool failed_ = false;
  std::string failure_;
  int row_ = 0;
  int col_ = 0;  // bytes since the start of the line, margin included
  int margin_ = 0;

  // The writer thread and the block it has in hand. busy_, stop_, block_written_bytes_ and block_error_ are
  // guarded by writer_mutex_; block_ is the writer's alone while busy_, the caller's otherwise.
  std::thread writer_;
  std::mutex writer_mutex_;
  std::condition_variable block_given_;    // busy_ or stop_ set
  std::condition_variable block_written_;  // busy_ cleared
  bool busy_ = false;
  bool stop_ = false;
  Output block_;            // handed over and not yet awaited (empty when there is none)
  size_t block_ended_ = 0;  // the block's bytes up to its last page end
  size_t block_written_bytes_ = 0;
  int block_error_ = 0;  // errno of the write that failed, 0 when the block was written
};

}  // namespace kestrel::print
