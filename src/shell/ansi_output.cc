/*
 * Turns the shell's grid and cursor into terminal bytes. Frame compares each cell with shown_ and
 * writes only the cells that differ. For each one it calls MoveTo and SetAttr, which keep the
 * terminal's cursor position and SGR state in members so repeated writes skip needless sequences.
 * Invalidate drops all of that knowledge, so the next Frame clears the terminal and paints every
 * cell. Notice does the same and writes a size message in place of the grid.
 */
#include "shell/ansi_output.h"

#include <cstring>

#include "shell/cp437.h"

namespace billhour {
namespace {

// PC colour (0-7) -> ANSI colour number.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text-mode palette.
constexpr uint8_t kVga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr std::string_view kEnter =
    "\x1b[?1049h"  // alternate screen (cursor saved)
    "\x1b[>1u"     // kitty keyboard protocol: push flags 1 (disambiguate)
    "\x1b[>4;2m"   // xterm modifyOtherKeys level 2
    "\x1b[?25l";   // cursor hidden

constexpr std::string_view kLeave =
    "\x1b[<u"       // kitty: pop the flags pushed on start
    "\x1b[>4m"      // modifyOtherKeys back to the terminal's default
    "\x1b[0m"       // default colours
    "\x1b[?25h"     // cursor shown
    "\x1b[?1049l";  // main screen (cursor restored)

// A fresh start: default colours, home, clear.
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";

// Digits are collected least significant first, then pushed in reverse. The do-while writes "0"
// for zero.
void AppendInt(int v, std::string* out) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) out->push_back(buf[--n]);
}

// Foreground keeps 4 bits, bright ones included, while background takes only bits 4-6. For
// example, 0x9E gives Fg 14, Bg 1 and Blink true.
int Fg(uint8_t attr) { return attr & 0x0F; }
int Bg(uint8_t attr) { return (attr >> 4) & 0x07; }
bool Blink(uint8_t attr) { return attr & 0x80; }

}  // namespace

ColorMode ColorModeFor(const char* colorterm) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColorMode::kTrueColor;
  }
  return ColorMode::kAnsi16;
}

std::string_view AnsiOutput::EnterSequence() { return kEnter; }
std::string_view AnsiOutput::LeaveSequence() { return kLeave; }

// For example, (25, 80) gives ESC "[8;25;80t".
std::string AnsiOutput::ResizeRequest(int rows, int cols) {
  std::string out = "\x1b[8;";
  AppendInt(rows, &out);
  out.push_back(';');
  AppendInt(cols, &out);
  out.push_back('t');
  return out;
}

void AnsiOutput::AppendFg(int pc, std::string* out) const {
  if (mode_ == ColorMode::kTrueColor) {
    out->append("38;2;");
    AppendInt(kVga[pc][0], out);
    out->push_back(';');
    AppendInt(kVga[pc][1], out);
    out->push_back(';');
    AppendInt(kVga[pc][2], out);
  } else {
    // In kAnsi16, PC 1 gives 30+4 = 34 and PC 12 gives 90+kAnsiOf[4] = 91.
    AppendInt((pc < 8 ? 30 : 90) + kAnsiOf[pc & 7], out);
  }
}

void AnsiOutput::AppendBg(int pc, std::string* out) const {
  if (mode_ == ColorMode::kTrueColor) {
    out->append("48;2;");
    AppendInt(kVga[pc][0], out);
    out->push_back(';');
    AppendInt(kVga[pc][1], out);
    out->push_back(';');
    AppendInt(kVga[pc][2], out);
  } else {
    // Bg is at most 7, so only the normal range 40-47 is reached.
    AppendInt(40 + kAnsiOf[pc & 7], out);
  }
}

// The leading 0 resets every attribute, so the result does not depend on earlier state. In
// kAnsi16, 0x9E gives "0;93;44;5".
std::string AnsiOutput::SgrFor(uint8_t attr) const {
  std::string s = "0;";
  AppendFg(Fg(attr), &s);
  s.push_back(';');
  AppendBg(Bg(attr), &s);
  if (Blink(attr)) s.append(";5");
  return s;
}

// When the state is unknown it writes the full SgrFor string; when known, only the parts that
// differ. In kAnsi16, going from 0x1F to 0x2F writes just ESC "[42m". Turning blink off writes 25.
void AnsiOutput::SetAttr(uint8_t attr, std::string* out) {
  if (sgr_known_ && attr == sgr_attr_) return;
  out->append("\x1b[");
  if (!sgr_known_) {
    out->append(SgrFor(attr));
  } else {
    bool first = true;
    auto sep = [&] {
      if (!first) out->push_back(';');
      first = false;
    };
    if (Fg(attr) != Fg(sgr_attr_)) {
      sep();
      AppendFg(Fg(attr), out);
    }
    if (Bg(attr) != Bg(sgr_attr_)) {
      sep();
      AppendBg(Bg(attr), out);
    }
    if (Blink(attr) != Blink(sgr_attr_)) {
      sep();
      out->append(Blink(attr) ? "5" : "25");
    }
  }
  out->push_back('m');
  sgr_known_ = true;
  sgr_attr_ = attr;
}

