#include "shell/screen.h"

#include <algorithm>
#include <cassert>

#include "shell/keys.h"
#include "shell/program_stop.h"
#include "shell/text_editor.h"

namespace billhour {

// ---------------------------------------------------------------------------
// ScreenDef

bool IsField(const Element& e) {
  return std::holds_alternative<EntryField>(e) ||
         std::holds_alternative<InvisibleField>(e) ||
         std::holds_alternative<MenuField>(e) ||
         std::holds_alternative<PauseField>(e) ||
         std::holds_alternative<HighlightBar>(e);
}

int ScreenDef::FieldNumber(ElementId id) const {
  if (id < 0 || id >= static_cast<int>(elements.size())) return 0;
  if (!IsField(elements[id])) return 0;
  int n = 0;
  for (int i = 0; i <= id; ++i)
    if (IsField(elements[i])) ++n;
  return n;
}

int ScreenDef::FieldCount() const {
  int n = 0;
  for (const Element& e : elements)
    if (IsField(e)) ++n;
  return n;
}

int CentreOffset(int width, int length) {
  return std::max(0, (width - length + 1) / 2);
}

namespace {

constexpr int kToneHz = 150;
constexpr int kToneHundredths = 16;

std::string Fit(std::string s, int width) {
  if (width < 0) width = 0;
  s.resize(width, ' ');
  return s;
}

bool IsPrintable(int k) { return k >= 32 && k <= 255; }

int UpperAscii(int k) { return k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k; }

// Blank-padded comparison.
bool PaddedEqual(std::string_view a, std::string_view b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = i < a.size() ? a[i] : ' ';
    char y = i < b.size() ? b[i] : ' ';
    if (x != y) return false;
  }
  return true;
}

// Position and size of an element relative to its screen (1-based).
struct Box {
  int row = 1, col = 1, rows = 1, cols = 0;
};

Box BoxOf(const Element& e) {
  return std::visit(
      [](const auto& x) -> Box {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ColourArea>) {
          return {x.row, x.col, x.rows, x.cols};
        } else if constexpr (std::is_same_v<T, TextElement>) {
          return {x.row, x.col, 1, static_cast<int>(x.text.size())};
        } else if constexpr (std::is_same_v<T, DisplayField> ||
                             std::is_same_v<T, EntryField>) {
          return {x.row, x.col, 1, x.width};
        } else if constexpr (std::is_same_v<T, InvisibleField>) {
          return {x.row, x.col, 1, 0};
        } else if constexpr (std::is_same_v<T, MenuField>) {
          if (x.items.empty()) return {1, 1, 0, 0};
          int top = x.items[0].row, bottom = top, left = x.items[0].col,
              right = left;
          for (const MenuItem& it : x.items) {
            top = std::min(top, it.row);
            bottom = std::max(bottom, it.row);
            left = std::min(left, it.col);
            right = std::max(right,
                             it.col + static_cast<int>(it.text.size()));
          }
          return {top, left, bottom - top + 1, right - left};
        } else if constexpr (std::is_same_v<T, PauseField>) {
          return {x.row, x.col, 1, static_cast<int>(x.prompt.size())};
        } else {
          static_assert(std::is_same_v<T, HighlightBar>);
          return {x.row, x.col, x.rows, x.width};
        }
      },
      e);
}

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

}  // namespace

// ---------------------------------------------------------------------------
// Layer state

struct ScreenLayer::Impl {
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
    std::vector<FieldState> fields;   // index = field number - 1
    std::vector<uint8_t> attr;        // per element: resolved colour
    std::vector<std::string> shown;   // per element: display field text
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
    on_quit = [] { throw ProgramQuit{0}; };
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
  Cell* At(int r, int c) { return OnGrid(r, c) ? &grid[r - 1][c - 1] : nullptr; }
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

  void ProgramStop(std::string_view message) {
    if (RunProgramStop(grid, *term, message) == StopAnswer::kQuit) {
      on_quit();
      throw ProgramQuit{0};  // the handler must not return
    }
    Present();
  }

