// Opening the catalogue's tables with their indexes, installing a data directory through the table engine,
// and rebuilding every index of a data directory.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/installer.h"
#include "foundation/host.h"

namespace kestrel::catalog {

struct UseOptions {
  bool exclusive = true;     // the modules open their tables exclusively
  std::string_view alias;    // empty: the table's name
  bool with_indexes = true;  // attach the catalogue's permanent indexes, the first controlling the order
};

// Opens the catalogue table `name` in work area `area` (0: the first free one), selects that area and
// positions it on the first record. A missing index file is rebuilt from its key text first.
db::WorkArea& use(Host& host, int area, std::string_view name, const UseOptions& options = {});

// The work area that has the catalogue table `name` open (under any alias), or nullptr.
db::WorkArea* find_open(Host& host, std::string_view name);

// The table engine's field list for a catalogue table.
std::vector<db::FieldDef> field_defs(const TableSpec& spec);

// A TableSink that writes real DBF, DBT and NTX files through the Host's table engine.
std::unique_ptr<TableSink> make_table_sink(Host& host);

// Creates a data directory with the installer (tables, indexes, demo data).
void install_directory(const std::filesystem::path& dir, Date today);

// The reindex utility's work on the data directory of `host`: packs every permanent table and rebuilds each
// index of the catalogue from its key text. `step` is told the index file before each build.
// Records that lie past a table's header count are kept, not dropped: the result names each table where
// some were found and how many ("TACARDS.DBF: 40 records past the header's count recovered").
std::vector<std::string> reindex_all(Host& host, const std::function<void(const IndexRef&)>& step = {});

}  // namespace kestrel::catalog
