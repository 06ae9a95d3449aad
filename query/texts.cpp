/*
 * Builds the texts of a query and takes them apart again. Each condition has two forms, an
 * expression to evaluate and a readable phrase, and make_condition() returns both at once. The
 * undo functions remove the last choice from the texts in QueryState and put its name back into
 * the pick list, so text, list and counters must change together. Searches in the criteria text
 * skip quoted literals, because a value may itself hold ".OR." or a parenthesis.
 */
#include "query/texts.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kestrel::query {

// Strips blanks only; tabs and other white space stay.
std::string trim(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string rtrim(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string upper(std::string_view s) {
  std::string r(s);
  // The cast matters for characters above 127, which may be negative as char and are not valid
  // arguments to toupper().
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Searching the upper-cased copy makes the extension match in either case. Its positions also hold
// for `name`, because upper() keeps the length.
std::string nodbf(std::string_view name) {
  const size_t p = upper(name).find(".DBF");
  return std::string(p == std::string::npos ? name : name.substr(0, p));
}

// A minus sign behind padding moves to the front: "  -5" becomes "0005" and then "-005".
std::string strzero(double n, int width, int decimals) {
  std::string s = str_number(n, width, decimals);
  const bool negative = s.find('-') != std::string::npos;
  for (char& c : s)
    if (c == ' ' || c == '-') c = '0';
  if (negative && !s.empty()) s[0] = '-';
  return s;
}

// Turns the number's own text into a picture, with blanks and sign counted as digits: "   11.50"
// with `extra` 2 gives "9999999.99". A negative `extra` counts as 0.
std::string pictgen(const Value& n, int extra) {
  std::string s = std::string(static_cast<size_t>(std::max(0, extra)), ' ') + num_text(n);
  for (char& c : s)
    if (c != '.') c = '9';
  return s;
}

std::string convnum(const Value& n) {
  return trim(num_text(n));
}

std::string convlog(bool b) {
  return b ? "Y" : "N";
}

// Counts without overlap, so "aa" occurs twice in "aaaa". An empty needle would never move the
// search forward, hence the early return.
int countimes(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  int n = 0;
  for (size_t p = text.find(needle); p != std::string_view::npos; p = text.find(needle, p + needle.size()))
    ++n;
  return n;
}

// The upper limit also shuts out 255, the byte kConnective uses as its mark.
bool isdata(int key) {
  return key >= 32 && key <= 248 && key != 219 && key != ';';
}

// Turns a field into a text expression, so that sort keys of different types can be joined with
// "+". DTOS() puts the year first, which makes dates sort in time order.
std::string indx(std::string_view name, char type) {
  const std::string n(name);
  switch (type) {
    case 'N':
    case 'F':
      return "str(" + n + ")";
    case 'D':
      return "DTOS(" + n + ")";
    case 'L':
      return "convlog(" + n + ")";
    default:
      return n;
  }
}

// Prefers single quotes, then double quotes. A text with both is split into pieces joined by "+":
// O'B"x becomes 'O'+"'B"+'"x'.
std::string literal(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  if (text.find('"') == std::string_view::npos) return '"' + std::string(text) + '"';
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // Each piece is quoted by a character it does not hold, so nothing in it can end the literal.
    const char q = text[i] == '\'' ? '"' : '\'';
    // The piece's first character is never `q`, so `e` lies beyond `i` and the loop always
    // advances.
    size_t e = text.find(q, i);
    if (e == std::string_view::npos) e = text.size();
    if (!out.empty()) out += '+';
    out += q;
    out.append(text.substr(i, e - i));
    out += q;
    i = e;
  }
  return out;
}

namespace {

std::string value_text(const Value& v) {
  std::string s = rtrim(v.str());
  // The readable text marks its connectives with character 255; a typed one must not pass for one.
  std::replace(s.begin(), s.end(), kConnective, ' ');
  return s;
}

bool has_lower(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

// The operator as the readable text shows it (" = ", " > ", " >=" ...): characters 6-8 of its name.
std::string oper_sign(int op) {
  // Only the five comparison operators carry a sign there. make_condition() has already returned
  // for the others.
  return kOpers[static_cast<size_t>(op)].substr(5, 3);
}

// The value of one side in the criteria text's form: a literal for texts, the number's text, the date's.
std::string operand(const ConditionInput& in, const Value& v) {
  switch (in.type) {
    case 'N':
    case 'F':
      return convnum(v);
    case 'D':
      // The date is written by dtoc() and read back by CTOD(), so both must use the same date
      // format.
      return "CTOD(" + literal(v.date().dtoc()) + ")";
    default:
      return literal(rtrim(v.str()));
  }
}

std::string shown(const ConditionInput& in, const Value& v) {
  switch (in.type) {
    case 'N':
    case 'F':
      return convnum(v);
    case 'D':
      return v.date().dtoc();
    default:
      return value_text(v);
  }
}

}  // namespace

// Returns the expression and the readable phrase, the latter without the field name. For lname
// equal to SMITH they are "(trim(lname)== 'SMITH')" and " = 'SMITH'". Negation puts "!" before the
// whole expression, so it also covers both halves of a range.
Condition make_condition(const ConditionInput& in) {
  const std::string p = in.negate ? "!" : "";
  const std::string& f = in.field;
  const std::string is = in.negate ? " is not" : " is";
  const std::string v = in.type == 'C' || in.type == 'M' ? rtrim(in.lo.str()) : std::string();
  const bool text = in.type == 'C' || in.type == 'M';
  switch (in.op) {
    case kBetween: {
      const std::string lo = operand(in, in.lo), hi = operand(in, in.hi);
      std::string readable = is + " btwn ";
      if (text)
        readable += "'" + shown(in, in.lo) + "' & '" + shown(in, in.hi) + "'";
      else
        readable += shown(in, in.lo) + " & " + shown(in, in.hi);
      // Both limits are included. No blank follows this ".AND.", which is how undo_where() tells
      // it from a connective between conditions.
      return {p + "(" + f + ">=" + lo + ".AND." + f + "<=" + hi + ")", readable};
    }
    case kStartsWith: {
      const std::string readable =
          (in.negate ? " does not start with " : " starts with ") + value_text(in.lo);
      // A value without lower-case letters is compared as typed, so SMITH does not find Smithers.
      // "Smith" is raised to upper case along with the field and finds both.
      if (!has_lower(v)) return {p + "(" + f + "=" + literal(v) + ")", readable};
      return {p + "(upper(" + f + ")=" + literal(upper(v)) + ")", readable};
    }
    case kContains: {
      const std::string readable = (in.negate ? " does not contain " : " contains ") + value_text(in.lo);
      if (!has_lower(v)) return {p + "(at(" + literal(v) + "," + f + ")>0) ", readable};
      return {p + "(at(" + literal(upper(v)) + ",upper(" + f + "))>0) ", readable};
    }
    case kSoundsLike:
      return {p + "(soundex(" + f + ")=soundex(" + literal(v) + "))",
              (in.negate ? " does not sound like " : " sounds like ") + value_text(in.lo)};
    case kBlank:
      return {p + "empty(" + f + ")", is + " blank "};
    default:
      break;
  }
  const std::string o = oper_sign(in.op);
  // Equality uses "==", an exact comparison, whereas the "starts with" condition uses a single
  // "=".
  const std::string c = in.op == kEq ? "==" : o;
  const std::string s = in.negate ? " is not" : "";
  if (in.type == 'L') {
    const bool b = in.lo.logical();
    return {p + "(" + f + "== " + (b ? ".T." : ".F.") + ")", s + " = " + convlog(b)};
  }
  if (text)
    return {p + "(trim(" + f + ")" + c + " " + literal(v) + ")", s + o + "'" + value_text(in.lo) + "'"};
  return {p + "(" + f + c + " " + operand(in, in.lo) + ")", s + o + shown(in, in.lo)};
}

namespace {

// Calls `visit(i)` for every position of the text that lies outside quoted literals.
template <class Visit>
void outside_literals(std::string_view text, Visit visit) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      const size_t e = text.find(c, i + 1);
      // An opening quote without its partner makes the rest of the text count as literal.
      if (e == std::string_view::npos) return;
      i = e;
      continue;
    }
    visit(i);
  }
}

}  // namespace

