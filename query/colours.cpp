// The colour settings screen with its three samples and the settings file, the open-error messages, and the
// shell on Ctrl+F1.
#include <fstream>

#include "foundation/dos/memfile.h"
#include "foundation/dos/shell.h"
#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/pick_list.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/texts.h"
#include "tools/palette.h"

namespace kestrel::query {
namespace {

// Writes the settings file through a temporary file beside it, so a failed write leaves the old one.
void write_settings(const std::filesystem::path& file, const std::string& bytes) {
  // The stream does not create missing directories, so a first save needs this.
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path tmp = file.string() + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Buffered bytes may fail only when they are flushed, so the file is closed before its state
    // is tested; a full disk then throws here and the rename is not reached.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  std::filesystem::rename(tmp, file);
}

}  // namespace

// The caller sets the colour first, since the sample is drawn in whatever is in force. Numbers
// other than 1 to 3 draw nothing.
void redraw(Host& host, int k) {
  Screen& scr = host.screen();
  switch (k) {
    case 1:
      makebox(host, 5, 42, 7, 70, 1);
      scr.say(6, 43, "   This is normal text.   ");
      break;
    case 2:
      makebox(host, 10, 42, 12, 70, 1);
      scr.say(11, 43, "    This is menu text     ");
      break;
    case 3:
      makebox(host, 15, 42, 17, 70, 1);
      scr.say(16, 43, "     THIS IS A TITLE      ");
      break;
    default:
      break;
  }
}

void colorpicks(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  tools::build_palette(host);
  // COLOR1 holds the normal colour, then the menu colour after the first comma.
  // "BG+/N,GR+/B,,,W/N" splits into "BG+/N" and "GR+/B"; the rest is dropped here and put back
  // when the screen is left.
  const size_t c1 = q.color1.find(',');
  const size_t c2 = c1 == std::string::npos ? std::string::npos : q.color1.find(',', c1 + 1);
  std::string tcolor = c1 == std::string::npos ? std::string() : q.color1.substr(c1 + 1, c2 - c1 - 1);
  q.color1 = q.color1.substr(0, c1);
  scr.set_colour(q.color1);
  hilite(host, q, "  Query settings  ", 0, 24);
  bottomline(host, q, "[Esc] = exit without saving   [F10] = save & continue");
  makebox(host, 3, 12, 7, 29, 2);
  makebox(host, 9, 12, 19, 29, 1);
  const std::vector<std::string> items = {"  NORMAL Color ", "  MENU Color   ", "  TITLE Color  "};
  int choice = 1;
  for (;;) {
    // Every pass repaints all three samples, so a colour just changed shows at once; the normal
    // colour is then set again for the list.
    for (int k = 1; k <= 3; ++k) {
      scr.set_colour(k == 1 ? q.color1 : k == 2 ? tcolor : q.color2);
      redraw(host, k);
    }
    scr.set_colour(q.color1);
    PickOptions o;
    o.start = choice;
    o.user = [&](int mode, int, int) { return genfunc(host, mode); };
    // genfunc aborts the list on both Esc and F10, and both arrive here as 0.
    const int k = pick_list(kb, 4, 13, 6, 28, items, o);
    if (k == 0) break;
    choice = k;
    std::string& target = k == 1 ? q.color1 : k == 2 ? tcolor : q.color2;
    target = tools::colorpal(host, target, 10, 13, "redraw(" + std::to_string(k) + ")");
  }
  // The last key is the only thing that tells F10 from Esc.
  const bool save = kb.last_key() == key::f(10);
  q.color1 += "," + tcolor + ",,,W/N";
  scr.set_colour(q.color1);
  // After Esc the changed colours still stay in q for this run; only the settings file is left
  // alone.
  if (!save) return;
  try {
    write_settings(q.setfile,
                   dos::encode_mem({{"COLOR1", Value::chr(q.color1)}, {"COLOR2", Value::chr(q.color2)}}));
  } catch (const std::exception& e) {
    bottomline(host, q, std::string("The colours could not be saved: ") + e.what(), 1);
  }
}

std::string open_error_text(int dos_error) {
  switch (dos_error) {
    case 4:
      return "Too many open files - modify CONFIG.SYS";
    case 5:
      return "Access denied - file may be Read Only";
    case 8:
      return "Insufficient memory to open file";
    case 19:
      return "Write-protected disk";
    default:
      return "DOS Error " + std::to_string(dos_error);
  }
}

void shellout(Host& host) {
  Screen& scr = host.screen();
  // Picture and cursor position are both taken before the screen is cleared for the shell, and put
  // back in the same order afterwards, so that the cursor move comes last.
  const SavedRegion all = scr.save_all();
  const int row = scr.row(), col = scr.col();
  scr.clear_rect(0, 0, 24, 79);
  host.refresh();
  try {
    dos::shell_out(host.dos(), "", {[&host] { host.terminal().suspend(); }, [&host] { host.terminal().resume(); }},
                   "Type EXIT to return to ZO Vizar aro Vizado Ziduvu");
  } catch (const dos::DosError&) {
    // The directory worked in is gone: there is nowhere to start the shell; the screen comes back as it was.
  }
  newcurs(scr, 32, 0);
  scr.restore(all);
  scr.move(row, col);
  host.refresh();
}

}  // namespace kestrel::query
