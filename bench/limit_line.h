// The limit line of a batch run: the time this process takes to read the run's tables and write as many
// report bytes as the run wrote, with plain read and write calls in 64 KiB blocks. A run cannot be faster
// than this; its time over the limit line says how far from the machine's limit it is.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace kestrel::bench {

// The tables of `dir`: every .DBF file in it.
inline std::vector<std::filesystem::path> tables_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".DBF" || e.path().extension() == ".dbf") out.push_back(e.path());
  return out;
}

// Seconds to read every byte of `tables` and write `report_bytes` bytes to a new file `scratch` (removed
// afterwards), without syncing it, as the run's own report is written.
inline double limit_line_seconds(const std::vector<std::filesystem::path>& tables, size_t report_bytes,
                                 const std::filesystem::path& scratch) {
  std::vector<char> block(64 * 1024, 'x');
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto& t : tables) {
    const int fd = ::open(t.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + t.string());
    while (::read(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + scratch.string());
  for (size_t left = report_bytes; left > 0;) {
    const size_t n = left < block.size() ? left : block.size();
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) throw std::runtime_error("write failed");
    left -= n;
  }
  ::close(fd);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::filesystem::remove(scratch);
  return s;
}

}  // namespace kestrel::bench
