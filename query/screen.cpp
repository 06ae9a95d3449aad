/*
 * Draws the query writer's boxes, messages and small dialogs straight onto the host's screen, and
 * opens tables and reserves temporary files with those dialogs for feedback. The pop-ups follow
 * one pattern: save the region, draw a box with makebox(), wait for a key, put the region back. A
 * saved region has to be one row taller and two columns wider than its box, because the shadow
 * falls outside the frame. open_file() hands its final failures to open_error(), and askabort()
 * takes its answer from yn_field().
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/form.h"
#include "query/internal.h"
#include "query/texts.h"

namespace kestrel::query {

// The shadow recolours two strips outside the box: two columns to the right, starting one row
// down, and one row below, starting two columns in. A box at 10,22 to 12,54 thus reaches row 13
// and column 56. Kinds other than 1 and 2 give a patterned area with no frame.
void makebox(Host& host, int top, int left, int bottom, int right, int kind, bool shadow) {
  Screen& scr = host.screen();
  if (shadow) {
    zxattr(scr, top + 1, right + 1, bottom, right + 2, 8);
    zxattr(scr, bottom + 1, left + 2, bottom + 1, right + 2, 8);
  }
  switch (kind) {
    case 1:
      scr.box(top, left, bottom, right, frame::kSingleFill);
      break;
    case 2:
      scr.box(top, left, bottom, right, frame::kDoubleFill);
      break;
    default:
      scr.fill(top, left, bottom, right, 177, scr.standard());
      break;
  }
}

// Leaves `color1` set afterwards, whatever colour was active before the call.
void hilite(Host& host, const QueryState& q, std::string_view text, int row, int col) {
  Screen& scr = host.screen();
  scr.set_colour(q.color2);
  scr.say(row, col, text);
  scr.set_colour(q.color1);
}

// Mode 0 shows the text and waits for a key, and mode 1 beeps first. Mode 3 blinks and returns at
// once, as does any other mode without the blinking. The result is true in each case, so it says
// nothing about the key pressed.
bool bottomline(Host& host, const QueryState& q, std::string_view text, int mode) {
  Screen& scr = host.screen();
  if (mode == 1) errbeep(host);
  scr.clear_rect(24, 0, 24, 79);
  if (mode == 3) {
    scr.say(24, 0, text, static_cast<uint8_t>(scr.standard() | attr::kBlink));
    scr.set_colour(q.color1);
  } else if (mode == 0 || mode == 1) {
    scr.say(24, 0, std::string(text) + " ... press any key");
    host.keyboard().inkey();
  } else {
    scr.say(24, 0, text);
  }
  return true;
}

void errbeep(Host& host) {
  host.keyboard().tone(440, 1);
  host.keyboard().tone(440, 1);
}

void scrnsetup(Host& host) {
  Screen& scr = host.screen();
  scr.clear_rect(1, 0, 24, 79);
  makebox(host, 1, 0, 22, 79, 3);
  scr.fill(23, 0, 23, 79, 196, scr.standard());
}

// Numbers the name from the clock in hundredths of a second: 37800.25 seconds gives Q3780025 plus
// the extension. A taken number moves on to the next, and the modulo keeps it at seven digits. The
// empty file stays on disk as the reservation.
std::string rand_name(Host& host, QueryState& q, std::string_view ext) {
  const long start = static_cast<long>(host.seconds() * 100);
  for (long attempt = 0; attempt < 100000; ++attempt) {
    const std::string name =
        q.defaultdir + "Q" + strzero(static_cast<double>((start + attempt) % 10000000), 7) + upper(ext);
    const std::filesystem::path path = host.dos().host_path(name);
    // Created exclusively: a name another run (or this one) holds is never taken twice.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      q.temp_reserved.push_back(name);
      return name;
    }
    // Only an existing file is worth another number; a missing directory or a refused permission
    // would fail the same way each time.
    if (errno != EEXIST) throw dos::DosError(dos::error_from_errno(errno), "cannot create " + name);
  }
  throw dos::DosError(dos::kFileExists, "no free temporary file name in " + q.defaultdir);
}

void open_error(Host& host, std::string_view name, std::string_view fault) {
  Screen& scr = host.screen();
  const std::string colours = scr.colour();
  const SavedRegion saved = scr.save(10, 18, 16, 64);
  errbeep(host);
  makebox(host, 10, 18, 15, 62, 2, true);
  scr.say(11, 21, "An error has occurred opening");
  scr.say(12, 21, "the file: " + upper(name));
  // Forty characters from column 21 end at column 60, inside the frame at column 62.
  scr.say(13, 21, std::string(fault).substr(0, 40));
  scr.say(14, 21, "Press any key to exit ...");
  host.keyboard().inkey();
  scr.restore(saved);
  scr.set_colour(colours);
}

// Retries only while the fault starts with "in use"; other failures are reported at once. Returns
// false after such a report or after Esc, which shows no error box.
bool open_file(Host& host, std::string_view name) {
  Screen& scr = host.screen();
  int failures = 0;
  SavedRegion under;
  for (;;) {
    try {
      host.area().open(name, db::OpenOptions::exclusive_use(false));
      // `under` is empty until the waiting notice has been drawn, so a quick success leaves the
      // screen untouched.
      if (!under.empty()) scr.restore(under);
      return true;
    } catch (const db::OpenError& e) {
      if (e.fault().rfind("in use", 0) != 0) {
        // The system's refusal by its DOS error; a damaged file by what is wrong with it.
        if (!under.empty()) scr.restore(under);
        open_error(host, name,
                   e.sys_error() != 0 ? open_error_text(dos::error_from_errno(e.sys_error())) : e.fault());
        return false;
      }
    } catch (const dos::DosError& e) {
      // The notice goes before the error box comes up, or open_error() would save it and put it
      // back.
      if (!under.empty()) scr.restore(under);
      open_error(host, name, open_error_text(e.code()));
      return false;
    }
    // Tested for equality, so the notice is saved and drawn once; a second save would capture the
    // notice itself.
    if (++failures == 3) {
      errbeep(host);
      under = scr.save(8, 10, 13, 71);
      makebox(host, 8, 10, 12, 69, 2, true);
      scr.say(9, 15, "An error occurred while opening the " + upper(name) + " file.");
      scr.say(10, 15, "Query will continue its attempts to open it.");
      scr.say(11, 15, "Press [Esc] to cancel this operation.");
    }
    // This is also the pause between attempts: up to a second, cut short by a key. Esc works
    // before the notice appears too.
    if (host.keyboard().inkey(std::chrono::milliseconds(1000)) == key::kEsc) {
      if (!under.empty()) scr.restore(under);
      return false;
    }
  }
}

// `dir` must end in a backslash, since rand_name() appends the file name directly. The state keeps
// the DOS form and the host gets the translated path, so both have to change together.
void set_default_dir(Host& host, QueryState& q, const std::string& dir) {
  q.defaultdir = dir;
  host.set_data_dir(host.dos().host_path(dir));
}

}  // namespace kestrel::query

namespace kestrel::query {

// Esc counts as No, even if Y had been typed into the field.
bool yn_field(Host& host, int row, int col) {
  Value answer = Value::logical(false);
  Form form(host.keyboard());
  form.add(row, col, "YN", answer, "Y");
  newcurs(host.screen(), 6, 7);
  const ReadResult r = form.read();
  newcurs(host.screen(), 32, 0);
  return !r.escaped() && answer.logical();
}

}  // namespace kestrel::query

namespace kestrel::query {

// Breaks at blanks and drops text that does not fit above `bottom`. With a width of 10, "count all
// rows" gives "count all" and then "rows".
void show_wrapped(Host& host, std::string_view text, int top, int left, int bottom, int right) {
  Screen& scr = host.screen();
  scr.clear_rect(top, left, bottom, right);
  const size_t width = static_cast<size_t>(right - left + 1);
  size_t pos = 0;
  for (int row = top; row <= bottom && pos < text.size(); ++row) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    size_t end = std::min(text.size(), pos + width);
    if (end < text.size() && text[end] != ' ') {
      // A word longer than the width has no blank after `pos`, so it is cut at the full width and
      // `pos` still advances.
      const size_t blank = text.rfind(' ', end);
      if (blank != std::string_view::npos && blank > pos) end = blank;
    }
    scr.say(row, left, text.substr(pos, end - pos));
    pos = end;
  }
}

}  // namespace kestrel::query

namespace kestrel::query {

// The cursor position is kept separately and put back after the region, so the interrupted output
// can go on where it stood.
bool askabort(Host& host, std::string_view) {
  Screen& scr = host.screen();
  const int row = scr.row(), col = scr.col();
  const SavedRegion under = scr.save(10, 22, 13, 56);
  errbeep(host);
  makebox(host, 10, 22, 12, 54, 2, true);
  scr.say(11, 25, "Abort this process (Y/N)?");
  const bool yes = yn_field(host, 11, 51);
  scr.restore(under);
  scr.move(row, col);
  return yes;
}

}  // namespace kestrel::query
