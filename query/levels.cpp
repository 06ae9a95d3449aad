// The three levels of a query (SELECT, SORTED BY, WHERE): each a pick list of the field catalogue in its own
// box, composing the readable statement and the machine texts (the columns, the index key, the criteria).
#include <algorithm>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/form.h"
#include "foundation/ui/menu.h"
#include "foundation/ui/pick_list.h"
#include "foundation/value/picture.h"
#include "query/internal.h"
#include "query/texts.h"

namespace kestrel::query {
namespace {

// Levels count from 1: SELECT, SORTED BY, WHERE. Any number other than 1 or 2 gets the WHERE list.
std::vector<std::string>& level_list(QueryState& q, int m) {
  return m == 1 ? q.sel_fld : m == 2 ? q.srt_fld : q.whr_fld;
}

std::string_view first_entry(int m) {
  return m == 2 ? kNone : kAll;
}

// The end key of a list: stuffed as the list's own first/last moves.
int jump_key(int k) {
  return k == key::kHome ? key::kCtrlPgUp : key::kCtrlPgDn;
}

void leave_level(Host& host, QueryState& q, int m) {
  q.sectscreen[static_cast<size_t>(m - 1)] = host.screen().save_all();
}

// Used while a saved definition is run through: the box shows at most 11 names, cut to its 21
// columns, and takes no keys.
void show_list_only(Host& host, const std::vector<std::string>& list, int m) {
  clrbox(host, m - 1);
  for (int r = 0; r < 11 && r < static_cast<int>(list.size()); ++r)
    host.screen().say(6 + m + r, m, list[static_cast<size_t>(r)].substr(0, 21));
}

// A connective or a parenthesis typed at the WHERE level; false when it cannot stand there.
bool where_key(Host& host, QueryState& q, int k) {
  // Two texts grow together here: critext, which is compiled, and swrstrg, which is shown. Each
  // accepted key must extend both, or statement and result would differ.
  const bool blank = q.swrstrg == kWhereBlank;
  const bool complete = ends_in_condition(q.critext);
  switch (k) {
    case '&':
    case '~':
      // A connective may only follow a finished condition, so it cannot open the clause or stand
      // twice in a row.
      if (blank || !complete) return false;
      q.critext += k == '&' ? ".AND. " : ".OR.";
      q.swrstrg += std::string(1, kConnective) + (k == '&' ? "& " : "OR ");
      break;
    case '(':
      // The opposite rule: a group may only open where a condition could start.
      if (complete) return false;
      q.critext += "(";
      if (blank) q.swrstrg = "WHERE ";
      q.swrstrg += "(";
      break;
    case ')':
      // Besides a finished condition this needs a parenthesis still open, so the balance cannot go
      // below zero here.
      if (blank || !complete || paren_balance(q.critext) <= 0) return false;
      q.critext += ")";
      q.swrstrg += ")";
      break;
    default:
      return false;
  }
  showstrg(host, q);
  return true;
}

}  // namespace

void showstrg(Host& host, const QueryState& q) {
  std::string s = statement(q);
  // Works on a copy, so the connective marks stay in the query's own text and only the display
  // shows blanks.
  std::replace(s.begin(), s.end(), kConnective, ' ');
  show_wrapped(host, s, 2, 2, 4, 77);
}

void clrbox(Host& host, int offset) {
  const int m = offset + 1;
  host.screen().clear_rect(6 + m, m, 16 + m, m + 20);
}

int relfunc(Host& host, int mode, int element, int row, int count, int mcol) {
  Screen& scr = host.screen();
  if (mode == pick::kIdle) {
    // Elements count from 1 and rows from 0, so the first name shown is element - row and the last
    // is element - row + 10. With element 5 on row 2 the list shows 3 to 13: the up mark appears,
    // and the down mark needs at least 14 entries.
    scr.put(7, mcol, element > row + 1 ? 24 : 186, scr.standard());
    scr.put(17, mcol, count > element + 10 - row ? 25 : 186, scr.standard());
    return pick::kContinue;
  }
  return genfunc(host, mode);
}

int genfunc(Host& host, int mode) {
  Keyboard& kb = host.keyboard();
  if (mode != pick::kException) return pick::kContinue;
  const int k = kb.last_key();
  if (k == key::kEsc || k == key::f(10)) return pick::kAbort;
  if (k == key::kEnter) return pick::kSelect;
  if (k == key::kHome || k == key::kEnd) {
    // Home and End are passed on as the list's own keys, which arrive as the next keystroke.
    kb.stuff(jump_key(k));
    return pick::kContinue;
  }
  if (isdata(k)) return pick::kGoto;
  errbeep(host);
  return pick::kContinue;
}

int fldfunc(Host& host, QueryState& q, int m, int mode, int element, int row) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  if (mode == pick::kIdle) {
    scr.put(6 + m, 21 + m, element > row + 1 ? 24 : 186, scr.standard());
    // Reads the length from a_fldlen and not from the list, so mainsect has to adjust that count
    // whenever it adds or removes an entry.
    scr.put(16 + m, 21 + m, q.a_fldlen > element + 10 - row ? 25 : 186, scr.standard());
    return pick::kContinue;
  }
  if (mode != pick::kException && mode != pick::kNoItem) return pick::kContinue;
  const int k = kb.last_key();
  if (k == key::kEsc || k == key::f(10)) return pick::kAbort;
  if (k == key::kEnter) {
    // Two conditions need a connective between them. Enter after a finished condition therefore
    // stuffs '&', which comes back through where_key and adds the AND; the next Enter then selects
    // a field.
    if (m == 3 && ends_in_condition(q.critext)) {
      kb.stuff('&');
      return pick::kContinue;
    }
    return pick::kSelect;
  }
  if (k == key::kBackspace) {
    if (m == 1) undo_select(q);
    if (m == 2) undo_sort(q);
    if (m == 3) undo_where(q);
    // The abort makes pick_list return 0; mainsect sees Backspace as the last key and shows
    // statement and list again without leaving the level.
    return pick::kAbort;
  }
  if (m == 3 && (k == '&' || k == '~' || k == '(' || k == ')')) {
    if (!where_key(host, q, k)) errbeep(host);
    return pick::kContinue;
  }
  return genfunc(host, pick::kException);
}

