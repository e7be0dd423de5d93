// The selection of activity entries that the views, the reports and the
// export share, and where the entries it takes lie in LOG:CLIENT_KEY.
//
// A selection is up to three conditions, all of which must hold:
//  - a date range, both ends included. A range given by one end only (the
//    export's --from or --to alone) runs on to the last (back to the first)
//    valid day, so an entry without a valid date is in no half-open range;
//  - a client id, equal as stored (the views and reports) or, with
//    `client_any_case`, equal without regard to letter case (the export);
//  - this month: the month number of the date is today's, whatever the
//    year; a date that is not valid has month 0 and never qualifies. Today
//    is asked of the clock for every entry the month test reaches, so a
//    pass that crosses midnight into a new month tests later entries
//    against the new month.
// With no date condition every entry qualifies on its date, including the
// entries that have no key entry (date 0 and a blank id); only a pass in
// record-number order meets those (the export lists them after the rest).
//
// Bounded reading. LOG:CLIENT_KEY orders by date first, so the entries a
// date range or a month can take lie in known stretches of the key.
// FirstDayFrom / LastDayUpTo give the nearest day in a direction on which
// an entry can qualify. A search in key order starts at the first (last)
// key that can qualify, jumps over days that cannot (from one year's month
// to the next year's) and, with a client, over the other clients' entries
// of each day, and stops at the first key past the last that can;
// EndOfKey then leaves the file as reading on to the end of the key would
// have left it (its last entry read and current, EOF true; backwards the
// first entry and BOF), so that nothing a caller sees differs from testing
// every entry.
#ifndef BILLHOUR_DATA_SELECTION_H_
#define BILLHOUR_DATA_SELECTION_H_

#include <cstdint>
#include <optional>

#include "data/clock.h"
#include "data/records.h"
#include "data/storage.h"
#include "data/values.h"

namespace billhour {

struct EntrySelection {
  bool has_from = false;
  int32_t from = 0;
  bool has_to = false;
  int32_t to = 0;
  bool has_client = false;
  Text<4> client;
  // The export's --client: ids compare without regard to letter case.
  bool client_any_case = false;
  bool month = false;  // this month, any year

  // The home screen and the month report.
  static EntrySelection ThisMonth();
  // The date-range view and report: from <= date <= to.
  static EntrySelection DateRange(int32_t from, int32_t to);
  // The client view and report: the range and LOG:ID equal to `client`.
  static EntrySelection ClientInRange(int32_t from, int32_t to,
                                      const Text<4>& client);

  bool has_range() const { return has_from || has_to; }
  // The range's ends, a missing end being the first or last valid day.
  int32_t first_day() const { return has_from ? from : kFirstValidDay; }
  int32_t last_day() const { return has_to ? to : kLastValidDay; }
  // Whether an entry without a key entry (date 0, blank id) can qualify.
  bool CanTakeUnkeyed() const;
};

// Today's month number for the month test: the clock is asked every time,
// the month worked out again only when the date changes. 0 without a clock.
class TodaysMonth {
 public:
  explicit TodaysMonth(Clock* clock) : clock_(clock) {}
  int Get();

 private:
  Clock* clock_;
  int32_t today_ = -1;
  int month_ = 0;
};

// Whether `entry` is in the selection.
bool Selects(const EntrySelection& s, const LogRecord& entry,
             TodaysMonth& today);

// The nearest day at or after (at or before) `day` on which an entry can
// qualify by its date; none when no later (earlier) day can. `month` is
// today's month number, used only by the month test.
std::optional<int32_t> FirstDayFrom(const EntrySelection& s, int64_t day,
                                    int month);
std::optional<int32_t> LastDayUpTo(const EntrySelection& s, int64_t day,
                                   int month);

// What a search in key order does after an entry that failed the
// selection.
enum class KeyStep {
  kReadOn,  // the next entry can qualify: read it
  kJumped,  // the file was set at the next key that can qualify
  kEnd,     // nothing further in this direction can qualify
};

// Sets LOG in key order at the first (forward) or last key on which an
// entry can qualify; the buffer is left as it was. When none can, leaves
// the file as EndOfKey does and returns false. The month test's month is
// asked of `today` at the moment of the call.
bool PositionAtSelection(LogFile& log, const EntrySelection& s,
                         TodaysMonth& today, bool forward);
// After reading, in the direction given, the entry now in the buffer, which
// failed the selection.
KeyStep SkipUnselectable(LogFile& log, const EntrySelection& s,
                         TodaysMonth& today, bool forward);

// Leaves `file` as a search in key order that read to the end (forward) or
// to the start of the key leaves it: the last (first) entry in the buffer
// and current, EOF (BOF) true, no error. An empty key leaves the buffer.
template <class R>
void EndOfKey(RecordFile<R>& file, bool forward) {
  file.SetKeyOrder();
  if (forward) {
    file.Previous();
    file.Eof();
  } else {
    file.Next();
    file.Bof();
  }
}

}  // namespace billhour

#endif  // BILLHOUR_DATA_SELECTION_H_
