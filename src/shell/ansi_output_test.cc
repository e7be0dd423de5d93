/*
 * Checks AnsiOutput, which turns each Grid frame into terminal bytes and remembers the previous
 * frame. The first frame, or the first after Notice or Invalidate, clears the screen and repaints
 * every cell; each later frame writes only the cells that changed, reaching them by the shortest
 * move. SGR bytes follow the attribute byte: foreground bits 0-3, background bits 4-6, blink bit
 * 7, and each write carries only the parts that differ from the last one. The cursor is moved,
 * shown or hidden only when CursorState changes.
 */
#include "shell/ansi_output.h"

#include <gtest/gtest.h>

#include <string>

namespace billhour {
namespace {

// Every cell becomes a space in `attr`; 0x07 paints as "0;37;40" in 16 colours, which is what
// BlankRepaint expects.
Grid Blank(uint8_t attr = 0x07) {
  Grid g;
  for (auto& row : g) row.fill(Cell{' ', attr});
  return g;
}

// Draws `first`, then returns the bytes that turn it into `second`.
std::string Diff(AnsiOutput& out, const Grid& first, const Grid& second,
                 CursorState cursor = {}) {
  std::string bytes;
  // The first Frame gives AnsiOutput its memory of the screen; the bytes are cleared so that only
  // the change to `second` is returned.
  out.Frame(first, cursor, &bytes);
  bytes.clear();
  out.Frame(second, cursor, &bytes);
  return bytes;
}

TEST(AnsiOutputTest, EnterAndLeave) {
  EXPECT_EQ(AnsiOutput::EnterSequence(), "\x1b[?1049h\x1b[>1u\x1b[>4;2m\x1b[?25l");
  EXPECT_EQ(AnsiOutput::LeaveSequence(), "\x1b[<u\x1b[>4m\x1b[0m\x1b[?25h\x1b[?1049l");
  EXPECT_EQ(AnsiOutput::Bell(), "\a");
}

TEST(AnsiOutputTest, ColorModeFromEnvironment) {
  EXPECT_EQ(ColorModeFor("truecolor"), ColorMode::kTrueColor);
  EXPECT_EQ(ColorModeFor("24bit"), ColorMode::kTrueColor);
  // A null, empty or unknown value falls back to 16 colours.
  EXPECT_EQ(ColorModeFor(nullptr), ColorMode::kAnsi16);
  EXPECT_EQ(ColorModeFor(""), ColorMode::kAnsi16);
  EXPECT_EQ(ColorModeFor("yes"), ColorMode::kAnsi16);
}

TEST(AnsiOutputTest, SgrOfAttributes) {
  struct Case {
    uint8_t attr;
    const char* ansi16;
    const char* truecolor;
  } kCases[] = {
      {0x07, "0;37;40", "0;38;2;170;170;170;48;2;0;0;0"},
      {0x1F, "0;97;44", "0;38;2;255;255;255;48;2;0;0;170"},
      {0x4E, "0;93;41", "0;38;2;255;255;85;48;2;170;0;0"},
      {0x36, "0;33;46", "0;38;2;170;85;0;48;2;0;170;170"},
      {0x25, "0;35;42", "0;38;2;170;0;170;48;2;0;170;0"},
      {0x78, "0;90;47", "0;38;2;85;85;85;48;2;170;170;170"},
      {0x59, "0;94;45", "0;38;2;85;85;255;48;2;170;0;170"},
      {0x6C, "0;91;43", "0;38;2;255;85;85;48;2;170;85;0"},
      {0x0A, "0;92;40", "0;38;2;85;255;85;48;2;0;0;0"},
      {0x0B, "0;96;40", "0;38;2;85;255;255;48;2;0;0;0"},
      {0x0D, "0;95;40", "0;38;2;255;85;255;48;2;0;0;0"},
      // Bit 7 blinks; the background is bits 4-6.
      {0x8F, "0;97;40;5", "0;38;2;255;255;255;48;2;0;0;0;5"},
      {0xCE, "0;93;41;5", "0;38;2;255;255;85;48;2;170;0;0;5"},
  };
  // Example 0x4E: foreground 0xE gives 93 and background 4 gives 41, so "0;93;41". With 0xCE the
  // same colours come back plus ";5" for bit 7.
  AnsiOutput ansi(ColorMode::kAnsi16), vga(ColorMode::kTrueColor);
  for (const Case& c : kCases) {
    EXPECT_EQ(ansi.SgrFor(c.attr), c.ansi16) << int{c.attr};
    EXPECT_EQ(vga.SgrFor(c.attr), c.truecolor) << int{c.attr};
  }
}

// The bytes of a full repaint of blank light grey on black: each row after
// the first starts with an absolute move (the terminal may be wider than 80
// columns, so no row relies on wrapping).
std::string BlankRepaint(int last_row_blanks) {
  // Reset, home and clear come first, then one SGR for the first row, because every blank cell
  // shares that attribute.
  std::string s = "\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40m" + std::string(80, ' ');
  for (int r = 2; r <= 25; ++r) {
    // "\x1b[rH" gives only the row, which puts the cursor in column 1. `last_row_blanks` leaves
    // room at the end of row 25 for a cell the caller appends.
    s += "\x1b[" + std::to_string(r) + "H" + std::string(r == 25 ? last_row_blanks : 80, ' ');
  }
  return s;
}

TEST(AnsiOutputTest, FirstFrameClearsAndPaintsEverything) {
  AnsiOutput out(ColorMode::kAnsi16);
  Grid g = Blank();
  // The last cell of the grid. After 79 blanks it needs only "93;44" (0x1E against 0x07) and is
  // sent as the UTF-8 of byte 0xCD; the trailing "\x1b[?25l" comes from the default, hidden
  // cursor.
  g[24][79] = Cell{0xCD, 0x1E};
  std::string bytes;
  out.Frame(g, {}, &bytes);
  EXPECT_EQ(bytes, BlankRepaint(79) + "\x1b[93;44m\xe2\x95\x90\x1b[?25l");
}

TEST(AnsiOutputTest, UnchangedFrameWritesNothing) {
  AnsiOutput out(ColorMode::kTrueColor);
  Grid g = Blank(0x1F);
  // An unchanged grid with an unchanged cursor produces no bytes at all, whether or not the cursor
  // is visible.
  EXPECT_EQ(Diff(out, g, g), "");
  CursorState c{true, 3, 4};
  std::string bytes;
  out.Frame(g, c, &bytes);
  bytes.clear();
  out.Frame(g, c, &bytes);
  EXPECT_EQ(bytes, "");
}

TEST(AnsiOutputTest, OnlyChangedCellsWithShortMoves) {
  AnsiOutput out(ColorMode::kAnsi16);
  Grid a = Blank();
  Grid b = a;
  b[5][10].ch = 'X';
  b[5][12].ch = 'Y';  // one unchanged blank between: rewritten
  b[5][20].ch = 'Z';  // seven between: a forward move
  b[7][0].ch = 'W';   // another row: an absolute move
  // Grid [5][10] is terminal row 6, column 11. "X Y" rewrites the one unchanged blank instead of
  // moving past it. After Y the cursor is at index 13, so the 7 cells 13..19 are skipped with
  // "\x1b[7C". A new row takes an absolute move.
  EXPECT_EQ(Diff(out, a, b), "\x1b[6;11HX Y\x1b[7CZ\x1b[8HW");
}

TEST(AnsiOutputTest, OnlyChangedSgrParts) {
  AnsiOutput out(ColorMode::kAnsi16);
  Grid a = Blank();
  Grid b = a;
  b[0][0].attr = 0x17;  // background only
  b[0][1].attr = 0x1F;  // foreground only
  b[0][2].attr = 0x9F;  // blink on
  b[0][3].attr = 0x1F;  // blink off
  b[0][4].attr = 0x4E;  // both colours
  // The move to [0][0] is a plain home "\x1b[H". Each later SGR holds only what differs from the
  // cell before: background 44, foreground 97, blink 5, blink off 25, and both colours "93;41".
  EXPECT_EQ(Diff(out, a, b),
            "\x1b[H\x1b[44m \x1b[97m \x1b[5m \x1b[25m \x1b[93;41m ");
}

TEST(AnsiOutputTest, LastColumnForcesAnAbsoluteMove) {
  AnsiOutput out(ColorMode::kAnsi16);
  Grid a = Blank();
  Grid b = a;
  b[0][79].ch = 'E';
  b[1][0].ch = 'S';
  // The two cells are next to each other in reading order, yet after a write in column 80 the next
  // cell is reached by an absolute move.
  EXPECT_EQ(Diff(out, a, b), "\x1b[1;80HE\x1b[2HS");
}

TEST(AnsiOutputTest, CursorShownMovedAndHidden) {
  AnsiOutput out(ColorMode::kAnsi16);
  Grid g = Blank();
  std::string bytes;
  out.Frame(g, {}, &bytes);
  bytes.clear();
  // The three values are 0-based, so row 10 and column 17 become "\x1b[11;18H"; the show sequence
  // follows only because the cursor was hidden before.
  out.Frame(g, {true, 10, 17}, &bytes);
  EXPECT_EQ(bytes, "\x1b[11;18H\x1b[?25h");
  bytes.clear();
  out.Frame(g, {true, 10, 30}, &bytes);
  // Staying on the same row, 17 to 30 is a forward move of 13.
  EXPECT_EQ(bytes, "\x1b[13C");
  bytes.clear();
  Grid typed = g;
  typed[10][30].ch = 'a';
  // Writing 'a' at column 30 leaves the terminal cursor at 31, which is the position asked for, so
  // no move is added.
  out.Frame(typed, {true, 10, 31}, &bytes);
  EXPECT_EQ(bytes, "a");  // the cursor ends up where it belongs
  bytes.clear();
  out.Frame(typed, {}, &bytes);
  EXPECT_EQ(bytes, "\x1b[?25l");
}

TEST(AnsiOutputTest, NoticeThenFullRepaint) {
  AnsiOutput out(ColorMode::kAnsi16);
  Grid g = Blank();
  std::string bytes;
  out.Frame(g, {}, &bytes);
  bytes.clear();
  // The notice resets, clears and hides the cursor, then reports the terminal's size in the order
  // width x height.
  out.Notice(70, 20, &bytes);
  EXPECT_EQ(bytes,
            "\x1b[0m\x1b[H\x1b[2J\x1b[?25l"
            "BillHour needs a terminal of at least 80x25; this one is 70x20");
  // Narrower than the notice: broken between words.
  bytes.clear();
  // At 30 columns the text breaks between words. Each further line starts with an absolute row
  // move, and every line stays within 30 characters.
  out.Notice(30, 10, &bytes);
  EXPECT_EQ(bytes,
            "\x1b[0m\x1b[H\x1b[2J\x1b[?25l"
            "BillHour needs a terminal of\x1b[2Hat least 80x25; this one is\x1b[3H30x10");
  bytes.clear();
  out.Frame(g, {}, &bytes);
  // After a notice, the next frame starts again from a clear screen. rfind at 0 checks the prefix,
  // and 2000 bytes is 80x25 cells.
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_GE(bytes.size(), 2000u);
}

TEST(AnsiOutputTest, InvalidateRepaintsEverything) {
  AnsiOutput out(ColorMode::kAnsi16);
  Grid g = Blank();
  EXPECT_EQ(Diff(out, g, g), "");
  // Invalidate drops the memory of the frame, so an unchanged grid is repainted in full, last row
  // included.
  out.Invalidate();
  std::string bytes;
  out.Frame(g, {}, &bytes);
  EXPECT_EQ(bytes, BlankRepaint(80) + "\x1b[?25l");
}

}  // namespace
}  // namespace billhour
