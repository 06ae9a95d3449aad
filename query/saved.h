// Saved query files: the text a query is written as, and the strict reader of such a file. A saved query
// comes from outside (it may have been edited, cut short or replaced by anything), so the reader checks every
// line against what the writer can produce and the criteria and index texts may hold field names, literals,
// operators and built-in functions only.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/expr/env.h"
#include "query/state.h"

namespace kestrel::query {

class SavedQueryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest saved query file read.
inline constexpr size_t kMaxQueryFile = 1 << 20;

// The lines of the file, each ended by CR LF.
std::string query_file_text(const QueryState& q);

// Reads the file's text into `q` (tables, catalogue, levels, report settings) and gives the saved directory.
// SavedQueryError says what is wrong; `q` is then as it was.
std::string read_query_file(std::string_view text, QueryState& q, ExprEnv& env);

// Why a criteria or index text may not run from a saved file (a procedure call, a macro, bad syntax), or
// nullopt when it may.
std::optional<std::string> restricted_fault(std::string_view text, ExprEnv& env);

// The directory a saved query's tables are looked for in: beside a file named with drive and path, else the
// saved directory on the file's drive (or the current one).
std::string restore_dir(std::string_view file, std::string_view saved_dir, std::string_view current_dir);

}  // namespace kestrel::query
