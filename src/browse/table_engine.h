// The scrolling table engine every list screen runs on.
//
// Model. A browse shows one page of the records of a data file in the order
// of the file's key, restricted by a filter, with a highlight bar over one
// row. Only the rows of that page are held (the page list, at most
// page-size rows between steps; one transient extra row during a fill
// step). What lies before or after the page is found by reading the file
// again from the key position (key value, record number) of the page's
// first or last row. Row i of the page list is painted on line i of the
// table area; lines below the last row are blank.
//
// Additions, changes and deletions are handed to the browse's form through
// MEM:REQUEST (1 add, 2 change, 3 delete; the form sets 0 when it wrote the
// file) and the page is rebuilt afterwards at the record as stored. A browse
// called with MEM:REQUEST = 4 is in select mode: Enter on the bar picks the
// highlighted record, leaves it in the file's record buffer and returns
// with MEM:REQUEST = 0.
//
// Activity browses keep a total: the sum of the amounts of all records that
// pass the filter, counted by the total pass (one read of the whole file in
// record-number order) and afterwards kept by bookkeeping: a completed
// change or delete subtracts the old amount, and a completed add or change
// sets the pending total mark so that the stored record's amount is added
// when the rebuilt page shows it. A record that fails the filter after the
// form is never shown and so never added.
//
// The screen. The browse supplies a ScreenDef whose fields are the start
// field (an invisible field 1) followed by its entry fields; the engine
// appends the table area (a colour area in the row colour), the invisible
// pre-table field and the highlight bar, which is the last field. Each turn
// of the accept loop restores MEM:REQUEST to the value the browse was
// called with, runs the browse's refreshes, sets the hot keys (Ctrl-Esc,
// Ctrl-Enter and the browse's function keys) and accepts; the engine then
// acts on the function key, Ctrl-Esc, Ctrl-Enter or the field that ended.
//
// Invariants between steps: 0 <= page count <= page size; the page list is
// in key order with equal keys in record-number order; line i of the table
// area shows row i; the bar position is 1..page size.
#ifndef BILLHOUR_BROWSE_TABLE_ENGINE_H_
#define BILLHOUR_BROWSE_TABLE_ENGINE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/records.h"
#include "data/selection.h"
#include "data/storage.h"
#include "shell/context.h"
#include "shell/screen.h"

namespace billhour {

// A function key of a browse and the procedure it calls.
struct BrowseKey {
  int key = 0;
  std::string procedure;
};

template <class R>
class TableEngine {
 public:
  // One entry of the page list: the record's number and the record as read
  // (its key fields give the row's key position; the painter shows the
  // rest).
  struct Row {
    uint32_t record = 0;
    R rec{};
  };

  struct Params {
    int page_size = 17;
    // Table area, absolute screen position.
    int top = 5, left = 3, width = 76;
    uint8_t row_attr = 0x1A;  // rows
    uint8_t bar_attr = 0x21;  // the highlight bar
    // The filter on the record buffer; empty: every record passes.
    std::function<bool(const R&)> filter;
    // A row as painted on its line: `width` characters (cut or padded).
    std::function<std::string(const R&)> format_row;
    // The amount a record adds to the total; empty: no total.
    std::function<double(const R&)> amount;
    // Display field (element id in the browse's ScreenDef) that shows the
    // total through the total picture at the top of every turn; -1: none.
    ElementId total_field = -1;
    // The form procedure called to add, change and delete.
    std::string form;
    // Function keys in the order they are tested.
    std::vector<BrowseKey> function_keys;

    // Bounded reading (optional), for a filter that only records in known
    // stretches of the key can pass. It changes where a search starts and
    // where it can stop, never what it finds or the state it leaves.
    struct KeyGuide {
      // Sets the key at the first (forward) or last record that can pass;
      // false when none can (the file is then as after reading to the end).
      std::function<bool(RecordFile<R>&, bool forward)> position;
      // After a record read in key order failed the filter.
      std::function<KeyStep(RecordFile<R>&, bool forward)> skip;
      // Whether every record that can pass has a key entry, so that the
      // total pass can read the key instead of the whole file (empty: the
      // total pass reads the whole file).
      std::function<bool()> keyed;
    };
    KeyGuide guide;
  };

  // The browse's own steps.
  struct Hooks {
    // Top of every turn, after MEM:REQUEST is restored and the total shown.
    std::function<void()> refresh;
    // The start field passed forward with the records present: MO_LOG runs
    // the total pass here.
    std::function<void()> start_work;
    // An entry field (field number) completed forward.
    std::function<void(int field)> entry_field;
    // Run once after the screen opens, before the first turn (LU_ID's
    // first fill).
    std::function<void()> opened;
  };

