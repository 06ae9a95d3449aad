// Transactions over the files of one data directory, kept by a rollback journal.
#include "foundation/db/transaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "foundation/db/error.h"

namespace kestrel::db {

namespace fs = std::filesystem;

namespace {

// Original bytes are journaled in chunks of this size: one flush of the journal covers a run of changes.
constexpr uint64_t kChunk = 64 * 1024;
constexpr uint64_t kAhead = 16;      // chunks journaled at once for a file changed front to back...
constexpr uint64_t kMaxAhead = 256;  // ...growing with the run already journaled, up to 16 MB
constexpr std::string_view kMagic = "KESTREL JOURNAL 1\n";
constexpr const char* kKeptPrefix = "~KSJ";

thread_local Transaction* t_current = nullptr;
Transaction::Hook g_hook = nullptr;

void at(const char* point) {
  if (g_hook != nullptr) g_hook(point);
}

uint64_t checksum(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
  return h;
}

void put_le(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint64_t get_le(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

void sync_dir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A name a journal may hold: a plain file of its own directory.
bool plain_name(std::string_view n) {
  return !n.empty() && n.size() < 256 && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\\') == std::string_view::npos && n.find('\0') == std::string_view::npos;
}

struct Entry {
  char type;  // 'H' header, 'L' original length, 'B' original bytes, 'R' replaced (kept), 'N' created
  std::string name;
  uint64_t a = 0;
  std::string data;
};

// The whole records of a journal; a torn last record (cut off by a crash before its flush) is dropped, as
// the change it would have covered was never made.
std::vector<Entry> parse(std::string_view j) {
  std::vector<Entry> out;
  if (j.substr(0, kMagic.size()) != kMagic) return out;
  size_t p = kMagic.size();
  while (p + 1 + 2 <= j.size()) {
    const size_t start = p;
    Entry e;
    e.type = j[p];
    const size_t nlen = get_le(j.data() + p + 1, 2);
    p += 3;
    if (p + nlen + 8 + 4 > j.size()) break;
    e.name.assign(j.data() + p, nlen);
    p += nlen;
    e.a = get_le(j.data() + p, 8);
    const size_t dlen = get_le(j.data() + p + 8, 4);
    p += 12;
    if (p + dlen + 8 > j.size()) break;
    e.data.assign(j.data() + p, dlen);
    p += dlen;
    if (get_le(j.data() + p, 8) != checksum(j.substr(start, p - start))) break;
    p += 8;
    out.push_back(std::move(e));
  }
  return out;
}

std::string read_all(const File& f) {
  std::string bytes(f.size(), '\0');
  bytes.resize(f.read_at(bytes.data(), bytes.size(), 0));
  return bytes;
}

bool try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return false;
  }
  return true;
}

// Removes the temporary files no running program holds: those of killed builds and the kept originals of a
// committed run.
void remove_stale_temporaries(const fs::path& dir) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 3 || name.compare(0, 3, "~KS") != 0 || !e.is_regular_file(ec)) continue;
    if (name.compare(0, 4, kKeptPrefix) == 0 && fs::exists(dir / kJournalName, ec)) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (try_lock(fd)) ::unlink(e.path().c_str());
    ::close(fd);
  }
}

// Puts the files named by the journal `j` (locked by the caller) back, then removes it.
RecoveryReport undo(const fs::path& dir, File& j) {
  RecoveryReport r;
  const std::vector<Entry> entries = parse(read_all(j));
  for (const Entry& e : entries) {
    if (e.type == 'H') r.run = e.name;
    const bool kept_ok = e.type != 'R' || (plain_name(e.data) && e.data.compare(0, 4, kKeptPrefix) == 0);
    if ((e.type != 'H' && !plain_name(e.name)) || !kept_ok) {
      r.kind = RecoveryReport::Kind::kRefused;
      r.message = (dir / kJournalName).string() + ": names a file outside the data directory, not followed: " +
                  (kept_ok ? e.name : e.data);
      return r;
    }
  }
  // Every file the journal names is locked before anything changes.
  std::map<std::string, File> files;
  std::vector<std::pair<dev_t, ino_t>> locked;  // a replaced original may still have its old name as well
  auto lock = [&](const std::string& name) -> std::optional<std::string> {
    struct stat st;
    if (files.count(name) != 0 || ::stat((dir / name).c_str(), &st) != 0) return std::nullopt;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    const bool again = std::find(locked.begin(), locked.end(), id) != locked.end();
    try {
      files.emplace(name, File::open(dir / name, true, again ? Share::kNone : Share::kExclusive));
    } catch (const OpenError& err) {
      return err.what();
    }
    locked.push_back(id);
    return std::nullopt;
  };
  for (const Entry& e : entries) {
    if (e.type == 'H') continue;
    std::optional<std::string> err = lock(e.name);
    if (!err && e.type == 'R') err = lock(e.data);
    if (err) {
      r.kind = RecoveryReport::Kind::kRefused;
      r.message = *err;
      return r;
    }
  }
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    const fs::path path = dir / e->name;
    auto f = files.find(e->name);
    switch (e->type) {
      case 'B':
        if (f != files.end()) f->second.write_at(e->data.data(), e->data.size(), e->a);
        break;
      case 'L':
        if (f != files.end()) f->second.truncate(e->a);
        break;
      case 'R': {
        auto kept = files.find(e->data);
        if (kept == files.end()) break;
        if (::rename((dir / e->data).c_str(), path.c_str()) != 0) {
          throw Error("Cannot put back " + path.string() + ": " + std::strerror(errno));
        }
        ::unlink((dir / e->data).c_str());  // still there when both names were one file
        File back = std::move(kept->second);
        files.erase(kept);
        files.insert_or_assign(e->name, std::move(back));
        break;
      }
      case 'N':
        if (f != files.end()) files.erase(f);
        ::unlink(path.c_str());
        break;
      default:
        break;
    }
  }
  for (auto& [name, f] : files) {
    if (::fsync(f.fd()) != 0) throw OpenError(dir / name, "cannot flush to disk");
  }
  sync_dir(dir);
  ::unlink((dir / kJournalName).c_str());
  sync_dir(dir);
  r.kind = RecoveryReport::Kind::kRolledBack;
  return r;
}

}  // namespace

