// Two-tone single-line box frames as screen elements.
//
// The pop-up boxes of the program are framed with the single-line box
// characters of code page 437 (corners 0xDA 0xBF 0xC0 0xD9, lines 0xC4
// 0xB3) in two colours, so that a frame looks lit from the top left or
// sunk: the top edge with both top corners and the left edge with the
// bottom-left corner take one colour, the right edge and the bottom edge
// with the bottom-right corner the other.
#ifndef BILLHOUR_SHELL_BOX_FRAME_H_
#define BILLHOUR_SHELL_BOX_FRAME_H_

#include <cstdint>

#include "shell/screen_def.h"

namespace billhour {

namespace box {
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
}  // namespace box

// Adds the frame from (top, left) to (bottom, right), corners included, in
// the positions `def` uses (relative or absolute). `top_left` colours the
// top and left edges, `bottom_right` the right and bottom edges.
void AddBoxFrame(ScreenDef& def, int top, int left, int bottom, int right,
                 uint8_t top_left, uint8_t bottom_right);

// Adds the drop shadow of a box drawn over another screen, the box from
// (top, left) to (bottom, right): blank cells in `attr` down the column
// right of the box (from its second row) and along the row below it (from
// its third column); the two cells at the left end of that row and the cell
// right of the top row keep the screen underneath.
void AddDropShadow(ScreenDef& def, int top, int left, int bottom, int right,
                   uint8_t attr);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_BOX_FRAME_H_