  TableEngine(Context& ctx, RecordFile<R>& file, Params params);

  // Opens `screen` (after adding the table area, the pre-table field and
  // the bar to it), runs the accept loop until the browse is left, and
  // closes the screen. MEM:REQUEST is then the value it had on the call, or
  // 0 after a pick in select mode.
  void Run(ScreenDef screen, const Hooks& hooks);

  // --- Steps the browses use from their hooks ---------------------------------

  // The total pass (total = sum of the amounts of all matching records,
  // taken in record-number order), then the first fill. With a guide whose
  // records all have key entries, the matching records are read in key
  // order from the first that can pass and summed in record-number order,
  // unless they are too many (then the whole file is read).
  void TotalPass();
  // The first fill: in select mode at the file's current record (or at the
  // key value in the record buffer); otherwise the first page from the
  // start of the key order with the bar on line 1. Records present after.
  void FirstFill();

  // The total's display field in the screen the browse passes to Run.
  void set_total_field(ElementId id) { p_.total_field = id; }

  double total() const { return total_; }
  bool select_mode() const { return saved_request_ == request::kSelect; }
  int16_t saved_request() const { return saved_request_; }
  int pre_table_field() const { return pre_table_field_; }
  int bar_field() const { return bar_field_; }
  int bar_position() const { return bar_; }
  int page_count() const { return static_cast<int>(page_.size()); }
  const std::vector<Row>& page() const { return page_; }

 private:
  // Page list operations through the row buffer.
  void EmptyPage();
  void AppendRow();
  void InsertFirstRow();
  bool FetchRow(int position);  // fails outside 1..count
  void DeleteFetchedRow();      // the row last fetched or added; none: nothing

  void BuildRow();
  void RestoreKey();  // row buffer key fields -> record buffer
  bool Passes(const R& r) const;
  void Breakpoint();  // Ctrl-Break check every few thousand records

  // Reading steps.
  bool NextMatch();
  bool PreviousMatch();
  // Searches in one direction; with a guide, a search that jumped or was
  // stopped short and found nothing leaves the file as a read to the end
  // of the key would.
  bool Match(bool forward);
  // Sets the key at the start (forward) or end of what can pass.
  void PositionAtFirst(bool forward);
  // The total pass through the key; false when it gave up (too many).
  bool TotalInKeyOrder();
  void FillFromStart();
  void FillFromEnd();
  void FillForward();
  void FillBackward();
  void PositionAfterLastRow();
  void PositionBeforeFirstRow();
  void RefillFromTopRow();
  void RepositionOnRecord();
  void ShowPage();
  void PaintRow(int line);
  void ApplyPendingTotal();

  // Appends the table area, the pre-table field and the bar.
  void AddTableFields(ScreenDef& def, int top, int left);

  bool ReadHighlighted();
  bool BarAllBlank() const;
  bool CallForm(int16_t request);  // true when the form wrote the file
  void TableReachedEmpty();
  // Acts on a key that left the bar; returns true when the browse is left.
  bool BarKey(int key);

  Context& ctx_;
  RecordFile<R>& file_;
  Params p_;

  std::vector<Row> page_;
  Row row_;
  int fetched_ = 0;  // position of the row last fetched or added; 0: none

  int bar_ = 1;
  uint32_t remembered_ = 0;
  bool found_ = false;
  int16_t saved_request_ = 0;
  bool records_present_ = true;
  double total_ = 0;
  // What the stored record's amount does to the total when the rebuilt
  // page shows it: nothing, or it is added (after an add, or a change whose
  // old amount is then taken off). A delete only takes its old amount off.
  enum class PendingTotal { kNone, kAdd, kChange, kDelete };
  PendingTotal pending_total_ = PendingTotal::kNone;
  double old_amount_ = 0;
  unsigned reads_ = 0;
  // The guide set the key where a plain read would not be and no record has
  // been read since.
  bool guided_ = false;

  int pre_table_field_ = 0;
  int bar_field_ = 0;
  bool leave_ = false;
};

extern template class TableEngine<LogRecord>;
extern template class TableEngine<ClientRecord>;

using LogTable = TableEngine<LogRecord>;
using ClientTable = TableEngine<ClientRecord>;

}  // namespace billhour

#endif  // BILLHOUR_BROWSE_TABLE_ENGINE_H_
