// Whole-file locks between processes: a live holder refuses an open at once; one that was killed lets it
// have the file, even where the kernel lets go of a killed process's lock only a moment after it is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/db/fileio.h"
#include "foundation/db/test_util.h"

namespace kestrel::db {
namespace {

using testing::TempDir;
using testing::write_file;

// A child process holding `path` locked exclusively and mapped, as a run holds its tables, after it ran
// eight threads at once (a kernel has been seen to keep such a process's lock after it died).
pid_t holder(const std::filesystem::path& path) {
  int ready[2];
  if (::pipe(ready) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    try {
      File f = File::open(path, true, Share::kExclusive);
      f.map_for_reading();
      std::vector<std::thread> threads;
      for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
      }
      for (std::thread& t : threads) t.join();
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      for (;;) ::pause();
    } catch (...) {
    }
    ::_exit(1);
  }
  ::close(ready[1]);
  char c;
  const bool holds = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  EXPECT_TRUE(holds) << "the holder could not lock the file";
  return pid;
}

TEST(FileLock, ALiveHolderRefusesAndAKilledOneLetsGo) {
  TempDir dir;
  const std::filesystem::path path = dir / "T.DBF";
  write_file(path, std::string(1 << 16, 'x'));
  for (const bool reaped : {true, false}) {
    for (int round = 0; round < 5; ++round) {
      const pid_t pid = holder(path);
      try {
        File::open(path, false, Share::kShared);
        ADD_FAILURE() << "opened while process " << pid << " holds the file";
      } catch (const OpenError& e) {
        EXPECT_TRUE(is_in_use(e));
        EXPECT_NE(std::string(e.what()).find("in use by another Kestrel, process " + std::to_string(pid)),
                  std::string::npos)
            << e.what();
      }
      ::kill(pid, SIGKILL);
      // Reaped, or a zombie its parent has not reaped yet.
      siginfo_t info{};
      ASSERT_EQ(::waitid(P_PID, pid, &info, WEXITED | (reaped ? 0 : WNOWAIT)), 0);
      if (round % 2 == 0) {
        EXPECT_NO_THROW(File::open(path, true, Share::kExclusive)) << (reaped ? "reaped" : "zombie");
      } else {
        // A descriptor of the program's own (a backup's copy, say) is locked the same way.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE(lock_whole_file(fd, Share::kExclusive, path)) << (reaped ? "reaped" : "zombie");
        ::close(fd);
      }
      if (!reaped) ::waitpid(pid, nullptr, 0);
    }
  }
}

}  // namespace
}  // namespace kestrel::db
