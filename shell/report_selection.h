// The selection screen of the time card and time sheet reports: a date range of at most a week, a company
// (or "ALL") that the signed-on company may select, a workrule (or "99") and the print order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/host.h"
#include "foundation/value/value.h"

namespace kestrel::shell {

struct ReportSelection {
  Date from;               // WS_START_D
  Date to;                 // WS_END_DAT
  std::string company;     // WS_COMP, 3 characters: a code or "ALL"
  std::string workrule;    // WS_WRK_COD, 2 characters: a code or "99"
  std::string order;       // WS_ALP_SOC, 1 character: "S" for social security order, else name order
};

// Declares the five private variables of the screen in the current frame with their start values: empty
// dates, "ALL", "99" and a blank order.
void declare_report_selection(Host& host);

// The report's own refusal of a range (a message), or nullopt to take it.
using RangeCheck = std::function<std::optional<std::string>(Date from, Date to)>;

// SCRHEAD with `title`, "Week end " and the week-end date, the frame and the form of the five private
// variables WS_START_D, WS_END_DAT, WS_COMP, WS_WRK_COD and WS_ALP_SOC (the caller declares them with their
// start values; they keep what was typed). The company must pass "corpac(comp)" and be on file; `refusal`
// judges the range; "Selection complete" answered yes ends it. Esc gives nothing.
std::optional<ReportSelection> report_selection(Host& host, std::string_view title, const RangeCheck& refusal);

}  // namespace kestrel::shell
