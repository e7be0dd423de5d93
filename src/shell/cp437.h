// Code page 437: the PC character set the screens are drawn in.
//
// Every one of the 256 byte values has a glyph with a Unicode code point;
// 0x00 and 0xFF (both blank on the PC display) map to U+0020 so that a
// terminal shows them as blanks. Going back, only the characters a user can
// type into a field map to a byte: printable ASCII (32..126) and the glyphs
// of 128..255. The control-range glyphs (1..31, 127) are never typed.
#ifndef BILLHOUR_SHELL_CP437_H_
#define BILLHOUR_SHELL_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace billhour {

// The Unicode code point of a code page 437 byte.
char32_t Cp437ToUnicode(uint8_t byte);

// The UTF-8 bytes of a code page 437 byte's glyph (1 to 3 bytes).
std::string_view Cp437Utf8(uint8_t byte);

// The code page 437 byte of a typed character, or -1 when the character
// has none (or is a control character).
int UnicodeToCp437(char32_t code_point);

// Appends the UTF-8 form of a code point (invalid ones as U+FFFD).
void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_CP437_H_
