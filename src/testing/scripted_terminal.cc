/*
 * Plays a queue of scripted keys into the program and records what it shows. Present keeps the
 * latest grid and cursor, and each ReadKey snapshots that grid into waits_ before taking the next
 * key, throwing ScriptExhausted once the queue is empty. The grid helpers count rows and columns
 * from 1.
 */
#include "testing/scripted_terminal.h"

#include "shell/keys.h"

namespace billhour {

ScriptedTerminal::ScriptedTerminal() {
  for (auto& row : grid_) row.fill(Cell{});
}

void ScriptedTerminal::Push(int key) { keys_.push_back(key); }

void ScriptedTerminal::Push(std::initializer_list<int> keys) {
  for (int k : keys) keys_.push_back(k);
}

void ScriptedTerminal::Type(std::string_view text) {
  // The cast through unsigned char turns bytes above 127 into key codes 128 to 255 rather than
  // negative numbers.
  for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
}

void ScriptedTerminal::Present(const Grid& grid, const CursorState& cursor) {
  grid_ = grid;
  cursor_ = cursor;
  ++presents_;
}

int ScriptedTerminal::ReadKey() {
  // The snapshot and on_wait come before the empty check, so the screen at the last wait is
  // recorded even when the script has run out.
  waits_.push_back(grid_);
  if (on_wait) on_wait(static_cast<int>(waits_.size()) - 1);
  if (keys_.empty()) throw ScriptExhausted();
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

// 0 means no key is queued.
int ScriptedTerminal::PeekKey() { return keys_.empty() ? 0 : keys_.front(); }

bool ScriptedTerminal::TakeBreak() {
  if (break_pending_) {
    break_pending_ = false;
    return true;
  }
  // A Ctrl-Break anywhere in the queue is taken ahead of keys typed before it, leaving those keys
  // in order.
  for (auto it = keys_.begin(); it != keys_.end(); ++it) {
    if (*it == key::kCtrlBreak) {
      keys_.erase(it);
      return true;
    }
  }
  return false;
}

void ScriptedTerminal::Beep(int hz, int hundredths) {
  beeps_.push_back({hz, hundredths});
}

std::string ScriptedTerminal::Row(int row) const { return GridRow(grid_, row); }

std::string ScriptedTerminal::Text(int row, int col, int len) const {
  return GridText(grid_, row, col, len);
}

std::string ScriptedTerminal::RowAscii(int row) const {
  std::string s;
  for (const Cell& cell : grid_[row - 1]) s.push_back(AsciiGlyph(cell.ch));
  return s;
}

std::string ScriptedTerminal::Dump() const {
  std::string s;
  for (int r = 1; r <= kRows; ++r) s += RowAscii(r) + "\n";
  return s;
}

uint8_t ScriptedTerminal::AttrAt(int row, int col) const {
  return GridAttr(grid_, row, col);
}

uint8_t ScriptedTerminal::CharAt(int row, int col) const {
  return grid_[row - 1][col - 1].ch;
}

std::string GridRow(const Grid& g, int row) {
  return GridText(g, row, 1, kCols);
}

std::string GridText(const Grid& g, int row, int col, int len) {
  std::string s;
  // Stops at the last column, so a len running past it gives a shorter string.
  for (int c = col; c < col + len && c <= kCols; ++c)
    s.push_back(static_cast<char>(g[row - 1][c - 1].ch));
  return s;
}

uint8_t GridAttr(const Grid& g, int row, int col) {
  return g[row - 1][col - 1].attr;
}

std::string GridLines(const Grid& g) {
  std::string s;
  for (int r = 1; r <= kRows; ++r) s += GridRow(g, r) + "\n";
  return s;
}

// Maps a fixed set of codes onto ASCII characters so dumps compare as plain text; any other code
// passes through unchanged.
char AsciiGlyph(uint8_t ch) {
  switch (ch) {
    case 0xDA: case 0xBF: case 0xC0: case 0xD9: case 0xC3: case 0xB4:
    case 0xC2: case 0xC1: case 0xC5:
      return '+';
    case 0xC4:
      return '-';
    case 0xB3:
      return '|';
    case 0xC9: case 0xBB: case 0xC8: case 0xBC:
      return '#';
    case 0xCD:
      return '=';
    case 0xBA:
      return '"';
    default:
      return static_cast<char>(ch);
  }
}

}  // namespace billhour
