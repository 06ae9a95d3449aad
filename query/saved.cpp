// The saved query file: writing a query as its lines, and reading them back with every line checked.
#include "query/saved.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "foundation/expr/expr.h"
#include "query/texts.h"

namespace kestrel::query {
namespace {

constexpr std::string_view kCrlf = "\r\n";
// The length is counted without the CR LF, so a line of exactly 4096 bytes still passes.
constexpr size_t kMaxLine = 4096;
// Caps the count on the QSTRUCTURE line. The later list lengths are bounded by that count, so this
// also limits how many list lines read_query_file asks for.
constexpr int kMaxCatalogue = kMaxTables * 128;
constexpr std::string_view kNoMore = kNoMoreFields;

// Only lengthens. A string already longer than n comes back uncut, so a caller that needs a fixed
// width must check the length first, as the reader does through Reader::text.
std::string pad(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

// Accepts 1 to 10 characters, the first of them not a digit. The casts to unsigned char matter
// because isalpha and isalnum are undefined for negative char values, which bytes above 127 may
// give.
bool is_identifier(std::string_view s) {
  if (s.empty() || s.size() > 10) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0])) && s[0] != '_') return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A table's file name as the picker gives it: a name in the directory, no path, ending in ".DBF".
bool is_table_name(std::string_view s) {
  // Five is the shortest possible name, one character and ".DBF". The set of characters below has
  // no backslash, colon or blank, and ".." is refused apart because single dots are allowed.
  if (s.size() < 5 || s.size() > 64) return false;
  if (upper(s.substr(s.size() - 4)) != ".DBF") return false;
  if (s.find("..") != std::string_view::npos) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '$' ||
           c == '~' || c == '#';
  });
}

// Splits the whole text into lines and checks their form in the constructor, then hands them out
// strictly in order. There is no way back, so the calls in read_query_file must follow the order
// in which query_file_text writes. next_ is the index of the coming line and, since lines are
// counted from 1 for the user, also the number of the line last taken.
class Reader {
 public:
  explicit Reader(std::string_view text) {
    if (text.size() > kMaxQueryFile) throw SavedQueryError("the file is too long to be a saved query");
    // The loop below relies on this: with CR LF at the very end, each find succeeds and end is
    // never npos. For "AB\r\n" end is 2, pos becomes 4 and the loop stops. An empty text is
    // refused here too.
    if (text.size() < kCrlf.size() || text.substr(text.size() - 2) != kCrlf)
      throw SavedQueryError("the file is cut short");
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t end = text.find(kCrlf, pos);
      std::string_view line = text.substr(pos, end - pos);
      if (line.size() > kMaxLine) throw SavedQueryError("line " + std::to_string(lines_.size() + 1) + " is too long");
      for (char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        // A CR or LF standing alone ends up inside a line and is refused here. The tag mark is let
        // through because the TOTALS entries begin with it.
        if (u < 32 && c != kTagMark)
          throw SavedQueryError("line " + std::to_string(lines_.size() + 1) + " holds a control character");
      }
      lines_.emplace_back(line);
      pos = end + 2;
    }
  }
  bool at_end() const { return next_ >= lines_.size(); }
  // `what` names the expected item and is used only in the message when the lines have run out.
  std::string next(std::string_view what) {
    if (at_end()) throw SavedQueryError("the file is cut short before " + std::string(what));
    return lines_[next_++];
  }
  // Gives an empty string at the end of the file, the same as for a blank line. A loop that peeks
  // must therefore still call next(), which throws when nothing is left.
  std::string peek() const { return at_end() ? std::string() : lines_[next_]; }
  void expect(std::string_view word) {
    const std::string l = next(word);
    if (l != word) fail("\"" + std::string(word) + "\" expected");
  }
  // Both bounds are inclusive. Only digits pass, so a sign or a blank is refused, and the limit of
  // six digits keeps std::stoi inside the range of int.
  int number(std::string_view what, int lo, int hi) {
    const std::string l = next(what);
    if (l.empty() || l.size() > 6 || !std::all_of(l.begin(), l.end(), ::isdigit)) fail(std::string(what) + " is not a number");
    const int n = std::stoi(l);
    if (n < lo || n > hi) fail(std::string(what) + " is out of range");
    return n;
  }
  bool logical(std::string_view what) {
    const std::string l = next(what);
    if (l != "Y" && l != "N") fail(std::string(what) + " is not Y or N");
    return l == "Y";
  }
  std::string text(std::string_view what, size_t max) {
    std::string l = next(what);
    if (l.size() > max) fail(std::string(what) + " is too long");
    return l;
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw SavedQueryError("line " + std::to_string(next_) + ", " + why);
  }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

