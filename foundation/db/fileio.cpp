// Thin wrapper over a POSIX file descriptor: positioned reads and writes that report faults as OpenError,
// whole-file advisory locks for exclusive use, byte-range locks for record locking, and the temporary-file
// plus rename step that makes whole-file rewrites crash safe.
#include "foundation/db/fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/db/error.h"
#include "foundation/db/transaction.h"

namespace kestrel::db {
namespace {

std::string sys_error(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

void take_lock(int fd, Share share, const std::filesystem::path& path) {
  if (share == Share::kNone || lock_whole_file(fd, share, path)) return;
  int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) throw OpenError(path, in_use_text(path));
  errno = err;
  throw OpenError(path, sys_error("cannot lock"));
}

}  // namespace

File::~File() {
  close();
}

File::File(File&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      path_(std::move(o.path_)),
      writable_(o.writable_),
      fresh_(o.fresh_),
      unsynced_(o.unsynced_),
      map_(std::exchange(o.map_, nullptr)),
      map_len_(std::exchange(o.map_len_, 0)),
      map_id_(std::exchange(o.map_id_, 0)),
      retired_(std::exchange(o.retired_, {})) {}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    path_ = std::move(o.path_);
    writable_ = o.writable_;
    fresh_ = o.fresh_;
    unsynced_ = o.unsynced_;
    map_ = std::exchange(o.map_, nullptr);
    map_len_ = std::exchange(o.map_len_, 0);
    map_id_ = std::exchange(o.map_id_, 0);
    retired_ = std::exchange(o.retired_, {});
  }
  return *this;
}

File File::open(const std::filesystem::path& path, bool writable, Share share) {
  // Opened without waiting: a FIFO or device in place of a table would otherwise hold the open (a read-only
  // open of a FIFO waits for a writer) before it can be refused as not a regular file.
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    throw OpenError(path, err == ENOENT ? "file not found" : sys_error("cannot open"), err);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw OpenError(path, "not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  take_lock(fd, share, path);
  return File(fd, path, writable);
}

File File::create_temp_beside(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  std::string templ = (dir / ("~KS" + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw OpenError(target, sys_error("cannot create a temporary file"), err);
  }
  struct stat st;
  ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_file_mode());
  take_lock(fd, Share::kExclusive, templ);
  return File(fd, templ, true, true);
}

File File::create_new(const std::filesystem::path& path, int mode) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    const int err = errno;
    throw OpenError(path, sys_error("cannot create"), err);
  }
  ::fchmod(fd, mode);
  take_lock(fd, Share::kExclusive, path);
  return File(fd, path, true, true);
}

int new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~static_cast<int>(mask);
}

