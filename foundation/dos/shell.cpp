// Shell-out: the user's command interpreter in a directory, with the terminal handed over meanwhile.
#include "foundation/dos/shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/dos/internal.h"

namespace kestrel::dos {

namespace fs = std::filesystem;

namespace {

// Resumes the terminal and restores the signals whatever way the shell-out is left.
class Handover {
 public:
  explicit Handover(const TerminalHooks& hooks) : hooks_(hooks) {
    // Like system(): Ctrl+C typed in the shell is the shell's, not ours.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
    if (hooks_.suspend) hooks_.suspend();
  }
  ~Handover() {
    if (hooks_.resume) hooks_.resume();
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

 private:
  const TerminalHooks& hooks_;
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

}  // namespace

int shell_out(const Dos& dos, std::string_view dir, const TerminalHooks& hooks, std::string_view banner) {
  fs::path where = dos.host_path(internal::trim(dir).empty() ? std::string_view(".") : dir);
  std::error_code ec;
  if (!fs::is_directory(where, ec)) throw DosError(kPathNotFound, "Path not found: " + dos.said_host(where));
  std::string shell = dos.settings() ? internal::trim(dos.settings()("SHELL").value_or("")) : "";
  if (shell.empty()) shell = "/bin/sh";
  std::string dir_text = where.string();

  Handover handover(hooks);
  if (!banner.empty()) {
    std::string text = "\r\n" + std::string(banner) + "\r\n";
    internal::write_all(STDOUT_FILENO, text.data(), text.size());
  }
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    throw DosError(kInsufficientMemory, std::string("Cannot start the shell: ") + std::strerror(err));
  }
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir_text.c_str()) != 0) _exit(127);
    execlp(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace kestrel::dos
