#include "utilities/restore_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "catalog/table_run.h"
#include "foundation/db/fileio.h"
#include "foundation/db/paths.h"
#include "foundation/db/transaction.h"
#include "foundation/value/text.h"
#include "utilities/transfer.h"

namespace kestrel::utilities {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "KESTREL RESTORE\n";
constexpr std::string_view kCopying = "copying";

[[noreturn]] void fail(const fs::path& p, const char* what) {
  throw std::runtime_error(std::string("Cannot ") + what + " " + p.string() + ": " + std::strerror(errno));
}

void sync_path(const fs::path& p, int flags) {
  const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  if (fd < 0) fail(p, "open");
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) fail(p, "flush");
}

void sync_dir(const fs::path& dir) {
  sync_path(dir, O_RDONLY | O_DIRECTORY);
}

// The plain files directly in `dir` (no links followed), by name.
std::vector<fs::path> plain_files(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (fs::is_regular_file(it->symlink_status(sec)) && !sec) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool is_table_file(const fs::path& p) {
  const std::string ext = upper(p.extension().string());
  return ext == ".DBF" || ext == ".DBT" || ext == ".NTX";
}

// The memo file a staged table needs and that neither the set (`names`) nor `dir` has; empty when none.
std::string missing_memo(const fs::path& staging, const fs::path& dir,
                         const std::vector<std::string>& names) {
  auto in_set = [&](const std::string& file) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return iequals(n, file); });
  };
  for (const std::string& name : names) {
    const fs::path p(name);
    if (!iequals(p.extension().string(), ".DBF")) continue;
    if (!has_memo_file(staging / name)) continue;
    const std::string memo = upper(p.stem().string()) + ".DBT";
    std::error_code ec;
    if (!in_set(memo) && !fs::exists(db::find_file(dir, memo, ""), ec)) return memo;
  }
  return {};
}

// The phase a marker names; nullopt when there is no marker or it is empty (a run that wrote nothing yet),
// "" when it is not a whole marker.
std::optional<std::string> read_phase(const fs::path& marker) {
  std::ifstream in(marker, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return std::nullopt;
  const std::string word = std::string(kHeader) + "phase ";
  if (text.rfind(word, 0) != 0 || text.back() != '\n') return std::string();
  return text.substr(word.size(), text.size() - word.size() - 1);
}

void remove_staging(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir / kRestoreStaging, ec);
  if (ec) throw std::runtime_error("Cannot remove " + (dir / kRestoreStaging).string() + ": " + ec.message());
  sync_dir(dir);
}

void empty_marker(int fd, const fs::path& dir) {
  if (::ftruncate(fd, 0) != 0 || ::fsync(fd) != 0) fail(dir / kRestoreMarker, "write");
}

// Resolves what a run that no longer holds the marker left; the caller holds the marker's lock (`fd`) and
// finds it empty afterwards. Whatever the run was doing, its staged files never were the directory's own:
// the put-in-place is a transaction of its own, which the table engine's recovery finishes or undoes.
RestoreRecovery resolve_locked(const fs::path& dir, int fd) {
  const std::optional<std::string> phase = read_phase(dir / kRestoreMarker);
  std::error_code ec;
  if (!phase && !fs::exists(dir / kRestoreStaging, ec)) return RestoreRecovery::kNone;
  remove_staging(dir);
  empty_marker(fd, dir);
  return phase ? RestoreRecovery::kRolledBack : RestoreRecovery::kNone;
}