// The restricted text of a criteria or index line; blank is allowed when `blank_ok`.
std::string restricted(Reader& r, std::string_view what, ExprEnv& env, bool blank_ok) {
  // The text comes back untrimmed. A blank one is returned as it stands when allowed, and the
  // caller decides what blank means for its field.
  std::string t = r.text(what, kMaxLine);
  if (trim(t).empty()) {
    if (blank_ok) return t;
    r.fail(std::string(what) + " is empty");
  }
  if (auto fault = restricted_fault(t, env)) r.fail(std::string(what) + " " + *fault);
  return t;
}

}  // namespace

// The order of the lines is the file format, and read_query_file must be changed together with it.
// The column lists have a fixed number of lines whatever they hold: with 7 fields, 7 under
// A_FLDSEL and 8 each under SEL_FLD and SRT_FLD, the unused ones blank. The real lengths are
// written before the lists.
std::string query_file_text(const QueryState& q) {
  std::string out;
  auto line = [&out](std::string_view s) {
    out += s;
    out += kCrlf;
  };
  const size_t n = static_cast<size_t>(q.numflds());
  std::string desc = q.qs_desc;
  desc.resize(40, ' ');
  line(desc);
  line(q.defaultdir);
  line("QFILES");
  for (size_t k = 0; k < kMaxTables; ++k) {
    const std::string file = trim(q.pickfiles[k]);
    // The first blank slot ends the list, so the tables must stand in the array without gaps.
    if (file.empty()) break;
    // The main table has no link fields but keeps both separators, as in "PEOPLE.DBF  ". The
    // reader finds the fields by the first and the last blank of the line.
    line(upper(file) + " " + (k == 0 ? "" : trim(q.pickparfld[k])) + " " + (k == 0 ? "" : trim(q.pickchdfld[k])));
  }
  line("QSTRUCTURE " + std::to_string(n));
  // Fixed columns counted from 0: the name in 0 to 19, the type at 20, a blank at 21 and the
  // heading from 22 on.
  for (size_t i = 0; i < n; ++i) line(pad(q.c_fld[i], 20) + q.c_typ[i] + " " + q.h_fld[i]);
  line(std::to_string(q.fscnt));
  line(convlog(q.selall));
  line(std::to_string(q.sel_len()));
  line(q.selstrg);
  line("A_FLDSEL");
  for (size_t i = 0; i < n; ++i) line(i < q.a_fldsel.size() ? q.a_fldsel[i] : "");
  line("SEL_FLD");
  for (size_t i = 0; i <= n; ++i) line(i < q.sel_fld.size() ? q.sel_fld[i] : "");
  line(q.indxby);
  line(std::to_string(q.srt_len()));
  line(q.srtstrg);
  line("SRT_FLD");
  for (size_t i = 0; i <= n; ++i) {
    if (i >= q.srt_fld.size() || q.srt_fld[i].empty()) {
      line("");
      continue;
    }
    // The type letter stands at column 20, as in a field line, but nothing follows it, so a full
    // sort entry is 21 characters long.
    line(pad(q.srt_fld[i], 20) + q.srt_type(i));
  }
  line(q.critext);
  line(std::to_string(q.whr_len()));
  line(q.swrstrg);
  line("REPORTS");
  for (const std::string& h : q.rptheader) line(h);
  line(std::to_string(q.lmargin));
  line(std::to_string(q.pwidth));
  line(std::to_string(q.plength));
  line(q.psetup);
  line(q.preset);
  line(q.groupby);
  line(convlog(q.anytotals));
  line(convlog(q.subtotals));
  line(std::to_string(q.manymemos));
  // The block is left out when there are no memo columns. The reader decides by the count just
  // written whether to expect it.
  if (q.manymemos > 0) {
    line("MEMOS");
    for (size_t m = 0; m < static_cast<size_t>(q.manymemos) && m < 2; ++m) {
      line(q.memofield[m]);
      line(std::to_string(q.memocolumn[m]));
      line(std::to_string(q.memolength[m]));
    }
  }
  // The totals have no count line of their own when there are none. They must stay the last block,
  // because the reader takes the end of the file here to mean an empty list.
  if (!q.tot_list.empty()) {
    line("TOTALS " + std::to_string(q.tot_list.size()));
    for (const std::string& e : q.tot_list) line(e);
  }
  return out;
}