  // Waits for a key that a field or procedure can use; Ctrl-Break and
  // resizes are answered here.
  int ReadKey() {
    for (;;) {
      Present();
      int k = term->ReadKey();
      if (k == key::kCtrlBreak) {
        ProgramStop("Ctrl-Break");
        continue;
      }
      if (k == key::kResize) continue;
      if (k == key::kCtrlQ) {  // only the Program Stop box uses it
        Tone();
        continue;
      }
      last_key = k;
      return k;
    }
  }

  bool IsHot(int k) const {
    return std::find(hot_keys.begin(), hot_keys.end(), k) != hot_keys.end();
  }

  // --- Fields ----------------------------------------------------------------

  void DrawEntry(Screen& s, ElementId id, const std::string& text,
                 bool editing) {
    const auto& e = std::get<EntryField>(s.def.elements[id]);
    uint8_t a = editing ? Highlight(e.highlight) : Colour(s.attr[id]);
    PutText(s.AbsRow(e.row), s.AbsCol(e.col), Fit(text, e.width), a);
  }

  void DrawDisplay(Screen& s, ElementId id) {
    const auto& e = std::get<DisplayField>(s.def.elements[id]);
    PutText(s.AbsRow(e.row), s.AbsCol(e.col), Fit(s.shown[id], e.width),
            Colour(s.attr[id]));
  }

