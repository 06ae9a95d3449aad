// What the ad hoc reports share: their selection forms over private memory variables and the reading of
// stored fields.
#pragma once

#include <string>
#include <string_view>

#include "foundation/host.h"
#include "foundation/ui/form.h"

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

// A stored date ("YYYYMMDD") as MM/DD/YY; blanks give "  /  /  ".
std::string mmddyy(std::string_view dtos);

}  // namespace kestrel::reports
