// The weekly runs without the screens: the validation run, the time sheet run and the period close of one
// company, through the same code the menus run after their screens, on a Host whose terminal is virtual.
// Every run refuses what its screen refuses, with the screen's message.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/host.h"
#include "foundation/value/value.h"

namespace kestrel::batch {

// The input was refused (nothing changed); the message says why.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ValidateRequest {
  std::string company;
  Date from, to;
  std::string workrule = "99";  // "99": every workrule
  bool social_order = false;    // social security order instead of name order
};

struct TimeSheetRequest {
  std::string company;
  Date from, to;
  std::string workrule = "99";
  bool social_order = false;
  bool page_per_employee = false;  // the single-sheet question answered yes
  bool force = false;              // go on past "CAUTION errors exist in Time Cards"
};

struct CloseRequest {
  std::string company;
  std::optional<int> year;       // the year just completed, asked at the year end (default: the week's)
  bool replace_archive = false;  // answers the question before a year archive of that name is replaced
};

struct RunReport {
  std::string summary;                // the one line that says what was done
  std::vector<std::string> messages;  // notices the run gave on the way, in order
};

// Each run: signs the company on (shell::batch_session), checks the printer destination first (a destination
// that cannot be opened is a std::runtime_error naming it and the system's reason), then runs. Refused on a
// refusal; db::Error for a table in use or a data fault (nothing changed); print::PrintError when the report
// was cut off (the run was undone).
RunReport validate(Host& host, const ValidateRequest& request);
RunReport time_sheet(Host& host, const TimeSheetRequest& request);
RunReport close(Host& host, const CloseRequest& request);

}  // namespace kestrel::batch
