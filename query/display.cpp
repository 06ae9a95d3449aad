// The display level: the sort index (restricted to the qualifying records, with a gauge for larger tables),
// the filter, and the browse of the result with its commands.
#include <algorithm>
#include <chrono>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/browse.h"
#include "foundation/ui/memo.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/texts.h"
#include "shell/table_list.h"

namespace kestrel::query {
namespace {

// Below this many records build_sort_index makes a plain index over the whole table, without gauge
// or Esc; the filter set by dispsect then does all the selecting.
constexpr int kGaugeThreshold = 50;

// One gauge step: a mark when the record number has passed the next one, with a look for Esc.
void gauge_step(Host& host, QueryState& q, db::WorkArea& a) {
  // With 200 records indxgauge is 0.25, so the first mark comes at record 5, where 1.25 passes the
  // marker's 1. One call adds at most one mark.
  if (!q.qindexing || a.eof() || a.recno() * q.indxgauge <= q.indxmarker) return;
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  if (!kb.key_waiting()) {
    const int k = kb.inkey(std::chrono::milliseconds(0));
    if (k == key::kEsc) {
      if (askabort(host, "DISPSECT")) {
        // Moving past the last record ends the skipping loop of the index key, and indxdone is
        // what build_sort_index hands back as its result.
        a.go_to(a.lastrec() + 1);
        q.indxdone = false;
        return;
      }
      scr.move(18, 15 + q.indxmarker);
    } else if (k != key::kNone) {
      kb.stuff(k);  // typed ahead: kept for the browse
    }
  }
  // Marks 1 to 49 fill columns 16 to 64; stopping there keeps the right edge of the gauge at
  // column 65.
  if (q.indxmarker <= 49) scr.put(18, 15 + q.indxmarker, 219, scr.standard());
  ++q.indxmarker;
  scr.move(18, 15 + std::min(q.indxmarker, 50));
}

// The text of one browse column for the current record.
std::string column_text(const Value& v, const std::string& picture) {
  switch (v.type()) {
    case Type::kNum:
      return num_text(v);
    case Type::kDate:
      return v.date().dtoc();
    case Type::kLogical:
      return picture == "Y" ? convlog(v.logical()) : (v.logical() ? ".T." : ".F.");
    case Type::kMemo:
      return "<Memo>";
    default:
      return v.str();
  }
}

void view_memo(Host& host, QueryState& q, const std::string& name) {
  Screen& scr = host.screen();
  // The saved region is one cell larger than the box on every side, so the shadow is covered as
  // well.
  const SavedRegion under = scr.save(6, 5, 22, 75);
  makebox(host, 7, 6, 21, 74, 1, true);
  hilite(host, q, "  " + upper(name) + "  ", 7, (76 - static_cast<int>(name.size())) / 2);
  bottomline(host, q, browse_keys(1));
  memo_edit(host.keyboard(), 8, 7, 20, 73, host.eval(name).str(), {.editable = false});
  scr.restore(under);
  bottomline(host, q, browse_keys(q.key_line));
}

// KEYEXCEPT: the browse commands.
int keyexcept(Host& host, QueryState& q, int k, int column) {
  // Esc and F10 end the browse, and dispsect tells them apart by the last key. Commands that leave
  // the switch by break share the tail, which resets the cursor and asks for a redraw; an unknown
  // key only beeps and returns at once.
  switch (k) {
    case key::kEsc:
    case -9:  // F10
      return browse::kEnd;
    case key::kEnter: {
      // Browse columns count from 1 and dbflds from 0; the bound check below also covers an empty
      // column list.
      const size_t c = static_cast<size_t>(column - 1);
      if (c < q.dbflds.size() && catalogue_type(q, q.dbflds[c]) == 'M') view_memo(host, q, q.dbflds[c]);
      break;
    }
    case -2:  // F3
      q.key_line = 1 - q.key_line;
      bottomline(host, q, browse_keys(q.key_line));
      break;
    case -5:  // F6
      qsave(host, q);
      break;
    case -6:  // F7
      qprint(host, q);
      break;
    case -7:  // F8
      math(host, q);
      break;
    case -8:  // F9
      count_records(host, q);
      break;
    default:
      errbeep(host);
      return browse::kGoOn;
  }
  newcurs(host.screen(), 32, 0);
  q.key_line = k == -2 ? q.key_line : 0;
  bottomline(host, q, browse_keys(q.key_line));
  return browse::kRedraw;
}

// Fills three lists that must stay in step, since dispsect reads name, heading and picture by the
// same index. Chosen fields come in the order they were chosen, not in catalogue order, and names
// are compared without regard to case.
void browse_columns(QueryState& q) {
  q.dbflds.clear();
  q.dbhdrs.clear();
  q.dbpict.clear();
  auto add = [&q](size_t i) {
    q.dbflds.push_back(upper(q.c_fld[i]));
    q.dbhdrs.push_back(upper(q.h_fld[i]));
    q.dbpict.push_back(q.c_typ[i] == 'L' ? "Y" : "");
  };
  if (q.selall) {
    for (size_t i = 0; i < q.c_fld.size(); ++i) add(i);
    return;
  }
  for (int n = 0; n < q.fscnt && n < static_cast<int>(q.a_fldsel.size()); ++n) {
    const std::string want = upper(q.a_fldsel[static_cast<size_t>(n)]);
    for (size_t i = 0; i < q.c_fld.size(); ++i)
      if (upper(q.c_fld[i]) == want) add(i);
  }
}

void file_line(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  scr.clear_rect(0, 0, 0, 79);
  scr.say(0, 0, "FILE: ");
  hilite(host, q, q.mainfile, 0, 6);
  bottomline(host, q, browse_keys(0));
}

bool has_criteria(const QueryState& q) {
  return !trim(q.critext).empty();
}

}  // namespace

void setupindx(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  // At least 1, so that an empty table does not divide by zero.
  const uint32_t n = std::max<uint32_t>(1, host.area(1).lastrec());
  q.indxgauge = 50.0 / n;
  q.indxmarker = 1;
  makebox(host, 17, 13, 21, 67, 2, true);
  scr.say(18, 16, std::string(49, '\xB1') + "\xB3");
  std::string scale = "\xC0";
  for (int i = 0; i < 9; ++i) scale += "\xC4\xC4\xC4\xC4\xC1";
  scr.say(19, 15, scale + "\xC4\xC4\xC4\xC4\xD9");
  scr.say(20, 15, "0%");
  // Each number ends right under its tick: the tick for 10% is at column 20, and the three-wide
  // number starts at 18.
  for (int j = 1; j <= 10; ++j) scr.say(20, 13 + 5 * j, str_number(10 * j, 3) + "%");
  scr.say(18, 15, "\xB3");
}

bool build_sort_index(Host& host, QueryState& q) {
  db::WorkArea& a = host.area(1);
  host.db().select(1);
  // The work file name is made once and reused by later builds.
  if (q.ntxfile[0].empty()) q.ntxfile[0] = rand_name(host, q, ".NTX");
  // Set before the build, because gauge_step only ever clears it.
  q.indxdone = true;
  if (a.lastrec() < kGaugeThreshold) {
    a.create_index(q.ntxfile[0], host.key_expr(q.indxby));
    return true;
  }
  setupindx(host, q);
  q.qindexing = true;
  const Expr key = host.compile(q.indxby);
  const bool criteria = has_criteria(q);
  const Expr crit = criteria ? host.compile(q.critext) : Expr();
  const bool related = a.relation_count() > 0;
  // QUERYINDX1 / QUERYINDX2: the key of the record current after the criteria skipped the ones that fail
  // them, so that the index holds the qualifying records only.
  auto queryindx = [&host, &q, &a, key, crit, criteria, related]() -> Value {
    if (related) a.go_to(a.recno());  // the linked tables follow the record the build reads
    if (criteria) {
      // The loop stops at the last record even when that one fails the criteria, so a failing last
      // record can still supply a key; dispsect sets the criteria as a filter too, which tests it
      // again.
      while (!a.eof() && a.recno() < a.lastrec() && !crit.eval_logical(host)) {
        a.go_to(a.recno() + 1);
        gauge_step(host, q, a);
      }
    } else {
      gauge_step(host, q, a);
    }
    return key.eval(host);
  };
  // Clears the flag on every way out, also when create_index throws; otherwise gauge_step would go
  // on drawing after the build.
  struct Indexing {
    QueryState& q;
    ~Indexing() { q.qindexing = false; }
  } indexing{q};
  a.create_index(q.ntxfile[0], db::KeyExpr{queryindx, criteria ? "queryindx1()" : "queryindx2()"});
  return q.indxdone;
}

// Returns the next step of the query loop: 3 goes back to WHERE after an error, an abort, an empty
// result or Esc, and 5 follows when the browse ends with another key. The order is index, filter,
// first record, then columns, as each step uses the one before.
int dispsect(Host& host, QueryState& q) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  ProcScope scope(kb, "DISPSECT");
  db::WorkArea& a = host.area(1);
  host.db().select(1);
  try {
    // The criteria count as well as the sort order, because the index of a larger table holds only
    // records chosen by them.
    if (q.indxby != q.indxold || q.critext != q.critold) {
      if (q.indxby.empty()) {
        a.close_indexes();
      } else {
        bottomline(host, q, "Indexing ... please wait   -  [Esc] = abort");
        if (!build_sort_index(host, q)) {
          a.close_indexes();
          return 3;
        }
        // Remembered only after a finished build, so an aborted one is tried again next time.
        q.indxold = q.indxby;
        q.critold = q.critext;
      }
    }
    if (!has_criteria(q)) {
      a.clear_filter();
    } else {
      bottomline(host, q, "Selecting records ... please wait", 3);
      a.set_filter(host.condition(q.critext));
    }
    a.go_top();
  } catch (const EvalError& e) {
    a.clear_filter();
    bottomline(host, q, "The query cannot be run: " + e.info(), 1);
    return 3;
  } catch (const dos::DosError& e) {
    a.clear_filter();
    bottomline(host, q, std::string("The sort index cannot be made: ") + e.what(), 1);
    return 3;
  } catch (const db::Error& e) {
    // No work file in the directory being queried (read-only, gone, full): say so and stay at WHERE.
    a.clear_filter();
    bottomline(host, q, std::string("The sort index cannot be made: ") + e.what(), 1);
    return 3;
  }
  // End of file straight after go_top means that no record passes the filter.
  if (a.eof()) {
    bottomline(host, q, "No records selected", 1);
    return 3;
  }
  scr.clear_rect(1, 0, 24, 79);
  file_line(host, q);
  // Must come before the automatic report, which prints these columns.
  browse_columns(q);
  if (q.doauto) {
    qprint(host, q);
    file_line(host, q);
  }
  std::vector<BrowseColumn> columns;
  for (size_t i = 0; i < q.dbflds.size(); ++i) {
    const Expr e = host.compile(q.dbflds[i]);
    // The expression and picture are captured by value, as the loop variables are gone when the
    // browse calls this; it is evaluated against the record current at that moment.
    columns.push_back(
        {q.dbhdrs[i], [&host, e, pict = q.dbpict[i]] { return column_text(e.eval(host), pict); }});
  }
  BrowseOptions opts;
  opts.footing_sep = "\xCD\xCF\xCD";
  opts.user = [&](int mode, int column) {
    if (mode != browse::kException) return browse::kGoOn;
    return keyexcept(host, q, kb.last_key(), column);
  };
  shell::AreaRows rows(a);
  const int last = run_browse(kb, 1, 0, 23, 79, rows, columns, opts);
  return last == key::kEsc ? 3 : 5;
}

}  // namespace kestrel::query
