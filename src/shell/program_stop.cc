/*
 * Draws and runs the Program Stop box on the shared character grid. DrawProgramStop paints the
 * frame, the shadow and three centred lines, with the message line built by ProgramStopText.
 * RunProgramStop copies the grid, draws, shows the grid with a hidden cursor and then loops on
 * keys until Enter puts the copy back or a quit key ends the wait.
 */
#include "shell/program_stop.h"

#include <algorithm>

#include "data/values.h"
#include "shell/keys.h"

namespace billhour {
namespace {

// Rows and columns here are 1-based, and Put converts them to grid indices.
constexpr int kTop = 10;  // 1-based
constexpr int kLeft = 16;
constexpr int kHeight = 7;
constexpr int kWidth = 50;
constexpr uint8_t kBoxAttr = 0x4F;     // white on red
constexpr uint8_t kShadowAttr = 0x08;  // dark grey on black
constexpr int kMessageLeft = 18;       // message and prompt: columns 18-63
constexpr int kMessageWidth = 46;

void Put(Grid& g, int row, int col, uint8_t ch, uint8_t attr) {
  g[row - 1][col - 1] = Cell{ch, attr};
}

// Text starts at the centred offset within the width and is clipped at the right edge. The
// 18-character title in 50 columns from column 16 starts at column 32.
void Centre(Grid& g, int row, int left, int width, std::string_view text) {
  int n = static_cast<int>(text.size());
  int start = left + CentreOffset(width, n);
  for (int i = 0; i < n && start + i < left + width; ++i)
    Put(g, row, start + i, static_cast<uint8_t>(text[i]), kBoxAttr);
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

}  // namespace

std::string ProgramStopText(std::string_view message) {
  std::string s = "'";
  s += IsBlank(message) ? std::string_view("NO REASON GIVEN") : message;
  s += "'";
  // The cut comes after quoting, so a long message loses its closing quote. Trimming after the cut
  // removes any blanks the cut leaves at the end.
  if (s.size() > static_cast<size_t>(kMessageWidth)) s.resize(kMessageWidth);
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

void DrawProgramStop(Grid& g, std::string_view message) {
  const int bottom = kTop + kHeight - 1;
  const int right = kLeft + kWidth - 1;
  for (int r = kTop; r <= bottom; ++r) {
    for (int c = kLeft; c <= right; ++c) {
      uint8_t ch = ' ';
      bool top = r == kTop, bot = r == bottom;
      bool lft = c == kLeft, rgt = c == right;
      // Corners are tested before edges, so each of the four corner cells gets its own character
      // rather than the edge character of its row or column.
      if (top && lft)
        ch = 0xC9;
      else if (top && rgt)
        ch = 0xBB;
      else if (bot && lft)
        ch = 0xC8;
      else if (bot && rgt)
        ch = 0xBC;
      else if (top || bot)
        ch = 0xCD;
      else if (lft || rgt)
        ch = 0xBA;
      Put(g, r, c, ch, kBoxAttr);
    }
  }
  // Shadow: keep characters, dark grey on black.
  for (int c = kLeft + 1; c <= right + 1; ++c)
    g[bottom][c - 1].attr = kShadowAttr;
  // Both shadow loops use 1-based bottom and right directly as 0-based indices, which targets the
  // row below the box and the column to its right. The grid must reach row 17 and column 66. Only
  // attributes change, so the characters beneath stay readable.
  for (int r = kTop + 1; r <= bottom + 1; ++r)
    g[r - 1][right].attr = kShadowAttr;
  Centre(g, kTop + 1, kLeft, kWidth, kProgramStopTitle);
  Centre(g, kTop + 3, kMessageLeft, kMessageWidth, ProgramStopText(message));
  Centre(g, kTop + 5, kMessageLeft, kMessageWidth, kProgramStopPrompt);
}

StopAnswer RunProgramStop(Grid& grid, Terminal& terminal,
                          std::string_view message) {
  // The copy is taken before drawing, so Enter restores the cells under both the box and the
  // shadow.
  const Grid saved = grid;
  DrawProgramStop(grid, message);
  CursorState hidden;
  terminal.Present(grid, hidden);
  // The loop has no exit other than the two returns.
  for (;;) {
    int k = terminal.ReadKey();
    switch (k) {
      case key::kEsc:
      case key::kCtrlEsc:
      case key::kCtrlQ:
        return StopAnswer::kQuit;
      case key::kEnter:
      case key::kCtrlEnter:
        // Only the box's cells change, so putting the saved grid back
        // restores exactly the cells under box and shadow.
        grid = saved;
        return StopAnswer::kContinue;
      // A resize re-sends the current grid, which still holds the box.
      case key::kResize:
        terminal.Present(grid, hidden);
        break;
      // Ctrl-Break is ignored here, so a second box is never drawn over the first.
      case key::kCtrlBreak:  // already stopped
        break;
      default:
        terminal.Beep(kToneHz, kToneHundredths);
        break;
    }
  }
}

}  // namespace billhour
