// A scripted terminal that keeps the frame the user saw each time a key was
// asked for.
//
// The screen layer presents the grid before every key wait, and again when
// a window closes; a test that runs a procedure until its key script runs
// out (ScriptExhausted) finds the procedure's windows already closed in the
// last presented frame. This terminal keeps the frame of every wait, so the
// screen a procedure waited on can be checked cell by cell afterwards.
#ifndef BILLHOUR_TESTING_WAITING_FRAME_TERMINAL_H_
#define BILLHOUR_TESTING_WAITING_FRAME_TERMINAL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testing/scripted_terminal.h"

namespace billhour {

class WaitingFrameTerminal : public ScriptedTerminal {
 public:
  int ReadKey() override {
    waits_.push_back(grid());
    if (on_wait) on_wait(static_cast<int>(waits_.size()) - 1);
    return ScriptedTerminal::ReadKey();
  }

  // Called at every wait with its number (0-based), before the key is
  // read: a test can change the world between two keys.
  std::function<void(int wait)> on_wait;

  int wait_count() const { return static_cast<int>(waits_.size()); }
  // The frame at wait n (0-based), and at the last wait.
  const Grid& Wait(int n) const { return waits_.at(n); }
  const Grid& LastWait() const { return waits_.back(); }
  void ClearWaits() { waits_.clear(); }

  // Rows and columns are 1-based.
  static std::string RowOf(const Grid& g, int row) {
    std::string s;
    for (const Cell& c : g[row - 1]) s.push_back(static_cast<char>(c.ch));
    return s;
  }
  static std::string TextOf(const Grid& g, int row, int col, int len) {
    return RowOf(g, row).substr(col - 1, len);
  }
  static uint8_t AttrOf(const Grid& g, int row, int col) {
    return g[row - 1][col - 1].attr;
  }

 private:
  std::vector<Grid> waits_;
};

}  // namespace billhour

#endif  // BILLHOUR_TESTING_WAITING_FRAME_TERMINAL_H_
