// The output writer: the one place that writes terminal escape sequences.
//
// It draws the 25x80 grid at the top-left of the terminal and remembers
// what it drew, so a frame costs only the cells that changed: for each, at
// most a cursor move (none when the cell follows the last one written, a
// forward move or a few rewritten cells within a row) and an SGR change of
// just the parts (foreground, background, blink) that differ.
//
// Colours: attribute = background * 16 + foreground, bit 7 blinking; the
// background is bits 4-6. With ColorMode::kTrueColor the 16 PC colours go
// out as the exact VGA palette in 24-bit SGR; with kAnsi16 as ANSI colours
// (PC 0-7 -> ANSI 0,4,2,6,1,5,3,7 with SGR 30-37 / 40-47, PC 8-15 as the
// bright ANSI colours SGR 90-97). Blinking is SGR 5.
//
// Invariant: between Invalidate() (or Notice()) and the next Frame() the
// writer assumes nothing about the terminal; that Frame() clears it and
// paints every cell, and sets the cursor and SGR state explicitly.
#ifndef BILLHOUR_SHELL_ANSI_OUTPUT_H_
#define BILLHOUR_SHELL_ANSI_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/terminal.h"

namespace billhour {

enum class ColorMode { kAnsi16, kTrueColor };

// kTrueColor when $COLORTERM (null when unset) is "truecolor" or "24bit".
ColorMode ColorModeFor(const char* colorterm);

class AnsiOutput {
 public:
  explicit AnsiOutput(ColorMode mode) : mode_(mode) {}

  // Takes the terminal over: alternate screen, kitty keyboard protocol
  // (flags 1, pushed on the alternate screen's stack), modifyOtherKeys 2,
  // cursor hidden.
  static std::string_view EnterSequence();
  // Gives it back, undoing EnterSequence in reverse order: kitty flags
  // popped, modifyOtherKeys reset, SGR reset, cursor shown, main screen.
  // Safe to write from a signal handler (a constant).
  static std::string_view LeaveSequence();
  // The beep.
  static std::string_view Bell() { return "\a"; }
  // xterm's window-size request: resize the text area to rows x cols.
  // Terminals that do not honour it ignore it.
  static std::string ResizeRequest(int rows, int cols);

  // Appends the bytes that turn the last frame into this one.
  void Frame(const Grid& grid, const CursorState& cursor, std::string* out);
  // Forgets what the terminal shows; the next Frame repaints it all.
  void Invalidate();
  // Appends the notice for a terminal smaller than 25x80 (cols x rows) and
  // forgets the frame.
  void Notice(int cols, int rows, std::string* out);

  // The SGR parameters (without ESC [ and m) that select `attr` from
  // scratch, e.g. "0;37;44;5". For tests and the notice.
  std::string SgrFor(uint8_t attr) const;

 private:
  void MoveTo(int row, int col, std::string* out);
  void SetAttr(uint8_t attr, std::string* out);
  void AppendFg(int pc, std::string* out) const;
  void AppendBg(int pc, std::string* out) const;

  ColorMode mode_;
  Grid shown_{};  // what the terminal shows, when valid_
  bool valid_ = false;
  // The terminal's SGR state, when sgr_known_.
  bool sgr_known_ = false;
  uint8_t sgr_attr_ = 0;
  // The terminal's cursor position (0-based), when pos_known_. Writing the
  // last column leaves the cursor in a pending wrap: not known.
  bool pos_known_ = false;
  int row_ = 0, col_ = 0;
  // Cursor visibility, when visibility_known_.
  bool visibility_known_ = false;
  bool visible_ = false;
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_ANSI_OUTPUT_H_
