// The screen layer's state, shared by its two halves: screen.cc (windows,
// drawing, display operations) and field_cycle.cc (Accept and the editing
// of each kind of field). Not for use outside the layer.
#ifndef BILLHOUR_SHELL_SCREEN_IMPL_H_
#define BILLHOUR_SHELL_SCREEN_IMPL_H_

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/exit_codes.h"
#include "shell/screen.h"

namespace billhour {

struct ScreenLayer::Impl {
  // The text cut or blank-padded to `width`.
  static std::string Fit(std::string s, int width) {
    if (width < 0) width = 0;
    s.resize(width, ' ');
    return s;
  }
  static bool IsPrintable(int k) { return k >= 32 && k <= 255; }
  static int UpperAscii(int k) {
    return k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k;
  }

  // How a field was left.
  enum class Outcome { kForward, kBackward, kHot };

  // Undoes a temporary change to the display when a wait ends, also when it
  // ends by an exception (a quit from the Program Stop box, a test script
  // running out).
  class Undo {
   public:
    explicit Undo(std::function<void()> f) : f_(std::move(f)) {}
    ~Undo() { f_(); }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

   private:
    std::function<void()> f_;
  };

  struct FieldState {
    ElementId element = 0;
    bool visited = false;
    bool has_text = false;  // entry fields: `text` holds what is shown
    std::string text;
    // Menu fields: the item highlighted when a hot key ended the field
    // (-1 none); StoreFields makes it the variable, so that accept-all
    // completes on it.
    int menu_highlight = -1;
  };

  struct Screen {
    ScreenDef def;
    int top = 1, left = 1;  // absolute origin of element positions
    int win_row = 1, win_col = 1, win_rows = 0, win_cols = 0;  // clipped
    std::vector<Cell> saved;
    CursorState saved_cursor;
    std::vector<FieldState> fields;  // index = field number - 1
    std::vector<uint8_t> attr;       // per element: resolved colour
    std::vector<std::string> shown;  // per element: display field text
    int pending = 1;
    int ended = 0;
    bool accept_all = false;

    int AbsRow(int r) const { return top + r - 1; }
    int AbsCol(int c) const { return left + c - 1; }
  };

  Terminal* term;
  Grid grid;
  CursorState cursor;
  std::vector<std::unique_ptr<Screen>> stack;
  std::vector<int> hot_keys;
  int last_key = 0;
  int chosen = 0;
  std::optional<uint8_t> override_attr;
  bool insert_mode = false;
  std::function<void()> on_quit;

  explicit Impl(Terminal* t) : term(t) {
    for (auto& row : grid) row.fill(Cell{});
    on_quit = [] { throw ProgramQuit{kExitDone}; };
  }

  Screen* Top() { return stack.empty() ? nullptr : stack.back().get(); }
  const Screen* Top() const {
    return stack.empty() ? nullptr : stack.back().get();
  }

  // --- Painting --------------------------------------------------------------

  uint8_t Colour(uint8_t a) const { return override_attr ? *override_attr : a; }
  uint8_t Highlight(uint8_t a) const {
    return override_attr ? ReverseAttr(*override_attr) : a;
  }
  static bool OnGrid(int r, int c) {
    return r >= 1 && r <= kRows && c >= 1 && c <= kCols;
  }
  Cell* At(int r, int c) {
    return OnGrid(r, c) ? &grid[r - 1][c - 1] : nullptr;
  }
  void Put(int r, int c, uint8_t ch, uint8_t attr) {
    if (Cell* cell = At(r, c)) *cell = Cell{ch, attr};
  }
  // Character only; the colour stays unless an override is in force.
  void PutKeep(int r, int c, uint8_t ch) {
    if (Cell* cell = At(r, c)) {
      cell->ch = ch;
      if (override_attr) cell->attr = *override_attr;
    }
  }
  void PutText(int r, int c, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i)
      Put(r, c + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
  }
  uint8_t AttrAt(int r, int c) const {
    return OnGrid(r, c) ? grid[r - 1][c - 1].attr : 0x07;
  }

  void Present() { term->Present(grid, cursor); }

  // --- Keys ------------------------------------------------------------------

  void Tone() { term->Beep(kToneHz, kToneHundredths); }

  bool IsHot(int k) const {
    return std::find(hot_keys.begin(), hot_keys.end(), k) != hot_keys.end();
  }

  // --- Drawing (screen.cc)
  // ----------------------------------------------------

  void ProgramStop(std::string_view message);
  // Waits for a key that a field or procedure can use; Ctrl-Break and
  // resizes are answered here.
  int ReadKey();
  void DrawEntry(Screen& s, ElementId id, const std::string& text,
                 bool editing);
  void DrawDisplay(Screen& s, ElementId id);
  void DrawMenu(Screen& s, ElementId id, int highlighted);
  // Shows an entry field's variable and takes it as the field's text.
  void ShowEntry(Screen& s, int field);

  // --- The field cycle (field_cycle.cc)
  // ----------------------------------------

  Outcome RunField(Screen& s, int field);
  Outcome RunEntry(Screen& s, int field);
  Outcome RunMenu(Screen& s, int field);
  Outcome RunPause(Screen& s, int field);
  Outcome RunBar(Screen& s, int field);
  bool BarLineBlank(const Screen& s, const HighlightBar& b, int line) const;
  // The nearest earlier field the user has been in, else field 1.
  int PreviousVisited(const Screen& s, int field) const;
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_SCREEN_IMPL_H_
