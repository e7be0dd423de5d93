#include "browse/table_engine.h"

#include <algorithm>
#include <limits>

#include "shell/keys.h"
#include "shell/picture.h"

namespace billhour {

namespace {

// The key fields of a row back into the record buffer.
void RestoreKeyFields(const LogRecord& from, LogRecord& to) {
  to.date = from.date;
  to.id = from.id;
}
void RestoreKeyFields(const ClientRecord& from, ClientRecord& to) {
  to.id = from.id;
}

bool IsBlankCell(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// How many records a scan reads between two Ctrl-Break checks.
constexpr unsigned kBreakInterval = 4096;

}  // namespace

template <class R>
TableEngine<R>::TableEngine(Context& ctx, RecordFile<R>& file, Params params)
    : ctx_(ctx), file_(file), p_(std::move(params)) {
  page_.reserve(p_.page_size + 1);
}

// --- Page list ----------------------------------------------------------------

template <class R>
void TableEngine<R>::EmptyPage() {
  page_.clear();
  fetched_ = 0;
}

template <class R>
void TableEngine<R>::AppendRow() {
  page_.push_back(row_);
  fetched_ = static_cast<int>(page_.size());
}

template <class R>
void TableEngine<R>::InsertFirstRow() {
  page_.insert(page_.begin(), row_);
  fetched_ = 1;
}

template <class R>
bool TableEngine<R>::FetchRow(int position) {
  if (position < 1 || position > static_cast<int>(page_.size())) {
    fetched_ = 0;
    return false;
  }
  row_ = page_[position - 1];
  fetched_ = position;
  return true;
}

template <class R>
void TableEngine<R>::DeleteFetchedRow() {
  if (fetched_ < 1 || fetched_ > static_cast<int>(page_.size())) return;
  page_.erase(page_.begin() + (fetched_ - 1));
  fetched_ = 0;
}

// --- Rows and records -----------------------------------------------------------

template <class R>
void TableEngine<R>::BuildRow() {
  row_.record = file_.Pointer();
  row_.rec = file_.buffer();
}

template <class R>
void TableEngine<R>::RestoreKey() {
  RestoreKeyFields(row_.rec, file_.buffer());
}

template <class R>
bool TableEngine<R>::Passes(const R& r) const {
  return !p_.filter || p_.filter(r);
}

template <class R>
void TableEngine<R>::Breakpoint() {
  if (++reads_ % kBreakInterval == 0) ctx_.screen->CheckBreak();
}

// --- Reading steps --------------------------------------------------------------

template <class R>
bool TableEngine<R>::Match(bool forward) {
  found_ = false;
  bool off_course = guided_;
  guided_ = false;
  while (!(forward ? file_.Eof() : file_.Bof())) {
    if (!(forward ? file_.Next() : file_.Previous())) break;
    Breakpoint();
    if (!Passes(file_.buffer())) {
      if (!p_.guide.skip) continue;
      const KeyStep step = p_.guide.skip(file_, forward);
      if (step == KeyStep::kReadOn) continue;
      off_course = true;
      if (step == KeyStep::kEnd) break;
      continue;
    }
    off_course = false;
    found_ = true;
    BuildRow();
    if (forward) {
      AppendRow();
      // Drops the first row only when the list has grown past a page.
      FetchRow(static_cast<int>(page_.size()) - p_.page_size);
    } else {
      InsertFirstRow();
      FetchRow(p_.page_size + 1);
    }
    DeleteFetchedRow();
    break;
  }
  if (!found_ && off_course) EndOfKey(file_, forward);
  return found_;
}

template <class R>
bool TableEngine<R>::NextMatch() {
  return Match(true);
}

template <class R>
bool TableEngine<R>::PreviousMatch() {
  return Match(false);
}

template <class R>
void TableEngine<R>::PositionAtFirst(bool forward) {
  if (p_.guide.position) {
    guided_ = p_.guide.position(file_, forward);
  } else {
    file_.SetKeyOrder();
  }
}

template <class R>
void TableEngine<R>::FillFromStart() {
  EmptyPage();
  file_.ClearRecord(-1);
  row_.record = 0;
  PositionAtFirst(true);
  for (int i = 0; i < p_.page_size; ++i)
    if (!NextMatch()) break;
  bar_ = 1;
  ShowPage();
}

template <class R>
void TableEngine<R>::FillFromEnd() {
  EmptyPage();
  file_.ClearRecord(1);
  row_.record = std::numeric_limits<uint32_t>::max();
  PositionAtFirst(false);
  for (int i = 0; i < p_.page_size; ++i)
    if (!PreviousMatch()) break;
  ShowPage();
}

template <class R>
void TableEngine<R>::FillForward() {
  const int remembered_count = static_cast<int>(page_.size());
  for (int i = 0; i < p_.page_size; ++i) {
    if (!NextMatch()) {
      if (remembered_count == 0) {
        // The page runs into the end of the file: show the last page.
        FillFromEnd();
        return;
      }
      break;
    }
  }
  ShowPage();
}

template <class R>
void TableEngine<R>::FillBackward() {
  for (int i = 0; i < p_.page_size; ++i)
    if (!PreviousMatch()) break;
  ShowPage();
}

template <class R>
void TableEngine<R>::PositionAfterLastRow() {
  FetchRow(static_cast<int>(page_.size()));
  RestoreKey();
  file_.SetKeyAt(row_.record);
  // Reads the row's own record again, so the next match starts after it.
  if (!file_.Eof()) file_.Next();
}

template <class R>
void TableEngine<R>::PositionBeforeFirstRow() {
  FetchRow(1);
  RestoreKey();
  file_.SetKeyAt(row_.record);
  if (!file_.Bof()) file_.Previous();
}

template <class R>
void TableEngine<R>::RefillFromTopRow() {
  // With an empty page the fetch fails and the row buffer as it stands
  // gives the position.
  FetchRow(1);
  RestoreKey();
  file_.SetKeyAt(row_.record);
  EmptyPage();
  FillForward();
}

template <class R>
void TableEngine<R>::RepositionOnRecord() {
  file_.SetKeyAt(remembered_);
  if (remembered_ == 0) {
    // At the key value alone: the first entry at or above it becomes the
    // remembered record, and the fill reads it again.
    if (!file_.Eof() && file_.Next()) {
      remembered_ = file_.Pointer();
      file_.SetKeyAt(remembered_);
    }
  }
  EmptyPage();
  FillForward();
}

template <class R>
void TableEngine<R>::PaintRow(int line) {
  std::string text = p_.format_row ? p_.format_row(row_.rec) : std::string();
  text.resize(static_cast<size_t>(p_.width), ' ');
  ctx_.screen->WriteText(p_.top + line - 1, p_.left, text, p_.row_attr);
}

template <class R>
void TableEngine<R>::ShowPage() {
  int restore = bar_;
  const int count = static_cast<int>(page_.size());
  for (int i = 1; i <= count; ++i) {
    FetchRow(i);
    PaintRow(i);
    if (row_.record == remembered_) {
      restore = i;
      ApplyPendingTotal();
    }
  }
  if (count < p_.page_size)
    ctx_.screen->ClearArea(p_.top + count, p_.left, p_.page_size - count,
                           p_.width);
  bar_ = restore;
  remembered_ = 0;
  // The mark belongs to the record this page was rebuilt for; when that
  // record failed the filter it is not shown and adds nothing, now or on a
  // later page.
  pending_total_ = PendingTotal::kNone;
  file_.ClearRecord(0);
}

template <class R>
void TableEngine<R>::ApplyPendingTotal() {
  if (pending_total_ == PendingTotal::kNone) return;
  if (p_.amount) total_ += p_.amount(row_.rec);
  pending_total_ = PendingTotal::kNone;
}

// --- Totals and first fill -------------------------------------------------------

template <class R>
void TableEngine<R>::TotalPass() {
  ScreenLayer& scr = *ctx_.screen;
  total_ = 0;
  file_.ClearRecord(-1);
  row_.record = 0;
  // Anything drawn during the pass is in the table's background colour.
  const int bg = scr.BackColourAt(p_.top, p_.left);
  scr.OverrideColour(bg, bg);
  file_.BufferHint(0.25);
  if (!(p_.guide.keyed && p_.guide.keyed() && TotalInKeyOrder())) {
    total_ = 0;
    file_.SetRecordOrder();
    while (!file_.Eof()) {
      if (!file_.Next()) break;
      Breakpoint();
      if (!Passes(file_.buffer())) continue;
      pending_total_ = PendingTotal::kAdd;
      BuildRow();
      ApplyPendingTotal();
    }
  }
  scr.OverrideColourOff();
  file_.ReleaseHint();
  file_.CacheHint(0.25);  // the browse holds its key hint while open
  EmptyPage();
  FirstFill();
}

template <class R>
bool TableEngine<R>::TotalInKeyOrder() {
  // The amounts are summed in record-number order, as the whole-file pass
  // sums them, so that the double total is the same to the last bit.
  struct Hit {
    uint32_t record;
    double amount;
  };
  std::vector<Hit> hits;
  // Key order reads scattered slots when the file is not in date order,
  // several times the cost of a record in the one pass in record order:
  // past this many matches that pass is cheaper (and this one is given up).
  const size_t most = file_.RecordCount() / 32 + 4096;
  if (p_.guide.position(file_, true)) {
    while (!file_.Eof()) {
      if (!file_.Next()) return false;
      Breakpoint();
      if (Passes(file_.buffer())) {
        if (hits.size() == most) return false;
        hits.push_back({file_.Pointer(), p_.amount ? p_.amount(file_.buffer())
                                                   : 0.0});
        continue;
      }
      if (p_.guide.skip(file_, true) == KeyStep::kEnd) break;
    }
  }
  std::sort(hits.begin(), hits.end(),
            [](const Hit& a, const Hit& b) { return a.record < b.record; });
  total_ = 0;
  for (const Hit& h : hits) total_ += h.amount;
  if (!hits.empty()) {
    // As the whole-file pass leaves them: the last matching record built
    // into the row buffer, the mark applied.
    file_.Get(hits.back().record);
    BuildRow();
    pending_total_ = PendingTotal::kNone;
  }
  // The file as the whole-file pass leaves it: at the end of record-number
  // order with the last record read.
  file_.SetRecordOrder();
  file_.Previous();
  file_.Eof();
  return true;
}

template <class R>
void TableEngine<R>::FirstFill() {
  if (select_mode()) {
    remembered_ = file_.Pointer();
    if (remembered_ != 0) {
      // The buffer may have been edited since the record was read: read it
      // again so that the page is rebuilt at that very record.
      if (!file_.Get(remembered_)) remembered_ = 0;
    }
    if (remembered_ == 0) {
      file_.SetKeyAt();
      if (!file_.Eof() && file_.Next()) remembered_ = file_.Pointer();
    }
    RepositionOnRecord();
  } else {
    bar_ = 1;
    FillFromStart();
  }
  records_present_ = true;
}

// --- The bar ---------------------------------------------------------------------

template <class R>
bool TableEngine<R>::ReadHighlighted() {
  FetchRow(bar_);
  if (row_.record == 0) return false;
  return file_.Get(row_.record);
}

template <class R>
bool TableEngine<R>::BarAllBlank() const {
  const ScreenLayer& scr = *ctx_.screen;
  for (int line = 0; line < p_.page_size; ++line)
    for (int c = 0; c < p_.width; ++c)
      if (!IsBlankCell(scr.CellAt(p_.top + line, p_.left + c).ch))
        return false;
  return true;
}

template <class R>
bool TableEngine<R>::CallForm(int16_t code) {
  ctx_.mem.request = code;
  ctx_.Call(p_.form);
  return ctx_.mem.request == request::kDone;
}

template <class R>
void TableEngine<R>::TableReachedEmpty() {
  file_.ClearRecord(0);
  if (p_.amount) pending_total_ = PendingTotal::kAdd;
  file_.Get(0);
  if (!CallForm(request::kAdd)) pending_total_ = PendingTotal::kNone;
  remembered_ = file_.Pointer();
  FillFromStart();
  // A page whose lines all show nothing (clients with blank names) cannot
  // hold the bar either; treating it as empty keeps the form from opening
  // again and again.
  if (page_.empty() || BarAllBlank()) {
    records_present_ = false;
    ctx_.screen->GotoField(pre_table_field_ - 1);
  }
}

template <class R>
bool TableEngine<R>::BarKey(int k) {
  ScreenLayer& scr = *ctx_.screen;
  R& buf = file_.buffer();
  switch (k) {
    case key::kIns: {
      file_.ClearRecord(0);
      if (p_.amount) pending_total_ = PendingTotal::kAdd;
      file_.Get(0);
      if (CallForm(request::kAdd)) {
        remembered_ = file_.Pointer();
        RepositionOnRecord();
      } else {
        pending_total_ = PendingTotal::kNone;
      }
      return false;
    }
    case key::kEnter:
    case key::kCtrlEnter: {
      const bool read = ReadHighlighted();
      if (read && select_mode() && k == key::kEnter) {
        ctx_.mem.request = request::kDone;  // the pick stays in the record buffer
        return true;
      }
      if (read) {
        if (p_.amount) {
          pending_total_ = PendingTotal::kChange;
          old_amount_ = p_.amount(buf);
        }
        if (!CallForm(request::kChange)) {
          pending_total_ = PendingTotal::kNone;
          return false;
        }
        total_ -= old_amount_;
        old_amount_ = 0;
        remembered_ = file_.Pointer();
      } else {
        // The record is gone: rebuild at the key value left in the buffer.
        remembered_ = 0;
      }
      RepositionOnRecord();
      return false;
    }
    case key::kDel: {
      if (!ReadHighlighted()) return false;
      if (p_.amount) {
        pending_total_ = PendingTotal::kDelete;
        old_amount_ = p_.amount(buf);
      }
      if (!CallForm(request::kDelete)) {
        pending_total_ = PendingTotal::kNone;
        return false;
      }
      pending_total_ = PendingTotal::kNone;
      total_ -= old_amount_;
      old_amount_ = 0;
      const int bar = bar_;
      RefillFromTopRow();
      bar_ = bar;
      return false;
    }
    case key::kDown: {
      const int before = static_cast<int>(page_.size());
      PositionAfterLastRow();
      if (NextMatch()) {
        if (static_cast<int>(page_.size()) == before &&
            before == p_.page_size) {
          // The first row dropped off: scroll and paint the new last row.
          scr.ShiftLines(p_.top, p_.left, p_.page_size, p_.width, 1);
          FetchRow(static_cast<int>(page_.size()));
          PaintRow(p_.page_size);
        } else {
          ShowPage();  // a short page grew: nothing to scroll
        }
      }
      return false;
    }
    case key::kPgDn:
      PositionAfterLastRow();
      FillForward();
      return false;
    case key::kCtrlPgDn:
      FillFromEnd();
      bar_ = std::max(1, static_cast<int>(page_.size()));
      return false;
    case key::kUp: {
      const int before = static_cast<int>(page_.size());
      PositionBeforeFirstRow();
      if (PreviousMatch()) {
        if (static_cast<int>(page_.size()) == before &&
            before == p_.page_size) {
          scr.ShiftLines(p_.top, p_.left, p_.page_size, p_.width, -1);
          FetchRow(1);
          PaintRow(1);
        } else {
          ShowPage();
        }
      }
      return false;
    }
    case key::kPgUp:
      PositionBeforeFirstRow();
      FillBackward();
      return false;
    case key::kCtrlPgUp:
      FillFromStart();
      bar_ = 1;
      return false;
    default:
      return false;  // printable keys, Backspace, Tab at the edge, none
  }
}

// --- The accept loop ---------------------------------------------------------------

template <class R>
void TableEngine<R>::AddTableFields(ScreenDef& def, int top, int left) {
  def.Add(ColourArea{.row = top, .col = left, .rows = p_.page_size, .cols = p_.width,
                     .attr = p_.row_attr});
  def.Add(InvisibleField{.row = top, .col = left});
  def.Add(HighlightBar{.row = top, .col = left, .rows = p_.page_size, .width = p_.width,
                       .bar_attr = p_.bar_attr, .bar_row = &bar_});
}

template <class R>
void TableEngine<R>::Run(ScreenDef def, const Hooks& hooks) {
  ScreenLayer& scr = *ctx_.screen;
  saved_request_ = ctx_.mem.request;

  // The table area, the pre-table field and the bar, in the screen's own
  // coordinates.
  const int top = def.absolute ? p_.top : p_.top - def.row + 1;
  const int left = def.absolute ? p_.left : p_.left - def.col + 1;
  AddTableFields(def, top, left);
  const ElementId pre = static_cast<ElementId>(def.elements.size()) - 2;
  const ElementId bar = pre + 1;
  pre_table_field_ = def.FieldNumber(pre);
  bar_field_ = def.FieldNumber(bar);

  ScreenLayer::Window window(scr, def);
  scr.HideCursor();
  EmptyPage();
  if (p_.amount) total_ = 0;
  row_.record = 1;
  bar_ = 1;
  records_present_ = true;
  leave_ = false;
  file_.CacheHint(0.25);
  if (hooks.opened) hooks.opened();

  while (!leave_) {
    ctx_.mem.request = saved_request_;
    if (p_.total_field >= 0)
      scr.SetDisplay(p_.total_field,
                     FormatNumber(PictureKind::kTotal, total_));
    if (hooks.refresh) hooks.refresh();
    scr.ClearHotKeys();
    scr.HotKey(key::kCtrlEsc);
    scr.HotKey(key::kCtrlEnter);
    for (const BrowseKey& fk : p_.function_keys) scr.HotKey(fk.key);

    // A bar over a table showing nothing is not entered: Accept comes back
    // at once without reading a key, and the table is reached empty.
    const bool bar_unentered =
        scr.PendingField() == bar_field_ && BarAllBlank();
    scr.Accept();
    const int field = scr.EndedField();
    const int k = scr.LastKey();

    if (bar_unentered && field == bar_field_) {
      TableReachedEmpty();
      continue;
    }
    auto fk = std::find_if(p_.function_keys.begin(), p_.function_keys.end(),
                           [k](const BrowseKey& b) { return b.key == k; });
    if (fk != p_.function_keys.end()) {
      if (field == bar_field_) ReadHighlighted();
      ctx_.Call(fk->procedure);
      RefillFromTopRow();
      continue;
    }
    if (k == key::kCtrlEsc) break;
    if (k == key::kCtrlEnter && field != bar_field_) {
      scr.StoreFields();
      scr.GotoField(field);
      scr.AcceptAll();
      continue;
    }
    if (field == 1) {
      if (k == key::kEsc || !records_present_) break;
      if (hooks.start_work) hooks.start_work();
      continue;
    }
    if (field == pre_table_field_) {
      // Reached only going forward; Esc sends control back a field.
      if (k == key::kEsc) scr.GotoField(field - 1);
      continue;
    }
    if (field == bar_field_) {
      if (page_.empty()) {
        TableReachedEmpty();
      } else if (BarKey(k)) {
        leave_ = true;
      }
      continue;
    }
    if (hooks.entry_field) hooks.entry_field(field);
  }
  EmptyPage();
  file_.ReleaseHint();
}

template class TableEngine<LogRecord>;
template class TableEngine<ClientRecord>;

}  // namespace billhour
