// Small helpers shared by the DOS layer's source files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/value/text.h"

namespace kestrel::dos::internal {

using kestrel::upper;
// Trims blanks, tabs and line ends.
inline std::string trim(std::string_view s) {
  return kestrel::trim(s, kWhitespace);
}
// The name on disk of `name` in `dir`, found case-blind (an exact match first); nullopt when none.
std::optional<std::string> find_name(const std::filesystem::path& dir, const std::string& name);
// True when `path` is `root` or lies below it (both taken as they are, compared name by name).
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root);
// Writes everything, retrying interrupted writes; 0 or the errno of the failure.
int write_all(int fd, const char* data, size_t size);
// Creates a new file with a temporary name in `dir`; the descriptor (or -1 with errno set) and its path.
int create_temp(const std::filesystem::path& dir, std::filesystem::path& path);

}  // namespace kestrel::dos::internal
