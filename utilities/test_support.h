// Fixtures of the utility tests: a short-named scratch directory with a data directory and diskette
// directories, a Host on a virtual terminal with the drive settings, and whole-directory reads.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/host.h"
#include "foundation/term/virtual_terminal.h"
#include "shell/session.h"
#include "utilities/register.h"

namespace kestrel::utilities::testing {

namespace fs = std::filesystem;

// Short, so that typed paths fit the 30-column inputs.
struct Scratch {
  fs::path path;
  Scratch() {
    static std::atomic<int> n{0};
    path = fs::temp_directory_path() / ("kut" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(path);
    fs::create_directories(path / "data");
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path operator/(const std::string& rel) const { return path / rel; }
};

inline void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string get(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every plain file directly in `dir`, by name.
inline std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = get(e.path());
  }
  return out;
}

// Whether `text` is anywhere on the screen.
inline bool on_screen(Host& host, std::string_view text) {
  for (int r = 0; r < 25; ++r) {
    if (host.screen().row_text(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// A Host on `data` with a virtual terminal, the session declared and the utilities registered; `settings`
// are the drive settings.
inline std::unique_ptr<Host> make_host(const fs::path& data,
                                       std::map<std::string, std::string, std::less<>> settings) {
  HostOptions o;
  o.data_dir = data;
  settings["KESTREL_PRINTER"] = (data / "PRINTER.PRN").string();
  o.settings = dos::fixed_settings(std::move(settings));
  o.terminal = std::make_unique<VirtualTerminal>();
  o.clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(632'000'000)); };
  auto host = std::make_unique<Host>(std::move(o));
  shell::declare_session(*host);
  register_utilities(*host);
  return host;
}

}  // namespace kestrel::utilities::testing
