/*
 * Makes the tables menu loop callable under the name MTMAIN.
 */
#include "tables/register.h"

#include "tables/tables.h"

namespace kestrel::tables {

void register_tables(Host& host) {
  host.add_procedure("MTMAIN", mtmain);
}

}  // namespace kestrel::tables
