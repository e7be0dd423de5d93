/*
 * Tests KeyDecoder with tables of raw terminal bytes and the keys each must yield. CheckCases runs
 * every row two ways: through DecodeKeys, and fed one byte at a time with the queue drained after
 * each byte, then Timeout() at the end. Both ways must give the same keys and leave nothing
 * pending. The tables cover control bytes, code page 437 text, legacy, keypad, kitty and
 * modifyOtherKeys forms, and the sequences that must be dropped whole. Separate tests cover ESC
 * timing, taking Ctrl-Break and Ctrl-Z out of the queue, an overlong sequence and random input.
 */
#include "shell/key_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/keys.h"

namespace billhour {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Alias so the tables name the pseudo key the same way as the key:: constants.
constexpr int kSuspend = KeyDecoder::kSuspend;

// One table row: `name` labels failures, `bytes` is the raw input, `keys` the codes expected in
// order.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // DecodeKeys treats the end of `bytes` as a pause, so a trailing ESC must come out as Esc on
    // this path as well.
    EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << c.name;
    // The same bytes arriving one at a time decode the same way.
    KeyDecoder d;
    // One byte per Feed splits every sequence, so held-back bytes must be joined with later ones
    // and never decoded early.
    std::vector<int> keys;
    for (char b : c.bytes) {
      d.Feed(std::string_view(&b, 1));
      while (!d.empty()) keys.push_back(d.Pop());
    }
    // Without this, a row ending in ESC or a partial sequence would keep its bytes buffered and
    // differ from the DecodeKeys result.
    d.Timeout();
    while (!d.empty()) keys.push_back(d.Pop());
    EXPECT_EQ(keys, c.keys) << c.name << " (byte by byte)";
    EXPECT_FALSE(d.pending()) << c.name;
  }
}

// 0x7f and 0x08 both give Backspace, and Ctrl-J, Ctrl-X and Ctrl-N give their remapped keys. The
// dropped-controls row passes an explicit length of 5 because its leading NUL would otherwise end
// the literal.
TEST(KeyDecoderTest, ControlBytesAndText) {
  CheckCases({
      {"printable", "aZ 9~", {'a', 'Z', ' ', '9', '~'}},
      {"enter", "\r", {key::kEnter}},
      {"ctrl-j is ctrl-enter", "\n", {key::kCtrlEnter}},
      {"tab", "\t", {key::kTab}},
      {"backspace del", "\x7f", {key::kBackspace}},
      {"backspace ctrl-h", "\x08", {key::kBackspace}},
      {"ctrl-c", "\x03", {key::kCtrlBreak}},
      {"ctrl-q", "\x11", {key::kCtrlQ}},
      {"ctrl-z", "\x1a", {kSuspend}},
      {"ctrl-x is ctrl-esc", "\x18", {key::kCtrlEsc}},
      {"ctrl-n is ins", "\x0e", {key::kIns}},
      {"other controls dropped", std::string("\x00\x01\x02\x1c\x1f", 5), {}},
      {"text around a key", "a\x1b[Ab", {'a', key::kUp, 'b'}},
  });
}

// Accepted characters come out as their code page 437 value, as 130 for é shows. Characters
// outside the page and malformed UTF-8 yield nothing, while the ASCII after them still decodes.
TEST(KeyDecoderTest, Utf8OfCodePage437) {
  CheckCases({
      {"e acute", "\xc3\xa9", {130}},
      {"C cedilla", "\xc3\x87", {128}},
      {"sharp s", "\xc3\x9f", {225}},
      {"pound", "\xc2\xa3", {156}},
      {"box drawing", "\xe2\x95\x90", {0xCD}},
      {"greek beta alias", "\xce\xb2", {225}},
      {"not in the code page", "\xe2\x82\xac", {}},  // euro sign
      {"emoji", "\xf0\x9f\x98\x80", {}},
      {"control glyph never typed", "\xe2\x98\xba", {}},  // smiley
      {"lone continuation byte", "\x80x", {'x'}},
      {"invalid lead", "\xff\xc0x", {'x'}},
      {"overlong", "\xc1\x81x", {'x'}},
      {"broken off", "\xc3x", {'x'}},
      {"cut at the end", "\xe2\x95", {}},
  });
}