Transaction* Transaction::current() {
  return t_current;
}

void Transaction::set_hook(Hook hook) {
  g_hook = hook;
}

Transaction::Transaction(const fs::path& dir, std::string_view run) : dir_(dir) {
  if (t_current != nullptr) {
    std::error_code ec;
    if (!fs::equivalent(t_current->dir_, dir_, ec)) {
      throw Error("A run on " + t_current->dir_.string() + " is still in progress");
    }
    outer_ = t_current;
    return;
  }
  const RecoveryReport r = recover(dir_);
  if (r.kind == RecoveryReport::Kind::kLive || r.kind == RecoveryReport::Kind::kRefused) throw Error(r.message);
  journal_ = File::create_new(dir_ / kJournalName, 0600);
  pending_ = detail::journal_start(run);
  write_out();
  sync_dir(dir_);
  previous_ = t_current;
  t_current = this;
}

Transaction::~Transaction() {
  if (outer_ != nullptr || done_) return;
  try {
    rollback();
  } catch (...) {
    // The journal stays; the next start rolls back.
    end();
  }
}

void Transaction::end() {
  if (t_current == this) t_current = previous_;
  done_ = true;
}

namespace detail {

std::string journal_record(char type, std::string_view name, uint64_t a, std::string_view data) {
  std::string out;
  out.reserve(1 + 2 + name.size() + 12 + data.size() + 8);
  out.push_back(type);
  put_le(out, name.size(), 2);
  out.append(name);
  put_le(out, a, 8);
  put_le(out, data.size(), 4);
  out.append(data);
  put_le(out, checksum(out), 8);
  return out;
}

std::string journal_start(std::string_view run) {
  return std::string(kMagic) + journal_record('H', run, 0, {});
}

}  // namespace detail

void Transaction::record(char type, std::string_view name, uint64_t a, std::string_view data) {
  pending_ += detail::journal_record(type, name, a, data);
}

void Transaction::write_out() {
  if (broken_) throw Error(journal_.path().string() + ": the journal could not be written; nothing more is changed");
  if (pending_.empty()) return;
  const std::string bytes = std::exchange(pending_, {});
  try {
    journal_.write_at(bytes.data(), bytes.size(), journal_size_);
    journal_.sync();
  } catch (...) {
    // The ranges just recorded are not covered after all: no change may follow, only the roll-back.
    broken_ = true;
    throw;
  }
  journal_size_ += bytes.size();
}

Transaction::FileState* Transaction::state_for(const fs::path& path, const File* f) {
  std::string name = path.filename().string();
  auto it = files_.find(name);
  if (it != files_.end()) return &it->second;
  std::error_code ec;
  const fs::path parent = path.parent_path();
  if (!fs::equivalent(parent.empty() ? fs::path(".") : parent, dir_, ec)) return nullptr;
  if (name == kJournalName || name.compare(0, 3, "~KS") == 0) return nullptr;
  FileState s;
  if (f != nullptr) {
    s.original = f->size();
    s.saved.assign((s.original + kChunk - 1) / kChunk, false);
    record('L', name, s.original, {});
  }
  return &files_.emplace(std::move(name), std::move(s)).first->second;
}

