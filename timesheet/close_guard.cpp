#include "timesheet/close_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "catalog/tables.h"
#include "timesheet/table_data.h"

namespace kestrel::timesheet {

namespace {

namespace fs = std::filesystem;

// The tables a close changes; a year archive is added to the marker when the close comes to it.
constexpr const char* kChanged[] = {"TNAMEM", "TACARDS", "TASCHED", "TAHIST", "TASHEET"};
constexpr const char* kHeader = "KESTREL PERIOD CLOSE";

struct Marker {
  std::string phase;                 // "changing" or "rebuilding"
  std::vector<std::string> restore;  // tables to put back from their copies
  std::vector<std::string> created;  // tables the close made, to remove
};

fs::path marker_path(Host& host) {
  return host.data_dir() / kCloseMarker;
}

[[noreturn]] void fail(const fs::path& p, const char* what) {
  throw std::runtime_error(std::string("Cannot ") + what + " " + p.string() + ": " + std::strerror(errno));
}

void sync_dir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(dir, "open");
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) fail(dir, "flush");
}

// Written beside, flushed, then renamed over the marker: a marker is whole or absent.
void write_marker(Host& host, const Marker& m) {
  std::ostringstream out;
  out << kHeader << "\nphase " << m.phase << "\n";
  for (const std::string& t : m.restore) out << "restore " << t << "\n";
  for (const std::string& t : m.created) out << "created " << t << "\n";
  const std::string bytes = out.str();
  const fs::path target = marker_path(host);
  const fs::path temp = target.string() + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(temp, "create");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      fail(temp, "write");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail(temp, "flush");
  }
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail(target, "write");
  sync_dir(host.data_dir());
}

std::optional<Marker> read_marker(Host& host) {
  std::ifstream in(marker_path(host));
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    throw std::runtime_error(marker_path(host).string() + " is not a period close marker");
  }
  Marker m;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    const std::string word = line.substr(0, sp), arg = line.substr(sp + 1);
    if (word == "phase") m.phase = arg;
    if (word == "restore") m.restore.push_back(arg);
    if (word == "created") m.created.push_back(arg);
  }
  return m;
}

void remove_marker(Host& host) {
  std::error_code ec;
  fs::remove(marker_path(host), ec);
  if (ec) throw std::runtime_error("Cannot remove " + marker_path(host).string() + ": " + ec.message());
  sync_dir(host.data_dir());
}

// The catalogue's indexes of a table put back from its copy, rebuilt from their key texts.
void rebuild_indexes(Host& host, const std::string& table) {
  const catalog::TableSpec* spec = catalog::find_table(table);
  if (spec == nullptr) return;
  db::WorkArea& a = host.db().select(0);
  a.open(spec->name, db::OpenOptions::exclusive_use(true));
  for (const catalog::IndexSpec* ix : spec->attached_indexes()) {
    a.create_index(host.resolve(ix->file, "NTX").string(), host.key_expr(ix->key), ix->unique);
  }
  a.close();
}

void roll_back(Host& host, const Marker& m) {
  host.db().close_all();
  for (const std::string& t : m.created) host.dos().erase(t + ".DBF");
  for (const std::string& t : m.restore) host.dos().copy(t + ".SAV", t + ".DBF");
  sync_dir(host.data_dir());
  for (const std::string& t : m.restore) rebuild_indexes(host, t);
  remove_marker(host);
}

void rebuild(Host& host, const std::function<void()>& reindex) {
  host.db().close_all();
  if (reindex) {
    reindex();
  } else {
    catalog::reindex_all(host);
  }
  host.db().close_all();
}

}  // namespace

Recovery recover_interrupted_close(Host& host) {
  const std::optional<Marker> m = read_marker(host);
  if (!m) return Recovery::kNone;
  if (m->phase == "rebuilding") {
    rebuild(host, {});
    remove_marker(host);
    return Recovery::kCompleted;
  }
  roll_back(host, *m);
  return Recovery::kRolledBack;
}

int save_copies(Host& host) {
  recover_interrupted_close(host);
  host.db().close_all();
  const int n = host.dos().copy("*.DBF", "*.SAV");
  sync_dir(host.data_dir());
  return n;
}

CloseOutcome close_period(Host& host, CloseDialog& dialog, CloseScope scope, std::string_view comp,
                          const std::function<void()>& reindex, const CloseHooks& hooks) {
  auto at = [&hooks](std::string_view point) {
    if (hooks.at) hooks.at(point);
  };
  Marker marker{"changing", {std::begin(kChanged), std::end(kChanged)}, {}};
  write_marker(host, marker);
  CloseOutcome outcome;
  try {
    HostPeriodCloseTables::Hooks th;
    th.before_change = [&at] { at("change"); };
    th.before_archive = [&](const std::string& name, bool exists) {
      // The archive's own copy was taken with the others when it existed; a new one is simply removed.
      (exists ? marker.restore : marker.created).push_back(name);
      write_marker(host, marker);
    };
    HostPeriodCloseTables tables(host, th);
    outcome = end_of_period(tables, dialog, scope, comp);
    at("changed");
    tables.finish();
  } catch (...) {
    roll_back(host, marker);
    throw;
  }
  if (outcome == CloseOutcome::kRefused) {
    remove_marker(host);
    return outcome;
  }
  marker.phase = "rebuilding";
  write_marker(host, marker);
  at("committed");
  rebuild(host, reindex);
  at("rebuilt");
  remove_marker(host);
  return outcome;
}

}  // namespace kestrel::timesheet
