// The DOS layer: drives and DOS-style paths over the host file system, file services, raw file I/O in blocks, and
// DOS command lines run in-process.
#include "foundation/dos/dos.h"

#include <unistd.h>

#include <cctype>

#include "foundation/dos/internal.h"

namespace kestrel::dos {

namespace fs = std::filesystem;
using internal::find_name;
using internal::lies_under;
using internal::trim;
using internal::upper;

namespace {

std::optional<uint64_t> size_setting(const SettingLookup& settings, const std::string& name) {
  std::string text = settings ? trim(settings(name).value_or("")) : "";
  if (text.empty()) return std::nullopt;
  bool digits = text.size() <= 19;
  for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (!digits) throw DosError(kInvalidData, name + " must be a number of bytes, not \"" + text + "\"");
  return std::stoull(text);
}

std::string join_upper(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '\\';
    out += upper(p);
  }
  return out;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

constexpr std::string_view kDisketteMark = "{n}";

fs::path diskette_dir(const std::string& pattern, int number) {
  std::string dir = pattern;
  for (size_t at = dir.find(kDisketteMark); at != std::string::npos; at = dir.find(kDisketteMark, at))
    dir.replace(at, kDisketteMark.size(), std::to_string(number));
  return fs::path(dir).lexically_normal();
}

}  // namespace

Dos::Dos(SettingLookup settings, const fs::path& start_dir, const fs::path& program)
    : settings_(std::move(settings)) {
  for (char letter : {'A', 'B'}) {
    std::string key = std::string("KESTREL_DRIVE_") + letter;
    std::string dir = settings_ ? trim(settings_(key).value_or("")) : "";
    Drive& d = drive(letter);
    if (!dir.empty()) d.root = fs::absolute(dir).lexically_normal();
    if (dir.find(kDisketteMark) != std::string::npos) {
      d.pattern = fs::absolute(dir).string();
      d.root = diskette_dir(d.pattern, 1);
    }
    d.capacity = size_setting(settings_, key + "_SIZE");
  }
  drive('C').root = "/";
  std::error_code ec;
  fs::path start = fs::weakly_canonical(fs::absolute(start_dir.empty() ? fs::current_path() : start_dir), ec);
  for (const fs::path& part : start.relative_path()) {
    if (!part.empty()) drive('C').cwd.push_back(part.string());
  }
  fs::path prog = program;
  if (prog.empty()) prog = fs::read_symlink("/proc/self/exe", ec);
  program_ = prog.empty() ? "" : to_dos(fs::absolute(prog));
}

Dos::~Dos() {
  for (auto& [number, handle] : handles_) ::close(handle.fd);
}

const Dos::Drive& Dos::drive(char letter) const {
  return drives_[static_cast<size_t>(letter - 'A')];
}
Dos::Drive& Dos::drive(char letter) {
  return drives_[static_cast<size_t>(letter - 'A')];
}

bool Dos::drive_ready(char letter) const {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter == 'C') return true;
  if (letter != 'A' && letter != 'B') return false;
  std::error_code ec;
  return !drive(letter).root.empty() && fs::is_directory(drive(letter).root, ec);
}

std::optional<uint64_t> Dos::capacity(char letter) const {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter != 'A' && letter != 'B') return std::nullopt;
  return drive(letter).capacity;
}

bool Dos::per_diskette(char letter) const {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return (letter == 'A' || letter == 'B') && !drive(letter).pattern.empty();
}

void Dos::set_diskette(char letter, int number) {
  if (!per_diskette(letter)) return;
  Drive& d = drive(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  d.root = diskette_dir(d.pattern, number);
  d.cwd.clear();
}

fs::path Dos::ready_root(char letter) const {
  if (letter < 'A' || letter > 'C') {
    throw DosError(kInvalidDrive, std::string("Invalid drive specification ") + letter + ":");
  }
  if (!drive_ready(letter)) throw DosError(kDriveNotReady, std::string("Drive ") + letter + ": is not ready");
  return drive(letter).root;
}

void Dos::set_current_drive(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  ready_root(letter);
  current_ = letter;
}

std::string Dos::curdir(char letter) const {
  letter = letter == 0 ? current_ : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'C') return "";
  return join_upper(drive(letter).cwd);
}

Dos::Parsed Dos::parse(std::string_view text) const {
  std::string s = trim(text);
  std::string_view rest = s;
  char letter = current_;
  if (rest.size() >= 2 && rest[1] == ':') {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    rest.remove_prefix(2);
  }
  if (letter < 'A' || letter > 'C') {
    throw DosError(kInvalidDrive, "Invalid drive specification in \"" + s + "\"");
  }
  Parsed p{letter, {}, rest.empty() || is_separator(rest.back())};
  if (rest.empty() || !is_separator(rest.front())) p.parts = drive(letter).cwd;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !is_separator(rest[j])) ++j;
    std::string_view name = rest.substr(i, j - i);
    bool last = j >= rest.size();
    i = j + 1;
    if (name.empty() || name == ".") {
      if (last && name == ".") p.dir_form = true;
      continue;
    }
    if (name == "..") {
      if (p.parts.empty()) {
        throw DosError(kPathNotFound, "Path not found: \"" + s + "\" goes above the root of drive " +
                                          std::string(1, letter) + ":");
      }
      p.parts.pop_back();
      if (last) p.dir_form = true;
      continue;
    }
    for (char c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == ':') {
        throw DosError(kPathNotFound, "Path not found: \"" + s + "\" is not a valid name");
      }
    }
    p.parts.emplace_back(name);
  }
  return p;
}

