// File names as the stored texts give them ("tnamem", "persnl.ntx") turned into paths on disk.
#include "foundation/db/paths.h"

#include <system_error>

namespace kestrel::db {

namespace {

std::filesystem::path find_in(const std::filesystem::path& dir, const std::string& filename) {
  std::error_code ec;
  std::filesystem::path exact = dir / filename;
  if (std::filesystem::is_regular_file(exact, ec)) return exact;
  std::filesystem::path up = dir / upper(filename);
  if (std::filesystem::is_regular_file(up, ec)) return up;
  std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (iequals(n, filename) && it->is_regular_file(ec)) return dir / n;
  }
  return up;
}

}  // namespace

std::filesystem::path find_file(const std::filesystem::path& dir, std::string_view name,
                                std::string_view ext) {
  std::filesystem::path given(name);
  std::string filename = given.filename().string();
  if (filename.find('.') == std::string::npos && !ext.empty()) filename += "." + std::string(ext);
  std::filesystem::path where = given.is_absolute() ? given.parent_path() : dir / given.parent_path();
  return find_in(where, filename);
}

std::filesystem::path sibling_file(const std::filesystem::path& file, std::string_view ext) {
  return find_in(file.parent_path(), file.stem().string() + "." + std::string(ext));
}

Resolver directory_resolver(std::filesystem::path dir) {
  return [dir = std::move(dir)](std::string_view name, std::string_view ext) {
    return find_file(dir, name, ext);
  };
}

}  // namespace kestrel::db
