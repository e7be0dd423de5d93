// The Program Stop box: a failure the program cannot repair, or Ctrl-Break.
//
// A 7x50 box at row 10, column 16, white on red with a double-line frame,
// and a shadow (row 17 columns 17-65, column 66 rows 11-17) that turns the
// cells beneath dark grey on black keeping their characters. Row 11 holds
// the title, row 13 the message, row 15 the prompt. The box is always drawn
// in these colours, whatever colour override is in force. The cells under
// box and shadow are saved first and put back when the user continues.
#ifndef BILLHOUR_SHELL_PROGRAM_STOP_H_
#define BILLHOUR_SHELL_PROGRAM_STOP_H_

#include <string>
#include <string_view>

#include "shell/terminal.h"

namespace billhour {

inline constexpr std::string_view kProgramStopTitle = "Program Stop  v2.0";
inline constexpr std::string_view kProgramStopPrompt =
    "Press Esc to quit program, Enter to continue";

// The message row's text: the message between single quotes ("NO REASON
// GIVEN" when it is blank), cut to its first 46 characters, then stripped
// of leading and trailing blanks.
std::string ProgramStopText(std::string_view message);

// Draws box and shadow over `grid` (nothing saved).
void DrawProgramStop(Grid& grid, std::string_view message);

enum class StopAnswer { kContinue, kQuit };

// Shows the box on `terminal` and waits: Enter or Ctrl-Enter put the saved
// cells back and answer kContinue; Esc, Ctrl-Esc or Ctrl-Q answer kQuit
// (the grid keeps the box); other keys beep (150 Hz, 16 hundredths). The
// cursor is hidden while the box waits.
StopAnswer RunProgramStop(Grid& grid, Terminal& terminal,
                          std::string_view message);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_PROGRAM_STOP_H_