std::optional<std::string> restricted_fault(std::string_view text, ExprEnv& env) {
  char prev = ' ';
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // After an operand "[" is a subscript, as in a[1]; elsewhere, as in job=[CLERK], it opens a
    // literal that runs to the next "]".
    const bool after_operand = std::isalnum(static_cast<unsigned char>(prev)) || prev == '_' || prev == ')' ||
                               prev == ']';
    if (c == '\'' || c == '"' || (c == '[' && !after_operand)) {
      const size_t e = text.find(c == '[' ? ']' : c, i + 1);
      if (e == std::string_view::npos) return "has an unfinished literal";
      // Jumps to the closing quote or bracket, so the contents are not scanned: 'corpac(x)' in
      // quotes is plain text and no call. A literal counts as an operand for what follows, hence
      // the "]" in prev.
      i = e;
      prev = ']';
      continue;
    }
    if (c == '&') return "holds a macro (&)";
    if (c == '@') return "passes a variable by reference";
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t e = i;
      while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '_')) ++e;
      const std::string name(text.substr(i, e - i));
      // Blanks between a name and its parenthesis are skipped, so "corpac (job)" is seen as a call
      // just like "corpac(job)".
      size_t p = e;
      while (p < text.size() && text[p] == ' ') ++p;
      const bool dotted = i > 0 && text[i - 1] == '.';
      if (!dotted && p < text.size() && text[p] == '(' && upper(name) != "CONVLOG" &&
          type_of_text(name + "()", env) == "UI")
        return "calls " + upper(name) + "()";
      // Stops on the last character of the name because the loop adds one.
      i = e - 1;
      prev = 'a';
      continue;
    }
    if (c != ' ') prev = c;
  }
  // Compiled for its syntax alone; the result is thrown away and nothing is evaluated.
  try {
    (void)Expr::compile(text);
  } catch (const EvalError&) {
    return "is not a valid expression";
  }
  return std::nullopt;
}

std::string restore_dir(std::string_view file, std::string_view saved_dir, std::string_view current_dir) {
  // Drops the drive and root, three characters such as "C:\". A saved directory that is only a
  // root leaves nothing.
  const std::string saved_rest = saved_dir.size() > 3 ? std::string(saved_dir.substr(3)) : std::string();
  if (file.find(':') != std::string_view::npos && file.find('\\') != std::string_view::npos)
    return std::string(file.substr(0, file.rfind('\\') + 1));
  if (file.find(':') != std::string_view::npos) return std::string(file.substr(0, 2)) + "\\" + saved_rest;
  return std::string(current_dir.substr(0, 3)) + saved_rest;
}

