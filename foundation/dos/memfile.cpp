// Memory-variable files (.MEM): SAVE TO / RESTORE FROM of named values, in the dBASE layout.
#include "foundation/dos/memfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "foundation/dos/wildcard.h"

namespace kestrel::dos {

namespace {

// A variable is stored as this header followed by its value. The name starts at byte 0 and ends in
// NUL within 11 bytes, the type is at byte 11, and the length and decimals are at 16 and 17.
constexpr size_t kHeader = 32;
constexpr unsigned char kEnd = 0x1A;
constexpr unsigned char kChar = 0xC3, kDate = 0xC4, kLogical = 0xCC, kNumber = 0xCE;
// Julian day numbers of the years 1 to 9999 keep a date a date; anything else is damage.
constexpr double kJulianMax = 5373484.0;

void put_double(std::string& out, double d) {
  unsigned char b[8];
  std::memcpy(b, &d, 8);  // the file is little-endian, as are the machines this runs on
  out.append(reinterpret_cast<const char*>(b), 8);
}

// Needs at least 8 bytes, which decode_mem checks first. The copy is needed because a value may
// start at an unaligned address.
double get_double(std::string_view bytes) {
  double d;
  std::memcpy(&d, bytes.data(), 8);
  return d;
}

std::string mem_name(const std::string& raw) {
  std::string name;
  for (char c : raw) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) throw DosError(kInvalidData, "Variable name \"" + raw + "\" cannot be saved");
    name += static_cast<char>(std::toupper(u));
  }
  if (name.empty()) throw DosError(kInvalidData, "A variable without a name cannot be saved");
  // The limit must not exceed 10: decode_mem refuses a name with no NUL in its first 11 bytes, and
  // the type byte comes right after them.
  if (name.size() > kMemNameMax) name.resize(kMemNameMax);
  return name;
}

}  // namespace

std::string encode_mem(const std::vector<MemVar>& vars) {
  std::string out;
  for (const MemVar& v : vars) {
    // The format used here has no type byte for NIL, so such a variable is left out and will not
    // come back on a restore.
    if (v.value.is_nil()) continue;
    std::string name = mem_name(v.name);
    std::string header(kHeader, '\0');
    std::memcpy(header.data(), name.data(), name.size());
    std::string value;
    size_t length = 0, decimals = 0;
    unsigned char type = 0;
    if (v.value.is_text()) {
      const std::string& s = v.value.str();
      if (s.size() > kMemTextMax) {
        throw DosError(kInvalidData, "Variable " + name + " holds " + std::to_string(s.size()) +
                                         " characters; a memory file keeps at most " +
                                         std::to_string(kMemTextMax));
      }
      type = kChar;
      value = s;
      value += '\0';
      // The size counts the closing NUL and is split over two bytes. A text of 300 characters
      // takes 301 bytes: 45 here and 1 in decimals, which decode_mem joins again as 45 + 256.
      length = value.size() & 0xFF;
      decimals = value.size() >> 8;
    } else if (v.value.is_num()) {
      type = kNumber;
      // The width and decimals STR() would use, so the number prints the same after a restore.
      int dec = v.value.decimals() >= 0 ? v.value.decimals() : 0;
      // A negative width means none was set. Two decimals then give 11 + 2 = 13, and none give 10.
      int width = v.value.width() >= 0 ? v.value.width() : (dec > 0 ? 11 + dec : 10);
      // Width and decimals have one byte each in the header, hence the cap at 255.
      length = static_cast<size_t>(std::min(width, 255));
      decimals = static_cast<size_t>(std::min(dec, 255));
      put_double(value, v.value.num());
    } else if (v.value.is_date()) {
      type = kDate;
      length = 8;
      put_double(value, static_cast<double>(v.value.date().julian()));
    } else {
      type = kLogical;
      length = 1;
      value = v.value.logical() ? '\1' : '\0';
    }
    header[11] = static_cast<char>(type);
    header[16] = static_cast<char>(length);
    header[17] = static_cast<char>(decimals);
    out += header;
    out += value;
  }
  out += static_cast<char>(kEnd);
  return out;
}

