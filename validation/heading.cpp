// The time card report's heading over the shell's heading block: its own column captions.
#include "validation/heading.h"

#include <string>

namespace kestrel::validation {

// What is printed is just what heading_block() returns, so a change to captions or fields belongs
// there.
void tchead(const HeadingFacts& h, shell::PageSink& out) {
  shell::print_heading(out, heading_block(h));
}

shell::HeadingBlock heading_block(const HeadingFacts& h) {
  using shell::Caption;
  shell::HeadingBlock block;
  block.time_of_day = h.time_of_day;
  block.today = h.today;
  block.comp = h.comp;
  block.phd = h.phd;
  block.title = h.title;
  block.asdte = h.asdte;
  block.selection = shell::selection_line(h.ws_prt_seq, h.ws_wrk_cod, h.ws_start_d, h.ws_end_dat, h.ws_comp);
  block.page_no = h.page_no;
  // The choice is by exact title text: any other title, even one spelled slightly differently,
  // gets the time card columns below.
  if (h.title == kApproachingOvertimeTitle) {
    // Each inner list is one printed row, and each number is a column counted from 1: "Num" at 3
    // has two blanks before it.
    block.captions = {
        {{1, "Soc Sec"}},
        {{3, "Num"}, {13, "Name"}, {43, "WR"}, {48, "Estimated Hours > " + str_number(h.ws_hours, 2)}},
    };
  } else {
    block.captions = {
        {{1, "Soc Sec"},
         {30, "Workrule"},
         {51, "Actual"},
         {58, "Adjust"},
         {66, "Job"},
         {72, "Time"},
         {96, "<< Validation Errors >>"},
         {125, "Override"}},
        {{3, "Num"},
         {13, "Name"},
         {32, "Code"},
         {39, "Date"},
         {45, "Punch"},
         {52, "Time"},
         {59, "Time"},
         {65, "Class"},
         {72, "Code"},
         {78, "Error"},
         {85, "Arriv Leave Confl Missn Dupli Job Lunch OT"},
         {129, "Code"}},
    };
  }
  // Added after both branches, so either heading ends in two caption rows and this rule. Another
  // caption row would push the rule down towards kFirstReportRow.
  block.captions.push_back({{1, shell::dashes(shell::kListingWidth)}});
  return block;
}

}  // namespace kestrel::validation
