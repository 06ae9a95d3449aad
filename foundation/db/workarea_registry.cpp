// The registry of work areas: the numbered slots, selection by number or alias, and the tables and index
// files shared between areas that open the same file.
#include "foundation/db/workarea.h"

#include <exception>
#include <string>

namespace kestrel::db {
namespace {

// Makes different spellings of one path the same registry key, also for a file that does not exist
// yet. If the path cannot be resolved, it serves as given.
std::string canonical_key(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path c = std::filesystem::weakly_canonical(p, ec);
  return (ec ? p : c).string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// WorkAreas

WorkAreas::WorkAreas(Settings& settings, Resolver resolver)
    : settings_(settings), resolver_(std::move(resolver)) {
  if (!resolver_) resolver_ = directory_resolver("");
  // All areas are made once, numbered from 1, and are opened and closed in place, so a reference
  // from area() outlasts the table opened in it.
  for (int i = 0; i < kMaxAreas; ++i) areas_[static_cast<size_t>(i)].reset(new WorkArea(*this, i + 1));
}

WorkAreas::~WorkAreas() {
  close_all();
}

WorkArea& WorkAreas::area(int n) {
  if (n < 1 || n > kMaxAreas) throw Error("work area " + std::to_string(n) + " does not exist (1 to 250)");
  return *areas_[static_cast<size_t>(n - 1)];
}

// Zero picks the lowest unused area and makes it current; it throws when none is free. Any other
// number may name an area in use or not.
WorkArea& WorkAreas::select(int n) {
  if (n == 0) {
    for (int i = 1; i <= kMaxAreas; ++i)
      if (!area(i).used()) {
        current_ = i;
        return area(i);
      }
    throw Error("no free work area");
  }
  // The range check comes before current_ changes, so a bad number leaves the selection alone.
  WorkArea& a = area(n);
  current_ = n;
  return a;
}

// Aliases of open areas win over area letters: "B" is area 2 only if no open area has the alias B.
// A letter also finds an unused area, so a result here need not have a table open.
WorkArea* WorkAreas::find(std::string_view alias) {
  for (auto& a : areas_)
    if (a->used() && iequals(a->alias(), alias)) return a.get();
  if (alias.size() == 1) {
    char c = alias[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return &area(c - 'A' + 1);
  }
  return nullptr;
}

WorkArea& WorkAreas::select(std::string_view alias) {
  WorkArea* a = find(alias);
  if (!a) throw Error("no work area with alias " + std::string(alias));
  current_ = a->number();
  return *a;
}

// Every area is closed even when one cannot write what it held: an area left open would write its held
// changes later, over files a rolled-back run has put back. The first failure is raised at the end.
void WorkAreas::close_all() {
  std::exception_ptr failure;
  for (auto& a : areas_) {
    try {
      a->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  current_ = 1;
  if (failure) std::rethrow_exception(failure);
}

void WorkAreas::refresh_shared() {
  for (auto& a : areas_) a->refresh();
}

void WorkAreas::write_pending() {
  // The flag is shared with the tables opened through open_table, so a call with nothing held
  // costs one test. It is cleared before the writes and set again if one throws, so that the next
  // call tries again.
  if (!*pending_) return;
  *pending_ = false;
  try {
    // The registry holds weak references; a table that its areas have let go of no longer locks
    // and is passed over.
    for (auto& [key, shared] : tables_)
      if (std::shared_ptr<DbfFile> f = shared.file.lock()) f->write_pending();
  } catch (...) {
    *pending_ = true;
    throw;
  }
}

// One file has one handle, owned by the areas that use it; the registry only watches it. Once the
// last owner lets go, the entry is expired and the next open replaces it.
template <class T, class OpenFn>
std::shared_ptr<T> WorkAreas::share(std::map<std::string, Shared<T>>& reg, const std::filesystem::path& path,
                                    bool exclusive, bool writable, OpenFn open) {
  std::string key = canonical_key(path);
  auto it = reg.find(key);
  if (it != reg.end()) {
    if (std::shared_ptr<T> f = it->second.file.lock()) {
      // Exclusive use conflicts in both directions: asking for it while another area has the file,
      // or asking for the file while another holds it so.
      if (exclusive || it->second.exclusive) throw OpenError(path, "in use in another work area");
      // A read-only request may share a writable handle, but a writer cannot make do with a
      // read-only one.
      if (writable && !it->second.writable) throw OpenError(path, "open read-only in another work area");
      return f;
    }
  }
  // Opened before the entry is stored, so a failed open leaves the registry unchanged.
  std::shared_ptr<T> f = open();
  reg[key] = Shared<T>{f, exclusive, writable};
  return f;
}

std::shared_ptr<DbfFile> WorkAreas::open_table(const std::filesystem::path& path, bool exclusive,
                                               bool writable) {
  return share(tables_, path, exclusive, writable, [&] {
    std::shared_ptr<DbfFile> f = DbfFile::open(path, writable, exclusive ? Share::kExclusive : Share::kShared,
                                               [this] { return today(); });
    // Hands the table the flag that write_pending tests.
    f->set_pending_flag(pending_);
    // One look at the file's size against the header for a table in order. Only an exclusive open can
    // tell: beside a shared one another program may be between writing a record and its count.
    if (exclusive && uncounted_notice_)
      if (const uint32_t n = f->uncounted(); n > 0) uncounted_notice_(path, n);
    return f;
  });
}

std::shared_ptr<IndexFile> WorkAreas::open_index(const std::filesystem::path& path, bool exclusive,
                                                 bool writable) {
  return share(indexes_, path, exclusive, writable, [&] {
    return IndexFile::open(path, writable, exclusive ? Share::kExclusive : Share::kShared,
                           settings_.index_cache_pages);
  });
}

// Never opens anything: null means that no area holds the file, and the caller decides whether to
// open it itself.
std::shared_ptr<DbfFile> WorkAreas::open_already(const std::filesystem::path& path) {
  auto it = tables_.find(canonical_key(path));
  return it == tables_.end() ? nullptr : it->second.file.lock();
}

bool WorkAreas::index_open(const std::filesystem::path& path) const {
  auto it = indexes_.find(canonical_key(path));
  return it != indexes_.end() && !it->second.file.expired();
}

void WorkAreas::check_index_free(const std::filesystem::path& path) {
  auto it = indexes_.find(canonical_key(path));
  if (it != indexes_.end() && !it->second.file.expired())
    throw OpenError(path, "in use in another work area");
  std::error_code ec;
  // The handle is dropped at once. Only a failure to get the file exclusively matters, and that
  // throws.
  if (std::filesystem::exists(path, ec)) File::open(path, false, Share::kExclusive);  // another program?
}

// For an index file that was not opened through open_index; without an entry here, share would
// open it a second time. An entry already under that key is replaced.
void WorkAreas::register_index(const std::filesystem::path& path, const std::shared_ptr<IndexFile>& f,
                               bool exclusive, bool writable) {
  indexes_[canonical_key(path)] = Shared<IndexFile>{f, exclusive, writable};
}

void WorkAreas::create(std::string_view name, std::vector<FieldDef> fields) {
  create_table(resolve(name, "DBF"), std::move(fields), today());
}

void WorkAreas::create_from(std::string_view name, std::string_view structure) {
  std::filesystem::path src_path = resolve(structure, "DBF");
  std::shared_ptr<DbfFile> src = open_already(src_path);
  // This handle is private to the call and is not entered in tables_.
  if (!src) src = DbfFile::open(src_path, false, settings_.exclusive ? Share::kExclusive : Share::kShared);
  int fn = src->field_index("FIELD_NAME"), ft = src->field_index("FIELD_TYPE");
  int fl = src->field_index("FIELD_LEN"), fd = src->field_index("FIELD_DEC");
  if (fn < 0 || ft < 0 || fl < 0 || fd < 0)
    throw Error(src_path.string() + ": not a structure table (FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC)");
  std::string buf(static_cast<size_t>(src->record_length()), ' ');
  // Reads from buf, so it gives the field of the record read last.
  auto field = [&](int i) {
    const FieldDef& f = src->fields()[static_cast<size_t>(i)];
    return decode_field(
        f, std::string_view(buf).substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.len)), nullptr);
  };
  std::vector<FieldDef> out;
  for (uint32_t r = 1; r <= src->record_count(); ++r) {
    src->read(r, buf.data());
    // Deleted rows are left out whatever the deleted setting says.
    if (buf[0] == '*') continue;
    std::string n = field(fn).str();
    // An all-blank name is handled too: find_last_not_of gives npos, npos + 1 wraps to 0, and the
    // whole string is erased.
    n.erase(n.find_last_not_of(' ') + 1);
    n.erase(0, n.find_first_not_of(' '));
    std::string t = field(ft).str();
    out.push_back(
        {n, t.empty() ? ' ' : t[0], static_cast<int>(field(fl).num()), static_cast<int>(field(fd).num())});
  }
  create_table(resolve(name, "DBF"), std::move(out), today());
}

}  // namespace kestrel::db
