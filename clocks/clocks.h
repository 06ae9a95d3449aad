// The clock menu: the transfer layout (SU), the transfer of clock punches into the time cards (TR), the clock
// and badge tables (CT, BT) and the polling of the clocks (PL).
#pragma once

#include <string>
#include <vector>

#include "foundation/host.h"

namespace kestrel::clocks {

// The setting that names the poll command: a shell command line, run in the data directory, that fetches
// the clocks' punches into a transfer file.
inline constexpr const char* kPollSetting = "KESTREL_POLL";

// CLOCKMN: the menu loop; QUIT leaves it, and so does a transfer whose import file is missing.
void clockmn(Host& host);

// SU: the layout editor; then the fillers are rebuilt and the transfer work table "TAXREF" is made from the
// layout, unless the layout is refused (the message says why and "TAXREF" stays as it was).
void setup_transfer(Host& host);

// TR: the import form and the transfer. False when the import file is missing (the clock menu is left).
bool transfer_cards(Host& host);

// What a transfer did: the cards added and the lines left out, each with its reason.
struct TransferSummary {
  size_t added = 0;
  std::vector<std::string> left_out;
};
// The transfer itself, without the form: `text` is the file's contents. Throws std::runtime_error with a
// message for the user when "TAXREF" is missing or lacks a link. Tables are closed afterwards.
TransferSummary transfer_text(Host& host, std::string_view text, Date first_date);

// PL: runs the poll command and reports its exit status and the files it wrote in the data directory.
void poll_clocks(Host& host);

}  // namespace kestrel::clocks
