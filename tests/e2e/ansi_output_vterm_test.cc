// The writer's output rendered by libvterm: after any series of frames the
// terminal shows exactly the last grid (glyphs, colours, blinking) and the
// cursor, whatever the terminal's size and colour mode.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "shell/ansi_output.h"
#include "shell/cp437.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e {
namespace {

// An in-memory libvterm terminal: the test feeds it the writer's bytes, then reads back each cell,
// the cursor position and whether the cursor is shown.
class VtermModel {
 public:
  // Input is decoded as UTF-8. The screen callbacks get this object as their user pointer. The
  // alternate screen is enabled so a switch to it is honoured, and a hard reset starts from a
  // blank screen.
  VtermModel(int rows, int cols) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermModel() { vterm_free(vt_); }

  // libvterm parses the bytes into screen state at once, so after each call the cells show
  // everything written so far.
  void Write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }

  VTermScreenCell CellAt(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  // Only cursor visibility is recorded. Returning 1 accepts every property, so libvterm keeps its
  // own state too.
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtermModel*>(user)->cursor_visible_ = val->boolean;
    return 1;
  }
  // Built once and shared by every instance. Only settermprop is set; every other callback stays
  // null.
  static inline const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = &VtermModel::SetTermProp;
    return cb;
  }();

  VTerm* vt_;
  VTermScreen* screen_;
  // Starts shown, as a freshly reset terminal does, until a property change hides it.
  bool cursor_visible_ = true;
};

// Turns libvterm's colour into the writer's Color so the two compare directly. An indexed colour
// keeps its index; any other colour is compared as RGB.
Color ColorOf(const VTermColor& c) {
  if (VTERM_COLOR_IS_INDEXED(&c)) return Color::Index(c.indexed.idx);
  return Color::Rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// The terminal may be larger than the grid (for example 132x40). Matches only checks the grid's
// kRows by kCols area.
struct Mode {
  ColorMode mode;
  int rows, cols;
};

// Lets gtest print the parameter in failure messages, for example "truecolor 132x40".
void PrintTo(const Mode& m, std::ostream* os) {
  *os << (m.mode == ColorMode::kTrueColor ? "truecolor " : "16 colours ") << m.cols << "x"
      << m.rows;
}

class AnsiOutputVtermTest : public ::testing::TestWithParam<Mode> {
 protected:
  // The colour the writer should produce for a PC colour number in the current mode.
  Color Expected(int pc) const {
    return GetParam().mode == ColorMode::kTrueColor ? VgaColor(pc) : AnsiColor(pc);
  }

  // Every cell of the model against the grid; stops at the first mismatch.
  ::testing::AssertionResult Matches(const VtermModel& vt, const Grid& g,
                                     const CursorState& cursor) const {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        VTermScreenCell cell = vt.CellAt(r, c);
        const Cell& want = g[r][c];
        // Cells that were erased and never written have no character, so they count as a space.
        char32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        // The attribute byte splits into foreground (low 4 bits), background (bits 4-6) and blink
        // (bit 7). For example, 0xCE is foreground 14, background 4, blinking.
        if (ch != Cp437ToUnicode(want.ch) || !(ColorOf(cell.fg) == Expected(want.attr & 15)) ||
            !(ColorOf(cell.bg) == Expected((want.attr >> 4) & 7)) ||
            bool(cell.attrs.blink) != bool(want.attr & 0x80)) {
          return ::testing::AssertionFailure()
                 << "cell " << r << "," << c << ": got U+" << std::hex << uint32_t{ch}
                 << std::dec << " fg " << ColorOf(cell.fg) << " bg " << ColorOf(cell.bg)
                 << " blink " << cell.attrs.blink << "; want byte " << int{want.ch}
                 << " attr " << int{want.attr};
        }
      }
    }
    if (vt.cursor_visible() != cursor.visible) {
      return ::testing::AssertionFailure() << "cursor visibility " << vt.cursor_visible();
    }
    // The position only matters while the cursor is shown.
    if (cursor.visible && (vt.Cursor().row != cursor.row || vt.Cursor().col != cursor.col)) {
      return ::testing::AssertionFailure()
             << "cursor at " << vt.Cursor().row << "," << vt.Cursor().col;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_P(AnsiOutputVtermTest, RandomFramesShowExactlyTheLastGrid) {
  // A fixed seed makes every run produce the same frames, so a failure repeats.
  std::mt19937 rng(20240607);
  auto rnd = [&](int n) { return static_cast<int>(rng() % n); };
  VtermModel vt(GetParam().rows, GetParam().cols);
  AnsiOutput out(GetParam().mode);
  // The enter sequence goes out together with the first frame's bytes.
  std::string bytes(AnsiOutput::EnterSequence());
  Grid g;
  for (auto& row : g) row.fill(Cell{' ', 0x07});
  CursorState cursor;
  for (int frame = 0; frame < 300; ++frame) {
    switch (rnd(5)) {
      case 0: {  // a filled rectangle, as a window opening
        int r0 = rnd(kRows), c0 = rnd(kCols);
        // Height and width keep the rectangle inside the grid. If r0 is kRows-1, h can only be 1.
        int h = 1 + rnd(kRows - r0), w = 1 + rnd(kCols - c0);
        uint8_t attr = static_cast<uint8_t>(rnd(256));
        for (int r = r0; r < r0 + h; ++r) {
          for (int c = c0; c < c0 + w; ++c) g[r][c] = Cell{static_cast<uint8_t>(rnd(256)), attr};
        }
        break;
      }
      case 1:  // scattered cells
        for (int i = rnd(40); i > 0; --i) {
          g[rnd(kRows)][rnd(kCols)] =
              Cell{static_cast<uint8_t>(rnd(256)), static_cast<uint8_t>(rnd(256))};
        }
        break;
      case 2:  // a row of text, as typing
        // Only characters change; the cells keep their attributes.
        for (int c = rnd(kCols), n = rnd(12); n > 0 && c < kCols; --n, ++c) {
          g[cursor.row][c].ch = static_cast<uint8_t>('a' + rnd(26));
        }
        break;
      case 3:
        cursor = rnd(2) ? CursorState{true, rnd(kRows), rnd(kCols)} : CursorState{};
        break;
      case 4:
        // The writer forgets what it sent in one in eight of these frames, which exercises a full
        // redraw.
        if (rnd(8) == 0) out.Invalidate();
        break;
    }
    out.Frame(g, cursor, &bytes);
    vt.Write(bytes);
    // Cleared so that each frame's bytes are written to the terminal only once.
    bytes.clear();
    ASSERT_TRUE(Matches(vt, g, cursor)) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AnsiOutputVtermTest,
                         ::testing::Values(Mode{ColorMode::kAnsi16, 25, 80},
                                           Mode{ColorMode::kTrueColor, 25, 80},
                                           Mode{ColorMode::kAnsi16, 30, 100},
                                           Mode{ColorMode::kTrueColor, 40, 132}),
                         [](const auto& info) {
                           // Gives each case a readable name, for example "TrueColor132x40".
                           return std::string(info.param.mode == ColorMode::kTrueColor
                                                  ? "TrueColor"
                                                  : "Ansi16") +
                                  std::to_string(info.param.cols) + "x" +
                                  std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace billhour::e2e
