// The real terminal: the program's standard input and output when both are
// a terminal (tty).
//
// While a TtyTerminal lives, the terminal is in raw mode (no echo, no line
// editing; IXON off so Ctrl-Q arrives, ISIG off so Ctrl-C and Ctrl-Z arrive
// as keys, ICRNL off so Enter and Ctrl-J differ), on the alternate screen,
// with the kitty keyboard protocol and modifyOtherKeys asked for. The
// terminal is given back on every way out: Restore() or the destructor, a
// return from main or exit() (atexit), SIGTERM, SIGHUP, SIGINT and SIGQUIT
// (given back, then the signal's default action), and the fatal signals
// SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL (the handler writes a
// constant restore string with write(2), resets the tty modes and raises
// the signal again).
//
// Ctrl-Z (and SIGTSTP) gives the terminal back and stops the program; on
// SIGCONT it takes the terminal again and repaints the last frame. SIGWINCH
// re-measures and repaints, and ReadKey() then returns key::kResize. A
// terminal smaller than 80x25 shows a notice instead of the frame until it
// is made large enough; the frame then comes back exactly as it was. While
// it is too small, typed keys are dropped (nothing is done blind), except
// Ctrl-Break, which is held and read once the frame is back.
//
// A terminal smaller than 80x25 at the start is asked once to resize to at
// least 80x25 (xterm's window-size request; a size already large enough
// in one direction is kept); the notice shows only if it stays too small
// after a short wait. Nothing is resized back at the end.
//
// Only one TtyTerminal exists at a time (the signal handlers are global).
#ifndef BILLHOUR_SHELL_TTY_TERMINAL_H_
#define BILLHOUR_SHELL_TTY_TERMINAL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/ansi_output.h"
#include "shell/key_decoder.h"
#include "shell/terminal.h"

namespace billhour {

class TtyTerminal : public Terminal {
 public:
  // True when standard input and standard output are both terminals.
  // Checked before constructing one; nothing is written to the terminal.
  static bool IsTerminal();
  // False for a terminal type that cannot show a full-screen program:
  // $TERM unset, empty or "dumb". Checked before constructing one.
  static bool CanDrawScreens(const char* term);

  // Takes the terminal over. Colours follow $COLORTERM (ansi_output.h).
  TtyTerminal();
  explicit TtyTerminal(ColorMode mode);
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  // Gives the terminal back now (idempotent); the object is then inert:
  // it draws nothing, ReadKey() answers Esc and PeekKey() 0.
  void Restore();

  void Present(const Grid& grid, const CursorState& cursor) override;
  int ReadKey() override;
  int PeekKey() override;
  bool TakeBreak() override;
  void Beep(int hz, int hundredths) override;

  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  // How often TakeBreak() looks at the input at most.
  static constexpr int64_t kBreakCheckNs = 10'000'000;
  // TakeBreak() reads the (coarse) clock once in this many calls.
  static constexpr unsigned kBreakClockEvery = 16;
  // How often PeekKey() looks at the input at most, when nothing is known
  // to wait (a report asks after every block it prints).
  static constexpr int64_t kPeekCheckNs = 2'000'000;
  // How long the start waits for a terminal to honour the resize request.
  static constexpr int kResizeWaitMs = 300;

  void Measure();
  // Asks a terminal that is too small to grow, and waits briefly for it.
  void AskForFullSize();
  bool TooSmall() const { return cols_ < kCols || rows_ < kRows; }
  void Repaint();
  void Write(std::string_view bytes);
  // Handles SIGWINCH and SIGCONT noticed since the last call.
  void HandleSignals();
  // Reads what input is there (waiting up to timeout_ms, -1 for ever) into
  // the decoder. Returns false when the wait ended without input.
  bool ReadInput(int timeout_ms);
  // Decodes a held-back lone ESC once the input has been quiet long enough.
  void ExpireEscape();
  void Suspend();
  // While the terminal is too small: drops the decoded keys, holding back
  // a Ctrl-Break among them.
  void DropKeysWhileSmall();

  bool active_ = false;
  AnsiOutput writer_;
  KeyDecoder decoder_;
  Grid grid_{};
  CursorState cursor_;
  bool has_frame_ = false;
  bool showing_notice_ = false;
  bool resize_pending_ = false;
  bool break_held_ = false;  // Ctrl-Break typed while too small
  int cols_ = kCols;
  int rows_ = kRows;
  int64_t last_input_ns_ = 0;   // monotonic time of the last input byte
  int64_t last_check_ns_ = -kBreakCheckNs;  // coarse time of TakeBreak's last look
  int64_t last_peek_ns_ = -kPeekCheckNs;    // coarse time of PeekKey's last look
  unsigned break_calls_ = 0;
  std::string out_;
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_TTY_TERMINAL_H_
