// A terminal for tests: keys come from a script, frames are kept.
//
// The test queues keys (Push, Type); ReadKey takes them in order and throws
// ScriptExhausted when the script is empty, so a test that waits for a key
// it never gave fails loudly instead of hanging. The last presented grid
// and cursor are kept for whole-screen assertions; every beep is logged.
// Rows and columns of the helpers are 1-based, as the screen layer speaks.
//
// The frame of every key wait is kept too. The screen layer presents the
// grid before every key wait, and again when a window closes; a test that
// runs a procedure until its key script runs out (ScriptExhausted) finds
// the procedure's windows already closed in the last presented frame, but
// the screen it waited on in LastWait(), cell by cell.
#ifndef BILLHOUR_TESTING_SCRIPTED_TERMINAL_H_
#define BILLHOUR_TESTING_SCRIPTED_TERMINAL_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/terminal.h"

namespace billhour {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

struct BeepRecord {
  int hz;
  int hundredths;
};

class ScriptedTerminal : public Terminal {
 public:
  ScriptedTerminal();

  // --- The script ---
  void Push(int key);
  void Push(std::initializer_list<int> keys);
  void Type(std::string_view text);  // one key per character
  // The next TakeBreak() answers true once (a Ctrl-Break pressed during a
  // long loop). TakeBreak() also takes the first key::kCtrlBreak queued in
  // the script, ahead of the keys before it, as the real terminal does.
  void PressBreak() { break_pending_ = true; }
  size_t KeysLeft() const { return keys_.size(); }

  // --- Terminal ---
  void Present(const Grid& grid, const CursorState& cursor) override;
  int ReadKey() override;
  int PeekKey() override;
  bool TakeBreak() override;
  void Beep(int hz, int hundredths) override;

  // --- Inspection (of the last presented frame) ---
  const Grid& grid() const { return grid_; }
  const CursorState& cursor() const { return cursor_; }
  int presents() const { return presents_; }
  const std::vector<BeepRecord>& beeps() const { return beeps_; }
  int beep_count() const { return static_cast<int>(beeps_.size()); }
  void ClearBeeps() { beeps_.clear(); }

  // Row `row` as text: the code page 437 bytes as they are.
  std::string Row(int row) const;
  // Columns col..col+len-1 of a row.
  std::string Text(int row, int col, int len) const;
  // The same with the box-drawing bytes shown as ASCII (single lines as
  // + - |, double lines as # = "), easier to read in expectations.
  std::string RowAscii(int row) const;
  // The whole frame, one RowAscii per line, for failure messages.
  std::string Dump() const;
  uint8_t AttrAt(int row, int col) const;
  uint8_t CharAt(int row, int col) const;

  // --- The frames of the key waits ---
  // Called at every wait with its number (0-based), before the key is
  // read: a test can change the world between two keys.
  std::function<void(int wait)> on_wait;
  // Every ReadKey keeps the frame the user saw, in order.
  const std::vector<Grid>& waits() const { return waits_; }
  int wait_count() const { return static_cast<int>(waits_.size()); }
  // The frame at wait n (0-based), and at the last wait.
  const Grid& Wait(int n) const { return waits_.at(n); }
  const Grid& LastWait() const { return waits_.at(waits_.size() - 1); }
  void ClearWaits() { waits_.clear(); }

 private:
  std::deque<int> keys_;
  bool break_pending_ = false;
  Grid grid_;
  CursorState cursor_;
  int presents_ = 0;
  std::vector<BeepRecord> beeps_;
  std::vector<Grid> waits_;
};

// Readers of a kept frame: rows and columns 1-based, the code page 437
// bytes as they are.
std::string GridRow(const Grid& g, int row);
// Columns col..col+len-1 of a row (cut at the last column).
std::string GridText(const Grid& g, int row, int col, int len);
uint8_t GridAttr(const Grid& g, int row, int col);
// Every row, each ended by a newline.
std::string GridLines(const Grid& g);

// Box-drawing byte to a readable ASCII stand-in; other bytes unchanged.
char AsciiGlyph(uint8_t ch);

}  // namespace billhour

#endif  // BILLHOUR_TESTING_SCRIPTED_TERMINAL_H_
