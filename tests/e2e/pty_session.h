// End-to-end driver: a program in a pseudo-terminal, its output rendered by
// libvterm into a screen the test reads.
//
// A PtySession starts one program (path, arguments, environment, working
// directory) on the slave side of a pty of the given size, reads what it
// writes from the master side into a libvterm terminal of the same size and
// keeps every byte it wrote (output()), so a test can look both at the
// screen and at the raw sequences. Keys are written to the master side as
// a terminal would send them; keys.h here (e2e::keys) has the encodings.
//
// Rows and columns are 1-based, as the screens are described. Output is
// read only inside the calls that wait (WaitFor..., Settle, WaitExit, Pump):
// the screen is a snapshot of what had arrived by the last of them.
//
// Adding a journey:
//   TempDir dir;
//   PtySession s;
//   ASSERT_TRUE(s.Start({.program = BILLHOUR_BIN, .env = {"BILLHOUR_PRINTER=out.prn"},
//                        .cwd = dir.path()}));
//   ASSERT_TRUE(s.WaitForText(1, 1, "...")) << s.ScreenText();
//   s.Keys(keys::kF3);
//   ...
//   EXPECT_EQ(s.WaitExit(), 0);
//   EXPECT_TRUE(s.ModesRestored());
#ifndef BILLHOUR_TESTS_E2E_PTY_SESSION_H_
#define BILLHOUR_TESTS_E2E_PTY_SESSION_H_

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

struct VTerm;
struct VTermScreen;

namespace billhour::e2e {

// A cell's colour as libvterm holds it: the terminal's default, a palette
// index (the 16-colour SGR forms give 0-15) or a 24-bit colour.
struct Color {
  enum Kind { kDefault, kIndex, kRgb } kind = kDefault;
  int index = 0;
  uint8_t r = 0, g = 0, b = 0;

  static Color Index(int i) { return {kIndex, i, 0, 0, 0}; }
  static Color Rgb(uint8_t r, uint8_t g, uint8_t b) { return {kRgb, 0, r, g, b}; }
  static Color Rgb(uint32_t rgb) {
    return Rgb(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
               static_cast<uint8_t>(rgb));
  }
  bool operator==(const Color& o) const;
};
std::ostream& operator<<(std::ostream& os, const Color& c);

// The VGA colour of a PC colour number 0-15, and the palette index its
// 16-colour form gives (PC 1 blue is ANSI 4, ...).
Color VgaColor(int pc);
Color AnsiColor(int pc);

class PtySession {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> args;
    // "NAME=value" entries on top of a fixed base: PATH, HOME,
    // TERM=xterm-256color, LANG=C.UTF-8 (nothing else is inherited, so
    // COLORTERM is unset unless given here); a bare "NAME" unsets NAME.
    std::vector<std::string> env;
    std::string cwd;  // empty: the test's own
    int cols = 80;
    int rows = 25;
    // Act as a terminal that honours xterm's window-size request
    // (CSI 8 ; rows ; cols t): the pty takes the size asked for.
    bool honour_resize_request = false;
  };

  PtySession();
  ~PtySession();  // kills a program still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  ::testing::AssertionResult Start(const Options& options);

  // Writes bytes as typed keys.
  void Keys(std::string_view bytes);
  // A bare Esc: the byte, then a pause long enough for the program to take
  // it as the Esc key rather than the start of a sequence.
  void Esc();

  // Reads output until `text` (UTF-8) shows at (row, col) or the time is up.
  bool WaitForText(int row, int col, std::string_view text, int timeout_ms = 5000);
  // Reads output until pred() holds or the time is up.
  bool WaitFor(const std::function<bool()>& pred, int timeout_ms = 5000);
  // Reads output until none came for quiet_ms (at most timeout_ms).
  void Settle(int quiet_ms = 150, int timeout_ms = 5000);
  // Reads output for up to ms milliseconds.
  void Pump(int ms);

  // Screen contents (UTF-8, a blank cell as ' ').
  std::string TextAt(int row, int col, int len) const;
  std::string RowText(int row) const;
  std::string ScreenText() const;  // every row, newline-separated
  char32_t CharAt(int row, int col) const;
  Color FgAt(int row, int col) const;
  Color BgAt(int row, int col) const;
  bool BlinkAt(int row, int col) const;

  bool alt_screen() const { return alt_screen_; }
  bool cursor_visible() const { return cursor_visible_; }
  // Cursor position, 1-based.
  int cursor_row() const;
  int cursor_col() const;

  // Resizes the pty (the program gets SIGWINCH) and the rendered screen.
  void Resize(int cols, int rows);
  void Signal(int sig);
  // Waits for the program to end: its exit code, 128 + signal number when
  // a signal ended it, -1 when it is still running at the timeout.
  int WaitExit(int timeout_ms = 5000);
  bool running() const { return pid_ > 0 && !exited_; }

  // Everything the program wrote.
  const std::string& output() const { return output_; }
  // The terminal is as the program found it: main screen, cursor shown
  // (libvterm's state), and in the raw output every mode the program set
  // undone after it was last set: alternate screen left, kitty keyboard
  // flags popped as often as pushed, modifyOtherKeys reset.
  ::testing::AssertionResult ModesRestored() const;

 private:
  static int OnSetTermProp(int prop, void* val, void* user);
  static void OnOutput(const char* s, size_t len, void* user);
  void Feed(const char* data, size_t n);
  void SetSize(int cols, int rows);
  // Looks for window-size requests in output not yet scanned.
  void HonourResizeRequests();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  bool eof_ = false;
  int rows_ = 25, cols_ = 80;
  bool honour_resize_request_ = false;
  size_t request_scan_ = 0;  // output_ before this was scanned for requests
  bool alt_screen_ = false;
  bool cursor_visible_ = true;
  std::string output_;
};

}  // namespace billhour::e2e

#endif  // BILLHOUR_TESTS_E2E_PTY_SESSION_H_