// Runs one level and returns the next: m + 1 onward, m - 1 after Esc, and 3 to stay at WHERE while
// parentheses are open. Every way out first keeps a picture of the screen, which is restored when
// the level is entered again.
int mainsect(Host& host, QueryState& q, int m) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  ProcScope scope(kb, "MAINSECT");
  const size_t lv = static_cast<size_t>(m - 1);
  if (q.firstime[lv])
    q.firstime[lv] = false;
  else if (!q.sectscreen[lv].empty())
    scr.restore(q.sectscreen[lv]);
  makebox(host, 5 + m, m - 1, 17 + m, m + 21, 2, true);
  std::vector<std::string>& list = level_list(q, m);
  if (m == 1) {
    hilite(host, q, "[SELECT]", 6, 2);
    bottomline(host, q, "Select fields to use \xB3 " + std::string(kBottStrg));
    if (q.selstrg == "SELECT ALL" && !q.qdef_file) {
      q.selstrg = kSelectBlank;
      q.selall = false;
    }
  } else if (m == 2) {
    hilite(host, q, "[SORTED BY]", 7, 3);
    bottomline(host, q, "Select sort order \xB3 " + std::string(kBottStrg));
    if (q.srtstrg.empty()) q.srtstrg = kSortedBlank;
  } else {
    hilite(host, q, "[WHERE]", 8, 4);
    bottomline(host, q, std::string(kBottStrg) + "  ~ = OR   & = AND  '('  ')'");
  }
  q.a_fldlen = static_cast<int>(list.size());
  if (q.qdef_file) {
    showstrg(host, q);
    show_list_only(host, list, m);
    leave_level(host, q, m);
    // A saved definition passes through the levels without asking. Without doauto the flag falls
    // at SORTED BY, so WHERE is interactive again; with doauto all three levels are passed.
    if ((m == 2 && !q.doauto) || m == 3) q.qdef_file = false;
    return m + 1;
  }
  for (;;) {
    showstrg(host, q);
    clrbox(host, m - 1);
    if (list.empty()) {
      list.emplace_back(kNoMoreFields);
      q.a_fldlen = 1;
    }
    PickOptions opts;
    opts.user = [&](int mode, int element, int row) { return fldfunc(host, q, m, mode, element, row); };
    int picked = pick_list(kb, 6 + m, m, 16 + m, m + 20, list, opts);
    if (picked == 0 && kb.last_key() == key::kBackspace) continue;
    if (picked == 0) {
      leave_level(host, q, m);
      if (m == 3) {
        // A trailing connective is removed before the parentheses are counted. Both happen for Esc
        // as well as F10, so the clause cannot be left unbalanced either way.
        drop_trailing_connective(q);
        if (paren_balance(q.critext) != 0) {
          bottomline(host, q, "Unbalanced parentheses in WHERE clause", 1);
          return 3;
        }
      }
      if (kb.last_key() == key::kEsc) return m - 1;
      // If the opening entry is still in the list, nothing has been picked at this level, and
      // leaving with F10 counts as choosing that entry.
      if (list.front() != first_entry(m)) {
        if (list.front() == kNoMoreFields) list.erase(list.begin());
        return m + 1;
      }
      picked = 1;
    }
    if (list.front() == first_entry(m)) {
      if (picked == 1) {
        leave_level(host, q, m);
        if (m == 1) {
          q.selall = true;
          q.selstrg = "SELECT ALL";
        }
        if (m == 2) q.srtstrg.clear();
        return m + 1;
      }
      // The first real choice removes the opening entry, so the index moves up by one: pick 3
      // becomes 2, which is element 1 of the vector.
      list.erase(list.begin());
      --picked;
      --q.a_fldlen;
    }
    const size_t i = static_cast<size_t>(picked - 1);
    const std::string name = trim(list[i]);
    // The placeholder of an empty list is not a field.
    if (list[i] == kNoMoreFields) continue;
    if (m == 1) {
      q.a_fldsel.push_back(name);
      ++q.fscnt;
      q.selstrg = q.selstrg == kSelectBlank ? "SELECT " + name : q.selstrg + ", " + name;
      // A chosen field leaves the list and so cannot be chosen twice; once the list is empty, the
      // level ends by itself.
      list.erase(list.begin() + static_cast<long>(i));
      --q.a_fldlen;
      if (list.empty()) {
        leave_level(host, q, m);
        return 2;
      }
    } else if (m == 2) {
      const char type = i < q.srt_typ.size() ? q.srt_typ[i] : 'C';
      // The key grows by one part for each field, joined with "+", so earlier choices sort first.
      q.indxby += (q.indxby.empty() ? "" : "+") + indx(name, type);
      q.srtstrg =
          q.srtstrg == kSortedBlank || q.srtstrg.empty() ? "SORTED BY " + name : q.srtstrg + ", " + name;
      list.erase(list.begin() + static_cast<long>(i));
      // The types run parallel to the names, so both lose the same element; otherwise later fields
      // would get the wrong key form.
      if (i < q.srt_typ.size()) q.srt_typ.erase(q.srt_typ.begin() + static_cast<long>(i));
      --q.a_fldlen;
      if (list.empty()) {
        leave_level(host, q, m);
        return 3;
      }
    } else {
      // The list is left as it is, so one field can take part in several conditions.
      getwhere(host, q, picked);
    }
  }
}