// Returns the variables only if the whole file decodes; damage throws, so a caller never gets half
// a file. Empty input gives an empty list.
std::vector<MemVar> decode_mem(std::string_view bytes, std::string_view file) {
  std::vector<MemVar> vars;
  auto corrupt = [&](const std::string& what) {
    return DosError(kInvalidData, "Damaged memory file " + std::string(file) + ": " + what);
  };
  size_t at = 0;
  while (at < bytes.size()) {
    // Tested only where a variable would start, so the same byte inside a value does no harm. No
    // valid name can begin with it, and what follows it is ignored.
    if (static_cast<unsigned char>(bytes[at]) == kEnd) return vars;
    if (bytes.size() - at < kHeader) {
      throw corrupt("the header of variable " + std::to_string(vars.size() + 1) + " is cut short");
    }
    std::string_view header = bytes.substr(at, kHeader);
    size_t name_len = 0;
    while (name_len < 11 && header[name_len] != '\0') ++name_len;
    if (name_len == 11 || name_len == 0) {
      throw corrupt("variable " + std::to_string(vars.size() + 1) + " has no valid name");
    }
    std::string name(header.substr(0, name_len));
    for (char c : name) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u <= 0x20 || u >= 0x7F)
        throw corrupt("variable " + std::to_string(vars.size() + 1) + " has no valid name");
    }
    unsigned char type = static_cast<unsigned char>(header[11]);
    size_t length = static_cast<unsigned char>(header[16]);
    size_t decimals = static_cast<unsigned char>(header[17]);
    size_t size = 0;
    switch (type) {
      case kChar:
        size = length + (decimals << 8);
        break;
      case kNumber:
      case kDate:
        size = 8;
        break;
      case kLogical:
        size = 1;
        break;
      default:
        throw corrupt(name + " has the unknown type byte " + std::to_string(type));
    }
    at += kHeader;
    // Written as a subtraction because at cannot pass the end here: the header was already checked
    // to fit.
    if (bytes.size() - at < size) throw corrupt("the value of " + name + " is cut short");
    std::string_view value = bytes.substr(at, size);
    at += size;
    MemVar v{name, Value()};
    if (type == kChar) {
      // The size test must come first, since back() on an empty view is undefined.
      if (size == 0 || value.back() != '\0') throw corrupt("the text of " + name + " does not end in NUL");
      v.value = Value::chr(std::string(value.substr(0, size - 1)));
    } else if (type == kNumber) {
      double d = get_double(value);
      if (!std::isfinite(d)) throw corrupt("the number in " + name + " is not a number");
      v.value = Value::num(d, static_cast<int>(length), static_cast<int>(decimals));
    } else if (type == kDate) {
      double d = get_double(value);
      // The negated range also catches NaN, for which both comparisons are false, and it keeps the
      // value within int32_t for the cast below.
      if (!(d >= 0 && d <= kJulianMax) || d != std::floor(d))
        throw corrupt("the date in " + name + " is not a date");
      v.value = Value::date(Date::from_julian(static_cast<int32_t>(d)));
    } else {
      v.value = Value::logical(value[0] != '\0');
    }
    vars.push_back(std::move(v));
  }
  return vars;  // another writer's file may end without 0x1A
}

void save_mem(Dos& dos, std::string_view path, const std::vector<MemVar>& vars) {
  // The variables are encoded before write_file is called, so one that cannot be saved throws
  // while an existing file is still untouched.
  dos.write_file(path, encode_mem(vars));
}

std::vector<MemVar> restore_mem(const Dos& dos, std::string_view path) {
  return decode_mem(dos.read_file(path), dos.said_path(path));
}

bool MemFilter::selects(std::string_view name) const {
  if (pattern.empty()) return true;
  // With except set the match is turned round: the pattern T* then selects the names that do not
  // start with T. An empty pattern has already selected everything, whatever except says.
  return like(pattern, name) != except;
}

}  // namespace kestrel::dos