void AnsiOutput::MoveTo(int row, int col, std::string* out) {
  if (pos_known_ && row == row_) {
    if (col == col_) return;
    if (col > col_) {
      // A short gap of cells already showing in the current colour is
      // cheaper rewritten than skipped.
      int gap = col - col_;
      // Rewriting the gap cells in the current SGR shows them as they already are, but only if
      // every one of them has exactly that attribute. For example, a gap of 2 writes 2 characters
      // in place of ESC "[2C".
      bool rewrite = gap <= 3;
      for (int c = col_; rewrite && c < col; ++c) {
        rewrite = shown_[row][c].attr == sgr_attr_ && sgr_known_;
      }
      if (rewrite) {
        for (int c = col_; c < col; ++c) out->append(Cp437Utf8(shown_[row][c].ch));
      } else {
        out->append("\x1b[");
        if (gap > 1) AppendInt(gap, out);
        out->push_back('C');
      }
      col_ = col;
      return;
    }
  }
  // CUP is 1-based and missing parameters default to 1. So (0,0) gives ESC "[H", (4,0) gives ESC
  // "[5H" and (4,9) gives ESC "[5;10H".
  out->append("\x1b[");
  if (row != 0 || col != 0) {
    AppendInt(row + 1, out);
    if (col != 0) {
      out->push_back(';');
      AppendInt(col + 1, out);
    }
  }
  out->push_back('H');
  pos_known_ = true;
  row_ = row;
  col_ = col;
}

void AnsiOutput::Frame(const Grid& grid, const CursorState& cursor, std::string* out) {
  const bool repaint = !valid_;
  // After a clear the cursor is at home and colours are default but not tracked, so the first
  // SetAttr sends a full SGR.
  if (repaint) {
    out->append(kClear);
    sgr_known_ = false;
    pos_known_ = true;
    row_ = col_ = 0;
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = grid[r][c];
      if (!repaint && shown_[r][c] == cell) continue;
      MoveTo(r, c, out);
      SetAttr(cell.attr, out);
      out->append(Cp437Utf8(cell.ch));
      shown_[r][c] = cell;
      // Mirrors the terminal's cursor moving one cell on after each written character.
      if (++col_ >= kCols) pos_known_ = false;
    }
  }
  valid_ = true;

  if (cursor.visible) {
    // The cursor is clamped into the grid, so a negative row goes to 0 and a row past the end goes
    // to kRows - 1.
    int row = cursor.row < 0 ? 0 : (cursor.row >= kRows ? kRows - 1 : cursor.row);
    int col = cursor.col < 0 ? 0 : (cursor.col >= kCols ? kCols - 1 : cursor.col);
    MoveTo(row, col, out);
    if (!visibility_known_ || !visible_) out->append("\x1b[?25h");
  } else if (!visibility_known_ || visible_) {
    out->append("\x1b[?25l");
  }
  visibility_known_ = true;
  visible_ = cursor.visible;
}

void AnsiOutput::Invalidate() {
  valid_ = false;
  sgr_known_ = false;
  pos_known_ = false;
  visibility_known_ = false;
}

// Invalidate comes first, so the next Frame after the notice clears the terminal and repaints
// every cell.
void AnsiOutput::Notice(int cols, int rows, std::string* out) {
  Invalidate();
  out->append(kClear);
  out->append("\x1b[?25l");
  std::string text = "BillHour needs a terminal of at least 80x25; this one is ";
  AppendInt(cols, &text);
  text.push_back('x');
  AppendInt(rows, &text);
  // Broken between words into lines that fit the width.
  int row = 1;
  size_t line_start = 0;
  // Each pass cuts at the last space at or before line_start + cols. With cols 40 the 62-character
  // text is cut at the space at index 37: "BillHour needs a terminal of at least" goes on row 1
  // and the rest on row 2.
  while (text.size() - line_start > static_cast<size_t>(cols)) {
    size_t cut = text.rfind(' ', line_start + cols);
    if (cut == std::string::npos || cut <= line_start) break;  // one long word: let it wrap
    out->append(text, line_start, cut - line_start);
    out->append("\x1b[");
    AppendInt(++row, out);
    out->push_back('H');
    line_start = cut + 1;
  }
  out->append(text, line_start);
}

}  // namespace billhour