void getwhere(Host& host, QueryState& q, int k) {
  Screen& scr = host.screen();
  Keyboard& kb = host.keyboard();
  ProcScope scope(kb, "GETWHERE");
  const size_t i = static_cast<size_t>(k - 1);
  const std::string f = trim(q.whr_fld[i]);
  const char t = q.whr_type(i);
  const SavedRegion under = scr.save_all();
  // Puts the screen back on every return, including Esc and exceptions. It must be declared after
  // the saved region it refers to, so that it is destroyed first.
  struct Restore {
    Host& host;
    const SavedRegion& under;
    ~Restore() {
      newcurs(host.screen(), 32, 0);
      host.screen().restore(under);
    }
  } restore{host, under};

  bottomline(host, q, "Select operator ");
  makebox(host, 6, 41, 17, 53, 2, true);
  for (int r = 0; r < 10; ++r) scr.say(7 + r, 42, kOpers[static_cast<size_t>(r)]);
  makebox(host, 7, 28, 10, 37, 1, true);
  const int is = menu_to(kb, {{8, 29, "   IS   ", ""}, {9, 29, " IS NOT ", ""}}, 1, {.message_row = -1});
  const bool negate = is == 2;
  PickOptions opts;
  for (int op = 0; op < 10; ++op) opts.selectable.push_back(oper_allowed(t, op));
  const int op =
      pick_list(kb, 7, 42, 16, 52, std::vector<std::string>(kOpers.begin(), kOpers.end()), opts) - 1;
  // pick_list gives 0 when nothing was chosen, which becomes -1 here. Neither text has been
  // touched yet, so the query stays as it was.
  if (op < 0) return;

  ConditionInput in{f, t, negate, op, {}, {}};
  if (op != kBlank) {
    // The field's own value gives the width of a text and the picture of a number.
    Value sample;
    try {
      sample = host.eval(f);
    } catch (const std::exception&) {
      // A field that cannot be evaluated gets 30 blanks as its sample, which leaves an entry field
      // of the full width.
      sample = Value::chr(std::string(30, ' '));
    }
    int width = 30;
    // An empty text still needs one column, and a long one must fit on the entry line.
    if (t == 'C') width = std::clamp(static_cast<int>(sample.str().size()), 1, 30);
    std::string picture;
    switch (t) {
      case 'N':
      case 'F':
        in.lo = in.hi = Value::num(0, sample.width(), sample.decimals());
        picture = pictgen(sample);
        break;
      case 'D':
        in.lo = in.hi = Value::date(Date());
        break;
      case 'L':
        in.lo = Value::logical(false);
        picture = "Y";
        break;
      default:
        in.lo = in.hi = Value::chr(std::string(static_cast<size_t>(width), ' '));
        break;
    }
    const std::string s = negate ? " is not" : "";
    std::string prompt;
    switch (op) {
      case kBetween:
        prompt = f + (negate ? " is not" : " is") + " btwn ";
        break;
      case kStartsWith:
        prompt = f + (negate ? " does not start with " : " starts with ");
        break;
      case kContains:
        prompt = f + (negate ? " does not contain " : " contains ");
        break;
      case kSoundsLike:
        prompt = f + (negate ? " does not sound like " : " sounds like ");
        break;
      default:
        prompt = f + s + kOpers[static_cast<size_t>(op)].substr(5, 3);
        break;
    }
    makebox(host, 19, 2, 21, 77, 1, true);
    newcurs(scr, 6, 7);
    scr.say(20, 4, prompt);
    Form form(kb);
    const int col = 4 + static_cast<int>(prompt.size());
    form.add(20, col, "LO", in.lo, picture);
    if (op == kBetween) {
      const int shown = static_cast<int>(transform(in.lo, picture).size());
      // The upper bound starts after the shown width of the lower one and the three characters of
      // " & ".
      scr.say(20, col + shown, " & ");
      form.add(20, col + shown + 3, "HI", in.hi, picture);
    }
    if (form.read().escaped()) return;
    if (t == 'N' || t == 'F') {
      in.lo.set_format(sample.width(), sample.decimals());
      in.hi.set_format(sample.width(), sample.decimals());
    }
  }
  // A text ending in an underscore is still the blank clause, and the first condition replaces it.
  if (!q.swrstrg.empty() && q.swrstrg.back() == '_') q.swrstrg = "WHERE ";
  const Condition c = make_condition(in);
  // Both texts are extended only here, after every way of giving up, so they stay in step.
  q.critext += c.crit;
  q.swrstrg += f + c.readable;
}

}  // namespace kestrel::query
