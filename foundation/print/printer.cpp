// The printer: positioned and line output to a destination, form feed, print row and column, ready test.
#include "foundation/print/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include "foundation/print/cp437.h"
#include "foundation/value/text.h"

namespace kestrel::print {
namespace {

// A printer device or command gets what is pending once 8 KiB have gathered and at every page end; a file
// gets the pages that have ended once they fill 64 KiB, and what is left at the report's end.
constexpr size_t kFlushAt = 8192;
constexpr size_t kFileBlock = 64 * 1024;
constexpr size_t kLongPage = 16 * kFileBlock;  // a page held this long goes out in blocks before it ends
constexpr const char* kShell = "/bin/sh";

bool truthy(std::string value) {
  value = lower(trim(value, kWhitespace));
  return value == "1" || value == "yes" || value == "true" || value == "on";
}

// A command that stops reading must not kill the program with SIGPIPE: the write reports EPIPE instead and
// the signal it raised is taken off the thread before SIGPIPE is unblocked again.
ssize_t write_without_sigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigpending(&pending);
  bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  ssize_t n = ::write(fd, data, size);
  int err = errno;
  // A write cut short by the reader leaving raises the signal even when it returns a count.
  sigpending(&pending);
  if (!already_pending && sigismember(&pending, SIGPIPE) == 1) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = err;
  return n;
}

// Writes all `size` bytes, counting them in `written`: 0, or the errno of the write that failed (ENOSPC for
// one that wrote nothing).
int write_all(int fd, const char* data, size_t size, bool guard_sigpipe, size_t& written) {
  written = 0;
  while (written < size) {
    const char* from = data + written;
    const size_t left = size - written;
    ssize_t n = guard_sigpipe ? write_without_sigpipe(fd, from, left) : ::write(fd, from, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    written += static_cast<size_t>(n);
  }
  return 0;
}

// The first line of what the command wrote to its error output, for the failure message.
std::string first_error_line(int fd) {
  if (fd < 0) return "";
  char buf[256];
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return "";
  std::string text(buf, static_cast<size_t>(n));
  text = trim(text.substr(0, text.find('\n')));
  return text;
}

int anonymous_temp_file() {
  std::string name = (std::filesystem::temp_directory_path() / "kestrel-printXXXXXX").string();
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

void Output::append_shared(std::string_view bytes, std::shared_ptr<const void> keep) {
  if (bytes.empty()) return;
  shared_.push_back({own_.size(), bytes, std::move(keep)});
  shared_size_ += bytes.size();
}

void Output::clear() {
  own_.clear();
  shared_.clear();
  shared_size_ = 0;
}

Output::Cut Output::cut(size_t count) const {
  Cut c;
  size_t left = count;
  for (const Shared& s : shared_) {
    const size_t own_before = s.at - c.own;
    if (left <= own_before) break;
    left -= own_before;
    c.own = s.at;
    if (left < s.bytes.size()) {
      c.part = left;
      return c;
    }
    left -= s.bytes.size();
    ++c.whole;
  }
  if (c.part == 0) c.own += std::min(left, own_.size() - c.own);
  return c;
}

void Output::split_front(size_t count, Output& front) {
  const Cut c = cut(count);
  // The own bytes change places so that both keep their storage.
  front.own_.swap(own_);
  own_.assign(front.own_, c.own);
  front.own_.resize(c.own);
  front.shared_.clear();
  front.shared_size_ = 0;
  for (size_t k = 0; k < c.whole; ++k) {
    front.shared_size_ += shared_[k].bytes.size();
    front.shared_.push_back(std::move(shared_[k]));
  }
  shared_.erase(shared_.begin(), shared_.begin() + static_cast<std::ptrdiff_t>(c.whole));
  if (c.part > 0) {
    Shared& s = shared_.front();
    front.shared_.push_back({s.at, s.bytes.substr(0, c.part), s.keep});
    front.shared_size_ += c.part;
    s.bytes.remove_prefix(c.part);
  }
  shared_size_ -= front.shared_size_;
  for (Shared& s : shared_) s.at -= c.own;
}

void Output::erase_front(size_t count) {
  const Cut c = cut(count);
  own_.erase(0, c.own);
  for (size_t k = 0; k < c.whole; ++k) shared_size_ -= shared_[k].bytes.size();
  shared_.erase(shared_.begin(), shared_.begin() + static_cast<std::ptrdiff_t>(c.whole));
  if (c.part > 0) {
    shared_.front().bytes.remove_prefix(c.part);
    shared_size_ -= c.part;
  }
  for (Shared& s : shared_) s.at -= c.own;
}

void Output::prepend(Output& front, size_t from) {
  front.erase_front(from);
  own_.insert(0, front.own_);
  for (Shared& s : shared_) s.at += front.own_.size();
  shared_.insert(shared_.begin(), std::make_move_iterator(front.shared_.begin()),
                 std::make_move_iterator(front.shared_.end()));
  shared_size_ += front.shared_size_;
  front.clear();
}

int Output::write(int fd, size_t count, bool guard_sigpipe, size_t& written) const {
  const Cut c = cut(count);
  if (c.whole == 0 && c.part == 0) return write_all(fd, own_.data(), c.own, guard_sigpipe, written);
  // The ranges in their order, then written with as few calls as the system takes.
  std::vector<iovec> ranges;
  const auto add = [&](const char* data, size_t size) {
    if (size > 0) ranges.push_back({const_cast<char*>(data), size});
  };
  size_t own_at = 0;
  for (size_t k = 0; k < c.whole; ++k) {
    const Shared& s = shared_[k];
    add(own_.data() + own_at, s.at - own_at);
    add(s.bytes.data(), s.bytes.size());
    own_at = s.at;
  }
  if (c.part > 0) {
    const Shared& s = shared_[c.whole];
    add(own_.data() + own_at, s.at - own_at);
    add(s.bytes.data(), c.part);
  } else {
    add(own_.data() + own_at, c.own - own_at);
  }
  written = 0;
  for (size_t i = 0; i < ranges.size();) {
    if (guard_sigpipe) {  // a range at a time, each guarded
      size_t done = 0;
      const int error =
          write_all(fd, static_cast<const char*>(ranges[i].iov_base), ranges[i].iov_len, true, done);
      written += done;
      if (error != 0) return error;
      ++i;
      continue;
    }
    const ssize_t n =
        ::writev(fd, ranges.data() + i, static_cast<int>(std::min<size_t>(ranges.size() - i, IOV_MAX)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    written += static_cast<size_t>(n);
    // Past the ranges written whole, into the one cut short.
    for (size_t left = static_cast<size_t>(n); left > 0;) {
      if (left >= ranges[i].iov_len) {
        left -= ranges[i++].iov_len;
      } else {
        ranges[i].iov_base = static_cast<char*>(ranges[i].iov_base) + left;
        ranges[i].iov_len -= left;
        left = 0;
      }
    }
  }
  return 0;
}

Destination Destination::to_file(std::filesystem::path path, bool replace) {
  Destination d;
  d.kind = Kind::kFile;
  d.file = std::move(path);
  d.replace = replace;
  return d;
}

Destination Destination::to_pipe(std::string command) {
  Destination d;
  d.kind = Kind::kPipe;
  d.command = std::move(command);
  return d;
}

Destination Destination::from_setting(std::string_view text, const std::filesystem::path& data_dir) {
  std::string t = trim(text);
  if (t.empty()) return to_file(data_dir / "PRINTER.PRN");
  if (t[0] == '|') return to_pipe(trim(std::string_view(t).substr(1)));
  std::filesystem::path p(t);
  return to_file(p.is_absolute() ? p : data_dir / p);
}

std::string Destination::describe() const {
  return kind == Kind::kPipe ? "|" + command : file.string();
}

PrinterOptions PrinterOptions::from_settings(const SettingLookup& settings,
                                             const std::filesystem::path& data_dir) {
  auto get = [&](std::string_view name) -> std::string {
    if (!settings) return "";
    return settings(name).value_or("");
  };
  PrinterOptions o;
  o.device = Destination::from_setting(get("KESTREL_PRINTER"), data_dir);
  o.raw = truthy(get("KESTREL_PRINTER_RAW"));
  return o;
}

Printer::Printer(PrinterOptions options) : options_(std::move(options)), dest_(options_.device) {}

Printer::~Printer() {
  try {
    finish(true);
  } catch (const PrintError&) {
    // Nobody is left to tell; close() is the place where a caller learns of lost output.
  }
}

void Printer::set_destination(Destination dest) {
  std::exception_ptr error;
  try {
    close();
  } catch (const PrintError&) {
    error = std::current_exception();
  }
  dest_ = std::move(dest);
  if (error) std::rethrow_exception(error);
}

void Printer::reset_destination() {
  set_destination(options_.device);
}

bool Printer::ready() const {
  return not_ready_reason().empty();
}

std::string Printer::not_ready_reason() const {
  if (is_open()) return "";
  if (dest_.kind == Destination::Kind::kPipe) {
    if (trim(dest_.command).empty()) return "the printer command is empty";
    if (access(kShell, X_OK) != 0) return std::string("cannot run ") + kShell + ": " + std::strerror(errno);
    return "";
  }
  const std::filesystem::path& p = dest_.file;
  if (p.empty()) return "no printer file is set";
  const std::string cannot = "cannot open " + dest_.describe() + ": ";
  std::error_code ec;
  if (std::filesystem::exists(p, ec)) {
    if (std::filesystem::is_directory(p, ec)) return cannot + std::strerror(EISDIR);
    // Opening is the only honest test (a device or a FIFO without a reader refuses here).
    int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannot + std::strerror(errno);
    ::close(fd);
    return "";
  }
  std::filesystem::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  if (!std::filesystem::is_directory(dir, ec)) return cannot + std::strerror(ENOENT);
  if (access(dir.c_str(), W_OK | X_OK) != 0) return cannot + std::strerror(errno);
  return "";
}

void Printer::open() {
  if (is_open()) return;
  pending_.clear();
  ended_ = 0;
  failed_ = false;
  failure_.clear();
  row_ = 0;
  col_ = 0;
  if (dest_.kind == Destination::Kind::kFile) {
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (dest_.replace ? O_TRUNC : O_APPEND);
    int fd = dest_.file.empty() ? -1 : ::open(dest_.file.c_str(), flags, 0644);
    if (fd < 0) {
      throw PrintError("Printer not ready: cannot open " + dest_.describe() + ": " + std::strerror(errno));
    }
    fd_ = fd;
    // A plain file cannot raise SIGPIPE and is written without the guard; a FIFO or a device keeps it.
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    guard_sigpipe_ = !regular;
    // Nobody watches a file's pages come out: its output is held and written in blocks.
    hold_ = regular;
    if (hold_) pending_.reserve(2 * kFileBlock);
    return;
  }
  std::string command = trim(dest_.command);
  if (command.empty()) throw PrintError("Printer not ready: the printer command is empty");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw PrintError(std::string("Printer not ready: ") + std::strerror(errno));
  int err_fd = anonymous_temp_file();
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    if (err_fd >= 0) ::close(err_fd);
    throw PrintError(std::string("Printer not ready: cannot start ") + dest_.describe() + ": " +
                     std::strerror(e));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    dup2(fds[0], 0);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    signal(SIGPIPE, SIG_DFL);
    execl(kShell, "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(fds[0]);
  fd_ = fds[1];
  guard_sigpipe_ = true;
  hold_ = false;
  child_ = pid;
  child_err_ = err_fd;
}

void Printer::ensure_open() {
  if (!is_open()) open();
}

void Printer::emit(std::string_view bytes) {
  pending_.append(bytes);
}

void Printer::flush() {
  if (!is_open()) return;
  await_writer();
  if (!pending_.empty()) write_pending(pending_.size());
}

void Printer::retry() {
  flush();
}

void Printer::write_pending(size_t count) {
  size_t done = 0;
  const int error = pending_.write(fd_, count, guard_sigpipe_, done);
  pending_.erase_front(done);
  ended_ -= std::min(ended_, done);
  if (error != 0) fail(error);
  failed_ = false;
}

void Printer::fail(int error) {
  failed_ = true;
  failure_ = "Error writing to the printer " + dest_.describe() + ": " + std::strerror(error);
  throw PrintError(failure_);
}

bool Printer::start_writer() {
  // The writer takes none of the signals sent to the program: they stay with the thread that ran it. The
  // ones its own write raises (SIGXFSZ at the file size limit) and faults still reach it.
  sigset_t others, old;
  sigfillset(&others);
  for (int sig : {SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&others, sig);
  pthread_sigmask(SIG_BLOCK, &others, &old);
  try {
    writer_ = std::thread([this, fd = fd_] { write_blocks(fd); });
  } catch (const std::system_error&) {
    // No thread to be had: false.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return writer_.joinable();
}

void Printer::hand_over(size_t count) {
  await_writer();
  if (!writer_.joinable() && !start_writer()) {
    write_pending(count);  // the block is written here
    return;
  }
  // The pending bytes become the block, and what follows the block the pending bytes, in the buffer the
  // block before had (no allocation once both have grown).
  pending_.split_front(count, block_);
  block_ended_ = std::min(ended_, count);
  ended_ -= block_ended_;
  {
    std::lock_guard lock(writer_mutex_);
    busy_ = true;
  }
  block_given_.notify_one();
}

void Printer::write_blocks(int fd) {
  std::unique_lock lock(writer_mutex_);
  for (;;) {
    block_given_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    lock.unlock();
    size_t written = 0;
    const int error = block_.write(fd, block_.size(), false, written);
    lock.lock();
    block_written_bytes_ = written;
    block_error_ = error;
    busy_ = false;
    block_written_.notify_one();
  }
}

void Printer::await_writer() {
  if (writer_.joinable()) {
    std::unique_lock lock(writer_mutex_);
    block_written_.wait(lock, [this] { return !busy_; });
  }
  if (block_.empty()) return;
  const size_t written = block_written_bytes_;
  const int error = block_error_;
  if (error == 0) {
    block_.clear();
    failed_ = false;
    return;
  }
  // The last page end held is the one composed since, or else the block's own.
  ended_ = ended_ > 0 ? ended_ + block_.size() - written : block_ended_ - std::min(block_ended_, written);
  pending_.prepend(block_, written);
  fail(error);
}

void Printer::stop_writer() {
  if (!writer_.joinable()) return;
  {
    std::unique_lock lock(writer_mutex_);
    block_written_.wait(lock, [this] { return !busy_; });
    stop_ = true;
  }
  block_given_.notify_one();
  writer_.join();
  stop_ = false;
}

void Printer::finish(bool check) {
  if (!is_open()) return;
  stop_writer();
  std::string error;
  try {
    await_writer();  // a block the writer could not write is the report's failure (and an abandoned one's)
    if (check && !pending_.empty()) write_pending(pending_.size());
  } catch (const PrintError& e) {
    error = e.what();
  }
  if (!check && !failed_ && ended_ > 0) {
    // Abandoned: the pages a file's printer holds that had ended go out, as a printer device has them out
    // already; the page under way is dropped.
    try {
      write_pending(ended_);
    } catch (const PrintError&) {
      // Nobody asks for the fate of an abandoned report.
    }
  }
  pending_.clear();
  ended_ = 0;
  if (::close(fd_) != 0 && errno != EINTR && error.empty()) {
    error = "Error writing to the printer " + dest_.describe() + ": " + std::strerror(errno);
  }
  fd_ = -1;
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && error.empty()) {
      error = "Printer command " + dest_.describe() + " failed: " +
              (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                 : "ended by signal " + std::to_string(WTERMSIG(status)));
      std::string detail = first_error_line(child_err_);
      if (!detail.empty()) error += " (" + detail + ")";
    }
  }
  if (child_err_ >= 0) ::close(child_err_);
  child_err_ = -1;
  failed_ = false;
  if (check && !error.empty()) throw PrintError(error);
}

void Printer::close() {
  finish(true);
}

void Printer::abandon() noexcept {
  try {
    finish(false);
  } catch (...) {
    // finish(false) reports nothing; the handler keeps this function's promise regardless.
  }
}

// Every output call queues all its bytes before any are written (flush_if_full at its end): a write that
// fails then leaves the whole call pending, and retry() sends it complete.
void Printer::position(int row, int col) {
  ensure_open();  // before the position counts: opening starts a report at row 0
  row = std::max(row, 0);
  col = std::max(col, 0);
  if (row < row_) feed();
  while (row_ < row) {
    emit("\r\n");
    ++row_;
    col_ = 0;
  }
  int target = margin_ + col;
  if (target < col_) {
    emit("\r");
    col_ = 0;
  }
  if (target > col_) {
    pending_.append(static_cast<size_t>(target - col_), ' ');
    col_ = target;
  }
}

void Printer::put(std::string_view text) {
  position(row_, pcol());
  put_here(text);
}

void Printer::put_here(std::string_view text) {
  pending_.append_coded(text, text_code());
  col_ += static_cast<int>(text.size());
}

void Printer::feed() {
  emit("\f");
  row_ = 0;
  col_ = 0;
}

void Printer::flush_if_full() {
  if (!hold_) {
    if (pending_.size() >= kFlushAt) flush();
  } else if (ended_ >= kFileBlock && is_open()) {
    hand_over(ended_);  // whole pages: two reports appended to one file at once mix pages, not lines
  } else if (pending_.size() >= kLongPage && is_open()) {
    hand_over(pending_.size() / kFileBlock * kFileBlock);
  }
}

void Printer::move_to(int row, int col) {
  position(row, col);
  flush_if_full();
}

void Printer::out(std::string_view text) {
  put(text);
  flush_if_full();
}

void Printer::say(int row, int col, std::string_view text) {
  position(row, col);
  put_here(text);
  flush_if_full();
}

void Printer::say_coded(int row, int col, std::string_view coded, size_t columns) {
  position(row, col);
  emit(coded);
  col_ += static_cast<int>(columns);
  flush_if_full();
}

void Printer::say_coded_lines(std::string_view coded, int row, size_t columns,
                              std::shared_ptr<const void> keep) {
  ensure_open();
  // A file's output waits in whole pages: the bytes wait where they lie. A device or a command gets them
  // soon after, from the printer's own.
  if (keep != nullptr && hold_)
    pending_.append_shared(coded, std::move(keep));
  else
    emit(coded);
  row_ = std::max(row, 0);
  col_ = margin_ + static_cast<int>(columns);
  flush_if_full();
}

size_t Printer::room() const {
  const size_t at = !hold_ ? kFlushAt : ended_ >= kFileBlock ? 0 : kLongPage;
  return pending_.size() < at ? at - pending_.size() : 0;
}

void Printer::newline() {
  ensure_open();
  emit("\r\n");
  ++row_;
  col_ = 0;
  flush_if_full();
}

void Printer::line(std::string_view text) {
  ensure_open();
  emit("\r\n");
  ++row_;
  col_ = 0;
  if (!text.empty()) put(text);
  flush_if_full();
}

void Printer::raw_out(std::string_view bytes) {
  ensure_open();
  emit(bytes);
  flush_if_full();
}

void Printer::eject() {
  ensure_open();
  feed();
  if (hold_) {
    ended_ = pending_.size();
    flush_if_full();
  } else {
    flush();
  }
}

void Printer::setprc(int row, int col) {
  row_ = std::max(row, 0);
  col_ = margin_ + std::max(col, 0);
}

}  // namespace kestrel::print
