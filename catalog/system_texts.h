// Fixed content the installer writes into every data directory: the help texts and the history notice.
#pragma once

#include <string_view>
#include <vector>

namespace kestrel::catalog {

// One help text, found by the procedure that runs and the input field being edited (blank for a topic reached
// through the help index, or shown for a screen without input). Lines end with "\n".
struct HelpTopic {
  std::string_view procedure;
  std::string_view field;
  std::string_view title;
  std::string_view text;
};

// The window every installed help text opens in, its frame kind and colour numbers.
struct HelpWindow {
  int top = 5;
  int left = 10;
  int bottom = 20;
  int right = 69;
  int box = 1;            // double frame
  int box_colour = 30;    // yellow on blue
  int title_colour = 79;  // bright white on red
  int text_colour = 31;   // bright white on blue
};

const std::vector<HelpTopic>& help_topics();
inline constexpr HelpWindow kHelpWindow{};

// The lines of the history notice, code "HIST" of the text table.
const std::vector<std::string_view>& history_notice();

}  // namespace kestrel::catalog
