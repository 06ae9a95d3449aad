// Light-bar menus (MENU TO): prompts at screen positions, the bar on one of them, each prompt's message on the
// message row while the bar rests there.
#include "foundation/ui/menu.h"

#include <cctype>

#include "foundation/term/keys.h"

namespace kestrel {
namespace {

char first_char(const std::string& prompt) {
  for (char c : prompt) {
    if (c != ' ') return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return 0;
}

}  // namespace

int menu_to(Keyboard& kb, const std::vector<MenuItem>& items, int start, const MenuOptions& options) {
  Screen& screen = kb.screen();
  int n = static_cast<int>(items.size());
  if (n == 0) return 0;
  uint8_t normal = screen.standard();
  uint8_t bar = screen.enhanced();
  for (const auto& item : items) screen.say(item.row, item.col, item.prompt, normal);
  int cur = (start >= 1 && start <= n) ? start - 1 : 0;
  int shown_message = -1;
  for (;;) {
    const MenuItem& item = items[static_cast<size_t>(cur)];
    screen.say(item.row, item.col, item.prompt, bar);
    if (options.message_row >= 0 && shown_message != cur) {
      screen.fill(options.message_row, 0, options.message_row, kScreenCols - 1, ' ', normal);
      int len = static_cast<int>(item.message.size());
      int col = options.centre_message ? (kScreenCols - len) / 2 : options.message_col;
      if (!item.message.empty()) screen.say(options.message_row, col < 0 ? 0 : col, item.message, normal);
      shown_message = cur;
    }
    screen.move(item.row, item.col);
    int k = kb.read(options.var);
    int next = cur;
    int chosen = 0;
    switch (k) {
      case key::kUp:
      case key::kLeft:
        next = cur > 0 ? cur - 1 : (options.wrap ? n - 1 : cur);
        break;
      case key::kDown:
      case key::kRight:
        next = cur < n - 1 ? cur + 1 : (options.wrap ? 0 : cur);
        break;
      case key::kHome:
      case key::kPgUp:
        next = 0;
        break;
      case key::kEnd:
      case key::kPgDn:
        next = n - 1;
        break;
      case key::kEnter:
        chosen = cur + 1;
        break;
      case key::kEsc:
        screen.say(item.row, item.col, item.prompt, normal);
        return 0;
      default:
        if (k > 32 && k < 256 && std::isalnum(k)) {
          char c = static_cast<char>(std::toupper(k));
          for (int i = 0; i < n; ++i) {
            if (first_char(items[static_cast<size_t>(i)].prompt) == c) {
              next = i;
              chosen = i + 1;
              break;
            }
          }
        }
        break;
    }
    if (next != cur) {
      screen.say(item.row, item.col, item.prompt, normal);
      cur = next;
    }
    if (chosen) {
      const MenuItem& it = items[static_cast<size_t>(cur)];
      screen.say(it.row, it.col, it.prompt, bar);
      return chosen;
    }
  }
}

}  // namespace kestrel
