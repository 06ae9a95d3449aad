// File services of the DOS layer: existence, erase, rename, copy, listings, directories, whole files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "foundation/dos/dos.h"
#include "foundation/dos/internal.h"
#include "foundation/dos/wildcard.h"

namespace kestrel::dos {

namespace fs = std::filesystem;
using internal::find_name;
using internal::trim;
using internal::upper;

namespace {

struct Found {
  std::string disk_name;
  std::string name;  // upper case
  fs::path path;
  bool directory;
};

// The entries of `dir` that match `pattern`, in name order. Names starting with "." are the host's hidden
// files and are not listed.
std::vector<Found> scan(const fs::path& dir, std::string_view pattern, bool directories) {
  std::vector<Found> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string disk = it->path().filename().string();
    if (disk.empty() || disk[0] == '.') continue;
    std::error_code sec;
    fs::file_status st = it->status(sec);
    if (sec || st.type() == fs::file_type::not_found) continue;  // a broken link
    bool is_dir = fs::is_directory(st);
    if (is_dir && !directories) continue;
    if (!name_matches(pattern, disk)) continue;
    out.push_back(Found{disk, upper(disk), it->path(), is_dir});
  }
  std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) {
    return a.name != b.name ? a.name < b.name : a.disk_name < b.disk_name;
  });
  return out;
}

DirEntry entry_of(const std::string& name, const fs::path& path) {
  DirEntry e;
  e.name = name;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return e;
  e.directory = S_ISDIR(st.st_mode);
  e.size = e.directory ? 0 : static_cast<uint64_t>(st.st_size);
  e.read_only = (st.st_mode & S_IWUSR) == 0;
  std::tm tm{};
  time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  e.date = Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  e.time = buf;
  return e;
}

int not_found_code(const fs::path& host) {
  std::error_code ec;
  return fs::is_directory(host.parent_path(), ec) ? kFileNotFound : kPathNotFound;
}

uint64_t file_size_or_zero(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return 0;
  uint64_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

}  // namespace

bool Dos::fail(int code) {
  error_ = code;
  return false;
}

bool Dos::exists(std::string_view path) const {
  try {
    Parsed p = parse(path);
    if (p.dir_form || p.parts.empty()) return false;
    if (has_wildcards(p.parts.back())) {
      std::string pattern = p.parts.back();
      p.parts.pop_back();
      return !scan(resolve(p), pattern, false).empty();
    }
    std::error_code ec;
    fs::path host = resolve(p);
    return fs::exists(host, ec) && !fs::is_directory(host, ec);
  } catch (const DosError&) {
    return false;
  }
}

bool Dos::is_directory(std::string_view path) const {
  try {
    std::error_code ec;
    return fs::is_directory(host_path(path), ec);
  } catch (const DosError&) {
    return false;
  }
}

bool Dos::erase(std::string_view path) {
  error_ = 0;
  fs::path host;
  try {
    Parsed p = parse(path);
    if (p.dir_form || p.parts.empty() || has_wildcards(p.parts.back())) return fail(kFileNotFound);
    host = resolve(p);
  } catch (const DosError& e) {
    return fail(e.code());
  }
  std::error_code ec;
  fs::file_status st = fs::symlink_status(host, ec);
  if (st.type() == fs::file_type::not_found) return fail(not_found_code(host));
  if (fs::is_directory(st)) return fail(kAccessDenied);
  if (::unlink(host.c_str()) != 0) return fail(error_from_errno(errno));
  return true;
}

bool Dos::rename(std::string_view from, std::string_view to) {
  error_ = 0;
  fs::path src, dst;
  try {
    Parsed a = parse(from), b = parse(to);
    if (a.parts.empty() || b.parts.empty() || b.dir_form) return fail(kPathNotFound);
    if (a.drive != b.drive) return fail(kNotSameDevice);
    src = resolve(a);
    dst = resolve(b);
    std::error_code ec;
    if (fs::symlink_status(src, ec).type() == fs::file_type::not_found) return fail(not_found_code(src));
    if (fs::equivalent(src, dst, ec)) {
      dst = dst.parent_path() / upper(b.parts.back());  // a new spelling of the same name
    } else if (fs::symlink_status(dst, ec).type() != fs::file_type::not_found) {
      return fail(kAccessDenied);
    } else if (!fs::is_directory(dst.parent_path(), ec)) {
      return fail(kPathNotFound);
    }
  } catch (const DosError& e) {
    return fail(e.code());
  }
  if (::rename(src.c_str(), dst.c_str()) != 0) return fail(error_from_errno(errno));
  return true;
}

