// Reads arbitrary bytes as a saved query file: any input must be taken or refused with a SavedQueryError, never
// crash, hang or reach undefined behaviour; a file that is taken must write back to a file that is taken too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/expr/memory_env.h"
#include "query/saved.h"

namespace {

kestrel::MemoryEnv& environment() {
  static kestrel::MemoryEnv* env = new kestrel::MemoryEnv;
  return *env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrel::query;
  const std::string text(reinterpret_cast<const char*>(data), size);
  QueryState q = init_public();
  try {
    q.defaultdir = read_query_file(text, q, environment());  // as opening the query makes it
  } catch (const SavedQueryError&) {
    return 0;
  }
  QueryState again = init_public();
  const std::string written = query_file_text(q);
  try {
    read_query_file(written, again, environment());
  } catch (const SavedQueryError& e) {
    std::fprintf(stderr, "written file refused: %s\n", e.what());
    std::abort();  // the reader refuses what the writer made of a file it took
  }
  again.defaultdir = q.defaultdir;
  const std::string rewritten = query_file_text(again);
  if (rewritten != written) {
    size_t at = 0;
    while (at < written.size() && at < rewritten.size() && written[at] == rewritten[at]) ++at;
    std::fprintf(stderr, "written again differs at byte %zu\n", at);
    std::abort();
  }
  return 0;
}