  void DrawMenu(Screen& s, ElementId id, int highlighted) {
    const auto& m = std::get<MenuField>(s.def.elements[id]);
    for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
      const MenuItem& it = m.items[i];
      uint8_t a = i == highlighted ? Highlight(m.highlight) : Colour(s.attr[id]);
      PutText(s.AbsRow(it.row), s.AbsCol(it.col), it.text, a);
    }
  }

  void ShowEntry(Screen& s, int field) {
    FieldState& st = s.fields[field - 1];
    const auto& e = std::get<EntryField>(s.def.elements[st.element]);
    st.text = Fit(e.binding.format ? e.binding.format() : std::string(),
                  e.width);
    st.has_text = true;
    DrawEntry(s, st.element, st.text, false);
  }

  Outcome RunEntry(Screen& s, int field) {
    FieldState& st = s.fields[field - 1];
    const ElementId id = st.element;
    const auto& e = std::get<EntryField>(s.def.elements[id]);

    auto finish = [&](std::string text) {
      if (e.left_justify) {
        size_t b = text.find_first_not_of(' ');
        text = b == std::string::npos ? std::string() : text.substr(b);
      }
      text = Fit(std::move(text), e.width);
      if (e.binding.store) e.binding.store(text);
      ShowEntry(s, field);
    };

    if (s.accept_all) {
      if (!st.has_text) ShowEntry(s, field);
      finish(st.text);
      return Outcome::kForward;
    }

    auto start_text = [&] {
      const auto& fmt =
          e.binding.format_for_edit ? e.binding.format_for_edit
                                    : e.binding.format;
      return Fit(fmt ? fmt() : std::string(), e.width);
    };
    std::unique_ptr<FieldEditor> editor;
    if (e.binding.make_editor) editor = e.binding.make_editor();
    if (editor == nullptr) editor = std::make_unique<TextEditor>(e.width);
    const bool saved_insert = insert_mode;
    if (e.insert) insert_mode = true;
    const CursorState saved_cursor = cursor;
    Undo leave([&] {
      if (e.insert) insert_mode = saved_insert;
      cursor = saved_cursor;
    });

    editor->Begin(start_text(), &insert_mode);
    for (;;) {
      DrawEntry(s, id, editor->text(), true);
      int col = std::min(kCols, s.AbsCol(e.col) + editor->cursor());
      cursor = CursorState{true, s.AbsRow(e.row) - 1, col - 1};
      int k = ReadKey();
      if (IsHot(k)) {
        st.text = Fit(editor->text(), e.width);
        st.has_text = true;
        DrawEntry(s, id, st.text, false);
        return Outcome::kHot;
      }
      if (e.upper_case) k = UpperAscii(k);
      switch (editor->Key(k)) {
        case EditResult::kHandled:
          break;
        case EditResult::kRefused:
          Tone();
          break;
        case EditResult::kComplete:
          finish(editor->text());
            return Outcome::kForward;
        case EditResult::kBackward:
          ShowEntry(s, field);
            return Outcome::kBackward;
        case EditResult::kRevert:
          editor->Begin(start_text(), &insert_mode);
          break;
      }
    }
  }

  static int FindMenuStart(const MenuField& m) {
    if (!m.variable.format) return 0;
    std::string v = m.variable.format();
    for (int i = 0; i < static_cast<int>(m.items.size()); ++i)
      if (PaddedEqual(m.items[i].text, v)) return i;
    return 0;
  }

  // Nearest item above (dir -1) or below (+1) by screen position; -1 when
  // none.
  static int MenuNeighbour(const MenuField& m, int cur, int dir) {
    const MenuItem& c = m.items[cur];
    int best = -1;
    for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
      const MenuItem& it = m.items[i];
      if ((it.row - c.row) * dir <= 0) continue;
      if (best < 0) {
        best = i;
        continue;
      }
      const MenuItem& b = m.items[best];
      int d_it = std::abs(it.row - c.row), d_b = std::abs(b.row - c.row);
      if (d_it < d_b ||
          (d_it == d_b && std::abs(it.col - c.col) < std::abs(b.col - c.col)))
        best = i;
    }
    return best;
  }

  static int FirstLetter(const std::string& text) {
    for (char ch : text)
      if (ch != ' ') return UpperAscii(static_cast<unsigned char>(ch));
    return -1;
  }

  Outcome RunMenu(Screen& s, int field) {
    const ElementId id = s.fields[field - 1].element;
    const auto& m = std::get<MenuField>(s.def.elements[id]);
    const int n = static_cast<int>(m.items.size());
    if (n == 0) return Outcome::kForward;
    int cur = FindMenuStart(m);
    s.fields[field - 1].menu_highlight = -1;
    auto choose = [&] {
      if (m.variable.store) m.variable.store(m.items[cur].text);
      chosen = cur + 1;
      DrawMenu(s, id, -1);
      return Outcome::kForward;
    };
    if (s.accept_all) return choose();
    for (;;) {
      DrawMenu(s, id, cur);
      int k = ReadKey();
      if (IsHot(k)) {
        s.fields[field - 1].menu_highlight = cur;
        DrawMenu(s, id, -1);
        return Outcome::kHot;
      }
      switch (k) {
        case key::kEnter:
          return choose();
        case key::kDown: {
          int next = MenuNeighbour(m, cur, +1);
          if (next < 0) return choose();
          cur = next;
          break;
        }
        case key::kUp: {
          int prev = MenuNeighbour(m, cur, -1);
          if (prev < 0) {
            DrawMenu(s, id, -1);
            return Outcome::kBackward;
          }
          cur = prev;
          break;
        }
        case key::kEsc:
          DrawMenu(s, id, -1);
          return Outcome::kBackward;
        case key::kHome:
          cur = 0;
          break;
        case key::kEnd:
          cur = n - 1;
          break;
        case key::kTab:
          if (cur + 1 < n) ++cur;
          else if (m.wrap) cur = 0;
          else Tone();
          break;
        case key::kShiftTab:
          if (cur > 0) --cur;
          else if (m.wrap) cur = n - 1;
          else Tone();
          break;
        default: {
          bool moved = false;
          if (IsPrintable(k) && k != ' ') {
            for (int step = 1; step <= n; ++step) {
              int i = (cur + step) % n;
              if (FirstLetter(m.items[i].text) == UpperAscii(k)) {
                cur = i;
                moved = true;
                break;
              }
            }
          }
          if (!moved) Tone();
          break;
        }
      }
    }
  }

  Outcome RunPause(Screen& s, int field) {
    if (s.accept_all) return Outcome::kForward;
    const ElementId id = s.fields[field - 1].element;
    const auto& p = std::get<PauseField>(s.def.elements[id]);
    const int row = s.AbsRow(p.row), col = s.AbsCol(p.col);
    std::vector<Cell> under;
    for (size_t i = 0; i < p.prompt.size(); ++i) {
      const Cell* c = At(row, col + static_cast<int>(i));
      under.push_back(c ? *c : Cell{});
    }
    PutText(row, col, p.prompt, Colour(s.attr[id]));
    int k;
    {
      Undo remove_prompt([&] {
        for (size_t i = 0; i < under.size(); ++i)
          if (Cell* c = At(row, col + static_cast<int>(i))) *c = under[i];
      });
      k = ReadKey();
    }
    if (IsHot(k)) return Outcome::kHot;
    if (k == key::kEsc || k == key::kUp) return Outcome::kBackward;
    return Outcome::kForward;
  }

  bool BarLineBlank(const Screen& s, const HighlightBar& b, int line) const {
    const int row = s.AbsRow(b.row + line - 1);
    for (int i = 0; i < b.width; ++i) {
      int c = s.AbsCol(b.col) + i;
      if (!OnGrid(row, c)) continue;
      uint8_t ch = grid[row - 1][c - 1].ch;
      if (ch != ' ' && ch != 0 && ch != 0xFF) return false;
    }
    return true;
  }

  Outcome RunBar(Screen& s, int field) {
    const ElementId id = s.fields[field - 1].element;
    const auto& b = std::get<HighlightBar>(s.def.elements[id]);
    const int n = b.rows;
    int local = 1;
    int* var = b.bar_row != nullptr ? b.bar_row : &local;
    int pos = *var;
    if (pos < 1 || pos > n) pos = 1;
    if (BarLineBlank(s, b, pos)) {
      pos = 0;
      for (int line = 1; line <= n; ++line) {
        if (!BarLineBlank(s, b, line)) {
          pos = line;
          break;
        }
      }
      if (pos == 0) return Outcome::kForward;  // nothing to stand on
    }
    if (s.accept_all) {
      *var = pos;
      chosen = pos;
      return Outcome::kForward;
    }
    // Steps the bar by `dir` over blank lines. Returns the new line, or 0
    // when the step runs off the edge (*edge then holds the line reached).
    auto step = [&](int from, int dir, int* edge) {
      int c = from;
      for (;;) {
        if ((dir > 0 && c >= n) || (dir < 0 && c <= 1)) {
          *edge = c;
          return 0;
        }
        c += dir;
        if (!BarLineBlank(s, b, c)) return c;
      }
    };
    for (;;) {
      const int row = s.AbsRow(b.row + pos - 1);
      std::vector<uint8_t> attrs;
      for (int i = 0; i < b.width; ++i) {
        Cell* c = At(row, s.AbsCol(b.col) + i);
        attrs.push_back(c ? c->attr : 0);
        if (c) c->attr = Highlight(b.bar_attr);
      }
      int k;
      {
        Undo restore_line([&] {
          for (int i = 0; i < b.width; ++i)
            if (Cell* c = At(row, s.AbsCol(b.col) + i)) c->attr = attrs[i];
        });
        k = ReadKey();
      }

      if (IsHot(k)) {
        *var = pos;
        return Outcome::kHot;
      }
      int edge = 0;
      switch (k) {
        case key::kUp:
        case key::kDown:
        case key::kTab:
        case key::kRight: {
          int dir = k == key::kUp ? -1 : +1;
          int next = step(pos, dir, &edge);
          if (next == 0) {
            *var = edge;
            return Outcome::kForward;  // left at the edge, nothing chosen
          }
          pos = next;
          break;
        }
        case key::kShiftTab:
        case key::kLeft: {
          int next = step(pos, -1, &edge);
          if (next == 0) return Outcome::kBackward;
          pos = next;
          break;
        }
        case key::kHome:
          pos = BarLineBlank(s, b, 1) ? step(1, +1, &edge) : 1;
          if (pos == 0) pos = edge;  // cannot happen: some line shows
          break;
        case key::kEnd:
          pos = BarLineBlank(s, b, n) ? step(n, -1, &edge) : n;
          if (pos == 0) pos = edge;
          break;
        case key::kEsc:
          return Outcome::kBackward;
        case key::kEnter:
        case key::kBackspace:
        case key::kPgUp:
        case key::kPgDn:
        case key::kIns:
        case key::kDel:
        case key::kCtrlPgUp:
        case key::kCtrlPgDn:
          *var = pos;
          chosen = pos;
          return Outcome::kForward;
        default:
          if (IsPrintable(k)) {
            *var = pos;
            chosen = pos;
            return Outcome::kForward;
          }
          Tone();
          break;
      }
    }
  }

  Outcome RunField(Screen& s, int field) {
    FieldState& st = s.fields[field - 1];
    const Element& e = s.def.elements[st.element];
    if (std::holds_alternative<InvisibleField>(e)) return Outcome::kForward;
    st.visited = true;
    if (std::holds_alternative<EntryField>(e)) return RunEntry(s, field);
    if (std::holds_alternative<MenuField>(e)) return RunMenu(s, field);
    if (std::holds_alternative<PauseField>(e)) return RunPause(s, field);
    return RunBar(s, field);
  }

  int PreviousVisited(const Screen& s, int field) const {
    for (int f = field - 1; f >= 1; --f) {
      const FieldState& st = s.fields[f - 1];
      if (st.visited &&
          !std::holds_alternative<InvisibleField>(s.def.elements[st.element]))
        return f;
    }
    return 1;
  }
};