fs::path Dos::resolve(const Parsed& p) const {
  fs::path root = ready_root(p.drive);
  fs::path host = root;
  bool missing = false;
  for (const std::string& part : p.parts) {
    if (!missing) {
      std::optional<std::string> found = find_name(host, part);
      if (found) {
        host /= *found;
        continue;
      }
      missing = true;
    }
    host /= upper(part);
  }
  if (p.drive != 'C') {
    // A link inside a diskette directory must not lead the path out of it.
    std::error_code ec;
    fs::path real_root = fs::canonical(root, ec);
    fs::path real = fs::weakly_canonical(host, ec);
    if (ec || !lies_under(real, real_root)) {
      throw DosError(kAccessDenied, "Access denied: " + dos_form(p) + " lies outside drive " +
                                        std::string(1, p.drive) + ":");
    }
  }
  return host;
}

std::string Dos::dos_form(const Parsed& p) const {
  return std::string(1, p.drive) + ":\\" + join_upper(p.parts);
}

std::string Dos::said(const Parsed& p) const {
  if (p.drive != 'C') return dos_form(p);
  try {
    return resolve(p).string();
  } catch (const DosError&) {
    return dos_form(p);
  }
}

std::string Dos::said_path(std::string_view dos_path) const {
  try {
    return said(parse(dos_path));
  } catch (const DosError&) {
    return std::string(dos_path);
  }
}

std::string Dos::said_host(const fs::path& host) const {
  const std::string dos = to_dos(host);
  return dos.compare(0, 3, "C:\\") == 0 ? fs::absolute(host).lexically_normal().string() : dos;
}

std::string Dos::said_in(const Parsed& dir, const std::string& name) const {
  Parsed p = dir;
  p.parts.push_back(name);
  p.dir_form = false;
  return said(p);
}

fs::path Dos::host_path(std::string_view dos_path) const {
  return resolve(parse(dos_path));
}

std::string Dos::full_path(std::string_view dos_path) const {
  return dos_form(parse(dos_path));
}

std::string Dos::to_dos(const fs::path& host) const {
  fs::path abs = fs::absolute(host).lexically_normal();
  if (!abs.has_filename() && abs.has_relative_path()) abs = abs.parent_path();
  auto below = [&](const fs::path& root) -> std::optional<std::string> {
    if (root.empty() || !lies_under(abs, root)) return std::nullopt;
    std::vector<std::string> parts;
    for (const fs::path& part : abs.lexically_relative(root)) {
      if (!part.empty() && part != ".") parts.push_back(part.string());
    }
    return join_upper(parts);
  };
  for (char letter : {'A', 'B'}) {
    const fs::path& root = drive(letter).root;
    if (root.empty()) continue;
    std::error_code ec;
    fs::path real_root = fs::canonical(root, ec);
    for (const fs::path& r : {root, real_root}) {
      if (auto rel = below(r)) return std::string(1, letter) + ":\\" + *rel;
    }
  }
  std::vector<std::string> parts;
  for (const fs::path& part : abs.relative_path()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  return "C:\\" + join_upper(parts);
}

void Dos::change_dir(std::string_view path) {
  Parsed p = parse(path);
  fs::path host = resolve(p);
  std::error_code ec;
  if (!fs::is_directory(host, ec)) throw DosError(kPathNotFound, "Path not found: " + said(p));
  // Keep the names as the disk spells them, so the directory is found again exactly.
  std::vector<std::string> names;
  fs::path at = drive(p.drive).root;
  for (const std::string& part : p.parts) {
    std::string name = find_name(at, part).value_or(part);
    names.push_back(name);
    at /= name;
  }
  drive(p.drive).cwd = std::move(names);
}

void Dos::set_default(std::string_view path) {
  Parsed p = parse(path);
  ready_root(p.drive);
  change_dir(path);
  current_ = p.drive;
}

std::optional<Dos::Limit> Dos::limit_for(const fs::path& host) const {
  for (char letter : {'A', 'B'}) {
    const Drive& d = drive(letter);
    if (d.root.empty() || !d.capacity) continue;
    std::error_code ec;
    fs::path real_root = fs::canonical(d.root, ec);
    if (ec) continue;
    fs::path real = fs::weakly_canonical(host, ec);
    if (!ec && lies_under(real, real_root)) return Limit{real_root, *d.capacity};
  }
  return std::nullopt;
}

uint64_t Dos::free_under(const Limit& limit) const {
  uint64_t used = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(limit.root, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->is_regular_file(sec) && !it->is_symlink(sec)) used += it->file_size(sec);
  }
  return limit.capacity > used ? limit.capacity - used : 0;
}

uint64_t Dos::free_space(char letter) const {
  letter = letter == 0 ? current_ : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  fs::path root = ready_root(letter);
  if (auto limit = limit_for(root)) return free_under(*limit);
  std::error_code ec;
  fs::path where = letter == 'C' ? resolve(Parsed{'C', drive('C').cwd, true}) : root;
  fs::space_info info = fs::space(where, ec);
  if (ec) info = fs::space(root, ec);
  return ec ? 0 : info.available;
}

}  // namespace kestrel::dos