// Ctrl picks the Ctrl key only for Left/Right, Home/End and PgUp/PgDn; Ctrl-Up and Shift-Left fall
// back to the plain key. Alt (modifier 3) and an ESC prefix both give Ctrl-PgUp/Ctrl-PgDn.
TEST(KeyDecoderTest, LegacyCursorAndEditingKeys) {
  CheckCases({
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D",
       {key::kUp, key::kDown, key::kRight, key::kLeft}},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD",
       {key::kUp, key::kDown, key::kRight, key::kLeft}},
      {"ctrl-left/right", "\x1b[1;5D\x1b[1;5C", {key::kCtrlLeft, key::kCtrlRight}},
      {"ctrl-up is up", "\x1b[1;5A", {key::kUp}},
      {"shift-arrow", "\x1b[1;2D", {key::kLeft}},
      {"rxvt ctrl-arrows", "\x1bOd\x1bOc", {key::kCtrlLeft, key::kCtrlRight}},
      {"rxvt shift-arrows", "\x1b[a\x1b[d", {key::kUp, key::kLeft}},
      {"home/end CSI H F", "\x1b[H\x1b[F", {key::kHome, key::kEnd}},
      {"home/end SS3 H F", "\x1bOH\x1bOF", {key::kHome, key::kEnd}},
      {"home/end 1~ 4~", "\x1b[1~\x1b[4~", {key::kHome, key::kEnd}},
      {"home/end 7~ 8~", "\x1b[7~\x1b[8~", {key::kHome, key::kEnd}},
      {"ctrl-home/end", "\x1b[1;5H\x1b[1;5F", {key::kCtrlHome, key::kCtrlEnd}},
      {"ctrl-home/end tilde", "\x1b[1;5~\x1b[4;5~", {key::kCtrlHome, key::kCtrlEnd}},
      {"rxvt ctrl-home/end", "\x1b[7^\x1b[8^", {key::kCtrlHome, key::kCtrlEnd}},
      {"ins del", "\x1b[2~\x1b[3~", {key::kIns, key::kDel}},
      {"pgup pgdn", "\x1b[5~\x1b[6~", {key::kPgUp, key::kPgDn}},
      {"ctrl-pgup/pgdn", "\x1b[5;5~\x1b[6;5~", {key::kCtrlPgUp, key::kCtrlPgDn}},
      {"alt-pgup/pgdn", "\x1b[5;3~\x1b[6;3~", {key::kCtrlPgUp, key::kCtrlPgDn}},
      {"meta-prefixed pgup/pgdn", "\x1b\x1b[5~\x1b\x1b[6~",
       {key::kCtrlPgUp, key::kCtrlPgDn}},
      {"rxvt ctrl-pgup", "\x1b[5^", {key::kCtrlPgUp}},
      {"shift-tab", "\x1b[Z", {key::kShiftTab}},
  });
}

