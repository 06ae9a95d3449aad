// The generic table editor: a browse of every field of the table in the current work area, one column per
// field under the caller's headings, where Enter changes the highlighted cell in place, "+" adds records
// field by field, "-" deletes the current record and a letter B to Z finds a key in the controlling index.
// The reduced form (cells only) lets the user change cells and nothing else.
//
// Every change is written at once with the table's indexes, so the next seek (and the next module that
// opens the table) finds it. A value the field cannot hold is refused with a message and the record stays
// as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/host.h"

namespace kestrel::shell {

// The title that selects the reduced key handler (cells only), whatever the options say.
inline constexpr std::string_view kTransferSetupTitle = " Transfer File Setup ";

struct EditorOptions {
  // Column headings by field position (the first heading names the first field); a field past the end has
  // no heading.
  std::vector<std::string> headings;
  // The reduced key handler: Enter changes a cell; no adding, deleting or finding.
  bool cells_only = false;
  bool can_add = true;
  bool can_delete = true;
  // Fields (by name) whose cells cannot be changed; adding skips them.
  std::vector<std::string> read_only;
  // A password field (by name): shown as asterisks, typed without echo, stored as its salted hash.
  std::string password_field;
};

// MEMED: edits the table in the current work area from its current record. Deleted records stay hidden.
void memed(Host& host, std::string_view title, const EditorOptions& options);

// A field's value as the editor and the table printouts show it: character fields at their full width,
// numbers in their field width, dates as MM/DD/YY, logicals as T or F.
std::string cell_text(const Value& v, int width, int decimals);

// Reads a secret of up to `width` characters at `row`, `col` without showing it (only the cursor moves);
// Esc gives nullopt. `var` names the input for the hot keys.
std::optional<std::string> read_secret(Host& host, int row, int col, int width, std::string_view var);

}  // namespace kestrel::shell
