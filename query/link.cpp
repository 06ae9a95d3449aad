// Linking the tagged tables to the main table field by field, the field catalogue, the level lists built
// from it, and the clean-up of a query.
#include <algorithm>

#include "foundation/term/keys.h"
#include "foundation/ui/pick_list.h"
#include "query/internal.h"
#include "query/texts.h"

namespace kestrel::query {
namespace {

// Turns the tagged tables into one linked set and derives the lists the query works with.
// linkfiles writes the fields of the tables into a catalogue table, then opens the tables again,
// has a field of each further table paired with one of the main table, and sets the relations.
// initarrs fills the field arrays from the main table or from that catalogue, which it then
// closes, so for linked tables it must follow linkfiles. setup_levels builds the choice lists from
// those arrays, and cleanup ends the query.
constexpr int kStructureArea = 99;

// items and types run in step: types[i] belongs to items[i]. last and marked count from 1, so 1 is
// subtracted before indexing.
struct FieldList {
  std::vector<std::string> items;  // field names, each after a blank or the tag mark
  std::vector<char> types;
  int last = 1;    // the entry to start on
  int marked = 0;  // the tagged entry (1-based), 0 for none
};

FieldList field_list(const db::WorkArea& a) {
  FieldList l;
  for (const db::FieldDef& f : a.fields()) {
    l.items.push_back(" " + f.name);
    l.types.push_back(f.type);
  }
  return l;
}

void show_list(Host& host, const FieldList& l, int left) {
  Screen& scr = host.screen();
  for (int r = 0; r < 11; ++r) {
    // Rows past the end of the list are painted as 20 blanks, so a short list leaves nothing of a
    // longer one on the screen.
    std::string text = r < static_cast<int>(l.items.size()) ? l.items[static_cast<size_t>(r)] : std::string();
    text.resize(20, ' ');
    scr.say(7 + r, left, text);
  }
}

// Pairs one field of the main table with one of table k; the lists keep their marks between tables.
void pair_fields(Host& host, QueryState& q, FieldList& main, FieldList& child, size_t k) {
  Keyboard& kb = host.keyboard();
  // Both types start at 0 for each table, so a mark carried over in main does not count until a
  // field is picked there again.
  char parent_type = 0, child_type = 0;
  bool on_main = true;
  for (;;) {
    FieldList& active = on_main ? main : child;
    const int left = on_main ? 9 : 39;
    show_list(host, on_main ? child : main, on_main ? 39 : 9);
    PickOptions opts;
    opts.start = active.last;
    opts.user = [&, mcol = left + 20](int mode, int element, int row) {
      return relfunc(host, mode, element, row, static_cast<int>(active.items.size()), mcol);
    };
    const int picked = pick_list(kb, 7, left, 17, left + 19, active.items, opts);
    if (picked > 0) {
      // The old mark goes first, so picking the same field twice leaves it marked.
      if (active.marked > 0) active.items[static_cast<size_t>(active.marked - 1)][0] = ' ';
      active.items[static_cast<size_t>(picked - 1)][0] = kTagMark;
      active.marked = active.last = picked;
      const std::string field = " " + active.items[static_cast<size_t>(picked - 1)].substr(1);
      (on_main ? q.pickparfld : q.pickchdfld)[k] = field;
      (on_main ? parent_type : child_type) = active.types[static_cast<size_t>(picked - 1)];
      show_list(host, active, left);
    } else if (kb.last_key() == key::f(10)) {
      if (chkrelat(parent_type, child_type)) return;
      bottomline(host, q,
                 parent_type == 0 || child_type == 0 ? "A field from each file must be selected"
                                                     : "The selected field types do not match",
                 1);
      bottomline(host, q, kRelateLine);
    }
    // Any return of the list other than an accepted F10 changes sides, so a pick in one list leads
    // on to the other.
    on_main = !on_main;
  }
}

}  // namespace

// A type of 0 means no field was picked, so two sides without a pick do not pass as equal.
bool chkrelat(char parent, char child) {
  return parent != 0 && child != 0 && parent == child;
}

// Returns false, with the tables closed, when open_file fails for one. Each table is opened twice:
// briefly in area 1 to read its fields, then to stay, with table k in area k + 1.
bool linkfiles(Host& host, QueryState& q) {
  ProcScope scope(host.keyboard(), "LINKFILES");
  db::WorkAreas& areas = host.db();
  bottomline(host, q, "Generating field list", 3);
  q.strufile = rand_name(host, q, ".DBF");
  areas.create(q.strufile, {{"FIELD_NAME", 'C', 20, 0}, {"FIELD_TYPE", 'C', 1, 0}});
  db::WorkArea& stru = areas.select(kStructureArea);
  stru.open(q.strufile, db::OpenOptions::exclusive_use(true, "QSTRU"));
  for (size_t k = 0; k < kMaxTables && !trim(q.pickfiles[k]).empty(); ++k) {
    const std::string file = trim(q.pickfiles[k]);
    const std::string base = upper(file.substr(0, file.rfind('.')));
    areas.select(1);
    if (!open_file(host, file)) {
      areas.close_all();
      return false;
    }
    const std::vector<db::FieldDef> fields = areas.area(1).fields();
    areas.area(1).close();
    for (const db::FieldDef& f : fields) {
      stru.append_blank();
      // Fields of the main table stay bare, the others carry their table: AMOUNT of a second table
      // ORDERS.DBF becomes ORDERS->amount. A DOS base name of 8, the arrow and a field name of 10
      // just fill the 20 characters of FIELD_NAME.
      stru.put("FIELD_NAME", Value::chr(k == 0 ? lower(f.name) : base + "->" + lower(f.name)));
      stru.put("FIELD_TYPE", Value::chr(std::string(1, f.type)));
    }
  }
  stru.commit();
  q.mainfile = trim(q.pickfiles[0]);
  areas.select(1);
  if (!open_file(host, q.mainfile)) {
    areas.close_all();
    return false;
  }
  std::string relstrg;
  makebox(host, 1, 0, 5, 79, 1);
  FieldList main = field_list(areas.area(1));
  for (size_t k = 1; k < kMaxTables && !trim(q.pickfiles[k]).empty(); ++k) {
    const std::string file = trim(q.pickfiles[k]);
    makebox(host, 6, 0, 22, 79, 3);
    makebox(host, 6, 8, 18, 29, 2, true);
    makebox(host, 6, 38, 18, 59, 2, true);
    db::WorkArea& child_area = areas.select(static_cast<int>(k) + 1);
    if (!open_file(host, file)) {
      areas.close_all();
      return false;
    }
    FieldList child = field_list(child_area);
    hilite(host, q, q.mainfile, 6, 9);
    hilite(host, q, file, 6, 39);
    bottomline(host, q, kRelateLine);
    pair_fields(host, q, main, child, k);
    const std::string parent = trim(q.pickparfld[k]), child_field = trim(q.pickchdfld[k]);
    relstrg += nodbf(q.mainfile) + "->" + parent + " relates to " + nodbf(file) + "->" + child_field + ",";
    show_wrapped(host, relstrg, 2, 2, 4, 77);
    bottomline(host, q, "Setting up relationship", 3);
    q.ntxfile[k] = rand_name(host, q, ".NTX");
    areas.select(static_cast<int>(k) + 1);
    // The relation finds child records through this index, so it is built first; chkrelat has
    // already made sure that both keys have the same type.
    child_area.create_index(q.ntxfile[k], host.key_expr(child_field));
    areas.select(1);
    areas.area(1).set_relation(child_area, host.key_expr(parent));
  }
  return true;
}

// Kind 1 reads the single table open in area 1, any other kind the catalogue. c_fld, h_fld and
// c_typ stay in step; a_numtyp holds only the numeric names, in capitals.
void initarrs(Host& host, QueryState& q, int kind) {
  db::WorkAreas& areas = host.db();
  q.c_fld.clear();
  q.c_typ.clear();
  q.h_fld.clear();
  q.a_numtyp.clear();
  auto add = [&q](std::string name, std::string heading, char type) {
    if (type == 'N') q.a_numtyp.push_back(upper(name));
    q.c_fld.push_back(std::move(name));
    q.h_fld.push_back(std::move(heading));
    q.c_typ.push_back(type);
  };
  if (kind == 1) {
    q.pickfiles[0] = trim(q.mainfile);
    for (const db::FieldDef& f : areas.area(1).fields()) add(lower(f.name), f.name, f.type);
  } else {
    db::WorkArea& stru = areas.select(kStructureArea);
    for (stru.go_top(); !stru.eof(); stru.skip(1)) {
      const std::string name = trim(stru.get("FIELD_NAME").str());
      add(name, name, stru.get("FIELD_TYPE").str().empty() ? 'C' : stru.get("FIELD_TYPE").str()[0]);
    }
    stru.close();
  }
  areas.select(1);
  areas.area(1).go_top();
}

// The name lists begin with an extra entry that the type lists lack, so srt_typ[i] belongs to
// srt_fld[i + 1]. Field types C, M, N give three entries in srt_fld and C, N in srt_typ.
void setup_levels(QueryState& q) {
  q.sel_fld.assign(1, std::string(kAll));
  q.sel_fld.insert(q.sel_fld.end(), q.c_fld.begin(), q.c_fld.end());
  q.a_fldsel.clear();
  q.fscnt = 0;
  q.selall = false;
  q.selstrg = kSelectBlank;
  // Memo fields are not offered for sorting: an index cannot be built on their text.
  q.srt_fld.assign(1, std::string(kNone));
  q.srt_typ.clear();
  for (size_t i = 0; i < q.c_fld.size(); ++i) {
    if (q.c_typ[i] == 'M') continue;
    q.srt_fld.push_back(q.c_fld[i]);
    q.srt_typ.push_back(q.c_typ[i]);
  }
  q.indxby.clear();
  q.srtstrg = kSortedBlank;
  q.whr_fld.assign(1, std::string(kAll));
  q.whr_fld.insert(q.whr_fld.end(), q.c_fld.begin(), q.c_fld.end());
  q.whr_typ = q.c_typ;
  q.critext = " ";
  q.swrstrg = kWhereBlank;
  q.firstime = {true, true, true};
}

// The tables are closed before the work files are erased, since those files may be among the open
// ones.
void cleanup(Host& host, QueryState& q) {
  host.db().close_all();
  host.route().device_printer = false;
  host.route().printer = false;
  host.route().console = true;
  for (const std::string& name : q.temp_reserved)
    if (host.dos().exists(name)) host.dos().erase(name);
  q.temp_reserved.clear();
  if (!q.out_dest.empty()) {
    std::string out = q.out_dest;
    if (out.find(':') == std::string::npos && out.find('\\') == std::string::npos) out = q.defaultdir + out;
    try {
      // Only an output file with nothing in it is erased. A DOS error here is dropped, so the
      // clean-up still ends normally.
      if (host.dos().exists(out) && host.dos().read_file(out).empty()) host.dos().erase(out);
    } catch (const dos::DosError&) {
    }
  }
}

}  // namespace kestrel::query
