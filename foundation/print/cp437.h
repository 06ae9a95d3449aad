// Code page 437, the character set of the system's texts, as Unicode for printers that take UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::print {

// The Unicode character of one code page 437 byte. Bytes below 0x80 are ASCII and map to themselves, so the
// control characters a report sends (CR, LF, FF, ESC) keep their meaning on the printer.
char32_t cp437_to_unicode(unsigned char byte);

// Code page 437 text as UTF-8; ASCII bytes pass through unchanged.
std::string cp437_to_utf8(std::string_view text);
// The same, appended to `out`.
void append_cp437_utf8(std::string& out, std::string_view text);

// How a printer sends text: code page 437 as UTF-8, or the bytes as they are (raw).
enum class TextCode { kCp437Utf8, kRaw };
// `text` as a printer with `code` sends it, appended to `out`.
inline void append_coded(std::string& out, std::string_view text, TextCode code) {
  if (code == TextCode::kRaw)
    out.append(text);
  else
    append_cp437_utf8(out, text);
}

}  // namespace kestrel::print
