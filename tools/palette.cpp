// The colour palette: a grid of the 128 text attributes (row = background, column = foreground) with a blinking
// marker the user moves to choose a colour.
#include "tools/palette.h"

#include <algorithm>
#include <cctype>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"

namespace kestrel::tools {
namespace {

constexpr std::string_view kColourNames = "N  B  G  BG R  BR GR W  N+ B+ G+ BG+R+ BR+GR+W+ ";
constexpr int kRows = 8;
constexpr int kCols = 16;
constexpr uint8_t kDiamond = 4;

std::string trimmed_name(int index) {
  std::string n(kColourNames.substr(static_cast<size_t>(index) * 3, 3));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

SavedRegion palette_image(Host& host, int top, int left) {
  build_palette(host);
  const Value* v = host.memvars().value("THEPALETTE");
  return SavedRegion::from_bytes(top, left, top + kRows - 1, left + kCols - 1, v->str());
}

}  // namespace

std::string color_n2s(int attribute) {
  attribute &= 0x7F;
  return trimmed_name(attribute % 16) + "/" + trimmed_name(attribute / 16);
}

int colour_number(std::string_view colour) {
  std::string_view first = colour.substr(0, colour.find(','));
  std::optional<uint8_t> a = parse_colour_pair(first);
  return a ? (*a & 0x7F) : 0x07;
}

void build_palette(Host& host) {
  const Value* v = host.memvars().value("THEPALETTE");
  if (v && v->is_text()) return;
  SavedRegion image;
  image.top = 0;
  image.left = 0;
  image.bottom = kRows - 1;
  image.right = kCols - 1;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) image.cells.push_back({kDiamond, static_cast<uint8_t>(r * kCols + c)});
  Value text = Value::chr(image.bytes());
  if (host.memvars().find("THEPALETTE"))
    host.memvars().set("THEPALETTE", std::move(text));
  else
    host.memvars().declare_public("THEPALETTE", std::move(text));
}

std::string colorpal(Host& host, std::optional<std::string> colour, std::optional<int> top_in,
                     std::optional<int> left_in, std::string_view redraw) {
  Screen& scr = host.screen();
  const int top = top_in ? std::clamp(*top_in, 6, 16) : 16;
  const int left = left_in ? std::min(std::max(*left_in, 0), 64) : 64;
  const int row = scr.row(), col = scr.col();
  const std::string old_colours = scr.colour();
  const SavedRegion under = scr.save(top, left, top + kRows, left + kCols - 1);

  std::string given = colour ? *colour : old_colours;
  for (char& ch : given) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  int a = colour_number(given);

  const SavedRegion image = palette_image(host, top, left);
  scr.restore(image);
  const uint8_t legend = *parse_colour_pair("GR+/N");
  scr.fill(top + kRows, left, top + kRows, left + kCols - 1, ' ', legend);
  scr.say(top + kRows, left, "\x18\x19\x1B\x1A", legend);
  scr.say(top + kRows, left + 7, "\x11\xD9", legend);
  scr.say(top + kRows, left + 13, "Esc", legend);

  Keyboard& kb = host.keyboard();
  int k = 0;
  for (;;) {
    const int mr = top + a / kCols, mc = left + a % kCols;
    scr.put(mr, mc, kDiamond, static_cast<uint8_t>(a | attr::kBlink));
    k = kb.inkey();
    scr.put(mr, mc, kDiamond, static_cast<uint8_t>(a));
    if (k == key::kEnter || k == key::kEsc) break;
    switch (k) {
      case key::kDown:
        a = a / kCols == kRows - 1 ? a - 112 : a + 16;
        break;
      case key::kUp:
        a = a / kCols == 0 ? a + 112 : a - 16;
        break;
      case key::kRight:
        a = a % kCols == kCols - 1 ? a - 15 : a + 1;
        break;
      case key::kLeft:
        a = a % kCols == 0 ? a + 15 : a - 1;
        break;
      default:
        kb.tone(300, 1);
        break;
    }
    scr.set_colour(color_n2s(a));
    const SavedRegion area = scr.save(top, left, top + kRows, left + kCols - 1);
    if (!redraw.empty()) host.eval(redraw);
    scr.restore(area);
  }
  scr.set_colour(old_colours);
  scr.restore(under);
  scr.move(row, col);
  kb.set_last_key(k);
  if (k == key::kEsc) return given;
  return color_n2s(a);
}

}  // namespace kestrel::tools
