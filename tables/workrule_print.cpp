// The workrule printout: one block of lines per workrule under the workrule column headings.
#include <string>
#include <utility>
#include <vector>

#include "foundation/value/text.h"
#include "shell/table_editor.h"
#include "shell/table_print.h"
#include "tables/tables.h"

namespace kestrel::tables {

namespace {

// A line of the block: a leading text, then each field at its column (counted from 1). Every value lies
// under its heading: a text starts where its heading starts, a number ends where its heading ends.
struct BlockLine {
  // Starts the line and may be empty. A leading text must end before the first item's column, as
  // "Grace:" with 6 characters does before column 12.
  std::string lead;
  // Items must stand in rising column order, because the line is built from left to right and each
  // new column cuts or pads what is already there.
  std::vector<std::pair<int, const char*>> items;
};

// Built on the first call and shared afterwards. prntabl counts these 15 entries for the height of
// a block, so adding or removing a line here adjusts that count by itself.
const std::vector<BlockLine>& block() {
  static const std::vector<BlockLine> lines = {
      {"",
       {{1, "CODE"},
        {6, "DESCR"},
        {38, "WR_SK_EDIT"},
        {42, "WR_WK_HR"},
        {48, "WR_WK_DAL"},
        {56, "WR_TIM_ACT"},
        {60, "WR_DAYRD"},
        {63, "WR_STRT_HR"},
        {69, "WR_STRT_MI"},
        {76, "WR_END_HR"},
        {81, "WR_END_MI"},
        {86, "WR_HOL_PAY"},
        {94, "WR_MIN_PNC"},
        {98, "WR_BRK_DUR"},
        {102, "WR_ROLL_S"},
        {108, "WR_AUTO_PA"},
        {113, "WR_LNCH_RQ"},
        {119, "WR_PD_LNCH"}}},
      {"", {}},
      {"       Before   After                  Before     After", {}},
      {"       Arrival  Arrival      Lunch     Departure  Departure", {}},
      {"       -------  -------      -----     ---------  ---------", {}},
      {"Grace:", {{12, "WR_ARRI_F"}, {21, "WR_ARRI_L"}, {32, "WR_LNCH_GR"}, {46, "WR_DEPT_F"}, {57, "WR_DEPT_L"}}},
      {"", {}},
      {"      Use?    Sunday      Monday      Tuesday     Wednesday    Thursday      Friday      Saturday",
       {}},
      {"      ----    ------      ------      -------     ---------    --------      ------      --------",
       {}},
      // Under each day its factor and its differential.
      {"Diff:",
       {{7, "WR_DLY_PAY"},
        {15, "WR_SUN_FCT"},
        {19, "WR_SUN_DIF"},
        {27, "WR_MON_FCT"},
        {31, "WR_MON_DIF"},
        {39, "WR_TUE_FCT"},
        {43, "WR_TUE_DIF"},
        {51, "WR_WED_FCT"},
        {55, "WR_WED_DIF"},
        {64, "WR_THU_FCT"},
        {68, "WR_THU_DIF"},
        {78, "WR_FRI_FCT"},
        {82, "WR_FRI_DIF"},
        {90, "WR_SAT_FCT"},
        {94, "WR_SAT_DIF"}}},
      {"", {}},
      {"        Use?   Over   Under Fact   Over   Under Fact   Over  Under Fact    Weekly OT Factor", {}},
      {"        ----   ----   ----- ----   ----   ----- ----   ----  ----- ----    ----------------", {}},
      {"Ovrtime:",
       {{10, "WR_USE_OT"},
        {15, "WR_OT_OVR1"},
        {23, "WR_OT_UNR1"},
        {29, "WR_OT_FCT1"},
        {35, "WR_OT_OVR2"},
        {43, "WR_OT_UNR2"},
        {49, "WR_OT_FCT2"},
        {55, "WR_OT_OVR3"},
        {62, "WR_OT_UNR3"},
        {68, "WR_OT_FCT3"},
        {76, "WR_WK_OT"}}},
      {"", {}},
  };
  // The reference stays valid for the whole program, since the list is static.
  return lines;
}

// Two lines in all: adjacent literals join up to the comma. The columns in the first line of
// block() follow these headings, "Code" at 1 and "Description" at 6, so the two must be changed
// together.
const std::vector<std::string>& workrule_heading() {
  static const std::vector<std::string> lines = {
      "                                     Skip Wkly Daily Acct Day Start Start  End  End  Hol Min   Break "
      "Roll  "
      "Auto Lunch Paid  ",
      "Code Description                     Edit Hrs   Hrs  Unit Rd  Hr    Min    Hr   Min  Pay Punch Dur   "
      "Sched "
      "Pay  Regd  Lunch ",
  };
  return lines;
}

// Finds the field by name in the area's current record and formats it with the width and decimals
// of its own definition.
std::string value_of(db::WorkArea& area, const char* field) {
  const int f = area.field_index(field);
  // An unknown field gives an empty text, so its place is filled with blanks when the next column
  // pads the line.
  if (f < 0) return {};
  const db::FieldDef& d = area.fields()[static_cast<size_t>(f)];
  return shell::cell_text(area.get(f), d.len, d.dec);
}

}  // namespace

void prntabl(Host& host) {
  db::WorkArea& area = host.area();
  // An empty line, the block, and the closing line.
  const int lines = 1 + static_cast<int>(block().size()) + 1;
  shell::PrinterPages out(host);
  shell::print_table(
      host, out, "Workrule Table", workrule_heading(),
      [&](shell::PageSink& page) {
        // The block starts one row below where the page stands. With its empty line and closing
        // line it takes 17 rows, which must equal the count handed to print_table.
        int row = page.row() + 1;
        page.say(row++, 1, "");
        for (const BlockLine& l : block()) {
          // A copy, because the line grows while the shared block must stay as it is.
          std::string text = l.lead;
          for (const auto& [column, field] : l.items) {
            // Pads up to the column or cuts back to it: for column 12 the text becomes exactly 11
            // characters, so a value that runs too far loses its end instead of shifting the rest.
            text.resize(static_cast<size_t>(column - 1), ' ');
            text += value_of(area, field);
          }
          page.say(row++, 1, rtrim(text));
        }
        page.say(row, 1,
                 "<< --- End Workrule " + value_of(area, "CODE") +
                     " -------------------------------------------------- >>");
      },
      lines);
}

}  // namespace kestrel::tables
