// Opening the catalogue's tables with their indexes, installing a data directory through the table engine,
// and rebuilding every index of a data directory.
#include "catalog/tables.h"

#include <map>
#include <set>

#include "catalog/table_run.h"
#include "foundation/parallel/ordered.h"

namespace kestrel::catalog {

std::vector<db::FieldDef> field_defs(const TableSpec& spec) {
  std::vector<db::FieldDef> defs;
  defs.reserve(spec.fields.size());
  for (const FieldSpec& f : spec.fields) {
    db::FieldDef d;
    d.name = std::string(f.name);
    d.type = f.type;
    d.len = f.len;
    d.dec = f.dec;
    defs.push_back(std::move(d));
  }
  return defs;
}

db::WorkArea* find_open(Host& host, std::string_view name) {
  const std::filesystem::path want = host.resolve(table(name).name, "DBF");
  for (int n = 1; n <= db::WorkAreas::kMaxAreas; ++n) {
    db::WorkArea& a = host.area(n);
    if (a.used() && a.path() == want) return &a;
  }
  return nullptr;
}

namespace {

class DbSink : public TableSink {
 public:
  explicit DbSink(Host& host) : host_(host) {}

  void create_table(const std::filesystem::path& file, const TableSpec& spec) override {
    std::filesystem::create_directories(file.parent_path());
    std::string name = file.string() + ".DBF";
    host_.db().create(name, field_defs(spec));
    db::WorkArea& a = host_.db().select(0);
    db::OpenOptions o;
    o.exclusive = true;
    a.open(name, o);
    area_ = &a;
  }

  void append_record(const Record& record) override {
    area_->append_blank();
    for (const auto& [field, value] : record) area_->put(field, value);
  }

  void create_index(const std::filesystem::path& file, const IndexSpec& index) override {
    std::string name = file.string() + ".NTX";
    area_->create_index(name, host_.key_expr(index.key), index.unique);
  }

  void close_table() override {
    if (area_) area_->close();
    area_ = nullptr;
  }