// Later matches overwrite earlier ones, so the last one is returned, or npos if there is none.
size_t rfind_outside_literals(std::string_view text, std::string_view needle) {
  size_t found = std::string_view::npos;
  outside_literals(text, [&](size_t i) {
    if (text.substr(i, needle.size()) == needle) found = i;
  });
  return found;
}

// Positive while parentheses are still open, negative when too many are closed. "((rate> 10)"
// gives 1.
int paren_balance(std::string_view text) {
  int n = 0;
  outside_literals(text, [&](size_t i) {
    if (text[i] == '(') ++n;
    if (text[i] == ')') --n;
  });
  return n;
}

// Tells whether something follows the last connective. The positions count from 1, with 0 for
// none. In "empty(job).OR. " `po` is 11 and the size 15, which is not above 16, so the answer is
// false; adding "empty(rate)" makes the size 26 and the answer true.
bool ends_in_condition(std::string_view critext) {
  if (trim(critext).empty()) return false;
  const size_t a = rfind_outside_literals(critext, ".AND.");
  const size_t o = rfind_outside_literals(critext, ".OR.");
  const size_t pa = a == std::string_view::npos ? 0 : a + 1;
  const size_t po = o == std::string_view::npos ? 0 : o + 1;
  return critext.size() > pa + 6 && critext.size() > po + 5;
}

namespace {

// The placeholder is no field, so it has to leave before a real name returns to the list.
void drop_no_more_fields(std::vector<std::string>& list, int& len) {
  if (!list.empty() && list.front() == kNoMoreFields) {
    list.erase(list.begin());
    --len;
  }
}

}  // namespace

