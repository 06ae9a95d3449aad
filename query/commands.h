// The commands of the browse and the entry that act on a finished query: save and open a query definition,
// the report, the calculations, the record count, the colour settings and the DOS shell. The browse and the
// entry call them through these declarations only.
#pragma once

#include <string>

#include "foundation/host.h"
#include "query/state.h"

namespace kestrel::query {

// QSAVE: asks a file name and a description and writes the query definition.
void qsave(Host& host, QueryState& q);
// QRESTORE: reads a saved query, opens and links its tables; true on success.
bool qrestore(Host& host, QueryState& q, const std::string& file);
// QPRINT: the columnar report of the browse's columns.
void qprint(Host& host, QueryState& q);
// MATH: sum, average, maximum or minimum of a numeric field.
void math(Host& host, QueryState& q);
// The count of the qualifying records (F9 in the browse).
void count_records(Host& host, QueryState& q);
// COLORPICKS: the colour settings screen.
void colorpicks(Host& host, QueryState& q);
// SHELLOUT: the DOS shell (Ctrl+F1).
void shellout(Host& host);

}  // namespace kestrel::query
