// Runs that change tables, each one transaction over the data directory (see foundation/db/transaction.h),
// and the copies of a set of tables that the period close takes and a restore puts back.
#include "catalog/table_run.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/tables.h"
#include "foundation/db/paths.h"

namespace kestrel::catalog {

namespace fs = std::filesystem;

TableRun::TableRun(Host& host, std::string_view name) : host_(host), tx_(host.data_dir(), name) {}

TableRun::~TableRun() {
  if (done_ || tx_.joined()) return;
  try {
    host_.db().close_all();
  } catch (...) {
    // A table that cannot write back what it held is rolled back below all the same.
  }
  try {
    tx_.rollback();
  } catch (...) {
    // The journal stays: the next start rolls back.
  }
}

void TableRun::commit(bool keep_open) {
  if (keep_open) {
    flush_open_tables(host_);
  } else {
    host_.db().close_all();
  }
  tx_.commit();
  done_ = true;
}

std::string screen_text(const std::exception& e) {
  if (const auto* open = dynamic_cast<const db::OpenError*>(&e)) {
    return open->file().filename().string() + ": " + open->fault();
  }
  return e.what();
}

void flush_open_tables(Host& host) {
  for (int n = 1; n <= db::WorkAreas::kMaxAreas; ++n) {
    db::WorkArea& a = host.db().area(n);
    if (a.used()) a.flush();
  }
}

std::vector<std::string> copy_tables(Host& host, std::string_view ext) {
  host.db().close_all();
  std::vector<std::string> copied;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(host.data_dir(), ec)) {
    const fs::path p = e.path();
    if (!e.is_regular_file(ec) || !db::iequals(p.extension().string(), ".DBF")) continue;
    const std::string stem = db::upper(p.stem().string());
    const fs::path target = db::find_file(host.data_dir(), stem + "." + std::string(ext), "");
    db::copy_file(p, target, 0600);
    copied.push_back(stem);
  }
  std::sort(copied.begin(), copied.end());
  return copied;
}

void restore_files(Host& host, const fs::path& from, const std::vector<std::string>& names) {
  host.db().close_all();
  std::vector<const TableSpec*> tables;
  for (const std::string& name : names) {
    const fs::path source = db::find_file(from, name, "");
    db::copy_file(source, db::find_file(host.data_dir(), db::upper(name), ""));
    const fs::path p(name);
    if (!db::iequals(p.extension().string(), ".DBF")) continue;
    if (const TableSpec* spec = find_table(db::upper(p.stem().string()))) tables.push_back(spec);
  }
  for (const TableSpec* spec : tables) {
    db::WorkArea& a = host.db().select(0);
    a.open(spec->name, db::OpenOptions::exclusive_use(true));
    for (const IndexSpec* ix : spec->attached_indexes()) {
      a.create_index(host.resolve(ix->file, "NTX").string(), host.key_expr(ix->key), ix->unique);
    }
    a.close();
  }
}

}  // namespace kestrel::catalog
