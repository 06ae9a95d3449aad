// Name patterns with * and ?: DOS file name patterns, and the plain patterns of memory-variable names.
#include "foundation/dos/wildcard.h"

#include <cctype>
#include <vector>

namespace kestrel::dos {
namespace {

char up(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Table match, pattern position by name position, so that patterns like "*A*A*A*" cost no more than the
// product of the two lengths.
bool match(std::string_view p, std::string_view n, bool dos_question) {
  const size_t pn = p.size(), nn = n.size();
  // row[j]: p[i..] matches n[j..]; filled from the end of the pattern backwards.
  std::vector<char> next(nn + 1, 0), row(nn + 1, 0);
  next[nn] = 1;
  for (size_t i = pn; i-- > 0;) {
    for (size_t j = nn + 1; j-- > 0;) {
      char c = p[i];
      bool ok = false;
      if (c == '*') {
        ok = next[j] || (j < nn && row[j + 1]);
      } else if (c == '?') {
        if (dos_question) {
          ok = (j < nn && n[j] != '.' && next[j + 1]) || ((j == nn || n[j] == '.') && next[j]);
        } else {
          ok = j < nn && next[j + 1];
        }
      } else {
        ok = j < nn && up(c) == up(n[j]) && next[j + 1];
      }
      row[j] = ok;
    }
    next.swap(row);
  }
  return next[0] != 0;
}

std::string fill_part(std::string_view pattern, std::string_view source) {
  std::string out;
  size_t k = 0;
  for (char c : pattern) {
    if (c == '*') {
      if (k < source.size()) out.append(source.substr(k));
      break;
    }
    if (c == '?') {
      if (k < source.size()) out += source[k];
    } else {
      out += c;
    }
    ++k;
  }
  return out;
}

void split_ext(std::string_view name, std::string_view& base, std::string_view& ext, bool& dot) {
  size_t at = name.rfind('.');
  dot = at != std::string_view::npos;
  base = dot ? name.substr(0, at) : name;
  ext = dot ? name.substr(at + 1) : std::string_view();
}

}  // namespace

bool has_wildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool name_matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (pattern.size() > 1 && pattern.back() == '.') {
    if (name.find('.') != std::string_view::npos) return false;
    pattern.remove_suffix(1);
  }
  return match(pattern, name, true);
}

bool like(std::string_view pattern, std::string_view name) {
  return match(pattern, name, false);
}

std::string copy_target_name(std::string_view source, std::string_view pattern) {
  std::string out;
  if (pattern == "*" || pattern == "*.*") {
    out = source;
  } else {
    std::string_view sb, se, pb, pe;
    bool sdot, pdot;
    split_ext(source, sb, se, sdot);
    split_ext(pattern, pb, pe, pdot);
    out = fill_part(pb, sb);
    if (pdot) {
      std::string ext = fill_part(pe, se);
      if (!ext.empty()) out += "." + ext;
    }
  }
  for (char& c : out) c = up(c);
  return out;
}

}  // namespace kestrel::dos