int lock_file(const fs::path& p, bool create) {
  const int fd = ::open(p.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
  if (fd < 0) fail(p, "open");
  if (!db::lock_whole_file(fd, db::Share::kExclusive, p)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The marker goes while its lock is still held.
void remove_marker(const fs::path& dir) {
  if (::unlink((dir / kRestoreMarker).c_str()) != 0 && errno != ENOENT) fail(dir / kRestoreMarker, "remove");
  sync_dir(dir);
}

// The note naming a target outside the data directory: written into a temporary file of the table engine's
// beside it (one a kill leaves is removed by the next start), flushed, renamed into place.
void write_note(const fs::path& note, const fs::path& target) {
  const std::string text = fs::absolute(target).string() + "\n";
  db::File temp = db::File::create_temp_beside(note);
  temp.write_at(text.data(), text.size(), 0);
  temp.replace(note);
}

void remove_note(const fs::path& note) {
  if (::unlink(note.c_str()) != 0 && errno != ENOENT) fail(note, "remove");
  sync_dir(note.parent_path());
}

}  // namespace

RestoreSet::RestoreSet(fs::path dir, fs::path home, RestoreHooks hooks)
    : dir_(std::move(dir)), hooks_(std::move(hooks)) {
  std::error_code ec;
  if (!home.empty() && !fs::equivalent(dir_, home, ec)) note_ = home / kRestoreNote;
  // The note before the marker: a run cut off as soon as its marker is in the target is resolved by the next
  // start on the data directory. When another program holds the marker, the note stays: that program may be
  // a restore from this same directory, which needs it, and the next start finds nothing of this run there.
  if (!note_.empty()) write_note(note_, dir_);
  marker_fd_ = lock_file(dir_ / kRestoreMarker, true);
  if (marker_fd_ < 0)
    throw RestoreBusy(std::string(kRestoreMarker) + ": " + db::in_use_text(dir_ / kRestoreMarker));
  try {
    if (hooks_.at) hooks_.at("marked");
    resolve_locked(dir_, marker_fd_);
    for (const fs::path& p : plain_files(dir_)) {
      if (!is_table_file(p)) continue;
      const int fd = lock_file(p, false);
      if (fd < 0) throw RestoreBusy(upper(p.filename().string()) + ": " + db::in_use_text(p));
      locks_.push_back(fd);
    }
    write_marker(kCopying);
    if (!fs::create_directory(dir_ / kRestoreStaging)) fail(dir_ / kRestoreStaging, "create");
    sync_dir(dir_);
  } catch (...) {
    // Nothing of this run reached the directory's files.
    try {
      finish();
    } catch (...) {
    }
    release();
    throw;
  }
  open_ = true;
}

RestoreSet::~RestoreSet() {
  try {
    abandon();
  } catch (...) {
    // The next start resolves what is left.
  }
  release();
}

fs::path RestoreSet::staged(std::string_view name) const {
  return dir_ / kRestoreStaging / upper(name);
}

void RestoreSet::write_marker(std::string_view phase) {
  const std::string text = std::string(kHeader) + "phase " + std::string(phase) + "\n";
  if (::ftruncate(marker_fd_, 0) != 0 ||
      ::pwrite(marker_fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    fail(dir_ / kRestoreMarker, "write");
  if (::fsync(marker_fd_) != 0) fail(dir_ / kRestoreMarker, "flush");
  sync_dir(dir_);
}

void RestoreSet::commit(Host& host) {
  if (!open_) return;
  const fs::path staging = dir_ / kRestoreStaging;
  std::vector<std::string> names;
  for (const fs::path& p : plain_files(staging)) names.push_back(p.filename().string());
  if (const std::string memo = missing_memo(staging, dir_, names); !memo.empty()) throw RestoreMissing(memo);
  if (hooks_.at) hooks_.at("staged");
  // One transaction over the directory: every file in place and the indexes rebuilt, or none of it.
  const fs::path home = host.data_dir();
  // The put-in-place opens the target's tables itself, exclusively, memo files included: a memo the set
  // does not replace (HELP.DBT under a *.dbf set) would still be held by this run's own lock. The marker
  // stays locked, so no other restore starts.
  for (int fd : locks_) ::close(fd);
  locks_.clear();
  host.set_data_dir(dir_);
  try {
    catalog::TableRun run(host, "restore");
    catalog::restore_files(host, staging, names);
    run.commit();
  } catch (...) {
    host.set_data_dir(home);
    throw;
  }
  host.set_data_dir(home);
  open_ = false;
  if (hooks_.at) hooks_.at("committed");
  finish();
}

void RestoreSet::abandon() {
  if (!open_) return;
  open_ = false;
  finish();
}

// The staging directory, then the marker, then the note: each step leaves what the next start needs.
void RestoreSet::finish() {
  remove_staging(dir_);
  remove_marker(dir_);
  if (!note_.empty()) remove_note(note_);
}

void RestoreSet::release() {
  for (int fd : locks_) ::close(fd);
  locks_.clear();
  if (marker_fd_ >= 0) ::close(marker_fd_);
  marker_fd_ = -1;
}

RestoreRecovery recover_interrupted_restore(const fs::path& dir) {
  std::error_code ec;
  const fs::path note = dir / kRestoreNote;
  if (fs::exists(note, ec)) {
    std::ifstream in(note, std::ios::binary);
    std::string target;
    std::getline(in, target);
    // A target that is gone has nothing left to resolve.
    if (target.empty() || !fs::is_directory(target, ec) || fs::equivalent(target, dir, ec)) {
      remove_note(note);
    } else if (recover_interrupted_restore(target) != RestoreRecovery::kBusy) {
      db::recover(target);
      remove_note(note);
    }
  }
  if (!fs::exists(dir / kRestoreMarker, ec) && !fs::exists(dir / kRestoreStaging, ec))
    return RestoreRecovery::kNone;
  const int fd = lock_file(dir / kRestoreMarker, true);
  if (fd < 0) return RestoreRecovery::kBusy;
  try {
    const RestoreRecovery r = resolve_locked(dir, fd);
    remove_marker(dir);
    ::close(fd);
    return r;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace kestrel::utilities
