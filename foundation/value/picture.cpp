// Pictures: the display and input masks of SAY, GET and TRANSFORM.
#include "foundation/value/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrel {
namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Template characters that take a character of a text value ($ and * only mean something in numbers).
bool is_text_template(char c) {
  switch (c) {
    case '9':
    case '#':
    case 'A':
    case 'N':
    case 'X':
    case '!':
    case 'L':
    case 'Y':
      return true;
    default:
      return false;
  }
}

bool is_digit_position(char c) {
  return c == '9' || c == '#' || c == '*' || c == '$';
}

// True when the template has somewhere to put a digit: otherwise a number is shown in its default form.
bool has_digit_positions(std::string_view tmpl) {
  for (char c : tmpl)
    if (is_digit_position(c)) return true;
  return false;
}

std::string trim_left(std::string s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

// A number written into a numeric template: digits fill the positions before the point from the right, the
// sign takes the position left of the first digit, commas show only between digits, fractions fill the
// positions after the point from the left. A number that does not fit gives asterisks in every position.
std::string format_number(double n, std::string_view tmpl) {
  size_t point = tmpl.find('.');
  std::string_view int_part = point == std::string_view::npos ? tmpl : tmpl.substr(0, point);
  std::string_view frac_part = point == std::string_view::npos ? std::string_view() : tmpl.substr(point + 1);
  int int_positions = 0;
  int decimals = 0;
  for (char c : int_part) int_positions += is_digit_position(c);
  for (char c : frac_part) decimals += is_digit_position(c);

  char text[60];
  str_number_to(text, std::fabs(n), sizeof text, decimals);
  std::string_view digits(text, sizeof text);
  digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
  bool overflow = !std::isfinite(n) || digits.find('*') != std::string_view::npos;
  std::string_view int_digits = digits.substr(0, digits.find('.'));
  std::string_view frac_digits =
      decimals > 0 && digits.find('.') != std::string_view::npos ? digits.substr(digits.find('.') + 1)
                                                                 : std::string_view();
  if (int_digits == "0" && int_positions == 0) int_digits = {};
  bool negative = n < 0 && digits.find_first_not_of("0.") != std::string::npos;
  int needed = static_cast<int>(int_digits.size()) + (negative ? 1 : 0);
  if (needed > int_positions) overflow = true;

  std::string out(tmpl);
  if (overflow) {
    for (char& c : out)
      if (is_digit_position(c) || c == ',') c = '*';
    return out;
  }
  bool star_fill = tmpl.find('*') != std::string_view::npos;
  int next = static_cast<int>(int_digits.size()) - 1;
  bool sign_placed = !negative;
  for (size_t k = int_part.size(); k-- > 0;) {
    char t = tmpl[k];
    if (is_digit_position(t)) {
      if (next >= 0) {
        out[k] = int_digits[static_cast<size_t>(next--)];
      } else if (!sign_placed) {
        out[k] = '-';
        sign_placed = true;
      } else {
        out[k] = star_fill ? '*' : t == '$' ? '$' : ' ';
      }
    } else if (t == ',') {
      out[k] = next >= 0 ? ',' : (star_fill ? '*' : ' ');
    }
  }
  size_t f = 0;
  for (size_t k = int_part.size() + 1; k < tmpl.size(); ++k)
    if (is_digit_position(tmpl[k])) out[k] = f < frac_digits.size() ? frac_digits[f++] : '0';
  return out;
}

std::string transform_text(const std::string& s, const Picture& p) {
  if (!p.has_template()) {
    std::string out = s;
    if (p.upper_all())
      for (char& c : out) c = upper(c);
    return out;
  }
  std::string out;
  out.reserve(p.tmpl().size());
  size_t vi = 0;
  for (char t : p.tmpl()) {
    if (!is_text_template(t)) {
      out += t;
      if (!p.insert_literals()) ++vi;
      continue;
    }
    char c = vi < s.size() ? s[vi] : ' ';
    ++vi;
    if (t == '!' || t == 'Y' || t == 'L' || p.upper_all()) c = upper(c);
    out += c;
  }
  return out;
}

std::string transform_number(const Value& v, const Picture& p) {
  if (p.blank_zero() && v.num() == 0) {
    size_t w = has_digit_positions(p.tmpl()) ? p.tmpl().size() : num_text(v).size();
    return std::string(w, ' ');
  }
  std::string out = has_digit_positions(p.tmpl()) ? format_number(v.num(), p.tmpl()) : num_text(v);
  if (p.left_justify()) {
    size_t w = out.size();
    out = trim_left(out);
    out.resize(w, ' ');
  }
  return out;
}

// The template a number is edited through when the picture gives none: nines as wide as the value's field.
std::string default_number_template(const Value& v) {
  std::string shown = num_text(v);
  std::string tmpl(shown.size(), '9');
  size_t point = shown.find('.');
  if (point != std::string::npos) tmpl[point] = '.';
  return tmpl;
}

}  // namespace

