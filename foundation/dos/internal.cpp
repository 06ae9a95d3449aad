// Small helpers shared by the DOS layer's source files.
#include "foundation/dos/internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace kestrel::dos::internal {

namespace fs = std::filesystem;

// symlink_status does not follow links, so a link whose target is gone still counts as a taken
// name. If the directory cannot be opened the loop does not run and the result is nullopt.
std::optional<std::string> find_name(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec) return name;
  std::string wanted = upper(name);
  std::optional<std::string> best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    // Of several spellings the first in byte order wins, so a lookup always lands on the same file.
    if (upper(candidate) == wanted && (!best || candidate < *best)) best = candidate;
  }
  return best;
}

bool lies_under(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
    ++p;
  }
  return true;
}

int write_all(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that makes no progress would keep this loop going for ever, so it is reported as a
    // full disk.
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// O_EXCL makes open fail if the name is taken, so two writers cannot share a file. Only that
// failure moves on to the next number; others return at once with errno set. The caller must close
// the descriptor.
int create_temp(const fs::path& dir, fs::path& path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Process 100 with the counter at 0 gives 791900, thus ~K791900.TMP.
    unsigned n = (static_cast<unsigned>(getpid()) * 7919u + counter++) % 1000000u;
    char name[16];
    std::snprintf(name, sizeof name, "~K%06u.TMP", n);
    path = dir / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace kestrel::dos::internal