namespace {

struct HeldLock {
  int pid = 0;
  bool whole_file = false;  // a whole-file lock (flock), not a byte range
};

// One pass over /proc/locks: the locks processes other than this one hold on the file `st`.
std::vector<HeldLock> scan_locks(const struct stat& st) {
  FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return {};
  // The kernel lists the locks a read at a time: read in small pieces while other programs take and drop
  // locks, the list can skip the very line sought. One large read sees one state of the list.
  std::setvbuf(locks, nullptr, _IOFBF, 1 << 20);
  char line[256];
  std::vector<HeldLock> held;
  while (std::fgets(line, sizeof line, locks) != nullptr) {
    // "1: FLOCK  ADVISORY  WRITE 18179 fe:00:10954298 0 EOF"; a waiting lock is marked "->".
    if (std::strstr(line, "->") != nullptr) continue;
    int pid = 0;
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    char kind[16], mode[16], rw[16];
    if (std::sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%llu", kind, mode, rw, &pid, &maj, &min, &ino) != 7)
      continue;
    if (ino == st.st_ino && maj == major(st.st_dev) && min == minor(st.st_dev) && pid != ::getpid()) {
      held.push_back({pid, std::strcmp(kind, "FLOCK") == 0});
    }
  }
  std::fclose(locks);
  return held;
}

// The locks other processes hold on `path` (none when it cannot be looked at).
std::vector<HeldLock> locks_held(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  // A lock seen refused a moment ago is still there: a pass that misses it looks again.
  std::vector<HeldLock> held;
  for (int pass = 0; held.empty() && pass < 3; ++pass) held = scan_locks(st);
  return held;
}

// True when process `pid` has ended: gone, or a zombie its parent has not yet reaped.
bool has_ended(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
  if (stat == nullptr) return errno == ENOENT;
  // "1234 (name) Z ...": the name may hold spaces and parentheses, the state follows the last ')'.
  char text[512];
  const size_t n = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  text[n] = '\0';
  const char* end = std::strrchr(text, ')');
  return end != nullptr && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

}  // namespace

// Takes the whole-file lock without waiting for a live holder; false (errno EWOULDBLOCK when another holds
// it) when it cannot be had.
//
// A program that has ended can hold its locks a moment longer: a process killed after it ran five threads
// or more at once with a locked file mapped has been seen to keep that file's lock some 60 ms after it was
// reaped (Linux 6.18), the kernel letting go of its mappings later. Such a lock is about to go: while every
// holder of whole-file locks on the file has ended, the lock is tried again every millisecond, for 2 s at
// most. A live holder, or one this process cannot see (another PID namespace), refuses it at once.
bool lock_whole_file(int fd, Share share, const std::filesystem::path& path) {
  const int op = (share == Share::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool tried_again = false;
  for (;;) {
    if (::flock(fd, op) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return false;
    bool seen = false, live = false;
    for (const HeldLock& l : locks_held(path)) {
      if (!l.whole_file) continue;
      seen = true;
      live = live || !has_ended(l.pid);
    }
    if (!seen) {
      // The lock may have gone since it was refused: it is tried once more.
      if (std::exchange(tried_again, true)) break;
      continue;
    }
    if (live || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  errno = EWOULDBLOCK;
  return false;
}

int lock_holder(const std::filesystem::path& path) {
  const std::vector<HeldLock> held = locks_held(path);
  return held.empty() ? 0 : held.front().pid;
}

namespace {
constexpr std::string_view kInUse = "in use by another ";
}  // namespace

std::string in_use_text(const std::filesystem::path& path) {
  const int pid = lock_holder(path);
  if (pid == 0) return std::string(kInUse) + "program";
  return std::string(kInUse) + "Kestrel, process " + std::to_string(pid);
}

bool is_in_use(const OpenError& e) {
  return e.sys_error() == 0 && e.fault().starts_with(kInUse);
}

void File::set_share(Share share) {
  if (share == Share::kNone) {
    ::flock(fd_, LOCK_UN);
    return;
  }
  if (!lock_whole_file(fd_, share, path_)) {
    throw OpenError(path_, errno == EWOULDBLOCK ? in_use_text(path_) : sys_error("cannot lock"));
  }
}

uint64_t File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw OpenError(path_, sys_error("cannot stat"));
  return static_cast<uint64_t>(st.st_size);
}

void File::map_for_reading() const {
  past_map_ = 0;
  if (fd_ < 0) return;
  const uint64_t size = this->size();
  if (size == map_len_ && map_) return;
  // Bytes read in place may still point into the mapping this one renews: it stays until the file closes.
  if (map_) retired_.emplace_back(map_, map_len_);
  map_ = nullptr;
  map_len_ = 0;
  map_id_ = 0;
  if (size == 0) return;
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return;
  static std::atomic<uint64_t> last_id{0};
  map_ = static_cast<const char*>(p);
  map_len_ = size;
  map_id_ = ++last_id;
}

void File::unmap() const {
  if (map_) ::munmap(const_cast<char*>(map_), map_len_);
  for (const auto& [at, len] : retired_) ::munmap(const_cast<char*>(at), len);
  retired_.clear();
  map_ = nullptr;
  map_len_ = 0;
  map_id_ = 0;
}

size_t File::read_at(void* buf, size_t n, uint64_t offset) const {
  if (map_) {
    if (offset + n <= map_len_) {
      std::memcpy(buf, map_ + offset, n);
      return n;
    }
    if (++past_map_ >= 64) map_for_reading();
    if (map_ && offset + n <= map_len_) {
      std::memcpy(buf, map_ + offset, n);
      return n;
    }
  }
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw OpenError(path_, sys_error("read failed"));
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

void File::read_exact(void* buf, size_t n, uint64_t offset, const char* what) const {
  if (read_at(buf, n, offset) != n) throw OpenError(path_, std::string("file ends inside ") + what);
}

void File::write_at(const void* buf, size_t n, uint64_t offset) {
  if (!writable_) throw Error(path_.string() + ": opened read-only");
  if (!fresh_) {
    if (Transaction* t = Transaction::current()) t->before_write(*this, offset, n);
  }
  unsynced_ = true;
  size_t done = 0;
  while (done < n) {
    ssize_t r =
        ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw OpenError(path_, sys_error("write failed"));
    }
    done += static_cast<size_t>(r);
  }
}

void File::truncate(uint64_t size) {
  if (!fresh_) {
    if (Transaction* t = Transaction::current()) t->before_truncate(*this, size);
  }
  unmap();  // a mapping past the new end would fault
  unsynced_ = true;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw OpenError(path_, sys_error("cannot truncate"));
}

void File::sync() {
  if (!unsynced_) return;
  if (::fdatasync(fd_) != 0) throw OpenError(path_, sys_error("cannot flush to disk"));
  unsynced_ = false;
}

bool File::lock_range(uint64_t offset, uint64_t length) {
  struct flock fl {};
  fl.l_type = writable_ ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  while (::fcntl(fd_, F_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    return false;
  }
  return true;
}

void File::unlock_range(uint64_t offset, uint64_t length) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  ::fcntl(fd_, F_SETLK, &fl);
}

void File::replace(const std::filesystem::path& target) {
  // A replacement the running transaction journals is flushed with every other changed file when it
  // commits (a crash before that puts the original back); any other is flushed here.
  Transaction* t = Transaction::current();
  const bool journaled = t != nullptr && t->before_replace(target);
  if (!journaled) sync();
  if (::rename(path_.c_str(), target.c_str()) != 0) throw OpenError(target, sys_error("cannot replace"));
  path_ = target;
  fresh_ = false;  // from now on it is the table's own file, journaled like any other
  if (journaled) return;
  std::filesystem::path dir = target.parent_path();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void File::discard() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  close();
}

void File::close() {
  unmap();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace kestrel::db
