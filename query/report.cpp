// The query report: the layout of its columns, page headings, detail and memo lines, group breaks with
// subtotals, grand totals, and the run around them (destination, settings, printer, interruption).
#include "query/report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "foundation/screen/helpers.h"
#include "foundation/term/keys.h"
#include "foundation/ui/form.h"
#include "foundation/ui/menu.h"
#include "foundation/ui/pick_list.h"
#include "query/commands.h"
#include "query/internal.h"
#include "query/texts.h"

namespace kestrel::query {

namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

int64_t pow10(int n) {
  int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The digits of the units with the point put in (no sign).
std::string plain_units(uint64_t units, int decimals) {
  std::string digits = std::to_string(units);
  if (decimals <= 0) return digits;
  // Zeros are put in front until one digit is left before the point: 5 units with 2 decimals
  // become 005 and then 0.05.
  if (digits.size() <= static_cast<size_t>(decimals))
    digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
  return digits;
}

uint64_t magnitude(int64_t v) {
  // Adding 1 before the sign is turned keeps the lowest int64_t from overflowing; -5 becomes 4 and
  // then 5.
  return v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
}

std::string pad_right(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

std::string pad_left(const std::string& s, size_t n) {
  return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

int digits_of(uint32_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

}  // namespace

// Totals are added up in whole units of the last decimal, 12.34 with 2 decimals being 1234, so
// binary fractions do not pile up. Halves round away from zero, and the scaled value must fit
// int64_t.
int64_t to_units(double v, int decimals) {
  const double scaled = v * static_cast<double>(pow10(std::max(0, decimals)));
  return static_cast<int64_t>(std::llround(scaled));
}

std::string units_text(int64_t units, int decimals, int width) {
  std::string t = plain_units(magnitude(units), decimals);
  if (units < 0) t.insert(0, "-");
  // The sign counts towards the width. A number too wide is shown as asterisks, since cutting off
  // digits would print a wrong amount.
  if (static_cast<int>(t.size()) > width) return std::string(static_cast<size_t>(std::max(0, width)), '*');
  return pad_left(t, static_cast<size_t>(width));
}

std::string units_comma(int64_t units, int decimals) {
  const std::string plain = plain_units(magnitude(units), decimals);
  const size_t point = plain.find('.');
  std::string whole = plain.substr(0, point);
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: in 12345 that is before the 3,
    // giving 12,345.
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (point != std::string::npos) out += plain.substr(point);
  return (units < 0 ? "-" : "") + out;
}

std::string pconvert(std::string_view text) {
  std::string s(text);
  for (size_t p = s.find('\\'); p != std::string::npos; p = s.find('\\', p + 1)) {
    const std::string digits = s.substr(p + 1, 3);
    int code = 0;
    for (char c : digits) code = code * 10 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0);
    // The backslash and up to three characters after it become one byte, so \027E gives byte 27
    // and then E. A character that is not a digit counts as 0, and codes above 255 keep their low
    // eight bits: 300 gives 44. The search goes on behind the new byte, so a backslash made from
    // \092 is not decoded again.
    s.replace(p, std::min<size_t>(4, s.size() - p), 1, static_cast<char>(code & 0xFF));
  }
  return rtrim(s);
}

int lennum(double n) {
  return static_cast<int>(trim(str_number(n, 20, 0)).size());
}

std::string strdate(Date d) {
  // An empty date has to return before this point, because its month could not index the table of
  // names.
  if (d.empty()) return "";
  return std::string(kMonths[static_cast<size_t>(d.month() - 1)]) + " " + std::to_string(d.day()) + ", " +
         std::to_string(d.year());
}

std::vector<std::string> wrap_lines(std::string_view text, size_t width) {
  std::vector<std::string> out;
  if (width == 0) return out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view para = text.substr(start, end - start);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    if (para.empty()) out.emplace_back();
    while (!para.empty()) {
      if (para.size() <= width) {
        out.emplace_back(para);
        break;
      }
      // The search may find the blank just behind the last column, so a line that fills the width
      // exactly stays whole: "one two three" at width 7 gives "one two" and "three".
      size_t cut = para.rfind(' ', width);
      // With no blank to break at, or just one at the very start, the text is cut at the full
      // width; a cut of 0 would loop for ever.
      if (cut == std::string_view::npos || cut == 0) cut = width;
      out.emplace_back(rtrim(para.substr(0, cut)));
      para.remove_prefix(cut);
      while (!para.empty() && para.front() == ' ') para.remove_prefix(1);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Places columns from left to right and stops at the first that does not fit. Widths come from the
// values of the current record, so area 1 must stand on one. The memo positions and total columns
// go into q, where detail_line, print_records and total_lines pick them up.
ReportLayout layout_report(Host& host, QueryState& q) {
  ReportLayout l;
  l.actwidth = q.pwidth - q.lmargin;
  // Numeric columns get as many extra places as the record count has digits: with 250 records a
  // total can need up to 3 digits more than a single value.
  l.num_offset = digits_of(host.area(1).lastrec());
  l.colheader = "  ";
  q.manymemos = 0;
  q.memofield = {"", ""};
  q.memocolumn = {0, 0};
  q.memolength = {0, 0};
  int detail_len = 2;
  for (size_t i = 0; i < q.dbflds.size(); ++i) {
    ReportColumn c;
    c.name = q.dbflds[i];
    c.heading = i < q.dbhdrs.size() ? trim(q.dbhdrs[i]) : c.name;
    c.type = catalogue_type(q, c.name);
    // Skips just this column, so later columns that are not memos still get their place.
    if (c.type == 'M' && q.manymemos == 2) continue;  // two memo columns at most
    c.expr = host.compile(c.name);
    const Value v = c.expr.eval(host);
    int w = 0;
    switch (c.type) {
      case 'D':
        w = 8;
        break;
      case 'L':
        w = 1;
        break;
      case 'N':
      case 'F':
        c.text_width = static_cast<int>(num_text(v).size());
        c.decimals = std::max(0, v.decimals());
        w = c.text_width + l.num_offset;
        break;
      case 'M':
        // Takes the width left after the two blanks behind the column and the two kept free by the
        // check below, within mem_min and mem_max. At width 80 with 2 columns used, that is 74
        // before the limits.
        w = std::clamp(l.actwidth - static_cast<int>(l.colheader.size()) - 4, q.mem_min, q.mem_max);
        break;
      default:
        c.text_width = static_cast<int>(v.str().size());
        w = c.text_width;
        break;
    }
    const std::string candidate = pad_right(upper(c.heading), static_cast<size_t>(w)) + "  ";
    if (static_cast<int>(l.colheader.size() + candidate.size()) > l.actwidth - 2) break;
    if (c.type == 'M') {
      const size_t m = static_cast<size_t>(q.manymemos++);
      c.memo = static_cast<int>(m);
      q.memofield[m] = c.name;
      q.memocolumn[m] = static_cast<int>(l.colheader.size());
      q.memolength[m] = w;
    }
    l.colheader += candidate;
    // The wider of heading and value is the same width the heading line was given, so details stay
    // under their headings.
    c.width = std::max(static_cast<int>(c.heading.size()), w);
    c.start = detail_len;
    if (c.type == 'N' || c.type == 'F') {
      for (size_t t = 0; t < q.tot_list.size(); ++t) {
        const std::string& e = q.tot_list[t];
        if (!e.empty() && e[0] == kTagMark && upper(trim(e.substr(1))) == upper(c.name)) {
          c.total = static_cast<int>(t);
          if (q.totcolumn.size() < q.tot_list.size()) q.totcolumn.resize(q.tot_list.size(), 0);
          // This offset includes the left margin because total lines are printed from column 1,
          // while detail lines leave the margin out and start behind it.
          q.totcolumn[t] = c.start + q.lmargin;
          q.anytotals = true;
        }
      }
    }
    detail_len += c.width + 2;
    l.cols.push_back(std::move(c));
  }
  const std::string group = upper(trim(q.groupby));
  // Grouping works only on a field that got a column; if it did not fit on the page, the report
  // has no breaks.
  if (!group.empty() && std::any_of(l.cols.begin(), l.cols.end(),
                                    [&](const ReportColumn& c) { return upper(c.name) == group; }))
    l.group = host.compile(group);
  return l;
}

std::string detail_line(Host& host, const QueryState& q, const ReportLayout& l,
                        std::array<std::vector<std::string>, 2>* memo_lines) {
  std::string s = "  ";
  for (const ReportColumn& c : l.cols) {
    const Value v = c.expr.eval(host);
    const size_t w = static_cast<size_t>(c.width);
    switch (c.type) {
      case 'D':
        s += pad_right(v.date().dtoc(), w);
        break;
      case 'L': {
        // Puts the letter under the middle of the heading: ACTIVE has 6 letters, so 2 blanks come
        // before the Y or N.
        const size_t lead = c.heading.empty() ? 0 : (c.heading.size() - 1) / 2;
        s += pad_right(std::string(lead, ' ') + (v.logical() ? "Y" : "N"), w);
        break;
      }
      case 'N':
      case 'F':
        s += pad_left(num_text(v), w);
        break;
      case 'M': {
        const size_t m = static_cast<size_t>(c.memo);
        std::vector<std::string> lines = wrap_lines(v.str(), static_cast<size_t>(q.memolength[m]));
        s += pad_right(lines.empty() ? std::string() : lines.front(), w);
        if (memo_lines) (*memo_lines)[m] = std::move(lines);
        break;
      }
      default:
        s += pad_right(v.str(), w);
        break;
    }
    s += "  ";
  }
  return s;
}

// Returns the number for the next page, which the caller must keep. The form feed comes from page
// 2 on, so the report does not start with an empty sheet.
int printhdr(Host& host, const QueryState& q, const ReportLayout& l, shell::PageSink& out, int page) {
  Screen& scr = host.screen();
  scr.clear_rect(24, 0, 24, 79);
  scr.say(24, 0, "Printing page " + std::to_string(page) + "    [Esc] = abort");
  if (page >= 2) out.eject();
  const int e = static_cast<int>(l.colheader.size()) + q.lmargin;
  const int left = q.lmargin + 1;
  // A text whose last character stands in column e - 1 (counting from 0).
  auto ending = [&](int row, const std::string& t) { out.say(row, e - static_cast<int>(t.size()) + 1, t); };
  const std::string page_text = "Page " + std::to_string(page);
  const std::string date = strdate(host.today());
  int r = out.row();
  if (trim(q.rptheader[0]).empty()) {
    const std::string where = q.swrstrg == kWhereBlank ? std::string() : rtrim(q.swrstrg);
    r += 2;
    out.say(r, left, "File: " + upper(q.mainfile));
    ending(r, page_text);
    ending(++r, date);
    for (const std::string& line :
         wrap_lines(where, static_cast<size_t>(std::max(1, l.actwidth - 10))))
      out.say(++r, left + 8, line);
  } else {
    r += 2;
    out.say(r, left, date);
    ending(r, page_text);
    // Finds the last heading line with text, so blank lines between filled ones are printed and
    // those after it are not.
    size_t last = 0;
    for (size_t i = 0; i < q.rptheader.size(); ++i)
      if (!trim(q.rptheader[i]).empty()) last = i;
    for (size_t i = 0; i <= last; ++i) {
      const std::string t = trim(q.rptheader[i]);
      const int col = static_cast<int>(l.colheader.size()) / 2 + q.lmargin - static_cast<int>(t.size()) / 2;
      out.say(++r, col + 1, t);
    }
  }
  r += 2;
  out.say(r, left, l.colheader);
  out.say(r + 1, left, std::string(l.colheader.size(), '-'));
  return page + 1;
}

// Builds the rule and the amounts at the offsets set by layout_report. A line grows when a column
// reaches past actwidth, which can happen because the offsets include the margin.
std::pair<std::string, std::string> total_lines(const QueryState& q, const ReportLayout& l, char rule,
                                                const std::vector<int64_t>& totals) {
  std::string first(static_cast<size_t>(std::max(0, l.actwidth)), ' ');
  std::string second = first;
  auto put = [](std::string& line, size_t at, const std::string& text) {
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
  };
  for (const ReportColumn& c : l.cols) {
    if (c.total < 0) continue;
    const size_t t = static_cast<size_t>(c.total);
    const size_t at = static_cast<size_t>(q.totcolumn[t]);
    put(first, at, std::string(static_cast<size_t>(c.width), rule));
    put(second, at, units_text(t < totals.size() ? totals[t] : 0, c.decimals, c.width));
  }
  return {rtrim(first), rtrim(second)};
}

bool print_records(Host& host, QueryState& q, const ReportLayout& l, shell::PageSink& out,
                   std::vector<int64_t>& grand) {
  db::WorkArea& a = host.area(1);
  Keyboard& kb = host.keyboard();
  const size_t n = q.tot_list.size();
  grand.assign(n, 0);
  std::vector<int64_t> sub(n, 0);
  std::vector<const ReportColumn*> totalled;
  for (const ReportColumn& c : l.cols)
    if (c.total >= 0) totalled.push_back(&c);
  const bool totals = q.anytotals && !totalled.empty();
  a.go_top();
  const bool grouping = l.group.valid();
  const bool subtotals = grouping && q.subtotals && totals;
  std::string group_value, now;
  if (grouping) l.group.eval_text(host, group_value);
  // With 66 lines to a page the limit is 55: a record after row 55 still goes on row 56, and the
  // next starts a new page. Totals skip this check and use the rows left below.
  const int limit = q.plength - 11;
  int page = printhdr(host, q, l, out, 1);
  std::array<std::vector<std::string>, 2> memo;
  auto next_row = [&] {
    if (out.row() > limit) page = printhdr(host, q, l, out, page);
    return out.row() + 1;
  };
  while (!a.eof()) {
    // A wait of zero only looks for a key, so printing does not stop. Once the abort is confirmed,
    // no grand totals are printed.
    if (kb.inkey(std::chrono::milliseconds(0)) == key::kEsc && askabort(host, "QPRINT")) {
      out.say(out.row() + 1, q.lmargin + 1, "*** REPORT INTERRUPTED ***");
      return false;
    }
    out.say(next_row(), q.lmargin + 1, detail_line(host, q, l, &memo));
    const size_t memo_rows = std::max(memo[0].size(), memo[1].size());
    for (size_t j = 1; j < memo_rows; ++j) {
      const int r = next_row();
      for (size_t m = 0; m < 2; ++m)
        if (j < memo[m].size()) out.say(r, q.lmargin + q.memocolumn[m] + 1, memo[m][j]);
    }
    memo = {};
    if (totals) {
      for (const ReportColumn* c : totalled) {
        const int64_t u = to_units(c->expr.eval(host).num(), c->decimals);
        grand[static_cast<size_t>(c->total)] += u;
        sub[static_cast<size_t>(c->total)] += u;
      }
    }
    // A break shows only once the next record is reached, so the move comes after this record has
    // been added to the totals. The end of the table is tested apart from the value, so that a
    // last group with an empty value still gets its subtotal.
    a.skip(1);
    if (!grouping) continue;
    now.clear();
    if (!a.eof()) l.group.eval_text(host, now);
    if (!a.eof() && now == group_value) continue;
    if (subtotals) {
      const auto [rule, line] = total_lines(q, l, '-', sub);
      out.say(out.row() + 1, 1, rule);
      out.say(out.row() + 1, 1, line);
      std::fill(sub.begin(), sub.end(), 0);
    }
    out.say(out.row() + 1, 1, "");
    group_value = now;
  }
  if (totals) {
    const auto [rule, line] = total_lines(q, l, '=', grand);
    out.say(out.row() + 1, 1, rule);
    out.say(out.row() + 1, 1, line);
  }
  return true;
}

}  // namespace kestrel::query
