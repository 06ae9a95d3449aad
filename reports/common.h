// What the ad hoc reports share: their selection forms over private memory variables, the page heading
// block, and the printing sequence around a listing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/db/workarea.h"
#include "foundation/host.h"
#include "foundation/ui/form.h"
#include "reports/gantt.h"

namespace kestrel::reports {

// A memory variable's value (nil when there is none).
Value var(Host& host, std::string_view name);

// A selection form: each input is a memory variable shown after its label.
class Selection {
 public:
  explicit Selection(Host& host) : host_(host), form_(host.keyboard()) {}
  // The label at (`row`, `col`) and the input of `name` at `input_col` (0: right after the label).
  GetField& field(int row, int col, std::string_view label, std::string_view name, std::string picture,
                  int input_col = 0);
  // Reads the form with the cursor shown; false when it was left with Esc.
  bool read();

 private:
  Host& host_;
  Form form_;
};

// A field of the current record as it is stored (blank-padded).
inline std::string field_text(const db::WorkArea& area, int field) {
  return std::string(area.raw(field));
}

// The printed page as the reports write it: whole lines at rows counted from 1, columns counted from 1.
class Sheet {
 public:
  explicit Sheet(Host& host) : host_(host), time_of_day_(host.time_text()), today_(host.today()) {}
  void line(int row, const PrintLine& text);
  void line(int row, std::string_view text);
  // `lines` on the rows from `first_row` on.
  void lines(int first_row, const std::vector<std::string>& lines);
  // When the report started: every page's heading shows it.
  const std::string& time_of_day() const { return time_of_day_; }
  Date today() const { return today_; }

 private:
  Host& host_;
  std::string time_of_day_;
  Date today_;
};

// Rows 1 to 7 of a report page: time, date, the company line with the report heading (and "Page " with
// the page number when `page` > 0), the title, "As of " and the week-end date in the frame, the selection
// line, and a line of 132 dashes.
struct HeadingBlock {
  std::string company;  // shown after "Company: "
  std::string title;
  std::string selection;
  int page = 0;
};
std::vector<std::string> heading_block(Host& host, const Sheet& sheet, const HeadingBlock& block);
void print_heading_block(Host& host, Sheet& sheet, const HeadingBlock& block);

// A stored date ("YYYYMMDD") as MM/DD/YY; blanks give "  /  /  ".
std::string mmddyy(std::string_view dtos);

// A line of `count` dashes from column `column`.
PrintLine dashes(int column, int count);

// The printing sequence: the wait box, the ready test when `ready_test` (Esc there drops the report), the
// printer with the company's printer code, `body`, the form feed and output back to the screen. A printer
// error on the way is shown in an error box and the rest of the report is dropped. True when it printed.
bool print_listing(Host& host, bool ready_test, const std::function<void(Sheet&)>& body);

}  // namespace kestrel::reports
