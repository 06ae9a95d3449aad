// The data check. Each table is read once, in record order, through a work area of a Host of its own, so
// that the index keys are computed from the catalogue's key texts exactly as the reindex computes them;
// each index file is then walked in key order against the keys its table gives.
#include "batch/data_check.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <memory>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/installer.h"
#include "foundation/db/dbf.h"
#include "foundation/db/error.h"
#include "foundation/db/ntx.h"
#include "foundation/db/paths.h"
#include "foundation/db/workarea.h"
#include "foundation/expr/expr.h"
#include "foundation/host.h"

namespace kestrel::batch {
namespace {

namespace fs = std::filesystem;

// A file that holds many faults (a table of cards indexed by another key) is named a few times, then counted.
constexpr int kFaultsPerFile = 10;

// Key texts compare case-blind and without blanks: "SOCSECNUM + DTOS(DATE)" is the card key all the same.
std::string key_text_form(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool exists_as_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

class FaultList {
 public:
  explicit FaultList(CheckReport& report) : report_(report) {}
  // Adds a fault of `file`, or only counts it once the file has had its share.
  void add(const fs::path& file, std::string what) {
    int& n = per_file_[file.string()];
    if (++n <= kFaultsPerFile) report_.faults.push_back({file, std::move(what)});
  }
  // After a file is done: says how many of its faults were left out.
  void close(const fs::path& file) {
    auto it = per_file_.find(file.string());
    if (it != per_file_.end() && it->second > kFaultsPerFile)
      report_.faults.push_back(
          {file, std::to_string(it->second - kFaultsPerFile) + " more faults of the same kind"});
  }

 private:
  CheckReport& report_;
  std::map<std::string, int> per_file_;
};

// The index files of a table that the check reads, with the keys its records give.
struct IndexPlan {
  const catalog::IndexSpec* spec;
  fs::path path;
  std::shared_ptr<db::IndexFile> file;  // null when it could not be opened
  Expr key;
  std::string expected;  // key bytes of record r at (r - 1) * key size
};

void check_index(IndexPlan& ix, uint32_t records, FaultList& faults) {
  db::IndexFile& f = *ix.file;
  try {
    f.check();
  } catch (const db::OpenError& e) {
    faults.add(ix.path, e.fault());
    return;
  }
  const size_t size = static_cast<size_t>(f.key_size());
  std::vector<bool> seen(static_cast<size_t>(records) + 1, false);
  db::IndexFile::Cursor c;
  for (bool ok = f.first(c); ok; ok = f.next(c)) {
    const uint32_t r = f.recno(c);
    const std::string_view key = f.key(c);
    if (r == 0 || r > records) {
      faults.add(ix.path, "entry \"" + std::string(key) + "\" points at record " + std::to_string(r) +
                              ", past the end of the table (" + std::to_string(records) + " records)");
      continue;
    }
    if (seen[r]) {
      faults.add(ix.path, "record " + std::to_string(r) + " is indexed twice");
      continue;
    }
    seen[r] = true;
    const std::string_view want(ix.expected.data() + (r - 1) * size, size);
    if (key != want)
      faults.add(ix.path, "stale key for record " + std::to_string(r) + ": the index holds \"" +
                              std::string(key) + "\", the record gives \"" + std::string(want) + "\"");
  }
  for (uint32_t r = 1; r <= records; ++r)
    if (!seen[r]) faults.add(ix.path, "record " + std::to_string(r) + " is missing from the index");
}

// Opens the index files of a table that exist and are sound enough to walk; a missing permanent index is a
// fault (the program would rebuild it, but a check says what it finds).
std::vector<IndexPlan> plan_indexes(Host& host, const catalog::TableSpec& spec, FaultList& faults,
                                    CheckReport& report) {
  std::vector<IndexPlan> out;
  for (const catalog::IndexSpec& is : spec.indexes) {
    if (is.use == catalog::IndexUse::kWork) continue;
    IndexPlan ix{&is, db::find_file(host.data_dir(), is.file, "NTX"), nullptr, {}, {}};
    if (!exists_as_file(ix.path)) {
      faults.add(ix.path, "index file is missing");
      continue;
    }
    ++report.indexes;
    try {
      ix.file = db::IndexFile::open(ix.path, false, db::Share::kShared);
    } catch (const db::OpenError& e) {
      faults.add(ix.path, e.fault());
      continue;
    }
    if (key_text_form(ix.file->key_text()) != key_text_form(is.key)) {
      faults.add(ix.path, "index key is \"" + ix.file->key_text() + "\" where " + std::string(spec.name) +
                              " is indexed on \"" + std::string(is.key) + "\"");
      continue;
    }
    ix.key = host.compile(is.key);
    out.push_back(std::move(ix));
  }
  return out;
}

// Header against file size, and the whole records that lie past the header's count.
void check_extent(const db::DbfFile& t, const fs::path& path, FaultList& faults) {
  std::error_code ec;
  const uint64_t size = fs::file_size(path, ec);
  if (ec) return;
  const uint64_t data = static_cast<uint64_t>(t.header_length()) +
                        static_cast<uint64_t>(t.record_count()) * static_cast<uint64_t>(t.record_length());
  if (size > data + 1) {
    const uint64_t extra = (size - data) / static_cast<uint64_t>(t.record_length());
    if (extra > 0)
      faults.add(path, std::to_string(extra) + " whole records lie past the header's count of " +
                           std::to_string(t.record_count()));
  }
}

void check_table(Host& host, const catalog::TableSpec& spec, CheckReport& report, FaultList& faults) {
  const fs::path path = db::find_file(host.data_dir(), spec.name, "DBF");
  if (!exists_as_file(path)) {
    if (spec.installed()) faults.add(path, "table is missing");
    return;
  }
  ++report.tables;
  // The header alone first (the table object goes before the work area opens the file again).
  uint32_t n = 0;
  std::vector<int> memo_fields;
  try {
    std::shared_ptr<db::DbfFile> t = db::DbfFile::open(path, false, db::Share::kShared);
    check_extent(*t, path, faults);
    n = t->record_count();
    for (size_t i = 0; i < t->fields().size(); ++i)
      if (t->fields()[i].type == 'M') memo_fields.push_back(static_cast<int>(i));
  } catch (const db::OpenError& e) {
    faults.add(path, e.fault());
    return;
  } catch (const db::Error& e) {
    faults.add(path, e.what());
    return;
  }
  db::WorkArea& a = host.db().select(0);
  try {
    db::OpenOptions o;
    o.exclusive = false;
    o.readonly = true;
    a.open(path.string(), o);
  } catch (const db::Error& e) {
    faults.add(path, e.what());
    return;
  }
  std::vector<IndexPlan> indexes = plan_indexes(host, spec, faults, report);
  for (IndexPlan& ix : indexes) ix.expected.reserve(static_cast<size_t>(n) * ix.file->key_size());
  bool readable = true;
  Value v;
  for (uint32_t r = 1; r <= n && readable; ++r) {
    try {
      a.go_to(r);
      for (int m : memo_fields) (void)a.get(m);
      for (IndexPlan& ix : indexes) {
        ix.key.eval_into(host, v);
        const size_t size = static_cast<size_t>(ix.file->key_size());
        if (v.is_char() && v.str().size() >= size) {
          // The common case, a text key, without building a key string per record.
          ix.expected.append(v.str(), 0, size);
        } else {
          ix.expected += db::key_bytes(v, ix.file->key_size(), ix.file->key_decimals());
        }
      }
    } catch (const db::OpenError& e) {
      faults.add(e.file(), "record " + std::to_string(r) + ": " + e.fault());
      readable = false;
    } catch (const db::Error& e) {
      faults.add(path, "record " + std::to_string(r) + ": " + e.what());
      readable = false;
    } catch (const std::exception& e) {
      faults.add(path, "record " + std::to_string(r) + ": " + e.what());
      readable = false;
    }
  }
  report.records += n;
  if (readable)
    for (IndexPlan& ix : indexes) {
      check_index(ix, n, faults);
      faults.close(ix.path);
    }
  a.close();
  faults.close(path);
}

void check_directory(const fs::path& dir, CheckReport& report, FaultList& faults,
                     const CheckProgress& progress, int& done, int total) {
  HostOptions o;
  o.data_dir = dir;
  Host host(std::move(o));
  host.db_settings().exclusive = false;
  for (const catalog::TableSpec& spec : catalog::tables()) {
    if (progress) progress(db::find_file(dir, spec.name, "DBF"), done, total);
    check_table(host, spec, report, faults);
    ++done;
  }
  host.db().close_all();
}

}  // namespace

CheckReport check_data_directory(const fs::path& dir, const CheckProgress& progress) {
  CheckReport report;
  FaultList faults(report);
  std::vector<fs::path> dirs{dir};
  if (std::optional<fs::path> zzz = catalog::practice_directory(dir)) dirs.push_back(*zzz);
  const int total = static_cast<int>(dirs.size() * catalog::tables().size());
  int done = 0;
  for (const fs::path& d : dirs) check_directory(d, report, faults, progress, done, total);
  if (progress) progress({}, done, total);
  return report;
}

}  // namespace kestrel::batch
