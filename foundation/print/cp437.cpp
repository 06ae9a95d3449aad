// Code page 437, the character set of the system's texts, as Unicode for printers that take UTF-8.
#include "foundation/print/cp437.h"

#include <cstdint>
#include <cstring>

#include "foundation/screen/cp437.h"

namespace kestrel::print {

// The screen's table serves the printer too, but only above 0x7F: below it the printer takes the bytes as
// ASCII, so carriage return, line feed, form feed and escape sequences keep their meaning.
char32_t cp437_to_unicode(unsigned char byte) {
  return byte < 0x80 ? byte : kestrel::cp437_to_unicode(byte);
}

namespace {

// The UTF-8 bytes of every code page 437 byte, built once.
struct Utf8Table {
  char bytes[256][4];
  unsigned char len[256];
  Utf8Table() {
    for (int b = 0; b < 256; ++b) {
      std::string u;
      kestrel::append_utf8(u, cp437_to_unicode(static_cast<unsigned char>(b)));
      len[b] = static_cast<unsigned char>(u.size());
      std::memcpy(bytes[b], u.data(), u.size());
    }
  }
};

const Utf8Table& utf8_table() {
  static const Utf8Table table;
  return table;
}

}  // namespace

namespace {

// The first byte from `p` on that is not ASCII, or `end`. A report line is mostly ASCII: 32 bytes are tested
// at a time, then eight.
const char* first_non_ascii(const char* p, const char* end) {
  constexpr uint64_t kHigh = 0x8080808080808080u;
  for (; end - p >= 32; p += 32) {
    uint64_t words[4];
    std::memcpy(words, p, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & kHigh) != 0) break;
  }
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & kHigh) != 0) break;
  }
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

}  // namespace

void append_cp437_utf8(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    // Runs of ASCII go across whole (a report line mostly in one piece); only the bytes above 0x7F are
    // looked up.
    const char* run = p;
    p = first_non_ascii(p, end);
    out.append(run, static_cast<size_t>(p - run));
    if (p == end) return;
    const Utf8Table& t = utf8_table();
    const unsigned char b = static_cast<unsigned char>(*p++);
    out.append(t.bytes[b], t.len[b]);
  }
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_cp437_utf8(out, text);
  return out;
}

}  // namespace kestrel::print