 private:
  Host& host_;
  db::WorkArea* area_ = nullptr;
};

// A name the table engine resolves: absolute paths stay as they are.
std::string index_name(Host& host, std::string_view file) {
  return host.resolve(file, "NTX").string();
}

}  // namespace

namespace {

std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

// Why the index file at `p` cannot serve as the catalogue's index `ix` of the table open in `a`, or "" when
// it can: another key text (another table's index put in its place), another key size, or, on an exclusive
// open, damage or an entry count other than the record count (an index older or newer than its table).
std::string distrust(Host& host, db::WorkArea& a, const IndexSpec& ix, const std::filesystem::path& p) {
  if (!std::filesystem::exists(p)) return "missing";
  try {
    std::shared_ptr<db::IndexFile> f = db::IndexFile::open(p, false, db::Share::kNone, 16);
    if (squeezed(f->key_text()) != squeezed(ix.key)) return "its key is \"" + f->key_text() + "\"";
    if (a.lastrec() > 0) {
      a.go_to(1);
      const Value k = host.key_expr(ix.key).eval();
      const int size = k.is_text() ? static_cast<int>(k.str().size()) : k.is_date() ? 8 : f->key_size();
      if (size != f->key_size()) return "its key size is " + std::to_string(f->key_size());
    }
    if (a.exclusive()) {
      // An index of some megabytes is walked on the threads a run may take; below that, starting them costs
      // more than they save.
      std::error_code ec;
      const bool large = std::filesystem::file_size(p, ec) >= (4u << 20) && !ec;
      const unsigned threads = large ? std::min(parallel::thread_count(host.setting("KESTREL_THREADS")),
                                                parallel::kRunThreadsAtMost)
                                     : 1;
      const uint64_t entries = f->check(threads);
      if (entries != a.lastrec()) {
        return std::to_string(entries) + " entries for " + std::to_string(a.lastrec()) + " records";
      }
    }
  } catch (const db::OpenError& e) {
    return e.fault();
  }
  return "";
}

}  // namespace

db::WorkArea& use(Host& host, int area, std::string_view name, const UseOptions& options) {
  const TableSpec& spec = table(name);
  db::WorkArea& a = host.db().select(area);
  db::OpenOptions o;
  o.alias = std::string(options.alias);
  o.exclusive = options.exclusive;
  a.open(spec.name, o);
  if (options.with_indexes) {
    std::vector<const IndexSpec*> attached = spec.attached_indexes();
    // An index file that is lost, or not this table's, is rebuilt from its key text before the set is
    // attached in catalogue order; one another program has open is trusted as it is.
    for (const IndexSpec* ix : attached) {
      const std::filesystem::path p = host.resolve(ix->file, "NTX");
      if (host.db().index_open(p)) continue;
      const std::string why = distrust(host, a, *ix, p);
      if (why.empty()) continue;
      if (why != "missing" && !a.exclusive()) {
        throw db::OpenError(p, "does not match table " + std::string(spec.name) + " (" + why + ")");
      }
      a.create_index(p.string(), host.key_expr(ix->key), ix->unique);
      if (why != "missing") {
        // Told on the bottom row; the screen that follows draws over it.
        std::string note =
            p.filename().string() + " did not match " + std::string(spec.name) + " (" + why + "): rebuilt";
        note.resize(80, ' ');
        host.screen().say(24, 0, note);
        host.refresh();
      }
    }
    a.close_indexes();
    for (const IndexSpec* ix : attached)
      a.open_index(host.resolve(ix->file, "NTX").string(), host.key_expr(ix->key));
    a.go_top();
  }
  return a;
}

std::unique_ptr<TableSink> make_table_sink(Host& host) {
  return std::make_unique<DbSink>(host);
}

void install_directory(const std::filesystem::path& dir, Date today) {
  std::filesystem::create_directories(dir);
  HostOptions ho;
  ho.data_dir = dir;
  Host host(std::move(ho));
  auto sink = make_table_sink(host);
  InstallOptions io;
  io.today = today;
  install(std::filesystem::absolute(dir), *sink, io);
}

std::vector<std::string> reindex_all(Host& host, const std::function<void(const IndexRef&)>& step) {
  // The records past a header's count are recovered here and said in the notes: the notice that tells the
  // user to run the reindex is quiet meanwhile.
  struct Quiet {
    db::WorkAreas& db;
    db::WorkAreas::UncountedNotice saved;
    ~Quiet() { db.set_uncounted_notice(std::move(saved)); }
  } quiet{host.db(), host.db().set_uncounted_notice({})};
  TableRun run(host, "reindex");
  std::vector<std::string> notes;
  // Every table is taken for exclusive use before the first one is changed.
  std::map<const TableSpec*, int> areas;
  for (const IndexRef& ref : reindex_plan()) {
    if (areas.count(ref.table) != 0) continue;
    db::WorkArea& a = host.db().select(0);
    a.open(ref.table->name, db::OpenOptions::exclusive_use(true));
    areas[ref.table] = a.number();
  }
  for (const auto& [table, area] : areas) {
    db::WorkArea& a = host.db().area(area);
    if (const uint32_t n = a.count_uncounted(); n > 0) {
      notes.push_back(a.path().filename().string() + ": " + std::to_string(n) +
                      " records past the header's count recovered");
    }
  }
  std::set<const TableSpec*> packed;
  for (const IndexRef& ref : reindex_plan()) {
    db::WorkArea& a = host.db().select(areas.at(ref.table));
    if (packed.insert(ref.table).second) a.pack();
    if (step) step(ref);
    a.create_index(index_name(host, ref.index->file), host.key_expr(ref.index->key), ref.index->unique);
  }
  run.commit();
  return notes;
}

}  // namespace kestrel::catalog