// ---------------------------------------------------------------------------

ScreenLayer::ScreenLayer(Terminal* terminal)
    : impl_(std::make_unique<Impl>(terminal)) {}

ScreenLayer::~ScreenLayer() = default;

void ScreenLayer::SetQuitHandler(std::function<void()> on_quit) {
  impl_->on_quit = std::move(on_quit);
}

void ScreenLayer::Open(const ScreenDef& def) {
  Impl& m = *impl_;
  auto s = std::make_unique<Impl::Screen>();
  s->def = def;
  if (def.absolute) {
    s->top = 1;
    s->left = 1;
  } else {
    s->top = def.row;
    s->left = def.col;
  }
  // Window rectangle, clipped to the display.
  int r0 = std::max(1, def.row), c0 = std::max(1, def.col);
  int r1 = std::min(kRows, def.row + def.rows - 1);
  int c1 = std::min(kCols, def.col + def.cols - 1);
  s->win_row = r0;
  s->win_col = c0;
  s->win_rows = std::max(0, r1 - r0 + 1);
  s->win_cols = std::max(0, c1 - c0 + 1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) s->saved.push_back(m.grid[r - 1][c - 1]);
  s->saved_cursor = m.cursor;

  if (!def.drawn_over) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) m.Put(r, c, ' ', m.Colour(def.base_attr));
  }

  const int count = static_cast<int>(def.elements.size());
  s->attr.assign(count, def.base_attr);
  s->shown.assign(count, std::string());

  // Colour areas first, in order.
  for (const Element& e : def.elements) {
    const auto* a = std::get_if<ColourArea>(&e);
    if (a == nullptr || a->mode == ColourArea::Mode::kKeepCells) continue;
    for (int r = 0; r < a->rows; ++r) {
      for (int c = 0; c < a->cols; ++c) {
        Cell* cell = m.At(s->AbsRow(a->row + r), s->AbsCol(a->col + c));
        if (cell == nullptr) continue;
        if (a->mode == ColourArea::Mode::kBlank) cell->ch = ' ';
        cell->attr = m.Colour(a->attr);
      }
    }
  }
  // Then texts and fields, in order.
  for (int id = 0; id < count; ++id) {
    const Element& e = def.elements[id];
    if (IsField(e)) {
      Impl::FieldState st;
      st.element = id;
      s->fields.push_back(st);
    }
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, TextElement>) {
            int r = s->AbsRow(x.row), c = s->AbsCol(x.col);
            for (size_t i = 0; i < x.text.size(); ++i) {
              auto ch = static_cast<uint8_t>(x.text[i]);
              if (x.attr) m.Put(r, c + static_cast<int>(i), ch, m.Colour(*x.attr));
              else m.PutKeep(r, c + static_cast<int>(i), ch);
            }
          } else if constexpr (std::is_same_v<T, DisplayField> ||
                               std::is_same_v<T, EntryField>) {
            int r = s->AbsRow(x.row), c = s->AbsCol(x.col);
            s->attr[id] = x.attr ? *x.attr : m.AttrAt(r, c);
            m.PutText(r, c, std::string(std::max(0, x.width), ' '),
                      m.Colour(s->attr[id]));
          } else if constexpr (std::is_same_v<T, MenuField>) {
            if (!x.items.empty()) {
              s->attr[id] = x.attr ? *x.attr
                                   : m.AttrAt(s->AbsRow(x.items[0].row),
                                              s->AbsCol(x.items[0].col));
            }
          } else if constexpr (std::is_same_v<T, PauseField>) {
            s->attr[id] =
                x.attr ? *x.attr : m.AttrAt(s->AbsRow(x.row), s->AbsCol(x.col));
          }
        },
        e);
  }
  m.stack.push_back(std::move(s));
  Impl::Screen& top = *m.stack.back();
  for (int id = 0; id < count; ++id)
    if (std::holds_alternative<MenuField>(def.elements[id]))
      m.DrawMenu(top, id, -1);
  m.Present();
}

