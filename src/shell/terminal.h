// The terminal port: a 25x80 grid of cells goes out, key codes come in.
//
// Cells hold a code page 437 byte and a PC colour attribute
// (background * 16 + foreground, +128 blinking). The real implementation
// (tty_terminal) draws the difference from the last frame; the scripted one
// (scripted_terminal) keeps the frame for tests.
#ifndef BILLHOUR_SHELL_TERMINAL_H_
#define BILLHOUR_SHELL_TERMINAL_H_

#include <array>
#include <cstdint>

namespace billhour {

constexpr int kRows = 25;
constexpr int kCols = 80;

// The beep of a key that does nothing where it is pressed.
constexpr int kToneHz = 150;
constexpr int kToneHundredths = 16;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Row and column counted from 0 here; the screen layer speaks 1-based.
using Grid = std::array<std::array<Cell, kCols>, kRows>;

struct CursorState {
  bool visible = false;
  int row = 0;  // 0-based
  int col = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the grid and the cursor. Cheap when little changed.
  virtual void Present(const Grid& grid, const CursorState& cursor) = 0;

  // Waits for one key and returns its code (keys.h); key::kCtrlBreak for
  // Ctrl-Break, key::kResize after a resize.
  virtual int ReadKey() = 0;

  // The code of a key waiting to be read, 0 when none; does not consume it.
  virtual int PeekKey() = 0;

  // Cheap test, fit for long loops: true once Ctrl-Break was pressed. It
  // consumes the Ctrl-Break and leaves other keys waiting.
  virtual bool TakeBreak() = 0;

  // The tone: a short beep (the real terminal sends BEL).
  virtual void Beep(int hz, int hundredths) = 0;
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_TERMINAL_H_
