#include "clocks/register.h"

#include "clocks/clocks.h"

namespace kestrel::clocks {

void register_clocks(Host& host) {
  host.add_procedure("CLOCKMN", clockmn);
}

}  // namespace kestrel::clocks