void ScreenLayer::Close() {
  Impl& m = *impl_;
  if (m.stack.empty()) return;
  Impl::Screen& s = *m.stack.back();
  size_t i = 0;
  for (int r = s.win_row; r < s.win_row + s.win_rows; ++r)
    for (int c = s.win_col; c < s.win_col + s.win_cols; ++c)
      m.grid[r - 1][c - 1] = s.saved[i++];
  m.cursor = s.saved_cursor;
  m.stack.pop_back();
  m.Present();
}

void ScreenLayer::CloseTo(int depth) {
  while (Depth() > std::max(0, depth)) Close();
}

int ScreenLayer::Depth() const { return static_cast<int>(impl_->stack.size()); }

ScreenLayer::Window::Window(ScreenLayer& layer, const ScreenDef& def)
    : layer_(layer), depth_(layer.Depth()) {
  layer_.Open(def);
}

ScreenLayer::Window::~Window() { layer_.CloseTo(depth_); }

void ScreenLayer::PlaceCursor(int row, int col) {
  impl_->cursor = CursorState{true, row - 1, col - 1};
}

void ScreenLayer::HideCursor() { impl_->cursor.visible = false; }

void ScreenLayer::ShowFields() {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr) return;
  ShowFields(1, static_cast<int>(s->fields.size()));
  for (int id = 0; id < static_cast<int>(s->def.elements.size()); ++id) {
    const auto* d = std::get_if<DisplayField>(&s->def.elements[id]);
    if (d != nullptr && d->binding.format) ShowDisplay(id);
  }
}