bool Picture::is_template_char(char c) {
  return is_text_template(c) || c == '$' || c == '*';
}

Picture::Picture(std::string_view text) {
  size_t i = 0;
  if (!text.empty() && text[0] == '@') {
    i = 1;
    while (i < text.size() && text[i] != ' ') {
      char c = upper(text[i++]);
      switch (c) {
        case 'K':
          clear_on_first_key_ = true;
          break;
        case 'A':
          alpha_only_ = true;
          break;
        case '!':
          upper_all_ = true;
          break;
        case 'R':
          insert_literals_ = true;
          break;
        case 'Z':
          blank_zero_ = true;
          break;
        case 'B':
          left_justify_ = true;
          break;
        case 'S': {
          int n = 0;
          while (i < text.size() && is_digit(text[i]) && n < 10000) n = n * 10 + (text[i++] - '0');
          scroll_width_ = n;
          break;
        }
        default:  // "@K@S30" repeats the "@"; unknown letters (D, E, X, C ...) change nothing here
          break;
      }
    }
    if (i < text.size()) ++i;  // the blank that ends the function part
  }
  tmpl_ = std::string(text.substr(i));
}

std::string transform(const Value& v, std::string_view picture) {
  return transform(v, Picture(picture));
}

std::string transform(const Value& v, const Picture& p) {
  switch (v.type()) {
    case Type::kChar:
    case Type::kMemo:
      return transform_text(v.str(), p);
    case Type::kNum:
      return transform_number(v, p);
    case Type::kDate:
      return v.date().dtoc();
    case Type::kLogical:
      if (p.tmpl().starts_with('Y') || p.tmpl().starts_with('y')) return v.logical() ? "Y" : "N";
      return v.logical() ? "T" : "F";
    case Type::kNil:
      return "NIL";
  }
  return "";
}

EditMask::EditMask(const Value& initial, std::string_view picture)
    : picture_(picture), type_(initial.type()) {
  switch (initial.type()) {
    case Type::kNum:
      bind_number(initial);
      break;
    case Type::kDate:
      bind_date(initial);
      break;
    case Type::kLogical:
      bind_logical(initial);
      break;
    case Type::kNil:
      type_ = Type::kChar;
      bind_text(initial);
      break;
    case Type::kChar:
    case Type::kMemo:
      bind_text(initial);
      break;
  }
}

void EditMask::bind_text(const Value& v) {
  const std::string& s = v.str();
  const std::string& tmpl = picture_.tmpl();
  auto rule_of = [&](char t) {
    EditSlot slot;
    switch (t) {
      case '9':
        slot.accept = Accept::kDigit;
        break;
      case '#':
        slot.accept = Accept::kNumeric;
        break;
      case 'A':
        slot.accept = Accept::kAlpha;
        break;
      case 'N':
        slot.accept = Accept::kAlnum;
        break;
      case 'L':
        slot.accept = Accept::kLogical;
        slot.upper = true;
        break;
      case 'Y':
        slot.accept = Accept::kYesNo;
        slot.upper = true;
        break;
      case '!':
        slot.upper = true;
        break;
      default:
        break;
    }
    return slot;
  };
  size_t vi = 0;
  for (char t : tmpl) {
    if (is_text_template(t)) {
      slots_.push_back(rule_of(t));
      initial_ += vi < s.size() ? s[vi] : ' ';
      ++vi;
    } else {
      EditSlot lit;
      lit.editable = false;
      lit.literal = t;
      slots_.push_back(lit);
      initial_ += t;
      if (!picture_.insert_literals()) ++vi;
    }
  }
  for (; vi < s.size(); ++vi) {
    slots_.push_back(EditSlot{});
    initial_ += s[vi];
  }
  for (EditSlot& slot : slots_) {
    if (!slot.editable) continue;
    if (picture_.upper_all()) slot.upper = true;
    if (picture_.alpha_only() && slot.accept == Accept::kAny) slot.accept = Accept::kAlpha;
  }
}

void EditMask::bind_number(const Value& v) {
  std::string tmpl = has_digit_positions(picture_.tmpl()) ? picture_.tmpl() : default_number_template(v);
  size_t point = tmpl.find('.');
  decimal_pos_ = point == std::string::npos ? -1 : static_cast<int>(point);
  for (size_t k = 0; k < tmpl.size(); ++k) {
    EditSlot slot;
    if (is_digit_position(tmpl[k])) {
      slot.accept = Accept::kNumeric;
      if (point != std::string::npos && k > point) ++decimals_;
    } else {
      slot.editable = false;
      slot.literal = tmpl[k];
    }
    slots_.push_back(slot);
  }
  num_width_ = v.width() >= 0 ? v.width() : static_cast<int>(tmpl.size());
  initial_ = format_number(v.num(), tmpl);
  if (picture_.blank_zero() && v.num() == 0) initial_.assign(tmpl.size(), ' ');
}