int Dos::erase_matching(std::string_view pattern) {
  Parsed dir;
  std::string pat;
  split_pattern(pattern, dir, pat);
  fs::path host = resolve(dir);
  std::error_code ec;
  if (!fs::is_directory(host, ec)) throw DosError(kPathNotFound, "Path not found: " + said(dir));
  int count = 0;
  for (const Found& f : scan(host, pat, false)) {
    if (::unlink(f.path.c_str()) != 0) {
      int code = error_from_errno(errno);
      throw DosError(code, "Cannot erase " + said_in(dir, f.name) + ": " + error_text(code));
    }
    ++count;
  }
  return count;
}

int Dos::erase_plain_files(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter != 'A' && letter != 'B') {
    throw DosError(kInvalidDrive, std::string("Invalid drive specification ") + letter + ":");
  }
  const Parsed here{letter, drive(letter).cwd, true};
  const fs::path dir = resolve(here);
  int count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // symlink_status: a link is itself, never what it points at.
    if (!fs::is_regular_file(it->symlink_status(sec)) || sec) continue;
    if (::unlink(it->path().c_str()) != 0) {
      const int code = error_from_errno(errno);
      throw DosError(code, "Cannot erase " + said_in(here, upper(it->path().filename().string())) +
                               ": " + error_text(code));
    }
    ++count;
  }
  if (ec) throw DosError(kPathNotFound, "Path not found: " + said(here));
  return count;
}

void Dos::split_pattern(std::string_view text, Parsed& dir, std::string& pattern, bool* named_file) const {
  dir = parse(text);
  pattern = "*.*";
  if (named_file) *named_file = false;
  if (dir.dir_form || dir.parts.empty()) return;
  std::error_code ec;
  bool wild = has_wildcards(dir.parts.back());
  if (wild || !fs::is_directory(resolve(dir), ec)) {
    if (named_file) *named_file = !wild;
    pattern = dir.parts.back();
    dir.parts.pop_back();
  }
}

std::vector<DirEntry> Dos::list(std::string_view pattern, bool directories) const {
  Parsed dir;
  std::string pat;
  split_pattern(pattern, dir, pat);
  fs::path host = resolve(dir);
  std::error_code ec;
  if (!fs::is_directory(host, ec)) throw DosError(kPathNotFound, "Path not found: " + said(dir));
  std::vector<DirEntry> out;
  if (directories && !dir.parts.empty()) {
    if (name_matches(pat, ".")) out.push_back(entry_of(".", host));
    if (name_matches(pat, "..")) out.push_back(entry_of("..", host.parent_path()));
  }
  for (const Found& f : scan(host, pat, directories)) out.push_back(entry_of(f.name, f.path));
  return out;
}

void Dos::make_dir(std::string_view path) {
  Parsed p = parse(path);
  fs::path host = resolve(p);
  std::error_code ec;
  if (p.parts.empty() || fs::exists(host, ec)) {
    throw DosError(kAccessDenied, "Unable to create directory " + said(p) + ": it exists");
  }
  if (!fs::is_directory(host.parent_path(), ec))
    throw DosError(kPathNotFound, "Path not found: " + said(p));
  if (::mkdir(host.c_str(), 0755) != 0) {
    int code = error_from_errno(errno);
    throw DosError(code, "Unable to create directory " + said(p) + ": " + error_text(code));
  }
}

void Dos::remove_dir(std::string_view path) {
  Parsed p = parse(path);
  fs::path host = resolve(p);
  std::error_code ec;
  if (!fs::is_directory(host, ec)) throw DosError(kPathNotFound, "Path not found: " + said(p));
  if (p.parts.empty() || upper(curdir(p.drive)) == upper(dos_form(p).substr(3))) {
    throw DosError(kRemoveCurrentDir, "Attempt to remove the current directory " + said(p));
  }
  if (::rmdir(host.c_str()) != 0) {
    int code = error_from_errno(errno);
    throw DosError(code, "Unable to remove directory " + said(p) + ": " +
                             (errno == ENOTEMPTY || errno == EEXIST ? "it is not empty" : error_text(code)));
  }
}