void Transaction::save_chunks(const File& f, FileState& s, uint64_t from, uint64_t to) {
  to = std::min(to, s.original);
  if (from >= to) return;
  std::string buf;
  const std::string name = f.path().filename().string();
  uint64_t last = (to - 1) / kChunk;
  // A run of changes going forward through a file (a scan that changes every record) is journaled ahead,
  // so that one flush of the journal covers many of its writes: when a change reaches a chunk not yet
  // journaled right after journaled ones, as many chunks again as that run holds are taken with it
  // (at least kAhead, at most kMaxAhead).
  uint64_t first = from / kChunk;
  while (first <= last && s.saved[first]) ++first;
  if (first > last) return;
  if (first > 0 && s.saved[first - 1]) {
    uint64_t run = 0;
    while (run < kMaxAhead && run < first && s.saved[first - 1 - run]) ++run;
    const uint64_t ahead = std::clamp(run, kAhead, kMaxAhead);
    last = std::max(last, std::min<uint64_t>(first + ahead, s.saved.size()) - 1);
  }
  for (uint64_t c = first; c <= last; ++c) {
    if (s.saved[c]) continue;
    const uint64_t off = c * kChunk;
    buf.resize(std::min(kChunk, s.original - off));
    buf.resize(f.read_at(buf.data(), buf.size(), off));
    record('B', name, off, buf);
    s.saved[c] = true;
  }
}

void Transaction::before_write(const File& f, uint64_t offset, uint64_t n) {
  if (outer_ != nullptr || done_ || n == 0) return;
  FileState* s = state_for(f.path(), &f);
  if (s == nullptr || s->whole) return;
  save_chunks(f, *s, offset, offset + n);
  write_out();
  at("change");
}

void Transaction::before_truncate(const File& f, uint64_t size) {
  if (outer_ != nullptr || done_) return;
  FileState* s = state_for(f.path(), &f);
  if (s == nullptr || s->whole) return;
  save_chunks(f, *s, size, s->original);
  write_out();
  at("change");
}

bool Transaction::before_replace(const fs::path& target) {
  if (outer_ != nullptr || done_) return false;
  FileState* s = state_for(target, nullptr);
  if (s == nullptr) return false;
  if (s->whole) return true;
  const std::string name = target.filename().string();
  std::error_code ec;
  if (fs::exists(target, ec)) {
    const std::string kept = kKeptPrefix + std::to_string(kept_.size() + 1) + "." + name;
    ::unlink((dir_ / kept).c_str());
    if (::link(target.c_str(), (dir_ / kept).c_str()) != 0) {
      throw OpenError(target, std::string("cannot keep the original: ") + std::strerror(errno));
    }
    kept_.push_back(kept);
    sync_dir(dir_);
    record('R', name, 0, kept);
  } else {
    record('N', name, 0, {});
  }
  s->whole = true;
  write_out();
  at("change");
  return true;
}

void Transaction::commit() {
  if (outer_ != nullptr || done_) return;
  write_out();  // throws when the journal broke: the run is rolled back instead
  for (const auto& [name, s] : files_) {
    const fs::path p = dir_ / name;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw OpenError(p, "cannot flush to disk");
  }
  sync_dir(dir_);
  at("flushed");
  if (::unlink((dir_ / kJournalName).c_str()) != 0) {
    throw OpenError(dir_ / kJournalName, std::string("cannot remove: ") + std::strerror(errno));
  }
  sync_dir(dir_);
  journal_.close();
  end();
  at("committed");
  for (const std::string& k : kept_) ::unlink((dir_ / k).c_str());
}

void Transaction::rollback() {
  if (outer_ != nullptr || done_) return;
  end();
  pending_.clear();  // changes not yet journaled were never made
  const RecoveryReport r = undo(dir_, journal_);
  journal_.close();
  if (r.kind == RecoveryReport::Kind::kRefused) throw Error(r.message);
}

RecoveryReport recover(const fs::path& dir) {
  RecoveryReport r;
  const fs::path jpath = dir / kJournalName;
  std::error_code ec;
  if (!fs::exists(jpath, ec)) {
    remove_stale_temporaries(dir);
    return r;
  }
  File j;
  try {
    j = File::open(jpath, true, Share::kNone);
  } catch (const OpenError& e) {
    r.kind = RecoveryReport::Kind::kRefused;
    r.message = e.what();
    return r;
  }
  if (!try_lock(j.fd())) {
    r.kind = RecoveryReport::Kind::kLive;
    r.message = jpath.string() + ": a run is " + in_use_text(jpath);
    return r;
  }
  r = undo(dir, j);
  if (r.kind == RecoveryReport::Kind::kRolledBack) remove_stale_temporaries(dir);
  return r;
}

void copy_file(const fs::path& from, const fs::path& to, int mode) {
  File in = File::open(from, false, Share::kNone);
  File out = File::create_temp_beside(to);
  if (mode >= 0) ::fchmod(out.fd(), static_cast<mode_t>(mode));
  try {
    std::string buf(1 << 20, '\0');
    uint64_t off = 0;
    for (;;) {
      const size_t n = in.read_at(buf.data(), buf.size(), off);
      if (n == 0) break;
      out.write_at(buf.data(), n, off);
      off += n;
    }
    out.replace(to);
  } catch (...) {
    out.discard();
    throw;
  }
}

}  // namespace kestrel::db
