// The directory and file picker: tables (.DBF) and saved queries (.QRY) of the default directory, tagging,
// changing directory and drive, and a look at a table's fields or a query's description.
#include <algorithm>

#include "foundation/term/keys.h"
#include "foundation/ui/pick_list.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/texts.h"

namespace kestrel::query {
namespace {

// Lets the user walk through drives and directories, tag tables and leave with them open, or pick
// a saved query to restore. qdir runs the loop: getfiles fills q.dbfndir with display lines, the
// list's key callback handles viewing and directory changes, and toggle_tag copies a tagged name
// into q.pickfiles. When the list is left with tags set, open_tagged opens the tables and builds
// the field arrays. The lines are also the data: their first character holds the tag, and the text
// from column 13 tells directories from files.
constexpr std::string_view kParent = ".. <PARENT>  <DIR>";

// Directory lines hold the name padded to 13 characters and then the mark, 18 in all, and kParent
// is spaced to match. A file line is a blank plus an 8.3 name, at most 13 characters, so it fails
// the length test.
bool is_directory_entry(std::string_view e) {
  return e.size() >= 18 && e.substr(13, 5) == "<DIR>";
}

std::string pad(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

// A free slot may be 12 blanks or an empty string, so it is tested after trimming.
int tagged_count(const QueryState& q) {
  return static_cast<int>(std::count_if(q.pickfiles.begin(), q.pickfiles.end(),
                                        [](const std::string& p) { return !trim(p).empty(); }));
}

void show_chosen(Host& host, const QueryState& q) {
  Screen& scr = host.screen();
  scr.clear_rect(6, 44, 14, 57);
  for (int i = 0; i < kMaxTables; ++i) scr.say(6 + i, 44, q.pickfiles[static_cast<size_t>(i)]);
}

// Leaves the marks in q.dbfndir alone; qdir follows it with change_dir, whose getfiles builds a
// list without marks.
void untag_all(Host& host, QueryState& q) {
  q.pickfiles.fill(std::string(12, ' '));
  host.screen().clear_rect(6, 44, 14, 57);
}

// Toggles the tag of the table at `i` of the directory list.
void toggle_tag(Host& host, QueryState& q, size_t i) {
  std::string& entry = q.dbfndir[i];
  const std::string name = " " + entry.substr(1);
  if (entry[0] == kTagMark) {
    entry[0] = ' ';
    auto it = std::find_if(q.pickfiles.begin(), q.pickfiles.end(),
                           [&](const std::string& p) { return trim(p) == trim(name); });
    if (it != q.pickfiles.end()) {
      // The later names move up so that no gap is left: linkfiles stops at the first blank slot,
      // and slot 0 is the main table. With A, B and C tagged, removing A makes B the main table.
      std::move(it + 1, q.pickfiles.end(), it);
      q.pickfiles.back() = std::string(12, ' ');
    }
    return;
  }
  if (tagged_count(q) == kMaxTables) {
    bottomline(host, q, "No more than nine tables can be tagged", 1);
    return;
  }
  // The first free slot is taken, so the slots keep the order of tagging.
  for (std::string& p : q.pickfiles) {
    if (trim(p).empty()) {
      p = pad(name, 12);
      break;
    }
  }
  entry[0] = kTagMark;
}

// Changes the default directory and reads it; a drive or directory that cannot be read keeps the old one.
bool change_dir(Host& host, QueryState& q, const std::string& dir) {
  const std::string old = q.defaultdir;
  try {
    set_default_dir(host, q, dir);
    getfiles(host, q);
    return true;
  } catch (const dos::DosError& e) {
    bottomline(host, q, e.what(), 1);
    // The old directory is read again too, so that q.dbfndir matches q.defaultdir once more.
    set_default_dir(host, q, old);
    getfiles(host, q);
    return false;
  }
}

std::string parent_of(std::string dir) {
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  const size_t p = dir.rfind('\\');
  dir.resize(p == std::string::npos ? dir.size() : p + 1);
  if (dir.find('\\') == std::string::npos) dir += '\\';
  return dir;
}

bool no_files_selected(Host& host) {
  Screen& scr = host.screen();
  errbeep(host);
  // The saved region is one row and two columns larger than the box, so the restore also covers
  // what lies just outside its edge.
  const SavedRegion under = scr.save(8, 24, 12, 54);
  makebox(host, 8, 24, 11, 52, 2, true);
  scr.say(9, 27, "No files were selected!");
  scr.say(10, 27, "Exit Query now (Y/N)?");
  const bool quit = yn_field(host, 10, 49);
  scr.restore(under);
  return quit;
}

// Opens the tagged tables and builds the catalogue; false (all tables closed) when that failed.
bool open_tagged(Host& host, QueryState& q) {
  host.db().select(1);
  // Slots fill without gaps, so a blank second slot means a single table, which needs no catalogue
  // or relations.
  if (trim(q.pickfiles[1]).empty()) {
    q.mainfile = trim(q.pickfiles[0]);
    if (!open_file(host, q.mainfile)) {
      host.db().close_all();
      return false;
    }
    initarrs(host, q, 1);
  } else {
    try {
      if (!linkfiles(host, q)) return false;
    } catch (const dos::DosError& e) {
      host.db().close_all();
      bottomline(host, q, std::string("The tables cannot be linked here: ") + e.what(), 1);
      return false;
    } catch (const db::Error& e) {
      // The work files of the linking could not be made (a directory that cannot be written, a full disk).
      host.db().close_all();
      bottomline(host, q, std::string("The tables cannot be linked here: ") + e.what(), 1);
      return false;
    }
    initarrs(host, q, 2);
  }
  // Trimmed only on success; after a failure the tags keep their padding for another round in the
  // picker.
  for (auto* list : {&q.pickfiles, &q.pickparfld, &q.pickchdfld})
    for (std::string& e : *list) e = trim(e);
  return true;
}

// Draws the fixed frame and the chosen names. qdir calls it again after a failed opening or
// restore, which may have painted over them.
void draw_picker(Host& host, const QueryState& q) {
  Screen& scr = host.screen();
  scrnsetup(host);
  makebox(host, 1, 0, 3, 79, 1);
  scr.say(2, 5, "Current directory = ");
  makebox(host, 5, 43, 15, 58, 2, true);
  scr.say(6, 59,
          "\x1B"
          "Parent");
  scr.say(7, 59, "\x1B\xBF");
  for (int r = 8; r <= 13; ++r) scr.say(r, 60, "\xB3");
  scr.say(10, 60, "\xC3\xC4 Children");
  scr.say(14, 59, "\x1B\xD9");
  show_chosen(host, q);
}

}  // namespace

// Below a root the parent entry is put first whether or not DOS listed it, so only a root can give
// an empty result; getfiles relies on that.
std::vector<std::string> directory_entries(Host& host, const QueryState& q) {
  std::vector<std::string> out;
  for (const dos::DirEntry& e : host.dos().list(q.defaultdir, true)) {
    if (e.name == ".") continue;
    if (e.name == "..") {
      out.emplace_back(kParent);
    } else if (e.directory) {
      out.push_back(pad(e.name, 13) + "<DIR>");
    } else {
      const std::string u = upper(e.name);
      if (u.find(".DBF") != std::string::npos || u.find(".QRY") != std::string::npos)
        out.push_back(" " + e.name);
    }
  }
  const bool root = q.defaultdir.size() <= 3;
  if (!out.empty() && !root && out.front() != kParent) {
    auto it = std::find(out.begin(), out.end(), std::string(kParent));
    if (it != out.end()) out.erase(it);
    out.insert(out.begin(), std::string(kParent));
  }
  if (out.empty() && !root) out.emplace_back(kParent);
  // Sorting starts after the parent entry to keep it on top. File lines begin with a blank, which
  // sorts before letters, so files come ahead of directories.
  std::sort(out.begin() + (root || out.empty() ? 0 : 1), out.end());
  return out;
}

void getfiles(Host& host, QueryState& q) {
  for (;;) {
    const bool diskette = !q.defaultdir.empty() && (q.defaultdir[0] == 'A' || q.defaultdir[0] == 'B');
    const SavedRegion under = diskette ? host.screen().save_all() : SavedRegion();
    std::vector<std::string> entries = directory_entries(host, q);
    if (diskette) host.screen().restore(under);
    if (!entries.empty()) {
      q.dbfndir = std::move(entries);
      return;
    }
    // An empty root: another drive, or (when none is chosen) the parent entry so the picker still works.
    const std::string drive = newdrive(host, q, "No DBF or QRY files found");
    if (drive.empty() || drive == q.defaultdir.substr(0, 3)) {
      q.dbfndir = {std::string(kParent)};
      return;
    }
    set_default_dir(host, q, drive);
  }
}

// A and B are offered without being read. From D on, a drive counts only if its root can be listed
// and is not empty.
std::string availdrvs(Host& host) {
  std::string out = "AB";
  // The drive the program runs on is always offered, even when its root holds only directories.
  for (char d = 'C'; d <= 'Z'; ++d) {
    if (d == 'C') {
      out += d;
      continue;
    }
    try {
      if (!host.dos().list(std::string(1, d) + ":\\*.*").empty()) out += d;
    } catch (const dos::DosError&) {
    }
  }
  return out;
}

// Returns the root of the chosen drive, or an empty string if none was picked. The drives are
// probed on the first call and then kept in q.drives.
std::string newdrive(Host& host, QueryState& q, std::string_view message) {
  Screen& scr = host.screen();
  const SavedRegion all = scr.save_all();
  scr.clear_rect(24, 0, 24, 79);
  scr.say(24, 0, (message.empty() ? std::string() : std::string(message) + " - ") + "Select new drive");
  if (q.drives.empty())
    for (char d : availdrvs(host)) q.drives.push_back(std::string(1, d) + ":");
  const int h = std::min(10, static_cast<int>(q.drives.size()));
  makebox(host, 6, 36, h + 7, 39, 1, true);
  const int k = pick_list(host.keyboard(), 7, 37, h + 6, 38, q.drives);
  scr.restore(all);
  return k == 0 ? std::string() : q.drives[static_cast<size_t>(k - 1)] + "\\";
}

void viewstru(Host& host, QueryState& q, std::string_view name) {
  Screen& scr = host.screen();
  std::vector<std::string> names;
  const int was = host.db().current_number();
  // The table is opened in a separate area, and the area current before is selected again on both
  // the normal and the error path.
  db::WorkArea& a = host.db().select(0);
  try {
    a.open(name, db::OpenOptions::exclusive_use(false));
    for (const db::FieldDef& f : a.fields()) names.push_back(f.name);
    a.close();
  } catch (const std::exception& e) {
    host.db().select(was);
    open_error(host, name, e.what());
    return;
  }
  host.db().select(was);
  // The window fits the field count up to ten rows: 4 fields give n = 4 and m = 10, so the list
  // takes rows 7 to 10, the rule row 11 and the key hints rows 12 and 13.
  const int n = std::min(10, static_cast<int>(names.size()));
  const int m = n + 6;
  const SavedRegion under = scr.save(6, 30, m + 5, 47);
  makebox(host, 6, 30, m + 4, 45, 2, true);
  hilite(host, q, "[" + upper(name) + "]", 6, 31);
  scr.fill(m + 1, 31, m + 1, 44, 196, scr.standard());
  hilite(host, q, " \x18\x19 PgUp PgDn ", m + 2, 31);
  hilite(host, q, " [Esc] = exit ", m + 3, 31);
  pick_list(host.keyboard(), 7, 31, m, 44, names);
  scr.restore(under);
}

void viewqry(Host& host, QueryState& q, std::string_view name) {
  Screen& scr = host.screen();
  std::string head;
  try {
    head = host.dos().read_file(q.defaultdir + std::string(name)).substr(0, 42);
  } catch (const dos::DosError& e) {
    bottomline(host, q, e.what(), 1);
    return;
  }
  head = head.substr(0, head.find("\r\n"));
  // The box takes one row above and one below r, so r is held between 1 and 23 to keep it within
  // rows 0 to 24.
  const int r = std::clamp(scr.row(), 1, 23);
  const SavedRegion under = scr.save(r - 1, 36, std::min(24, r + 2), 79);
  makebox(host, r - 1, 36, r + 1, 77, 1, true);
  hilite(host, q, "[" + upper(name) + "]", r - 1, 38);
  hilite(host, q, " Press any key ", r + 1, 61);
  scr.say(r, 37, head.substr(0, 40));
  host.keyboard().inkey();
  scr.restore(under);
}

// Returns true once tables are open or a query is restored, and false when the user leaves without
// tags.
bool qdir(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  ProcScope scope(kb, "QDIR");
  draw_picker(host, q);
  getfiles(host, q);
  for (;;) {
    bool reload = false;
    makebox(host, 5, 10, 21, 32, 2, true);
    bottomline(host, q, "[Enter]=tag file  [F4]=view file  [F5]=new drive  [F10]=continue  [ESC]=exit");
    hilite(host, q, "[     CHOOSE FROM     ]", 4, 10);
    hilite(host, q, "[ CHOSEN FILES ]", 4, 43);
    scr.clear_rect(2, 25, 2, 65);
    scr.say(2, 25, q.defaultdir);
    PickOptions opts;
    opts.start = q.dir_pick;
    opts.start_row = q.dir_row;
    opts.user = [&](int mode, int element, int row) {
      // Only a key the list hands over counts: an Esc that closed a window opened from here does not.
      if (mode == pick::kIdle || mode == pick::kTop || mode == pick::kBottom) return pick::kContinue;
      const int k = kb.last_key();
      if (k == key::kEsc) return pick::kAbort;
      const std::string entry = element >= 1 ? q.dbfndir[static_cast<size_t>(element - 1)] : std::string();
      if (k == key::kEnd || k == key::kHome) {
        // Home and End are passed back as Ctrl-PgUp and Ctrl-PgDn, so the list itself makes the
        // jump.
        kb.stuff(k == key::kEnd ? key::kCtrlPgDn : key::kCtrlPgUp);
      } else if (k == key::f(4) && !entry.empty() && !is_directory_entry(entry)) {
        if (upper(entry).find(".QRY") != std::string::npos)
          viewqry(host, q, trim(entry.substr(1)));
        else
          viewstru(host, q, trim(entry.substr(1)));
      } else if (k == key::f(5)) {
        const std::string d = newdrive(host, q);
        if (!d.empty() && change_dir(host, q, d)) {
          q.dir_pick = 1;
          q.dir_row = 0;
        }
        reload = true;
        return pick::kAbort;
      } else if (k == key::f(10)) {
        return pick::kAbort;
      } else if (k == key::kEnter && is_directory_entry(entry)) {
        // q.pickfiles holds names without a directory, so the tags are dropped before moving, even
        // if the new directory then cannot be read.
        untag_all(host, q);
        const std::string dir =
            entry == kParent ? parent_of(q.defaultdir) : q.defaultdir + trim(entry.substr(0, 13)) + "\\";
        if (change_dir(host, q, dir)) {
          q.dir_pick = 1;
          q.dir_row = 0;
        }
        reload = true;
        return pick::kAbort;
      } else if (k == key::kEnter && !entry.empty()) {
        // The entry and its screen row are kept so that the list reopens at the same place after
        // the tag is changed.
        q.dir_pick = element;
        q.dir_row = row;
        return pick::kSelect;
      } else {
        errbeep(host);
      }
      return pick::kContinue;
    };
    const int picked = pick_list(kb, 6, 11, 20, 31, q.dbfndir, opts);
    // Must come before the test for 0: a change of directory also aborts the list, and would
    // otherwise be taken as the end of tagging.
    if (reload) continue;
    if (picked == 0) {
      if (tagged_count(q) == 0) {
        if (no_files_selected(host)) {
          host.db().close_all();
          return false;
        }
        continue;
      }
      if (open_tagged(host, q)) return true;
      // The tables could not be opened: back to the picker with the tags as they were.
      draw_picker(host, q);
      continue;
    }
    const std::string entry = q.dbfndir[static_cast<size_t>(picked - 1)];
    if (upper(entry).find(".QRY") != std::string::npos) {
      q.restorfile = q.defaultdir + trim(entry.substr(1));
      q.qdef_file = qrestore(host, q, q.restorfile);
      if (q.qdef_file) return true;
      draw_picker(host, q);
      continue;
    }
    toggle_tag(host, q, static_cast<size_t>(picked - 1));
    show_chosen(host, q);
  }
}

}  // namespace kestrel::query
