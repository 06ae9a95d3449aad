// For tests: a file that fills part-way through a report, by the process's file size limit. While it is
// lowered, a write that passes it is cut short and the next one fails with EFBIG ("File too large"), as on
// a disk that fills; SIGXFSZ, which would end the process, is ignored meanwhile.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

namespace kestrel::print::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(bytes, saved_.rlim_max);
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    lift();
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // The limit back as it was (the disk has room again).
  void lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
  sighandler_t old_handler_ = SIG_DFL;
};

}  // namespace kestrel::print::testing