// "SELECT lname,rate" goes back to "SELECT lname", with rate at the head of the list. The next
// call returns lname, puts "(ALL)" before it and restores the blank statement.
void undo_select(QueryState& q) {
  drop_no_more_fields(q.sel_fld, q.a_fldlen);
  const size_t comma = q.selstrg.rfind(',');
  if (comma != std::string::npos) {
    q.sel_fld.insert(q.sel_fld.begin(), trim(q.selstrg.substr(comma + 1)));
    ++q.a_fldlen;
    q.selstrg.resize(comma);
    q.fscnt = std::max(0, q.fscnt - 1);
    q.a_fldsel.resize(static_cast<size_t>(q.fscnt));
    return;
  }
  // With a count of 0 there is no name to give back, and only the texts and flags are reset.
  if (q.fscnt > 0) {
    const size_t blank = q.selstrg.find(' ');
    q.sel_fld.insert(q.sel_fld.begin(), trim(q.selstrg.substr(blank + 1)));
    q.sel_fld.insert(q.sel_fld.begin(), std::string(kAll));
    q.a_fldlen += 2;
  }
  q.selstrg = kSelectBlank;
  q.selall = false;
  q.fscnt = 0;
  q.a_fldsel.clear();
}

// Takes one term off both the readable list and the index expression: "lname+str(rate)" becomes
// "lname".
void undo_sort(QueryState& q) {
  drop_no_more_fields(q.srt_fld, q.a_fldlen);
  const size_t comma = q.srtstrg.rfind(',');
  if (comma != std::string::npos) {
    const size_t plus = q.indxby.rfind('+');
    q.indxby.resize(plus == std::string::npos ? 0 : plus);
    const std::string name = trim(q.srtstrg.substr(comma + 1));
    q.srt_fld.insert(q.srt_fld.begin(), name);
    // The catalogue supplies the type, and it goes in at the same place as the name to keep both
    // lists aligned.
    q.srt_typ.insert(q.srt_typ.begin(), catalogue_type(q, name));
    ++q.a_fldlen;
    q.srtstrg.resize(comma);
    return;
  }
  if (!q.indxby.empty()) {
    // "SORTED BY" holds a blank itself, so the name is found after the last one.
    const std::string name = trim(q.srtstrg.substr(q.srtstrg.rfind(' ') + 1));
    q.srt_fld.insert(q.srt_fld.begin(), name);
    q.srt_typ.insert(q.srt_typ.begin(), catalogue_type(q, name));
    // "(NONE)" gets no type entry; srt_type() allows for that.
    q.srt_fld.insert(q.srt_fld.begin(), std::string(kNone));
    q.a_fldlen += 2;
  }
  q.indxby.clear();
  q.srtstrg = kSortedBlank;
}

// Cuts the criteria at the later of the last ".AND. " and ".OR.", and the readable text at its
// last connective mark.
void undo_where(QueryState& q) {
  if (!q.whr_fld.empty() && q.whr_fld.front() == kAll) {
    // No condition yet: only opening parentheses can stand in the texts, and they go back too.
    q.critext = " ";
    q.swrstrg = kWhereBlank;
    return;
  }
  const size_t a = rfind_outside_literals(q.critext, ".AND. ");
  const size_t o = rfind_outside_literals(q.critext, ".OR.");
  size_t cut = std::string::npos;
  if (a != std::string::npos) cut = a;
  if (o != std::string::npos && (cut == std::string::npos || o > cut)) cut = o;
  q.critext.resize(cut == std::string::npos ? 0 : cut);
  const size_t mark = q.swrstrg.rfind(kConnective);
  if (mark != std::string::npos) {
    q.swrstrg.resize(mark);
  } else {
    q.swrstrg = kWhereBlank;
    // The first condition is gone, so "(ALL)" leads the list again. The types stay as they are,
    // because whr_type() skips that entry.
    q.whr_fld.insert(q.whr_fld.begin(), std::string(kAll));
    ++q.a_fldlen;
  }
}

// Removes a connective with no condition after it from both texts. Criteria that end otherwise
// stay unchanged, trailing blanks included.
void drop_trailing_connective(QueryState& q) {
  struct Dangling {
    std::string_view crit, mark;
  };
  for (const Dangling d : {Dangling{".AND.", "\xFF&"}, Dangling{".OR.", "\xFFOR"}}) {
    const std::string r = rtrim(q.critext);
    if (r.size() < d.crit.size() || r.compare(r.size() - d.crit.size(), d.crit.size(), d.crit) != 0) continue;
    q.critext = r.substr(0, r.size() - d.crit.size());
    const size_t m = q.swrstrg.rfind(d.mark);
    if (m != std::string::npos) q.swrstrg.resize(m);
  }
}

// The sort part is left out when blank; the SELECT and WHERE parts are always present.
std::string statement(const QueryState& q) {
  std::string s = q.selstrg + " ";
  if (!trim(q.srtstrg).empty()) s += q.srtstrg + " ";
  return s + q.swrstrg;
}

// Ignores case and takes the first match. A name outside the catalogue counts as character type.
char catalogue_type(const QueryState& q, std::string_view name) {
  const std::string want = upper(name);
  for (size_t i = 0; i < q.c_fld.size(); ++i)
    if (upper(q.c_fld[i]) == want) return q.c_typ[i];
  return 'C';
}

}  // namespace kestrel::query
