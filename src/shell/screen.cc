/*
 * Implements ScreenLayer as a stack of open screens over one shared character grid. Open copies a
 * ScreenDef, saves the cells under its window and the cursor, paints colour areas and then texts
 * and fields, and pushes it. Close writes the saved cells and cursor back and pops. Field and
 * display operations act only on the top screen and move values through each element's format and
 * store callbacks. Key reads go through Impl::ReadKey, which answers Ctrl-Break with the Program
 * Stop box.
 */
#include "shell/screen.h"

#include <algorithm>
#include <cstdlib>

#include "shell/keys.h"
#include "shell/program_stop.h"
#include "shell/screen_impl.h"

namespace billhour {

// ---------------------------------------------------------------------------
// ScreenDef

bool IsField(const Element& e) {
  // Only these five kinds are numbered as fields; texts, colour areas and display fields are not.
  return std::holds_alternative<EntryField>(e) ||
         std::holds_alternative<InvisibleField>(e) ||
         std::holds_alternative<MenuField>(e) ||
         std::holds_alternative<PauseField>(e) ||
         std::holds_alternative<HighlightBar>(e);
}

// Field numbers are 1-based counts of fields up to and including id. For elements [text, entry,
// display, menu], id 3 is field 2, and ids 0 and 2 give 0.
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

namespace {

// Position and size of an element relative to its screen (1-based).
struct Box {
  // cols defaults to 0 so that invisible fields have no width.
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
          // An empty menu yields a box of zero size.
          if (x.items.empty()) return {1, 1, 0, 0};
          int top = x.items[0].row, bottom = top, left = x.items[0].col,
              right = left;
          for (const MenuItem& it : x.items) {
            top = std::min(top, it.row);
            bottom = std::max(bottom, it.row);
            left = std::min(left, it.col);
            // right is one past the end of the furthest-reaching item, so right - left is the
            // width. Items "Add" at column 5 and "Quit" at column 12 give right 16 and width 11.
            right = std::max(right, it.col + static_cast<int>(it.text.size()));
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

}  // namespace

// ---------------------------------------------------------------------------
// Drawing

void ScreenLayer::Impl::ProgramStop(std::string_view message) {
  // The throw means a quit answer never returns to the caller, even if the handler returns.
  if (RunProgramStop(grid, *term, message) == StopAnswer::kQuit) {
    on_quit();
    throw ProgramQuit{kExitDone};  // the handler must not return
  }
  // On continue, RunProgramStop has already restored the grid. Present sends it to the terminal
  // again with the layer's own cursor, which brings the cursor back.
  Present();
}

// The grid is presented before every read, so the terminal shows the latest drawing. Break, resize
// and Ctrl-Q are handled inside the loop and never returned, and last_key only records keys that
// are returned.
int ScreenLayer::Impl::ReadKey() {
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

void ScreenLayer::Impl::DrawEntry(Screen& s, ElementId id,
                                  const std::string& text, bool editing) {
  const auto& e = std::get<EntryField>(s.def.elements[id]);
  // While editing, the field's highlight colour is used; otherwise it is the colour recorded for
  // the element when the screen was opened.
  uint8_t a = editing ? Highlight(e.highlight) : Colour(s.attr[id]);
  PutText(s.AbsRow(e.row), s.AbsCol(e.col), Fit(text, e.width), a);
}

void ScreenLayer::Impl::DrawDisplay(Screen& s, ElementId id) {
  const auto& e = std::get<DisplayField>(s.def.elements[id]);
  PutText(s.AbsRow(e.row), s.AbsCol(e.col), Fit(s.shown[id], e.width),
          Colour(s.attr[id]));
}

void ScreenLayer::Impl::DrawMenu(Screen& s, ElementId id, int highlighted) {
  const auto& m = std::get<MenuField>(s.def.elements[id]);
  for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
    const MenuItem& it = m.items[i];
    uint8_t a = i == highlighted ? Highlight(m.highlight) : Colour(s.attr[id]);
    PutText(s.AbsRow(it.row), s.AbsCol(it.col), it.text, a);
  }
}

// field is 1-based. A field without a format shows blanks of its width. has_text is set so that
// StoreFields will hand this text to the binding's store.
void ScreenLayer::Impl::ShowEntry(Screen& s, int field) {
  FieldState& st = s.fields[field - 1];
  const auto& e = std::get<EntryField>(s.def.elements[st.element]);
  st.text = Fit(e.binding.format ? e.binding.format() : std::string(), e.width);
  st.has_text = true;
  DrawEntry(s, st.element, st.text, false);
}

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
  // top and left are the origin that AbsRow and AbsCol apply to element positions. An absolute
  // screen's elements use display coordinates while its window still follows def.row and def.col.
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

