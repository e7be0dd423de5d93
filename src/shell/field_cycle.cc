// The field cycle: Accept, the movement between fields, and the editing of
// each kind of field (entry, menu, pause, highlight bar). The rules are
// those described at ScreenLayer::Accept in screen.h.
#include <algorithm>
#include <cstdlib>

#include "shell/keys.h"
#include "shell/screen_impl.h"
#include "shell/text_editor.h"

namespace billhour {
namespace {

// Blank-padded comparison.
bool PaddedEqual(std::string_view a, std::string_view b) {
  // Two strings are equal when the shorter one, padded with blanks to the longer one's length,
  // matches it. So "Yes" equals "Yes  " but not "Yes x", and two empty strings are equal.
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = i < a.size() ? a[i] : ' ';
    char y = i < b.size() ? b[i] : ' ';
    if (x != y) return false;
  }
  return true;
}

int FindMenuStart(const MenuField& m) {
  // With no format function there is no value to match, so the cursor starts on item 0.
  if (!m.variable.format) return 0;
  std::string v = m.variable.format();
  // The first item whose text matches the variable's formatted value, blank-padded, is where the
  // cursor starts. If nothing matches, it starts on item 0.
  for (int i = 0; i < static_cast<int>(m.items.size()); ++i)
    if (PaddedEqual(m.items[i].text, v)) return i;
  return 0;
}

// Nearest item above (dir -1) or below (+1) by screen position; -1 when
// none.
int MenuNeighbour(const MenuField& m, int cur, int dir) {
  const MenuItem& c = m.items[cur];
  int best = -1;
  for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
    const MenuItem& it = m.items[i];
    // Skips items on the current row and items on the wrong side. An item beside the current one
    // on the same row is never a neighbour.
    if ((it.row - c.row) * dir <= 0) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const MenuItem& b = m.items[best];
    // The smallest row distance wins, and a tie goes to the smaller column distance. From (5,10)
    // going down, items at (6,2) and (6,12) are both one row away, with column distances 8 and 2,
    // so (6,12) wins. On a full tie the earlier index stays.
    int d_it = std::abs(it.row - c.row), d_b = std::abs(b.row - c.row);
    if (d_it < d_b ||
        (d_it == d_b && std::abs(it.col - c.col) < std::abs(b.col - c.col)))
      best = i;
  }
  return best;
}

// Returns the first non-blank character, with ASCII lower case raised, so "  apple" gives 'A'. An
// empty or all-blank text gives -1, which matches no key.
int FirstLetter(const std::string& text) {
  for (char ch : text)
    if (ch != ' ')
      return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A'
                                    : static_cast<unsigned char>(ch);
  return -1;
}

}  // namespace

ScreenLayer::Impl::Outcome ScreenLayer::Impl::RunField(Screen& s, int field) {
  FieldState& st = s.fields[field - 1];
  const Element& e = s.def.elements[st.element];
  // An invisible field completes forward without being marked visited, so PreviousVisited never
  // steps back onto it.
  if (std::holds_alternative<InvisibleField>(e)) return Outcome::kForward;
  // The field is marked before it runs, so a backward move from a later field can return to it.
  st.visited = true;
  if (std::holds_alternative<EntryField>(e)) return RunEntry(s, field);
  if (std::holds_alternative<MenuField>(e)) return RunMenu(s, field);
  if (std::holds_alternative<PauseField>(e)) return RunPause(s, field);
  return RunBar(s, field);
}

ScreenLayer::Impl::Outcome ScreenLayer::Impl::RunEntry(Screen& s, int field) {
  FieldState& st = s.fields[field - 1];
  const ElementId id = st.element;
  const auto& e = std::get<EntryField>(s.def.elements[id]);

  // Trims leading blanks for left-justified fields (all blanks become empty), fits the text to the
  // width, stores it through the binding, then redraws the field.
  auto finish = [&](std::string text) {
    if (e.left_justify) {
      size_t b = text.find_first_not_of(' ');
      text = b == std::string::npos ? std::string() : text.substr(b);
    }
    text = Fit(std::move(text), e.width);
    if (e.binding.store) e.binding.store(text);
    ShowEntry(s, field);
  };

  // In accept-all mode no keys are read. The text kept by an earlier hot-key exit is stored; when
  // none was kept, the field is shown first.
  if (s.accept_all) {
    if (!st.has_text) ShowEntry(s, field);
    finish(st.text);
    return Outcome::kForward;
  }

  // Prefers format_for_edit over format and gives an empty text when neither is set. It runs again
  // on kRevert, so the editor restarts from the variable's current value.
  auto start_text = [&] {
    const auto& fmt = e.binding.format_for_edit ? e.binding.format_for_edit
                                                : e.binding.format;
    return Fit(fmt ? fmt() : std::string(), e.width);
  };
  std::unique_ptr<FieldEditor> editor;
  if (e.binding.make_editor) editor = e.binding.make_editor();
  // Used when the binding has no make_editor or make_editor returns null.
  if (editor == nullptr) editor = std::make_unique<TextEditor>(e.width);
  // Insert mode is forced on, and later restored, only for insert fields. A mode switch made by
  // the editor elsewhere carries on to the next field. The cursor is restored on every return
  // through the Undo.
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
    // The field's columns are 1-based and CursorState is 0-based, hence the -1s. The column is
    // clamped to kCols first.
    cursor = CursorState{true, s.AbsRow(e.row) - 1, col - 1};
    int k = ReadKey();
    // On a hot key the typed text is kept in st.text but not stored, so a later accept-all pass
    // can store it.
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
        // Leaving backward redraws from the variable, which discards the typed text.
        ShowEntry(s, field);
        return Outcome::kBackward;
      case EditResult::kRevert:
        editor->Begin(start_text(), &insert_mode);
        break;
    }
  }
}