void EditMask::bind_date(const Value& v) {
  initial_ = v.date().dtoc();
  for (char c : initial_) {
    EditSlot slot;
    if (c == '/') {
      slot.editable = false;
      slot.literal = '/';
    } else {
      slot.accept = Accept::kDigit;
    }
    slots_.push_back(slot);
  }
}

void EditMask::bind_logical(const Value& v) {
  EditSlot slot;
  slot.upper = true;
  bool yes_no = picture_.tmpl().starts_with('Y') || picture_.tmpl().starts_with('y');
  slot.accept = yes_no ? Accept::kYesNo : Accept::kLogical;
  slots_.push_back(slot);
  char shown = yes_no ? (v.logical() ? 'Y' : 'N') : (v.logical() ? 'T' : 'F');
  initial_.assign(1, shown);
}

std::optional<char> EditMask::accept(size_t i, char c) const {
  if (!editable(i)) return std::nullopt;
  const EditSlot& slot = slots_[i];
  char u = upper(c);
  bool ok = false;
  switch (slot.accept) {
    case Accept::kAny:
      ok = static_cast<unsigned char>(c) >= 32 && c != 127;
      break;
    case Accept::kDigit:
      ok = is_digit(c);
      break;
    case Accept::kNumeric:
      ok = is_digit(c) || c == '-' || c == '+' || c == ' ';
      break;
    case Accept::kAlpha:
      ok = is_alpha(c);
      break;
    case Accept::kAlnum:
      ok = is_alpha(c) || is_digit(c);
      break;
    case Accept::kLogical:
      ok = u == 'T' || u == 'F' || u == 'Y' || u == 'N';
      break;
    case Accept::kYesNo:
      ok = u == 'Y' || u == 'N';
      break;
  }
  if (!ok) return std::nullopt;
  return slot.upper ? u : c;
}

size_t EditMask::next_editable(size_t i) const {
  while (i < slots_.size() && !slots_[i].editable) ++i;
  return i;
}

size_t EditMask::prev_editable(size_t i) const {
  if (i >= slots_.size()) i = slots_.size();
  while (i-- > 0)
    if (slots_[i].editable) return i;
  return std::string::npos;
}

std::optional<Value> EditMask::to_value(std::string_view buffer, int pivot_year) const {
  switch (type_) {
    case Type::kNum: {
      std::string text;
      for (size_t k = 0; k < buffer.size() && k < slots_.size(); ++k)
        if (slots_[k].editable || static_cast<int>(k) == decimal_pos_) text += buffer[k];
      std::string clean;
      for (char c : text)
        if (c != ' ') clean += c;
      size_t k = 0;
      bool negative = false;
      if (k < clean.size() && (clean[k] == '-' || clean[k] == '+')) negative = clean[k++] == '-';
      double whole = 0;
      for (; k < clean.size() && is_digit(clean[k]); ++k) whole = whole * 10 + (clean[k] - '0');
      double scale = 1;
      if (k < clean.size() && clean[k] == '.')
        for (++k; k < clean.size() && is_digit(clean[k]); ++k) {
          scale /= 10;
          whole += (clean[k] - '0') * scale;
        }
      if (k != clean.size()) return std::nullopt;
      return Value::num(negative ? -whole : whole, num_width_, decimals_);
    }
    case Type::kDate: {
      if (buffer.find_first_not_of(" /") == std::string_view::npos) return Value::date(Date());
      Date d = ctod(buffer, pivot_year);
      if (d.empty()) return std::nullopt;
      return Value::date(d);
    }
    case Type::kLogical: {
      char c = buffer.empty() ? ' ' : upper(buffer[0]);
      if (c == 'T' || c == 'Y') return Value::logical(true);
      if (c == 'F' || c == 'N' || c == ' ') return Value::logical(false);
      return std::nullopt;
    }
    case Type::kChar:
    case Type::kMemo:
    case Type::kNil:
      break;
  }
  std::string text;
  for (size_t k = 0; k < buffer.size(); ++k) {
    bool literal = k < slots_.size() && !slots_[k].editable;
    if (literal && picture_.insert_literals()) continue;
    text += literal ? slots_[k].literal : buffer[k];
  }
  return type_ == Type::kMemo ? Value::memo(std::move(text)) : Value::chr(std::move(text));
}

}  // namespace kestrel