  // A drawn_over screen keeps the cells beneath it; otherwise the window is blanked in its base
  // colour.
  if (!def.drawn_over) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) m.Put(r, c, ' ', m.Colour(def.base_attr));
  }

  const int count = static_cast<int>(def.elements.size());
  // Every element starts with the base colour, and fields overwrite their entry below.
  s->attr.assign(count, def.base_attr);
  s->shown.assign(count, std::string());

  // Colour areas first, in order.
  for (const Element& e : def.elements) {
    const auto* a = std::get_if<ColourArea>(&e);
    if (a == nullptr || a->mode == ColourArea::Mode::kKeepCells) continue;
    for (int r = 0; r < a->rows; ++r) {
      for (int c = 0; c < a->cols; ++c) {
        // At returns null off the grid, so cells outside the display are skipped.
        Cell* cell = m.At(s->AbsRow(a->row + r), s->AbsCol(a->col + c));
        if (cell == nullptr) continue;
        // kBlank also clears the characters, while other painting modes only recolour.
        if (a->mode == ColourArea::Mode::kBlank) cell->ch = ' ';
        cell->attr = m.Colour(a->attr);
      }
    }
  }
  // Then texts and fields, in order.
  for (int id = 0; id < count; ++id) {
    const Element& e = def.elements[id];
    // The position in fields plus one is the field number, matching FieldNumber.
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
              if (x.attr)
                m.Put(r, c + static_cast<int>(i), ch, m.Colour(*x.attr));
              else
                m.PutKeep(r, c + static_cast<int>(i), ch);
            }
          } else if constexpr (std::is_same_v<T, DisplayField> ||
                               std::is_same_v<T, EntryField>) {
            int r = s->AbsRow(x.row), c = s->AbsCol(x.col);
            // Without an explicit attribute, a field takes the colour already at its first cell,
            // and that colour is kept for later redraws.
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
  // Menus are drawn after the push, with no item highlighted.
  m.stack.push_back(std::move(s));
  Impl::Screen& top = *m.stack.back();
  for (int id = 0; id < count; ++id)
    if (std::holds_alternative<MenuField>(def.elements[id]))
      m.DrawMenu(top, id, -1);
  m.Present();
}

// With no open screen this does nothing. Otherwise it restores the cells in the same row-major
// order they were saved.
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

// A negative depth closes every screen.
void ScreenLayer::CloseTo(int depth) {
  while (Depth() > std::max(0, depth)) Close();
}

int ScreenLayer::Depth() const { return static_cast<int>(impl_->stack.size()); }

// The depth is recorded before Open, so the destructor also closes any screens opened above this
// one that are still open.
ScreenLayer::Window::Window(ScreenLayer& layer, const ScreenDef& def)
    : layer_(layer), depth_(layer.Depth()) {
  layer_.Open(def);
}

ScreenLayer::Window::~Window() { layer_.CloseTo(depth_); }

// Takes 1-based coordinates, stores them 0-based and makes the cursor visible.
void ScreenLayer::PlaceCursor(int row, int col) {
  impl_->cursor = CursorState{true, row - 1, col - 1};
}