void ScreenLayer::ShowFields(int first, int last) {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr) return;
  first = std::max(1, first);
  last = std::min(last, static_cast<int>(s->fields.size()));
  for (int f = first; f <= last; ++f) {
    const Element& e = s->def.elements[s->fields[f - 1].element];
    if (std::holds_alternative<EntryField>(e)) impl_->ShowEntry(*s, f);
    else if (std::holds_alternative<MenuField>(e))
      impl_->DrawMenu(*s, s->fields[f - 1].element, -1);
  }
}

void ScreenLayer::StoreFields() {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr) return;
  StoreFields(1, static_cast<int>(s->fields.size()));
}

void ScreenLayer::StoreFields(int first, int last) {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr) return;
  first = std::max(1, first);
  last = std::min(last, static_cast<int>(s->fields.size()));
  for (int f = first; f <= last; ++f) {
    Impl::FieldState& st = s->fields[f - 1];
    const Element& el = s->def.elements[st.element];
    const auto* e = std::get_if<EntryField>(&el);
    if (e != nullptr && st.has_text && e->binding.store) e->binding.store(st.text);
    const auto* menu = std::get_if<MenuField>(&el);
    if (menu != nullptr && st.menu_highlight >= 0) {
      if (menu->variable.store)
        menu->variable.store(menu->items[st.menu_highlight].text);
      st.menu_highlight = -1;
    }
  }
}

void ScreenLayer::SetDisplay(ElementId id, std::string_view text) {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr || id < 0 || id >= static_cast<int>(s->def.elements.size()))
    return;
  const auto* d = std::get_if<DisplayField>(&s->def.elements[id]);
  if (d == nullptr) return;
  s->shown[id] = Fit(std::string(text), d->width);
  impl_->DrawDisplay(*s, id);
}

