// The workrule printout: one block of lines per workrule under the workrule column headings.
#include <string>
#include <utility>
#include <vector>

#include "shell/table_editor.h"
#include "shell/table_print.h"
#include "tables/tables.h"

namespace kestrel::tables {

namespace {

// A line of the block: a leading text, then each field at its width after its count of blanks.
struct BlockLine {
  std::string lead;
  std::vector<std::pair<int, const char*>> items;
};

const std::vector<BlockLine>& block() {
  static const std::vector<BlockLine> lines = {
      {"",
       {{2, "CODE"},
        {3, "DESCR"},
        {3, "WR_SK_EDIT"},
        {3, "WR_WK_HR"},
        {3, "WR_WK_DAL"},
        {1, "WR_TIM_ACT"},
        {3, "WR_DAYRD"},
        {3, "WR_STRT_HR"},
        {4, "WR_STRT_MI"},
        {5, "WR_END_HR"},
        {3, "WR_END_MI"},
        {1, "WR_HOL_PAY"},
        {3, "WR_MIN_PNC"},
        {3, "WR_BRK_DUR"},
        {3, "WR_ROLL_S"},
        {3, "WR_AUTO_PA"},
        {5, "WR_LNCH_RQ"},
        {6, "WR_PD_LNCH"}}},
      {"", {}},
      {"       Before   After                  Before     After", {}},
      {"       Arrival  Arrival      Lunch     Departure  Departure", {}},
      {"       -------  -------      -----     ---------  ---------", {}},
      {"Grace:  ",
       {{1, "WR_ARRI_F"}, {8, "WR_ARRI_L"}, {9, "WR_LNCH_GR"}, {9, "WR_DEPT_F"}, {9, "WR_DEPT_L"}}},
      {"", {}},
      {"      Use?    Sunday      Monday      Tuesday     Wednesday    Thursday      Friday      Saturday",
       {}},
      {"      ----    ------      ------      -------     ---------    --------      ------      --------",
       {}},
      {"Diff: ",
       {{1, "WR_DLY_PAY"},
        {4, "WR_SUN_FCT"},
        {3, "WR_SUN_DIF"},
        {3, "WR_MON_FCT"},
        {3, "WR_MON_DIF"},
        {3, "WR_TUE_FCT"},
        {3, "WR_TUE_DIF"},
        {2, "WR_WED_FCT"},
        {3, "WR_WED_DIF"},
        {3, "WR_THU_FCT"},
        {3, "WR_THU_DIF"},
        {3, "WR_FRI_FCT"},
        {3, "WR_FRI_DIF"},
        {2, "WR_SAT_FCT"},
        {3, "WR_SAT_DIF"}}},
      {"", {}},
      {"        Use?   Over   Under Fact   Over   Under Fact   Over  Under Fact    Weekly OT Factor", {}},
      {"        ----   ----   ----  ----   ----   ----- ----   ----  ----- ----    ----------------", {}},
      {"Ovrtime: ",
       {{1, "WR_USE_OT"},
        {3, "WR_OT_OVR1"},
        {3, "WR_OT_UNR1"},
        {3, "WR_OT_FCT1"},
        {3, "WR_OT_OVR2"},
        {3, "WR_OT_UNR2"},
        {3, "WR_OT_FCT2"},
        {3, "WR_OT_OVR3"},
        {3, "WR_OT_UNR3"},
        {3, "WR_OT_FCT3"},
        {9, "WR_WK_OT"}}},
      {"", {}},
  };
  return lines;
}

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

std::string value_of(db::WorkArea& area, const char* field) {
  const int f = area.field_index(field);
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
        int row = page.row() + 1;
        page.say(row++, 1, "");
        for (const BlockLine& l : block()) {
          std::string text = l.lead;
          for (const auto& [blanks, field] : l.items)
            text += std::string(static_cast<size_t>(blanks), ' ') + value_of(area, field);
          page.say(row++, 1, text);
        }
        page.say(row, 1,
                 "<< --- End Workrule " + value_of(area, "CODE") +
                     " -------------------------------------------------- >>");
      },
      lines);
}

}  // namespace kestrel::tables