// Works on a copy and moves it into `out` on the last step, so a throw anywhere before leaves the
// caller's query alone. Members the file does not carry, such as defaultdir, keep the caller's
// values. The saved directory is only returned, for the caller to apply.
std::string read_query_file(std::string_view text, QueryState& out, ExprEnv& env) {
  Reader r(text);
  QueryState q = out;
  q.qs_desc = pad(r.text("the description", 40), 40);
  const std::string saved_dir = r.text("the directory", 200);
  // The closing backslash is required because restore_dir reuses the part after the root as a
  // directory to which file names are added.
  if (saved_dir.size() < 3 || !std::isalpha(static_cast<unsigned char>(saved_dir[0])) ||
      saved_dir.substr(1, 2) != ":\\" || saved_dir.back() != '\\' || saved_dir.find("..") != std::string::npos)
    r.fail("the saved directory is not a drive and path");
  r.expect("QFILES");
  q.pickfiles.fill(std::string(12, ' '));
  q.pickparfld.fill("");
  q.pickchdfld.fill("");
  std::vector<std::string> aliases;
  int tables = 0;
  for (;;) {
    // Only looked at, since the QSTRUCTURE line belongs to the next block. At the end of the file
    // the line is empty and the next() below reports the file as cut short.
    const std::string l = r.peek();
    if (l.rfind("QSTRUCTURE", 0) == 0) break;
    if (tables == kMaxTables) r.fail("more than nine tables");
    r.next("a table");
    const size_t first = l.find(' '), last = l.rfind(' ');
    if (first == std::string::npos) r.fail("a table line without its link fields");
    const std::string name = l.substr(0, first);
    // In "JOBS.DBF JOB JOB" the blanks are at 8 and 12, giving parent and child "JOB". In
    // "PEOPLE.DBF  " they are at 10 and 11, giving two empty strings.
    const std::string parent = first == last ? "" : l.substr(first + 1, last - first - 1);
    const std::string child = l.substr(last + 1);
    if (!is_table_name(name)) r.fail("\"" + name + "\" is not a table in the query's directory");
    // The first table must have no link fields, and each later one must have both.
    if (tables == 0 ? !(parent.empty() && child.empty()) : !(is_identifier(parent) && is_identifier(child)))
      r.fail("the link fields of " + name + " are not field names");
    const size_t k = static_cast<size_t>(tables++);
    q.pickfiles[k] = name;
    q.pickparfld[k] = parent;
    q.pickchdfld[k] = child;
    // The main table is left out: its fields stand in the catalogue without an alias, so
    // "PEOPLE->lname" is refused as a field name there.
    if (k > 0) aliases.push_back(upper(nodbf(name)));
  }
  if (tables == 0) r.fail("no table");
  const std::string head = r.next("the structure");
  // 11 is the length of "QSTRUCTURE ". Without the min, a shorter line would make substr throw
  // std::out_of_range instead of a SavedQueryError.
  const std::string count = head.substr(std::min<size_t>(head.size(), 11));
  if (head.rfind("QSTRUCTURE ", 0) != 0 || count.empty() || count.size() > 5 ||
      !std::all_of(count.begin(), count.end(), ::isdigit))
    r.fail("\"QSTRUCTURE\" and a count expected");
  const int n = std::stoi(count);
  if (n < 1 || n > kMaxCatalogue) r.fail("the field count is out of range");
  const size_t un = static_cast<size_t>(n);
  q.c_fld.clear();
  q.c_typ.clear();
  q.h_fld.clear();
  q.a_numtyp.clear();
  // Takes a plain field name, or an alias, "->" and a field name, where the alias is one of the
  // linked tables listed under QFILES.
  auto is_catalogue_name = [&aliases](const std::string& name) {
    const size_t arrow = name.find("->");
    if (arrow == std::string::npos) return is_identifier(name);
    return std::find(aliases.begin(), aliases.end(), upper(name.substr(0, arrow))) != aliases.end() &&
           is_identifier(name.substr(arrow + 2));
  };
  for (size_t i = 0; i < un; ++i) {
    const std::string l = r.next("a field");
    if (l.size() < 21 || (l.size() > 21 && l[21] != ' ')) r.fail("a field line is not laid out as a field");
    const std::string name = rtrim(l.substr(0, 20));
    const char type = l[20];
    if (!is_catalogue_name(name)) r.fail("\"" + name + "\" is not a field name");
    if (std::string_view("CNDLMF").find(type) == std::string_view::npos) r.fail("a field type is not known");
    const std::string heading = l.size() > 22 ? trim(l.substr(22)) : std::string();
    if (heading.size() > 60) r.fail("a heading is too long");
    // Kept in upper case. The TOTALS entries are compared with this list exactly, so they must be
    // in upper case as well.
    if (type == 'N') q.a_numtyp.push_back(upper(name));
    q.c_fld.push_back(name);
    q.c_typ.push_back(type);
    q.h_fld.push_back(heading.empty() ? name : heading);
  }
  // Ignores case and searches q.c_fld by reference, so it is of use only after the loop above has
  // filled the catalogue.
  auto in_catalogue = [&q](const std::string& name) {
    return std::any_of(q.c_fld.begin(), q.c_fld.end(), [&](const std::string& c) { return upper(c) == upper(name); });
  };
  // The file holds only the length of the WHERE list, so the list starts again from the whole
  // catalogue.
  q.whr_fld = q.c_fld;
  q.whr_typ = q.c_typ;
  q.fscnt = r.number("the column count", 0, n);
  q.selall = r.logical("SELALL");
  const int sel_len = r.number("the SELECT list's length", 0, n + 1);
  q.selstrg = r.text("the SELECT text", kMaxLine);
  r.expect("A_FLDSEL");
  q.a_fldsel.clear();
  for (size_t i = 0; i < un; ++i) {
    const std::string l = r.next("a column");
    // Lines past the count are still taken, to stay in step with the file, but their contents are
    // ignored. The two lists below do the same.
    if (static_cast<int>(i) >= q.fscnt) continue;
    if (!in_catalogue(l)) r.fail("the column \"" + l + "\" is not in the field list");
    q.a_fldsel.push_back(l);
  }
  r.expect("SEL_FLD");
  q.sel_fld.clear();
  for (size_t i = 0; i <= un; ++i) {
    const std::string l = r.next("a SELECT entry");
    if (static_cast<int>(i) >= sel_len) continue;
    if (l != kAll && l != kNoMore && !in_catalogue(l)) r.fail("the SELECT entry \"" + l + "\" is not a field");
    q.sel_fld.push_back(l);
  }
  q.indxby = restricted(r, "the sort key", env, true);
  // A blank sort key becomes empty, while an empty criteria further down becomes a single blank.
  q.indxby = trim(q.indxby).empty() ? std::string() : q.indxby;
  const int srt_len = r.number("the sort list's length", 0, n + 1);
  q.srtstrg = r.text("the SORTED BY text", kMaxLine);
  r.expect("SRT_FLD");
  q.srt_fld.clear();
  q.srt_typ.clear();
  for (size_t i = 0; i <= un; ++i) {
    const std::string l = r.next("a sort entry");
    if (static_cast<int>(i) >= srt_len) continue;
    const std::string name = rtrim(l.substr(0, std::min<size_t>(20, l.size())));
    if (name == kNone) {
      if (i != 0) r.fail("\"(NONE)\" is not the first sort entry");
      q.srt_fld.push_back(name);
      // "(NONE)" gets no entry in srt_typ, which is then one shorter than srt_fld.
      continue;
    }
    if (l.size() != 21 || !in_catalogue(name)) r.fail("the sort entry \"" + name + "\" is not a field");
    q.srt_fld.push_back(name);
    q.srt_typ.push_back(l[20]);
  }
  q.critext = restricted(r, "the criteria", env, true);
  if (q.critext.empty()) q.critext = " ";
  // Checked for its range and then dropped.
  r.number("the WHERE list's length", 0, n + 1);
  q.swrstrg = r.text("the WHERE text", kMaxLine);
  r.expect("REPORTS");
  for (std::string& h : q.rptheader) h = pad(r.text("a report header line", 60), 60);
  q.lmargin = r.number("the left margin", 0, 120);
  q.pwidth = r.number("the page width", 12, 132);
  q.plength = r.number("the page length", 12, 999);
  // The page must keep at least 12 columns: a width of 80 with a margin of 70 leaves 10 and is
  // refused.
  if (q.pwidth - q.lmargin < 12) r.fail("the margin leaves no room on the page");
  q.psetup = pad(r.text("the setup string", 24), 24);
  q.preset = pad(r.text("the reset string", 24), 24);
  q.groupby = r.text("the group column", 24);
  if (!trim(q.groupby).empty() && !in_catalogue(trim(q.groupby)))
    r.fail("the group column \"" + trim(q.groupby) + "\" is not a field");
  q.groupby = pad(q.groupby, 24);
  q.anytotals = r.logical("ANYTOTALS");
  q.subtotals = r.logical("SUBTOTALS");
  q.manymemos = r.number("the memo count", 0, 2);
  // Both slots are cleared first because q began as a copy of the caller's query, and the file may
  // fill only one or none.
  q.memofield = {"", ""};
  q.memocolumn = {0, 0};
  q.memolength = {0, 0};
  if (q.manymemos > 0) {
    r.expect("MEMOS");
    for (size_t m = 0; m < static_cast<size_t>(q.manymemos); ++m) {
      q.memofield[m] = r.text("a memo column", 40);
      if (!in_catalogue(q.memofield[m])) r.fail("the memo column \"" + q.memofield[m] + "\" is not a field");
      q.memocolumn[m] = r.number("a memo column's start", 0, 132);
      q.memolength[m] = r.number("a memo column's width", 0, 132);
    }
  }
  q.tot_list.clear();
  if (!r.at_end()) {
    const std::string l = r.next("the totals");
    const std::string k = l.substr(std::min<size_t>(l.size(), 7));
    if (l.rfind("TOTALS ", 0) != 0 || k.empty() || k.size() > 5 || !std::all_of(k.begin(), k.end(), ::isdigit))
      r.fail("\"TOTALS\" and a count expected");
    const int t = std::stoi(k);
    if (t < 1 || t > n) r.fail("the totals count is out of range");
    for (int i = 0; i < t; ++i) {
      const std::string e = r.next("a totals entry");
      // An entry is a tag mark or a blank followed by the upper case name of a field of type N.
      if (e.size() < 2 || (e[0] != ' ' && e[0] != kTagMark) ||
          std::find(q.a_numtyp.begin(), q.a_numtyp.end(), e.substr(1)) == q.a_numtyp.end())
        r.fail("the totals entry \"" + e.substr(std::min<size_t>(1, e.size())) + "\" is not a numeric field");
      q.tot_list.push_back(e);
    }
  }
  if (!r.at_end()) r.fail("more lines than a saved query has");
  // One zeroed total and column for each entry, so the three lists keep the same length.
  q.tot_total.assign(q.tot_list.size(), 0);
  q.totcolumn.assign(q.tot_list.size(), 0);
  // The index names of the earlier query do not apply to these tables; open_saved_tables fills
  // them in anew.
  q.ntxfile.fill("");
  q.mainfile = trim(q.pickfiles[0]);
  q.indxold.clear();
  q.critold.clear();
  out = std::move(q);
  return saved_dir;
}

}  // namespace kestrel::query
