// Saving a query definition to its file and opening one again: the dialogs around the file, the tables opened
// and linked from the query's directory, and the checks that the file still fits them.
#include <chrono>

#include "foundation/screen/helpers.h"
#include "foundation/ui/form.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/report.h"
#include "query/saved.h"
#include "query/texts.h"

namespace kestrel::query {
namespace {

// Fields the catalogue names that the open tables no longer have: the first one, as "TABLE->field".
std::string missing_field(Host& host, const QueryState& q) {
  for (const std::string& name : q.c_fld) {
    // A name without "->" belongs to the main table. "JOBS->title" splits into the alias JOBS and
    // the field title.
    const size_t arrow = name.find("->");
    const std::string alias = arrow == std::string::npos ? upper(nodbf(q.mainfile)) : upper(name.substr(0, arrow));
    const std::string field = arrow == std::string::npos ? name : name.substr(arrow + 2);
    // Table k is opened in work area k + 1, so the main table is in area 1, which also stands when
    // no linked table has the alias.
    int area = 1;
    for (int k = 1; k < kMaxTables; ++k)
      if (upper(nodbf(q.pickfiles[static_cast<size_t>(k)])) == alias) area = k + 1;
    FieldSlot slot;
    if (!host.find_field(area, field, slot)) return alias + "->" + upper(field);
  }
  // The link fields are checked apart because the catalogue need not contain them.
  for (size_t k = 1; k < kMaxTables && !trim(q.pickfiles[k]).empty(); ++k) {
    FieldSlot slot;
    if (!host.find_field(1, q.pickparfld[k], slot)) return upper(nodbf(q.mainfile)) + "->" + upper(q.pickparfld[k]);
    if (!host.find_field(static_cast<int>(k) + 1, q.pickchdfld[k], slot))
      return upper(nodbf(q.pickfiles[k])) + "->" + upper(q.pickchdfld[k]);
  }
  return "";
}

// Opens and links the tables of a query just read; false (a message shown) when that failed.
bool open_saved_tables(Host& host, QueryState& q, const std::string& file) {
  db::WorkAreas& areas = host.db();
  // open_file is given no area, so the area has to be selected before each call, here and in the
  // loop.
  areas.select(1);
  if (!host.dos().exists(q.mainfile)) {
    bottomline(host, q, "The table " + upper(q.mainfile) + " of " + file + " no longer exists", 1);
    return false;
  }
  if (!open_file(host, q.mainfile)) return false;
  if (!trim(q.pickfiles[1]).empty()) bottomline(host, q, "Setting up relationships", 3);
  for (size_t k = 1; k < kMaxTables && !trim(q.pickfiles[k]).empty(); ++k) {
    const std::string table = trim(q.pickfiles[k]);
    if (!host.dos().exists(table)) {
      bottomline(host, q, "The table " + upper(table) + " of " + file + " no longer exists", 1);
      return false;
    }
    db::WorkArea& child = areas.select(static_cast<int>(k) + 1);
    if (!open_file(host, table)) return false;
    FieldSlot slot;
    // Leaves the loop without linking. missing_field makes the same lookups afterwards, finds the
    // field gone and so supplies the message and the false result.
    if (!host.find_field(static_cast<int>(k) + 1, q.pickchdfld[k], slot) ||
        !host.find_field(1, q.pickparfld[k], slot))
      break;  // named below
    // The name is stored in q before the index is created, so it is on record even if create_index
    // throws.
    q.ntxfile[k] = rand_name(host, q, ".NTX");
    child.create_index(q.ntxfile[k], host.key_expr(q.pickchdfld[k]));
    areas.select(1);
    // Every linked table hangs directly from the main table in area 1: the parent field is
    // evaluated there and sought in the index just built on the child field.
    areas.area(1).set_relation(child, host.key_expr(q.pickparfld[k]));
  }
  areas.select(1);
  if (const std::string gone = missing_field(host, q); !gone.empty()) {
    bottomline(host, q, file + " names the field " + gone + ", which is no longer there", 1);
    return false;
  }
  areas.area(1).go_top();
  return true;
}

}  // namespace

// Builds the new query in n beside q and moves it over only when the file was read and the tables
// are open. A false result leaves the contents of q to the caller as before, apart from what
// setting the old directory again does.
bool qrestore(Host& host, QueryState& q, const std::string& name) {
  // Gives the name after the last backslash. Without a backslash rfind returns npos, and npos + 1
  // is 0, so the whole name is kept.
  const auto base = [](const std::string& f) { return upper(f.substr(f.rfind('\\') + 1)); };
  std::string file = trim(name);
  if (file.empty()) return false;
  const size_t slash = file.rfind('\\');
  // The dot is looked for only after the last backslash, so a dot in a directory name is not taken
  // for an extension: C:\A.B\WEEK still gets ".QRY".
  if (file.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) file += ".QRY";
  std::string text;
  try {
    if (!host.dos().exists(file)) {
      bottomline(host, q, "The saved query " + base(file) + " does not exist", 1);
      return false;
    }
    text = host.dos().read_file(file);
  } catch (const dos::DosError& e) {
    open_error(host, base(file), open_error_text(e.code()));
    return false;
  }
  host.screen().clear_rect(24, 0, 24, 79);
  host.keyboard().inkey(std::chrono::milliseconds(1000));
  if (text.size() > kMaxQueryFile) {
    bottomline(host, q, "Cannot open " + base(file) + ": the file is too long for a saved query", 1);
    return false;
  }
  QueryState n = q;
  // n begins with no reserved names of its own, so a failed attempt is cleaned up without those of
  // q. They are added back on success.
  n.temp_reserved.clear();
  std::string saved_dir;
  try {
    saved_dir = read_query_file(text, n, host);
  } catch (const SavedQueryError& e) {
    bottomline(host, q, "Cannot open " + base(file) + ": " + e.what(), 1);
    return false;
  }
  const std::string old_dir = q.defaultdir;
  bool opened = false;
  try {
    // The directory must be set before the tables are opened, because the file holds their names
    // without a path.
    set_default_dir(host, n, restore_dir(upper(file), saved_dir, q.defaultdir));
    opened = open_saved_tables(host, n, base(file));
  } catch (const std::exception& e) {
    // opened is still false here, so an exception takes the same way out as a refused table.
    bottomline(host, q, "The tables of " + base(file) + " cannot be opened: " + e.what(), 1);
  }
  if (!opened) {
    // Undoes the attempt through n, which holds the names of its index files, and then sets the
    // directory of q again.
    cleanup(host, n);
    // A failure to go back is swallowed: the user has already been told why the query did not
    // open, and the result is false either way.
    try {
      set_default_dir(host, q, old_dir);
    } catch (const std::exception&) {
    }
    return false;
  }
  n.temp_reserved.insert(n.temp_reserved.end(), q.temp_reserved.begin(), q.temp_reserved.end());
  // The full name is kept, with the ".QRY" that may have been added above.
  n.restorfile = file;
  q = std::move(n);
  return true;
}

// Asks for a file name and a description, then writes the query. An empty name ends it with
// nothing changed.
void qsave(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  std::string file = getflname(host, q, "QRY");
  if (file.empty()) return;
  // A name from the root of the drive stays on the drive worked on; any other name without drive and path
  // lies in the directory worked in.
  if (file[0] == '\\')
    file = q.defaultdir.substr(0, 2) + file;
  else if (file.find('\\') == std::string::npos || file.find(':') == std::string::npos)
    file = q.defaultdir + file;
  // The region is one row and two columns larger than the box drawn in it, and is put back whole
  // after the form.
  const SavedRegion under = scr.save(10, 18, 14, 63);
  makebox(host, 10, 18, 13, 61, 1, true);
  hilite(host, q, "[" + upper(file) + "]", 10, 20);
  scr.say(12, 27, "(Enter brief description)");
  std::string desc = q.qs_desc;
  // The description has a fixed width of 40, the same as the first line of the file; it is cut or
  // filled again after editing.
  desc.resize(40, ' ');
  Value v = Value::chr(desc);
  Form form(host.keyboard());
  form.add(11, 20, "QS_DESC", v, "@K");
  newcurs(scr, 6, 7);
  form.read();
  newcurs(scr, 32, 0);
  scr.restore(under);
  desc = v.str();
  desc.resize(40, ' ');
  const std::string old = q.qs_desc;
  // Set before writing because query_file_text takes the description from q. If the write fails
  // the old one is put back, so q does not show a description that was not saved.
  q.qs_desc = desc;
  try {
    host.dos().write_file(file, query_file_text(q));
  } catch (const std::exception& e) {
    q.qs_desc = old;
    bottomline(host, q, "The query could not be saved in " + upper(file) + ": " + e.what(), 1);
  }
}

}  // namespace kestrel::query
