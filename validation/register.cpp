// The validation run's menu procedure.
#include "validation/register.h"

#include "validation/timcrep.h"

namespace kestrel::validation {

void register_validation(Host& host) {
  host.add_procedure("TIMCREP", [](Host& h) { timcrep(h); });
}

}  // namespace kestrel::validation
