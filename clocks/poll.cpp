// PL: the clocks are polled by a command of the site's own (the setting KESTREL_POLL) that writes the
// punches into a transfer file; this runs it in the data directory and says how it ended and what it wrote.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "clocks/clocks.h"
#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "shell/dialogs.h"
#include "shell/session.h"

namespace kestrel::clocks {

namespace {

namespace fs = std::filesystem;

struct Stamp {
  fs::file_time_type time;
  uintmax_t size;
  bool operator==(const Stamp&) const = default;
};

std::map<std::string, Stamp> stamps(const fs::path& dir) {
  std::map<std::string, Stamp> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    out[it->path().filename().string()] = {it->last_write_time(e2), it->file_size(e2)};
  }
  return out;
}

// Runs `command` with /bin/sh in `dir`, standard input from /dev/null and its output into `output`. The exit
// status, or -1 when it could not be run.
int run_in(const fs::path& dir, const std::string& command, const fs::path& output) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::string last_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  return last;
}

// A box of lines in the middle of the screen that waits for a key.
void report(Host& host, const std::vector<std::string>& lines) {
  Screen& scr = host.screen();
  SavedRegion under = scr.save(8, 4, 10 + static_cast<int>(lines.size()) + 1, 77);
  const std::string old = scr.set_colour(shell::colour(host, "WHTBLU"));
  shell::shadowbox(host, 8, 4, 9 + static_cast<int>(lines.size()) + 1, 75, 2, " Poll Clock(s) ");
  int row = 9;
  for (const std::string& l : lines) scr.say(row++, 6, l.substr(0, 68));
  scr.say(row, 6, "Press any key");
  host.keyboard().inkey();
  scr.set_colour(old);
  scr.restore(under);
}

}  // namespace

void poll_clocks(Host& host) {
  const std::optional<std::string> command = host.setting(kPollSetting);
  if (!command || command->find_first_not_of(" \t") == std::string::npos) {
    report(host, {"No poll command is set up: the setting KESTREL_POLL names the command that",
                  "fetches the clocks' punches into a transfer file. Nothing was changed."});
    return;
  }
  const fs::path dir = host.data_dir();
  const fs::path output = fs::temp_directory_path() / ("kestrel_poll_" + std::to_string(::getpid()) + ".txt");
  const std::map<std::string, Stamp> before = stamps(dir);
  shell::waiton(host, std::string("Polling the clocks ..."));
  const int status = run_in(dir, *command, output);
  shell::waitoff(host);
  const std::map<std::string, Stamp> after = stamps(dir);
  std::string written;
  for (const auto& [name, stamp] : after) {
    auto it = before.find(name);
    if (it == before.end() || !(it->second == stamp)) written += (written.empty() ? "" : ", ") + name;
  }
  std::vector<std::string> lines;
  lines.push_back(status < 0 ? std::string("The poll command could not be run")
                             : "The poll command ended with exit status " + std::to_string(status));
  lines.push_back(written.empty() ? std::string("It wrote no file in the data directory")
                                  : "It wrote " + written);
  const std::string said = last_line(output);
  if (!said.empty()) lines.push_back("Its last words: " + said);
  std::error_code ec;
  fs::remove(output, ec);
  report(host, lines);
}

}  // namespace kestrel::clocks
