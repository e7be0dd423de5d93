// A small program on the real terminal backend, for end-to-end tests of the
// terminal itself (not part of billhour).
//
// Screen (1-based rows/columns, colours as PC attributes):
//   everything light grey on blue (0x17);
//   row 1, col 3: "Terminal fixture", white on blue (0x1F);
//   rows 3-9, cols 5-44: a double-frame box, yellow on blue (0x1E), with
//     "Double frame" at row 5, col 7;
//   rows 12-15, cols 9-72: the 256 code page 437 bytes, 64 a row;
//   row 17: cols 9-24 '#' in the 16 foreground colours on black
//     (attr 0..15), cols 26-33 blanks on the 8 backgrounds (attr bg*16+15),
//     col 35 'B' blinking yellow on black (0x8E), col 36 'B' blinking
//     yellow on red (0xCE);
//   row 20, col 3: "Key #N: CODE", the count and code of the last key read,
//     white on blue;
//   row 21, col 3: "Busy" while the busy loop runs;
//   row 22, col 3: "Peek: CODE", what PeekKey() saw after 'p'.
// Keys: Esc ends with exit code 0; Ctrl-Break (from ReadKey or from the
// busy loop's TakeBreak) shows a white-on-red "Ctrl-Break" box (rows
// 10-16, cols 16-65) until the next key; 'b' runs a busy loop that only
// calls TakeBreak(); 'p' polls PeekKey() until a key waits, shows its code
// and leaves it to be read; 'c' toggles a visible cursor at row 20, col 40; F5
// aborts (SIGABRT); F6 calls exit(4) without unwinding. Every other key is
// shown on row 20; resizes are not counted.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "shell/keys.h"
#include "shell/terminal.h"
#include "shell/tty_terminal.h"

namespace billhour {
namespace {

void Put(Grid& g, int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col - 1 + static_cast<int>(i) < kCols; ++i) {
    g[row - 1][col - 1 + i] = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

void Box(Grid& g, int top, int left, int height, int width, uint8_t attr) {
  for (int r = top; r < top + height; ++r) {
    for (int c = left; c < left + width; ++c) {
      uint8_t ch = ' ';
      bool t = r == top, b = r == top + height - 1, l = c == left, rt = c == left + width - 1;
      if (t && l) ch = 0xC9;
      else if (t && rt) ch = 0xBB;
      else if (b && l) ch = 0xC8;
      else if (b && rt) ch = 0xBC;
      else if (t || b) ch = 0xCD;
      else if (l || rt) ch = 0xBA;
      g[r - 1][c - 1] = Cell{ch, attr};
    }
  }
}

Grid SampleScreen() {
  Grid g;
  for (auto& row : g) row.fill(Cell{' ', 0x17});
  Put(g, 1, 3, "Terminal fixture", 0x1F);
  Box(g, 3, 5, 7, 40, 0x1E);
  Put(g, 5, 7, "Double frame", 0x1E);
  for (int i = 0; i < 256; ++i) g[11 + i / 64][8 + i % 64] = Cell{static_cast<uint8_t>(i), 0x17};
  for (int c = 0; c < 16; ++c) g[16][8 + c] = Cell{'#', static_cast<uint8_t>(c)};
  for (int b = 0; b < 8; ++b) g[16][25 + b] = Cell{' ', static_cast<uint8_t>(b * 16 + 15)};
  g[16][34] = Cell{'B', 0x8E};
  g[16][35] = Cell{'B', 0xCE};
  return g;
}

int Run() {
  if (!TtyTerminal::IsTerminal()) {
    std::fprintf(stderr, "e2e_fixture: standard input and output must be a terminal\n");
    return 2;
  }
  TtyTerminal tty;
  Grid screen = SampleScreen();
  CursorState cursor;
  int count = 0;
  auto show_key = [&](int code) {
    char line[40];
    std::snprintf(line, sizeof line, "Key #%d: %d", ++count, code);
    std::string text = line;
    text.resize(30, ' ');
    Put(screen, 20, 3, text, 0x1F);
  };
  auto break_box = [&] {
    Grid with_box = screen;
    Box(with_box, 10, 16, 7, 50, 0x4F);
    Put(with_box, 13, 36, "Ctrl-Break", 0x4F);
    tty.Present(with_box, cursor);
    int k;
    do {
      k = tty.ReadKey();
    } while (k == key::kResize);
    return k;
  };

  tty.Present(screen, cursor);
  for (;;) {
    int k = tty.ReadKey();
    if (k == key::kResize) continue;
    if (k == key::kEsc) return 0;
    if (k == key::kCtrlBreak) k = break_box();
    if (k == 'b') {
      Put(screen, 21, 3, "Busy", 0x1F);
      tty.Present(screen, cursor);
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      volatile uint64_t work = 0;
      while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 1000; ++i) work = work + i;
        if (tty.TakeBreak()) break;
      }
      Put(screen, 21, 3, "    ", 0x17);
      k = break_box();
    }
    if (k == 'p') {
      // The line is cleared in another colour first, so that the whole
      // line is written again (the tests look for it in the output).
      Put(screen, 22, 3, std::string(20, ' '), 0x17);
      show_key(k);
      tty.Present(screen, cursor);
      int peeked = 0;
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (peeked == 0 && std::chrono::steady_clock::now() < end) {
        peeked = tty.PeekKey();
        if (peeked == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      Put(screen, 22, 3, "Peek: " + std::to_string(peeked), 0x1F);
      tty.Present(screen, cursor);
      continue;
    }
    if (k == 'c') {
      cursor = cursor.visible ? CursorState{} : CursorState{true, 19, 39};
    } else if (k == key::kF1 + 4) {
      std::abort();
    } else if (k == key::kF1 + 5) {
      std::exit(4);
    }
    if (k == key::kEsc) return 0;
    show_key(k);
    tty.Present(screen, cursor);
  }
}

}  // namespace
}  // namespace billhour

int main() { return billhour::Run(); }
