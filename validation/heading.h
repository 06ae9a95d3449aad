// The page heading of the time card report, shared with the approaching-overtime report.
#pragma once

#include <string>
#include <string_view>

#include "foundation/value/value.h"
#include "shell/listing.h"

namespace kestrel::validation {

inline constexpr std::string_view kTimeCardTitle = "Time Card Report";
inline constexpr std::string_view kApproachingOvertimeTitle = "Approaching Overtime";

struct HeadingFacts {
  std::string time_of_day;  // "HH:MM:SS"
  Date today;
  std::string comp;  // the signed-on company
  std::string phd;   // the company's report heading, trimmed
  std::string title;
  Date asdte;  // the week-end date
  std::string ws_prt_seq;
  std::string ws_wrk_cod;
  Date ws_start_d, ws_end_dat;
  std::string ws_comp;
  int page_no = 1;
  double ws_hours = 0;  // read only under the title "Approaching Overtime"
};

// Prints the ten heading rows of one page. Printing starts at row 1, so a printer standing lower on the page
// moves on to a new page first. The report's first line after the heading goes on row 12 (kFirstReportRow).
void tchead(const HeadingFacts& facts, shell::PageSink& out);
// The heading block tchead() prints.
shell::HeadingBlock heading_block(const HeadingFacts& facts);
inline constexpr int kFirstReportRow = 12;

}  // namespace kestrel::validation
