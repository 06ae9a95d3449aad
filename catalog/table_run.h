// Runs that change tables, each one transaction over the data directory (see foundation/db/transaction.h),
// and the copies of a set of tables that the period close takes and a restore puts back.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/db/transaction.h"
#include "foundation/host.h"

namespace kestrel::catalog {

// One run that changes tables: begun before the first change (an interrupted run found in the data directory
// is rolled back first), committed by commit(). A run left without commit(), by an error or a refusal the
// caller did not commit, closes every table (so nothing held back is written later) and rolls back.
// A run begun while another is running in the same program joins it.
class TableRun {
 public:
  TableRun(Host& host, std::string_view name);
  ~TableRun();
  TableRun(const TableRun&) = delete;
  TableRun& operator=(const TableRun&) = delete;

  // Writes back every change the open tables hold, closing them (or, with `keep_open`, flushing them, for a
  // screen that goes on with its tables), and commits.
  void commit(bool keep_open = false);

 private:
  Host& host_;
  db::Transaction tx_;
  bool done_ = false;
};

// Copies every table file ("*.DBF") of the data directory to the same name with extension `ext` ("SAV"),
// each replacing an older copy and flushed to disk; the copies are readable by the owner only (they hold the
// password hashes). Gives the names of the tables copied.
std::vector<std::string> copy_tables(Host& host, std::string_view ext);

// Puts the files `names` of `from` (tables, memo and index files) into the data directory in place of the
// files there, inside the running transaction (so a failure part-way puts every one back), then rebuilds the
// catalogue's indexes of the tables among them. Tables must not be open.
void restore_files(Host& host, const std::filesystem::path& from, const std::vector<std::string>& names);

// A table engine error as a line of the screen: a file named by its name (the fault of a file in use says
// which program holds it), other errors as they are.
std::string screen_text(const std::exception& e);

// Writes back and flushes every table open in the host's work areas.
void flush_open_tables(Host& host);

}  // namespace kestrel::catalog
