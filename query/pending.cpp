// The commands that come with the report writer and saved query files; until then each one says so.
#include "query/commands.h"
#include "query/internal.h"

namespace kestrel::query {
namespace {

void not_yet(Host& host, const QueryState& q, std::string_view what) {
  bottomline(host, q, std::string(what) + " is not available in this version", 1);
}

}  // namespace

void colorpicks(Host& host, QueryState& q) {
  not_yet(host, q, "The colour settings screen");
}

void shellout(Host&) {}

}  // namespace kestrel::query
