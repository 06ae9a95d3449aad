// The data check: reads every table, memo and index file of a data directory (and of its practice
// directory) and lists what is wrong with them, without changing a byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::batch {

struct CheckFault {
  std::filesystem::path file;
  std::string what;
};

struct CheckReport {
  std::vector<CheckFault> faults;
  int tables = 0;        // tables read
  int indexes = 0;       // index files read
  uint64_t records = 0;  // records read, over all tables
  bool sound() const { return faults.empty(); }
};

// Told the file about to be read, and how far the check has come (files done of files to read).
using CheckProgress = std::function<void(const std::filesystem::path& file, int done, int total)>;

// Checks `dir` and, when it exists, `dir`/zzz: every catalogue table that is installed (and every work table
// that is present): the header and the record count against the file size, records past the header's
// count, every delete flag and memo reference; every index file: its key text against the catalogue, its
// tree (order, balance, pages), every entry pointing at a record of the table with the key that record gives,
// and every record of the table present once. Tables are opened shared and read-only.
CheckReport check_data_directory(const std::filesystem::path& dir, const CheckProgress& progress = {});

}  // namespace kestrel::batch