void ScreenLayer::ShowDisplay(ElementId id) {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr || id < 0 || id >= static_cast<int>(s->def.elements.size()))
    return;
  const auto* d = std::get_if<DisplayField>(&s->def.elements[id]);
  if (d == nullptr || !d->binding.format) return;
  SetDisplay(id, d->binding.format());
}

std::string ScreenLayer::DisplayText(ElementId id) const {
  const Impl::Screen* s = impl_->Top();
  if (s == nullptr || id < 0 || id >= static_cast<int>(s->shown.size()))
    return "";
  return s->shown[id];
}

std::string ScreenLayer::FieldText(int field) const {
  const Impl::Screen* s = impl_->Top();
  if (s == nullptr || field < 1 || field > static_cast<int>(s->fields.size()))
    return "";
  return s->fields[field - 1].text;
}

void ScreenLayer::HotKey(int key) { impl_->hot_keys.push_back(key); }
void ScreenLayer::ClearHotKeys() { impl_->hot_keys.clear(); }

void ScreenLayer::Accept() {
  Impl& m = *impl_;
  Impl::Screen* s = m.Top();
  m.chosen = 0;
  if (s == nullptr || s->fields.empty()) return;
  const int count = static_cast<int>(s->fields.size());
  int f = std::clamp(s->pending, 1, count);
  for (;;) {
    const Outcome outcome = m.RunField(*s, f);
    if (outcome != Outcome::kBackward) m.Present();
    switch (outcome) {
      case Outcome::kForward:
        s->ended = f;
        s->pending = std::min(f + 1, count);
        if (s->accept_all && f == count) s->accept_all = false;
        return;
      case Outcome::kHot:
        m.chosen = 0;
        s->ended = f;
        s->pending = f;
        return;
      case Outcome::kBackward:
        m.chosen = 0;
        f = m.PreviousVisited(*s, f);
        break;
    }
  }
}

int ScreenLayer::EndedField() const {
  const Impl::Screen* s = impl_->Top();
  return s ? s->ended : 0;
}

int ScreenLayer::LastKey() const { return impl_->last_key; }
int ScreenLayer::ChosenItem() const { return impl_->chosen; }

void ScreenLayer::GotoField(int field) {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr || s->fields.empty()) return;
  const int count = static_cast<int>(s->fields.size());
  field = std::clamp(field, 1, count);
  if (field == s->ended) s->accept_all = false;
  for (int f = s->ended + 1; f < field; ++f) s->fields[f - 1].visited = false;
  s->pending = field;
}

void ScreenLayer::GotoCurrentField() { GotoField(EndedField()); }
void ScreenLayer::GotoPreviousField() { GotoField(EndedField() - 1); }
void ScreenLayer::GotoNextField() { GotoField(EndedField() + 1); }

void ScreenLayer::AcceptAll() {
  if (Impl::Screen* s = impl_->Top()) s->accept_all = true;
  impl_->last_key = 0;
}

bool ScreenLayer::AcceptingAll() const {
  const Impl::Screen* s = impl_->Top();
  return s != nullptr && s->accept_all;
}

int ScreenLayer::PendingField() const {
  const Impl::Screen* s = impl_->Top();
  return s ? s->pending : 0;
}

void ScreenLayer::WriteText(int row, int col, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    impl_->PutKeep(row, col + static_cast<int>(i),
                   static_cast<uint8_t>(text[i]));
  impl_->Present();
}

void ScreenLayer::WriteText(int row, int col, std::string_view text,
                            uint8_t attr) {
  impl_->PutText(row, col, text, impl_->Colour(attr));
  impl_->Present();
}

void ScreenLayer::ClearArea(int row, int col, int rows, int cols) {
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c) impl_->PutKeep(r, c, ' ');
  impl_->Present();
}

void ScreenLayer::ClearArea() { ClearArea(1, 1, kRows, kCols); }

void ScreenLayer::OverrideColour(int fg, int bg) {
  impl_->override_attr = Attr(fg, bg);
}

