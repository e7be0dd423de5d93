/*
 * Adds screen elements for single-line box frames and drop shadows to a ScreenDef, in whatever
 * positions that ScreenDef uses. The frame is built from text elements in two attributes, so the
 * top and left edges differ in colour from the right and bottom edges. The shadow is built from
 * colour areas: some overwrite cells, others keep the cells underneath.
 */
#include "shell/box_frame.h"

#include <string>

namespace billhour {

void AddBoxFrame(ScreenDef& def, int top, int left, int bottom, int right,
                 uint8_t top_left, uint8_t bottom_right) {
  // The count of horizontals between the corners, so the frame needs right > left. For left 10 and
  // right 20 it is 9, and the top edge spans columns 10..20.
  const int inner = right - left - 1;
  std::string top_edge(1, box::kTopLeft);
  top_edge.append(inner, box::kHorizontal);
  top_edge.push_back(box::kTopRight);
  def.Add(TextElement{top, left, top_edge, top_left});
  for (int r = top + 1; r < bottom; ++r) {
    // The side edges cover only the rows strictly between the corners; the left edge takes
    // `top_left` and the right edge `bottom_right`.
    def.Add(TextElement{r, left, std::string(1, box::kVertical), top_left});
    def.Add(
        TextElement{r, right, std::string(1, box::kVertical), bottom_right});
  }
  // The bottom-left corner belongs to the left edge's colour. The rest of the bottom row starts at
  // left + 1 in the other colour.
  def.Add(
      TextElement{bottom, left, std::string(1, box::kBottomLeft), top_left});
  std::string bottom_edge(inner, box::kHorizontal);
  bottom_edge.push_back(box::kBottomRight);
  def.Add(TextElement{bottom, left + 1, bottom_edge, bottom_right});
}

void AddDropShadow(ScreenDef& def, int top, int left, int bottom, int right,
                   uint8_t attr) {
  using Mode = ColourArea::Mode;
  // Example for a box 5,10 to 9,30: column 31 over rows 6..9 (bottom - top = 4 rows), then row 10
  // over columns 12..31. Both use ColourArea's default mode.
  def.Add(ColourArea{top + 1, right + 1, bottom - top, 1, attr});
  def.Add(ColourArea{bottom + 1, left + 2, 1, right - left, attr});
  // The cell right of the top row, and the two cells at the left end of the row below, take
  // kKeepCells so the screen underneath stays.
  def.Add(ColourArea{top, right + 1, 1, 1, attr, Mode::kKeepCells});
  def.Add(ColourArea{bottom + 1, left, 1, 2, attr, Mode::kKeepCells});
}

}  // namespace billhour
