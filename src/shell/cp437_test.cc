/*
 * Checks the code page 437 tables: known glyphs with their UTF-8 form, a one-to-one mapping for
 * bytes 1..254 with the way back from typed characters, the characters that have no byte, and
 * UTF-8 encoding at its length boundaries and invalid inputs.
 */
#include "shell/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace billhour {
namespace {

TEST(Cp437Test, KnownGlyphs) {
  struct Case {
    int byte;
    char32_t cp;
    const char* utf8;
  } kCases[] = {
      {0x00, U' ', " "},        {0xFF, U' ', " "},        {'A', U'A', "A"},
      {0x01, U'\u263A', "☺"},   {0x1A, U'\u2192', "→"},   {0x1B, U'\u2190', "←"},
      {0x18, U'\u2191', "↑"},   {0x19, U'\u2193', "↓"},   {0x7F, U'\u2302', "⌂"},
      {0x80, U'\u00C7', "Ç"},   {0x82, U'\u00E9', "é"},   {0x9E, U'\u20A7', "₧"},
      {0xB0, U'\u2591', "░"},   {0xB3, U'\u2502', "│"},   {0xC4, U'\u2500', "─"},
      {0xC9, U'\u2554', "╔"},   {0xCD, U'\u2550', "═"},   {0xBB, U'\u2557', "╗"},
      {0xBA, U'\u2551', "║"},   {0xC8, U'\u255A', "╚"},   {0xBC, U'\u255D', "╝"},
      {0xDB, U'\u2588', "█"},   {0xE1, U'\u00DF', "ß"},   {0xE6, U'\u00B5', "µ"},
      {0xF8, U'\u00B0', "°"},   {0xFE, U'\u25A0', "■"},   {0x11, U'\u25C4', "◄"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.cp) << c.byte;
    EXPECT_EQ(Cp437Utf8(c.byte), c.utf8) << c.byte;
  }
}

// Every byte but the two blanks has a glyph of its own, and every glyph a
// user can type leads back to its byte.
TEST(Cp437Test, BijectiveOnTheGlyphs) {
  std::set<char32_t> seen;
  // Bytes 0x00 and 0xFF are left out: both map to U+0020, and would otherwise count as duplicates.
  for (int b = 1; b < 255; ++b) {
    char32_t cp = Cp437ToUnicode(b);
    EXPECT_TRUE(seen.insert(cp).second) << "duplicate glyph for " << b;
    EXPECT_GE(cp, 0x20u) << b;
    std::string utf8;
    AppendUtf8(cp, &utf8);
    EXPECT_EQ(Cp437Utf8(b), utf8) << b;
    int back = UnicodeToCp437(cp);
    // The control-range glyphs, bytes 1..31 and 0x7F, must map back to -1 so that no one can type
    // them into a field.
    if (b >= 0x20 && b != 0x7F) {
      EXPECT_EQ(back, b);
    } else {
      EXPECT_EQ(back, -1) << "control glyph " << b << " must not be typed";
    }
  }
}

TEST(Cp437Test, UntypeableCharacters) {
  // A C0 control, DEL, a C1 control, a character with no byte in this code page, and a code point
  // beyond the 16-bit range must all give -1.
  for (char32_t cp : {U'\0', U'\n', U'\x7F', U'\u0085', U'\u20AC', U'\U0001F600'}) {
    EXPECT_EQ(UnicodeToCp437(cp), -1) << static_cast<uint32_t>(cp);
  }
  // 0xFF shows as a blank, yet a typed no-break space still maps back to it.
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), 0xFF);
}

TEST(Cp437Test, Utf8Encoding) {
  struct Case {
    char32_t cp;
    std::string utf8;
  } kCases[] = {
      {U'A', "A"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0xD800, "\xEF\xBF\xBD"},     // surrogate: replaced
      {0x110000, "\xEF\xBF\xBD"},  // out of range: replaced
  };
  for (const Case& c : kCases) {
    std::string s;
    AppendUtf8(c.cp, &s);
    EXPECT_EQ(s, c.utf8) << static_cast<uint32_t>(c.cp);
  }
}

}  // namespace
}  // namespace billhour