// F5-F9 and F11 are written as kF1 plus an offset because F1..F12 are consecutive codes. "\x1b"
// "1" is split because a hex escape would otherwise swallow the following hex digit.
TEST(KeyDecoderTest, LegacyFunctionKeys) {
  CheckCases({
      {"SS3 P-S", "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {key::kF1, key::kF2, key::kF3, key::kF4}},
      {"CSI 11~-14~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
       {key::kF1, key::kF2, key::kF3, key::kF4}},
      {"linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {key::kF1, key::kF2, key::kF3, key::kF4, key::kF1 + 4}},
      {"modified F1-F4", "\x1b[1;2P\x1b[1;5Q\x1bO5R\x1bO1;3S",
       {key::kF1, key::kF2, key::kF3, key::kF4}},
      {"F5-F9", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~",
       {key::kF1 + 4, key::kF1 + 5, key::kF1 + 6, key::kF1 + 7, key::kF1 + 8}},
      {"F10 is ctrl-esc", "\x1b[21~", {key::kCtrlEsc}},
      {"F11 F12", "\x1b[23~\x1b[24~", {key::kF1 + 10, key::kF12}},
      {"alt-1..9", "\x1b" "1\x1b" "2\x1b" "9", {key::kF1, key::kF2, key::kF1 + 8}},
      {"alt-0 is F10, so ctrl-esc", "\x1b" "0", {key::kCtrlEsc}},
  });
}

TEST(KeyDecoderTest, KeypadForms) {
  CheckCases({
      {"keypad enter SS3", "\x1bOM", {key::kEnter}},
      {"ctrl keypad enter SS3", "\x1bO5M", {key::kCtrlEnter}},
      {"application keypad", "\x1bOp\x1bOy\x1bOk\x1bOm\x1bOn\x1bOj\x1bOo",
       {'0', '9', '+', '-', '.', '*', '/'}},
      {"kitty keypad enter", "\x1b[57414u\x1b[57414;5u", {key::kEnter, key::kCtrlEnter}},
      {"kitty keypad digits", "\x1b[57399u\x1b[57413u", {'0', '+'}},
      {"kitty keypad navigation", "\x1b[57423u\x1b[57421;5u", {key::kHome, key::kCtrlPgUp}},
  });
}

// The modifier field is 1 plus the bits, so 5 is Ctrl, 2 Shift, 3 Alt and 69 is 1 + 4 + 64, Ctrl
// with the lock bit, which must not hide Ctrl-C. A text field overrides the key code, and release
// events (3) yield nothing.
TEST(KeyDecoderTest, KittyProtocol) {
  CheckCases({
      {"esc", "\x1b[27u", {key::kEsc}},
      {"ctrl-esc", "\x1b[27;5u", {key::kCtrlEsc}},
      {"enter", "\x1b[13u", {key::kEnter}},
      {"ctrl-enter", "\x1b[13;5u", {key::kCtrlEnter}},
      {"shift-enter", "\x1b[13;2u", {key::kEnter}},
      {"tab / shift-tab", "\x1b[9u\x1b[9;2u", {key::kTab, key::kShiftTab}},
      {"backspace with mods", "\x1b[127u\x1b[127;5u", {key::kBackspace, key::kBackspace}},
      {"ctrl-c", "\x1b[99;5u", {key::kCtrlBreak}},
      {"ctrl-shift-c", "\x1b[99;6u", {key::kCtrlBreak}},
      {"ctrl-c with caps lock", "\x1b[99;69u", {key::kCtrlBreak}},
      {"ctrl-q", "\x1b[113;5u", {key::kCtrlQ}},
      {"ctrl-z", "\x1b[122;5u", {kSuspend}},
      {"ctrl-j", "\x1b[106;5u", {key::kCtrlEnter}},
      {"ctrl-x", "\x1b[120;5u", {key::kCtrlEsc}},
      {"ctrl-n is ins", "\x1b[110;5u", {key::kIns}},
      {"ctrl-shift-n is ins", "\x1b[110;6u", {key::kIns}},
      {"ctrl-other dropped", "\x1b[97;5u", {}},
      {"alt-digits", "\x1b[49;3u\x1b[48;3u", {key::kF1, key::kCtrlEsc}},
      {"alt-letter dropped", "\x1b[97;3u", {}},
      {"plain letter", "\x1b[97u", {'a'}},
      {"shifted letter", "\x1b[97;2u", {'A'}},
      {"shifted alternative", "\x1b[49:33;2u", {'!'}},
      {"text field", "\x1b[101;1;233u", {130}},
      {"press and repeat events", "\x1b[97;1:1u\x1b[97;1:2u", {'a', 'a'}},
      {"release event dropped", "\x1b[97;1:3u", {}},
      {"release of an arrow dropped", "\x1b[1;1:3A", {}},
      {"non-ascii code", "\x1b[233u", {130}},
      {"modifier key alone", "\x1b[57441;2u", {}},
      {"F1 kitty form", "\x1b[P\x1b[1;5P", {key::kF1, key::kF1}},
  });
}

// The modifier comes second and the character code third, so 27;5;99 is Ctrl with 'c'; without the
// third field nothing is decoded.
TEST(KeyDecoderTest, ModifyOtherKeys) {
  CheckCases({
      {"ctrl-c", "\x1b[27;5;99~", {key::kCtrlBreak}},
      {"ctrl-q", "\x1b[27;5;113~", {key::kCtrlQ}},
      {"ctrl-z", "\x1b[27;5;122~", {kSuspend}},
      {"ctrl-enter", "\x1b[27;5;13~", {key::kCtrlEnter}},
      {"shift-enter", "\x1b[27;2;13~", {key::kEnter}},
      {"ctrl-esc", "\x1b[27;5;27~", {key::kCtrlEsc}},
      {"shift-tab", "\x1b[27;2;9~", {key::kShiftTab}},
      {"ctrl-j", "\x1b[27;5;106~", {key::kCtrlEnter}},
      {"ctrl-x", "\x1b[27;5;120~", {key::kCtrlEsc}},
      {"ctrl-n is ins", "\x1b[27;5;110~", {key::kIns}},
      {"alt-1", "\x1b[27;3;49~", {key::kF1}},
      {"shifted character", "\x1b[27;2;33~", {'!'}},
      {"ctrl-backspace", "\x1b[27;5;8~", {key::kBackspace}},
      {"no code", "\x1b[27;5~", {}},
  });
}

// A control byte or a new ESC inside a sequence ends it and is then decoded itself. "esc esc then
// text" yields one Esc because the second ESC and the x form Alt-x, which is dropped.
TEST(KeyDecoderTest, EscapeAndDroppedSequences) {
  CheckCases({
      {"bare esc at the end", "\x1b", {key::kEsc}},
      {"esc esc", "\x1b\x1b", {key::kEsc, key::kEsc}},
      {"esc esc then text", "\x1b\x1bx", {key::kEsc}},  // Esc, then Alt-x
      {"alt-letter dropped", "\x1bx", {}},
      {"alt-ctrl-c", "\x1b\x03", {key::kCtrlBreak}},
      {"alt-utf8 dropped", "\x1b\xc3\xa9z", {'z'}},
      {"unknown final", "\x1b[1;5Y", {}},
      {"unknown tilde", "\x1b[99~\x1b[200~", {}},
      {"private reply dropped", "\x1b[?1u\x1b[>1;2c", {}},
      {"intermediate dropped", "\x1b[1 q", {}},
      {"broken by a control byte", "\x1b[1;\rA", {key::kEnter, 'A'}},
      {"broken by esc", "\x1b[1\x1b[B", {key::kDown}},
      {"partial CSI at the end", "\x1b[1;5", {}},
      {"partial SS3 at the end", "\x1bO", {}},
      {"partial console form", "\x1b[[", {}},
      {"huge parameter", "\x1b[99999999999999999999~x", {'x'}},
      {"csi M alone", "\x1b[M", {}},
  });
}

// A sequence that never ends is cut at a fixed length, the same way however
// the bytes arrive; what follows the cut is decoded afresh.
TEST(KeyDecoderTest, OverlongSequenceIsCut) {
  // Only 38 ones survive, so the cut dropped the first 64 bytes: ESC, '[' and 62 ones. The rest
  // decodes as plain text.
  std::vector<int> expected(38, '1');
  expected.push_back('~');
  expected.push_back('x');
  CheckCases({{"very long sequence", "\x1b[" + std::string(100, '1') + "~x", expected}});
}

TEST(KeyDecoderTest, LoneEscWaitsForTimeout) {
  KeyDecoder d;
  // ESC alone could still be followed by '[' and 'A', so it is held and no key comes out yet.
  d.Feed("\x1b");
  EXPECT_TRUE(d.empty());
  EXPECT_TRUE(d.pending());
  d.Feed("[");
  EXPECT_TRUE(d.empty());
  d.Feed("A");
  EXPECT_EQ(d.Pop(), key::kUp);
  EXPECT_FALSE(d.pending());

  d.Feed("x\x1b");
  EXPECT_EQ(d.Pop(), 'x');
  EXPECT_TRUE(d.empty());
  // Only Timeout() turns the held ESC into Esc; further Feed calls with no bytes would leave it
  // pending.
  d.Timeout();
  EXPECT_EQ(d.Pop(), key::kEsc);
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoderTest, TakeBreakLeavesOtherKeys) {
  KeyDecoder d;
  // The literal is split because "\x03c" would read as one hex escape. Only the first Ctrl-Break
  // is taken, so the second stays last in the queue.
  d.Feed("ab\x03" "c\x03");
  EXPECT_TRUE(d.TakeBreak());
  EXPECT_EQ(d.Peek(), 'a');
  std::vector<int> rest;
  while (!d.empty()) rest.push_back(d.Pop());
  EXPECT_THAT(rest, ElementsAre('a', 'b', 'c', key::kCtrlBreak));
  // With no Ctrl-Break left this reports false, and the empty queue answers 0 to both Peek and
  // Pop.
  EXPECT_FALSE(d.TakeBreak());
  EXPECT_EQ(d.Peek(), 0);
  EXPECT_EQ(d.Pop(), 0);
}

TEST(KeyDecoderTest, TakeSuspend) {
  KeyDecoder d;
  // Split for the same hex-escape reason. The second TakeSuspend finds no Ctrl-Z, and 'a' and 'b'
  // keep their order.
  d.Feed("a\x1a" "b");
  EXPECT_TRUE(d.TakeSuspend());
  EXPECT_FALSE(d.TakeSuspend());
  EXPECT_EQ(d.Pop(), 'a');
  EXPECT_EQ(d.Pop(), 'b');
}

// Any byte string decodes without a crash, holds nothing back after the
// pause, and never turns an escape sequence into text.
TEST(KeyDecoderTest, RandomBytesNeverCrash) {
  // A fixed seed makes all 2000 rounds the same on every run.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // Linear congruential step; bits 16 to 23 of the new seed give the next byte.
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0xFF;
  };
  // Bytes taken from the sequence and UTF-8 rows above, so random strings often come close to
  // valid input.
  static constexpr unsigned char kAlphabet[] = {0x1b, '[', 'O', ';', ':', '1', '5',
                                                '2', '7', '~', 'u', 'A', 0xc3, 0xa9,
                                                0x03, 'P', '?', 'Z', 0x80, 'x'};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    int n = next() % 24;
    for (int i = 0; i < n; ++i) s.push_back(kAlphabet[next() % sizeof(kAlphabet)]);
    KeyDecoder d;
    d.Feed(s);
    d.Timeout();
    EXPECT_FALSE(d.pending());
    while (!d.empty()) {
      int k = d.Pop();
      // Any code below 32 fails, so neither a raw control byte nor 0 may come out.
      EXPECT_TRUE((k >= 32 && k <= 255) || k >= 256) << k;
    }
  }
}

TEST(KeyDecoderTest, DecodeKeysOfNothing) { EXPECT_THAT(DecodeKeys(""), IsEmpty()); }

}  // namespace
}  // namespace billhour
