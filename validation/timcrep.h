// The menu procedure "TIMCREP": the selection screen of the validation run, the run over the data
// directory's tables with the report on the printer, and the company's "VR/TS Status".
#pragma once

#include <optional>

#include "foundation/host.h"
#include "validation/validation_run.h"

namespace kestrel::validation {

inline constexpr std::string_view kScreenTitle = " Time Card Report ";
inline constexpr std::string_view kSelectionComplete = "Selection complete";

// The selection screen. Reads the private variables WS_START_D, WS_END_DAT, WS_COMP, WS_WRK_COD and
// WS_ALP_SOC (the caller declares them with their start values) until the user confirms a range the run
// takes and a company that "corpac(comp)" lets him select; Esc gives nothing. The variables keep what was
// typed.
std::optional<Selection> read_selection(Host& host);

// The whole menu choice: selection screen, run, status. Returns to the caller's screen work.
void timcrep(Host& host);

// The session facts of the signed-on company, for a run.
Session session_of(Host& host);
// The run after its selection, over the data directory's tables with the report on the Host's printer: the
// cards, the generated cards and the status change together, or (a printer that fails part way, a table
// error thrown as db::Error) not at all. Every table is closed afterwards. The menu and the batch command
// both run it.
RunResult run_validation(Host& host, const Session& session, const Selection& selection);

}  // namespace kestrel::validation
