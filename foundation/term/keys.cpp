// The system's key codes (those of the PC keyboard: plain keys as their character, extended keys as small or
// negative numbers, Alt-letters as 256 + scan code) and a small script notation that tests and demos use to write
// keys: plain characters stand for themselves, names in braces for the other keys: "abc{Enter}{F10}", "{Ctrl+W}",
// "{Alt+E}", "{Shift+Tab}", "{255}" (a code by number).
#include "foundation/term/keys.h"

#include <cctype>
#include <stdexcept>
#include <utility>

#include "foundation/value/text.h"

namespace kestrel::key {
namespace {

// PC scan codes of the letters A to Z.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct Named {
  const char* name;
  int code;
};

constexpr Named kNames[] = {
    {"Enter", kEnter},
    {"Esc", kEsc},
    {"Up", kUp},
    {"Down", kDown},
    {"Left", kLeft},
    {"Right", kRight},
    {"PgUp", kPgUp},
    {"PgDn", kPgDn},
    {"Home", kHome},
    {"End", kEnd},
    {"Ins", kIns},
    {"Del", kDel},
    {"Backspace", kBackspace},
    {"Bs", kBackspace},
    {"Tab", kTab},
    {"Shift+Tab", kShiftTab},
    {"Ctrl+Left", kCtrlLeft},
    {"Ctrl+Right", kCtrlRight},
    {"Ctrl+Home", kCtrlHome},
    {"Ctrl+End", kCtrlEnd},
    {"Ctrl+PgUp", kCtrlPgUp},
    {"Ctrl+PgDn", kCtrlPgDn},
    {"Ctrl+Enter", kCtrlEnter},
    {"Space", ' '},
};

bool starts_with_i(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// "F7" -> 7, anything else 0.
int fkey_number(std::string_view s) {
  if (s.size() < 2 || (s[0] != 'F' && s[0] != 'f')) return 0;
  int n = 0;
  for (char c : s.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 12 ? n : 0;
}

int named(std::string_view s) {
  for (const auto& n : kNames) {
    if (iequals(s, n.name)) return n.code;
  }
  if (int n = fkey_number(s)) return f(n);
  if (starts_with_i(s, "Shift+")) {
    if (int n = fkey_number(s.substr(6))) return shift_f(n);
  }
  if (starts_with_i(s, "Ctrl+")) {
    std::string_view rest = s.substr(5);
    if (int n = fkey_number(rest)) return ctrl_f(n);
    if (rest.size() == 1 && std::isalpha(static_cast<unsigned char>(rest[0]))) return ctrl(rest[0]);
  }
  if (starts_with_i(s, "Alt+")) {
    std::string_view rest = s.substr(4);
    if (int n = fkey_number(rest)) return alt_f(n);
    if (rest.size() == 1 && alt(rest[0])) return alt(rest[0]);
  }
  bool digits = !s.empty();
  int code = 0;
  size_t i = (s.size() > 1 && s[0] == '-') ? 1 : 0;
  for (size_t k = i; k < s.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) digits = false;
    code = code * 10 + (s[k] - '0');
  }
  if (digits && i < s.size()) return i ? -code : code;
  throw std::invalid_argument("unknown key name {" + std::string(s) + "}");
}

}  // namespace

int alt(char ch) {
  if (ch >= 'a' && ch <= 'z') return 256 + kLetterScan[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return 256 + kLetterScan[ch - 'A'];
  if (ch >= '1' && ch <= '9') return 376 + (ch - '1');
  if (ch == '0') return 385;
  return 0;
}

std::vector<int> parse(std::string_view script) {
  std::vector<int> out;
  for (size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c != '{') {
      out.push_back(static_cast<unsigned char>(c));
      continue;
    }
    if (i + 1 < script.size() && script[i + 1] == '{') {
      out.push_back('{');
      ++i;
      continue;
    }
    size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in key script");
    out.push_back(named(script.substr(i + 1, close - i - 1)));
    i = close;
  }
  return out;
}

std::string name(int code) {
  if (code == kCtrlW) return "Ctrl+W";
  for (const auto& n : kNames) {
    if (n.code == code) return n.name;
  }
  // Built by appending: GCC 12 at -O3 warns falsely on operator+ of a literal and a short string.
  auto join = [](const char* prefix, const std::string& rest) {
    std::string s(prefix);
    s.append(rest);
    return s;
  };
  for (int n = 1; n <= 12; ++n) {
    if (code == f(n)) return join("F", std::to_string(n));
    if (code == shift_f(n)) return join("Shift+F", std::to_string(n));
    if (code == ctrl_f(n)) return join("Ctrl+F", std::to_string(n));
    if (code == alt_f(n)) return join("Alt+F", std::to_string(n));
  }
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (code == alt(c)) return join("Alt+", std::string(1, c));
  }
  for (char c = '0'; c <= '9'; ++c) {
    if (code == alt(c)) return join("Alt+", std::string(1, c));
  }
  if (code >= 1 && code <= 26) return join("Ctrl+", std::string(1, static_cast<char>('A' + code - 1)));
  if (code >= 32 && code < 127) return std::string(1, static_cast<char>(code));
  return std::to_string(code);
}

}  // namespace kestrel::key