std::string Dos::read_file(std::string_view path) const {
  Parsed p = parse(path);
  fs::path host = resolve(p);
  std::error_code ec;
  if (fs::is_directory(host, ec))
    throw DosError(kAccessDenied, "Access denied: " + said(p) + " is a directory");
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int code = errno == ENOENT ? not_found_code(host) : error_from_errno(errno);
    throw DosError(code, error_text(code) + ": " + said(p));
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      throw DosError(kReadFault, "Read fault: " + said(p));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void Dos::write_file(std::string_view path, std::string_view bytes) {
  Parsed p = parse(path);
  if (p.dir_form || p.parts.empty()) throw DosError(kPathNotFound, "Path not found: " + said(p));
  fs::path host = resolve(p);
  std::error_code ec;
  if (fs::is_directory(host, ec))
    throw DosError(kAccessDenied, "Access denied: " + said(p) + " is a directory");
  fs::path dir = host.parent_path();
  if (!fs::is_directory(dir, ec)) throw DosError(kPathNotFound, "Path not found: " + said(p));
  if (auto limit = limit_for(dir)) {
    uint64_t available = free_under(*limit) + file_size_or_zero(host);
    if (bytes.size() > available) {
      throw DosError(kDiskFull, "Disk full: " + said(p) + " needs " + std::to_string(bytes.size()) +
                                    " bytes, " + std::to_string(available) + " are free");
    }
  }
  fs::path temp;
  int fd = internal::create_temp(dir, temp);
  if (fd < 0) {
    int code = error_from_errno(errno);
    throw DosError(code, "Cannot write " + said(p) + ": " + error_text(code));
  }
  int err = internal::write_all(fd, bytes.data(), bytes.size());
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), host.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    int code = error_from_errno(err);
    throw DosError(code, "Cannot write " + said(p) + ": " + error_text(code));
  }
}

void Dos::copy_one(const fs::path& from, const fs::path& dir, const std::string& name,
                   const std::string& shown) {
  fs::path target = dir / name;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    int code = error_from_errno(errno);
    throw DosError(code, "Cannot read " + said_host(from) + ": " + error_text(code));
  }
  struct stat st {};
  ::fstat(in, &st);
  if (auto limit = limit_for(dir)) {
    uint64_t available = free_under(*limit) + file_size_or_zero(target);
    if (static_cast<uint64_t>(st.st_size) > available) {
      ::close(in);
      throw DosError(kDiskFull, "Insufficient disk space to copy " + said_host(from) + " to " + shown);
    }
  }
  fs::path temp;
  int out = internal::create_temp(dir, temp);
  if (out < 0) {
    int code = error_from_errno(errno);
    ::close(in);
    throw DosError(code, "Cannot create " + shown + ": " + error_text(code));
  }
  int err = 0;
  bool read_fault = false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      read_fault = true;
      break;
    }
    if (n == 0) break;
    err = internal::write_all(out, buf, static_cast<size_t>(n));
    if (err != 0) break;
  }
  ::close(in);
  if (err == 0 && ::fsync(out) != 0) err = errno;
  if (err == 0) {
    // DOS keeps the source's date on a copy.
    timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
  }
  if (::close(out) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    int code = read_fault ? kReadFault : error_from_errno(err);
    throw DosError(code, "Cannot copy " + said_host(from) + " to " + shown + ": " + error_text(code));
  }
}

int Dos::copy(std::string_view source, std::string_view target) {
  // Source: a pattern, a file, or a directory (all its files).
  Parsed sdir;
  std::string spat;
  bool named_file = false;
  split_pattern(source, sdir, spat, &named_file);
  std::error_code ec;
  fs::path shost = resolve(sdir);
  if (!fs::is_directory(shost, ec)) throw DosError(kPathNotFound, "Path not found: " + said(sdir));
  std::vector<Found> sources = scan(shost, spat, false);
  if (sources.empty()) {
    if (named_file) throw DosError(kFileNotFound, "File not found: " + said_in(sdir, upper(spat)));
    return 0;
  }
  // Target: a pattern, a file name, or a directory (the same names).
  Parsed tdir;
  std::string tpat;
  split_pattern(trim(target), tdir, tpat);
  fs::path thost = resolve(tdir);
  if (!fs::is_directory(thost, ec)) throw DosError(kPathNotFound, "Path not found: " + said(tdir));
  if (!has_wildcards(tpat) && sources.size() > 1) {
    throw DosError(kAccessDenied,
                   "Cannot copy several files to the one file " + said_in(tdir, upper(tpat)));
  }
  int count = 0;
  for (const Found& src : sources) {
    std::string name = copy_target_name(src.name, tpat);
    std::string disk = find_name(thost, name).value_or(name);
    std::string shown = said_in(tdir, name);
    if (fs::equivalent(src.path, thost / disk, ec)) {
      throw DosError(kAccessDenied, "File cannot be copied onto itself: " + shown);
    }
    copy_one(src.path, thost, disk, shown);
    ++count;
  }
  return count;
}

}  // namespace kestrel::dos