void ScreenLayer::HideCursor() { impl_->cursor.visible = false; }

// Entry and menu fields are redrawn through the range form, and then every display field with a
// format is refreshed.
void ScreenLayer::ShowFields() {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr) return;
  ShowFields(1, static_cast<int>(s->fields.size()));
  for (int id = 0; id < static_cast<int>(s->def.elements.size()); ++id) {
    const auto* d = std::get_if<DisplayField>(&s->def.elements[id]);
    if (d != nullptr && d->binding.format) ShowDisplay(id);
  }
}

// The range is clamped to 1..field count, so parts outside it are ignored and first > last does
// nothing.
void ScreenLayer::ShowFields(int first, int last) {
  Impl::Screen* s = impl_->Top();
  if (s == nullptr) return;
  first = std::max(1, first);
  last = std::min(last, static_cast<int>(s->fields.size()));
  for (int f = first; f <= last; ++f) {
    const Element& e = s->def.elements[s->fields[f - 1].element];
    if (std::holds_alternative<EntryField>(e))
      impl_->ShowEntry(*s, f);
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
    // Only entry fields that have been shown are stored, so a field never shown does not hand
    // empty text to its store.
    if (e != nullptr && st.has_text && e->binding.store)
      e->binding.store(st.text);
    const auto* menu = std::get_if<MenuField>(&el);
    // A non-negative menu_highlight marks a chosen item. Resetting it to -1 stops a later call
    // from storing the same choice again.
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
  // The fitted text is kept so that DisplayText returns exactly what is on screen.
  s->shown[id] = Impl::Fit(std::string(text), d->width);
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

// shown has one slot per element, and slots of non-display elements stay empty.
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

// This form writes characters only and keeps each cell's existing colour.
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

// Only characters are blanked and colours are kept; with no arguments it covers the whole display.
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
  // The background is bits 4-6 of the attribute, so 0x4F gives 4 and bit 7 is excluded.
  return (impl_->AttrAt(row, col) >> 4) & 7;
}

// Positive lines moves content up: row r takes row r + n, and the last n rows are blanked.
// Negative moves it down, copying from the bottom up so that no source row is overwritten before
// it is copied. For rows = 5 and lines = 2, the first three rows take the last three and the last
// two are blanked. Nothing is presented.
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
  // When |lines| is rows or more, the whole area is blanked.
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
  // Row and column are converted to absolute positions, while height and width are sizes and are
  // returned as they are.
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

// Returns -1 when there is no open screen or no such field.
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

// TakeBreak consumes a pending break, so one press shows the box once and no key is read.
void ScreenLayer::CheckBreak() {
  if (impl_->term->TakeBreak()) impl_->ProgramStop("Ctrl-Break");
}

// Break and resize keys are read and handled, and the peek is then repeated. Any other result from
// PeekKey is returned with the key left unread.
int ScreenLayer::KeyWaiting() {
  for (;;) {
    int k = impl_->term->PeekKey();
    if (k != key::kCtrlBreak && k != key::kResize) return k;
    impl_->term->ReadKey();
    if (k == key::kCtrlBreak)
      impl_->ProgramStop("Ctrl-Break");
    else
      impl_->Present();
  }
}

// Goes through Impl::ReadKey, so Ctrl-Break, resize and Ctrl-Q never reach the caller.
int ScreenLayer::Ask() { return impl_->ReadKey(); }

void ScreenLayer::Present() { impl_->Present(); }

const Grid& ScreenLayer::grid() const { return impl_->grid; }

const Cell& ScreenLayer::CellAt(int row, int col) const {
  // Off-grid positions return a default cell instead of indexing outside the grid.
  static const Cell kOff{};
  if (!Impl::OnGrid(row, col)) return kOff;
  return impl_->grid[row - 1][col - 1];
}

}  // namespace billhour
