// The session a command without the screens works under: the same session variables the sign-on sets, for
// one company, with the practice company "ZZZ" on its own directory.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"

namespace kestrel::shell {

// A company code the company table does not hold, or practice data that is not installed.
struct NoSuchCompany : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The company codes of the company table of the data directory, in its order.
std::vector<std::string> company_codes(Host& host);

// Declares the session variables, switches to the practice directory for "ZZZ", and loads the session from
// the company's record, left open under alias MEM in the current work area, as after a sign-on. No password
// is asked: whoever may run the program on the data directory's files may run its commands. Throws
// NoSuchCompany.
void batch_session(Host& host, std::string_view company);

}  // namespace kestrel::shell