ScreenLayer::Impl::Outcome ScreenLayer::Impl::RunMenu(Screen& s, int field) {
  const ElementId id = s.fields[field - 1].element;
  const auto& m = std::get<MenuField>(s.def.elements[id]);
  const int n = static_cast<int>(m.items.size());
  // An empty menu completes forward with chosen still 0.
  if (n == 0) return Outcome::kForward;
  int cur = FindMenuStart(m);
  // Only a hot-key exit sets menu_highlight. The start position always comes from FindMenuStart.
  s.fields[field - 1].menu_highlight = -1;
  // chosen is the 1-based item index.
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
        // Down from the lowest item chooses it, as Enter does.
        if (next < 0) return choose();
        cur = next;
        break;
      }
      case key::kUp: {
        int prev = MenuNeighbour(m, cur, -1);
        // Up from the topmost item leaves the field backward without storing.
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
      // Tab and Shift-Tab move in item order, not screen order. Past either end they wrap only
      // when m.wrap is set, and otherwise beep.
      case key::kTab:
        if (cur + 1 < n)
          ++cur;
        else if (m.wrap)
          cur = 0;
        else
          Tone();
        break;
      case key::kShiftTab:
        if (cur > 0)
          --cur;
        else if (m.wrap)
          cur = n - 1;
        else
          Tone();
        break;
      default: {
        bool moved = false;
        if (IsPrintable(k) && k != ' ') {
          // The search starts after cur and wraps, checking cur itself last, so repeating a letter
          // cycles through items with the same initial. With n=4 and cur=2 it checks 3, 0, 1, 2.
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

ScreenLayer::Impl::Outcome ScreenLayer::Impl::RunPause(Screen& s, int field) {
  // Accept-all passes a pause without showing its prompt.
  if (s.accept_all) return Outcome::kForward;
  const ElementId id = s.fields[field - 1].element;
  const auto& p = std::get<PauseField>(s.def.elements[id]);
  const int row = s.AbsRow(p.row), col = s.AbsCol(p.col);
  // Off-grid cells are saved as default Cells so the indices line up. The restore skips them
  // because At finds no cell there.
  std::vector<Cell> under;
  for (size_t i = 0; i < p.prompt.size(); ++i) {
    const Cell* c = At(row, col + static_cast<int>(i));
    under.push_back(c ? *c : Cell{});
  }
  PutText(row, col, p.prompt, Colour(s.attr[id]));
  int k;
  {
    // The prompt is removed as soon as the key is read, before any outcome is returned.
    Undo remove_prompt([&] {
      for (size_t i = 0; i < under.size(); ++i)
        if (Cell* c = At(row, col + static_cast<int>(i))) *c = under[i];
    });
    k = ReadKey();
  }
  if (IsHot(k)) return Outcome::kHot;
  if (k == key::kEsc || k == key::kUp) return Outcome::kBackward;
  // Any other key, Enter included, continues forward.
  return Outcome::kForward;
}

bool ScreenLayer::Impl::BarLineBlank(const Screen& s, const HighlightBar& b,
                                     int line) const {
  // line is 1-based within the bar. Off-grid cells are ignored, so a line wholly off the grid
  // counts as blank.
  const int row = s.AbsRow(b.row + line - 1);
  for (int i = 0; i < b.width; ++i) {
    int c = s.AbsCol(b.col) + i;
    if (!OnGrid(row, c)) continue;
    uint8_t ch = grid[row - 1][c - 1].ch;
    if (ch != ' ' && ch != 0 && ch != 0xFF) return false;
  }
  return true;
}

ScreenLayer::Impl::Outcome ScreenLayer::Impl::RunBar(Screen& s, int field) {
  const ElementId id = s.fields[field - 1].element;
  const auto& b = std::get<HighlightBar>(s.def.elements[id]);
  const int n = b.rows;
  int local = 1;
  // Without bar_row the position lives in a local starting at 1, so no position persists between
  // visits.
  int* var = b.bar_row != nullptr ? b.bar_row : &local;
  int pos = *var;
  if (pos < 1 || pos > n) pos = 1;
  // If the start line is blank, the first non-blank line from the top is used. If every line is
  // blank, the bar completes forward with chosen 0 and *var unchanged.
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
      // Off-grid cells record 0 so attrs keeps one entry per column.
      attrs.push_back(c ? c->attr : 0);
      if (c) c->attr = Highlight(b.bar_attr);
    }
    int k;
    {
      // The highlight shows only while a key is awaited. The old attributes come back before the
      // key is acted on.
      Undo restore_line([&] {
        for (int i = 0; i < b.width; ++i)
          if (Cell* c = At(row, s.AbsCol(b.col) + i)) c->attr = attrs[i];
      });
      k = ReadKey();
    }

    // A hot key keeps the position but leaves chosen at 0.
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
        // Tab and Right move down as Down does.
        int dir = k == key::kUp ? -1 : +1;
        int next = step(pos, dir, &edge);
        // Running off either edge completes forward with *var at the edge line and chosen 0.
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
        // Running off the top with Shift-Tab or Left goes backward and leaves *var unchanged.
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
      // Enter, the listed editing and paging keys, and any printable key choose the current line.
      // chosen is the 1-based bar line.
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

int ScreenLayer::Impl::PreviousVisited(const Screen& s, int field) const {
  // Searches downward for a visited, non-invisible field. With fields 1 to 4, where 3 is invisible
  // and 1 and 2 are visited, field 4 goes back to 2. With none found it returns 1.
  for (int f = field - 1; f >= 1; --f) {
    const FieldState& st = s.fields[f - 1];
    if (st.visited &&
        !std::holds_alternative<InvisibleField>(s.def.elements[st.element]))
      return f;
  }
  return 1;
}

// ---------------------------------------------------------------------------

void ScreenLayer::HotKey(int key) { impl_->hot_keys.push_back(key); }
void ScreenLayer::ClearHotKeys() { impl_->hot_keys.clear(); }

void ScreenLayer::Accept() {
  Impl& m = *impl_;
  Impl::Screen* s = m.Top();
  // Reset first so that a field that chooses nothing reports 0.
  m.chosen = 0;
  if (s == nullptr || s->fields.empty()) return;
  const int count = static_cast<int>(s->fields.size());
  // A pending value outside 1..count is clamped into range.
  int f = std::clamp(s->pending, 1, count);
  for (;;) {
    const Impl::Outcome outcome = m.RunField(*s, f);
    // Skipped on a backward outcome because another field runs at once.
    if (outcome != Impl::Outcome::kBackward) m.Present();
    switch (outcome) {
      case Impl::Outcome::kForward:
        s->ended = f;
        // pending stops at count, so after the last field the next Accept runs that field again.
        s->pending = std::min(f + 1, count);
        // Each Accept completes only one field, so the caller keeps calling Accept until the last
        // field clears the flag.
        if (s->accept_all && f == count) s->accept_all = false;
        return;
      case Impl::Outcome::kHot:
        m.chosen = 0;
        s->ended = f;
        // pending stays on the same field, so the next Accept re-enters it.
        s->pending = f;
        return;
      case Impl::Outcome::kBackward:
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
  // Going to the field that just ended stops accept-all.
  if (field == s->ended) s->accept_all = false;
  // Fields jumped over are marked unvisited so backward moves skip them. With ended 2 and target
  // 5, fields 3 and 4 are cleared. A jump backward clears nothing.
  for (int f = s->ended + 1; f < field; ++f) s->fields[f - 1].visited = false;
  s->pending = field;
}

void ScreenLayer::GotoCurrentField() { GotoField(EndedField()); }
// From field 1 the target 0 is clamped back to 1.
void ScreenLayer::GotoPreviousField() { GotoField(EndedField() - 1); }
void ScreenLayer::GotoNextField() { GotoField(EndedField() + 1); }

void ScreenLayer::AcceptAll() {
  if (Impl::Screen* s = impl_->Top()) s->accept_all = true;
  // last_key is cleared even when there is no screen.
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
}  // namespace billhour