void ScreenLayer::OverrideColourOff() { impl_->override_attr.reset(); }

std::optional<uint8_t> ScreenLayer::ColourOverride() const {
  return impl_->override_attr;
}

void ScreenLayer::SetColourOverride(std::optional<uint8_t> attr) {
  impl_->override_attr = attr;
}

int ScreenLayer::BackColourAt(int row, int col) const {
  return (impl_->AttrAt(row, col) >> 4) & 7;
}

void ScreenLayer::ShiftLines(int row, int col, int rows, int cols, int lines) {
  Impl& m = *impl_;
  if (rows <= 0 || cols <= 0 || lines == 0) return;
  auto copy_line = [&](int to, int from) {
    for (int c = col; c < col + cols; ++c) {
      Cell* dst = m.At(to, c);
      const Cell* src = m.At(from, c);
      if (dst && src) *dst = *src;
    }
  };
  auto blank_line = [&](int r) {
    for (int c = col; c < col + cols; ++c) m.PutKeep(r, c, ' ');
  };
  const int n = std::min(std::abs(lines), rows);
  if (lines > 0) {
    for (int r = row; r < row + rows - n; ++r) copy_line(r, r + n);
    for (int r = row + rows - n; r < row + rows; ++r) blank_line(r);
  } else {
    for (int r = row + rows - 1; r >= row + n; --r) copy_line(r, r - n);
    for (int r = row; r < row + n; ++r) blank_line(r);
  }
}

int ScreenLayer::ElementRow(ElementId id) const {
  const Impl::Screen* s = impl_->Top();
  if (s == nullptr || id < 0 || id >= static_cast<int>(s->def.elements.size()))
    return 0;
  return s->AbsRow(BoxOf(s->def.elements[id]).row);
}

int ScreenLayer::ElementCol(ElementId id) const {
  const Impl::Screen* s = impl_->Top();
  if (s == nullptr || id < 0 || id >= static_cast<int>(s->def.elements.size()))
    return 0;
  return s->AbsCol(BoxOf(s->def.elements[id]).col);
}

int ScreenLayer::ElementHeight(ElementId id) const {
  const Impl::Screen* s = impl_->Top();
  if (s == nullptr || id < 0 || id >= static_cast<int>(s->def.elements.size()))
    return 0;
  return BoxOf(s->def.elements[id]).rows;
}

int ScreenLayer::ElementWidth(ElementId id) const {
  const Impl::Screen* s = impl_->Top();
  if (s == nullptr || id < 0 || id >= static_cast<int>(s->def.elements.size()))
    return 0;
  return BoxOf(s->def.elements[id]).cols;
}

ElementId ScreenLayer::FieldElement(int field) const {
  const Impl::Screen* s = impl_->Top();
  if (s == nullptr || field < 1 || field > static_cast<int>(s->fields.size()))
    return -1;
  return s->fields[field - 1].element;
}

void ScreenLayer::Tone() { impl_->Tone(); }

void ScreenLayer::Tone(int hz, int hundredths) {
  impl_->term->Beep(hz, hundredths);
}

void ScreenLayer::ProgramStop(std::string_view message) {
  impl_->ProgramStop(message);
}

void ScreenLayer::CheckBreak() {
  if (impl_->term->TakeBreak()) impl_->ProgramStop("Ctrl-Break");
}

int ScreenLayer::KeyWaiting() {
  for (;;) {
    int k = impl_->term->PeekKey();
    if (k != key::kCtrlBreak && k != key::kResize) return k;
    impl_->term->ReadKey();
    if (k == key::kCtrlBreak) impl_->ProgramStop("Ctrl-Break");
    else impl_->Present();
  }
}

int ScreenLayer::Ask() { return impl_->ReadKey(); }

void ScreenLayer::Present() { impl_->Present(); }

const Grid& ScreenLayer::grid() const { return impl_->grid; }

const Cell& ScreenLayer::CellAt(int row, int col) const {
  static const Cell kOff{};
  if (!Impl::OnGrid(row, col)) return kOff;
  return impl_->grid[row - 1][col - 1];
}

}  // namespace billhour
