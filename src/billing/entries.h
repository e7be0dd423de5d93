// Passes over the entries a selection takes (data/selection.h), for the
// statement and the summary.
#ifndef BILLHOUR_BILLING_ENTRIES_H_
#define BILLHOUR_BILLING_ENTRIES_H_

#include "data/clock.h"
#include "data/selection.h"
#include "data/storage.h"

namespace billhour {

// Calls fn(entry) for every entry `s` takes, in date order: LOG:CLIENT_KEY
// from the first day that can qualify to the last, jumping over the days
// that cannot, then the entries without a key entry in record order when
// the selection can take them (as the export lists them).
template <class Fn>
void ForEachInDateOrder(LogFile& log, const EntrySelection& s, Clock& clock,
                        Fn fn) {
  TodaysMonth today(&clock);
  if (PositionAtSelection(log, s, today, /*forward=*/true)) {
    while (!log.Eof()) {
      if (!log.Next()) break;
      if (Selects(s, log.buffer(), today)) {
        fn(log.buffer());
      } else if (SkipUnselectable(log, s, today, true) == KeyStep::kEnd) {
        break;
      }
    }
  }
  if (s.CanTakeUnkeyed()) {
    log.SetRecordOrder();
    while (!log.Eof()) {
      if (!log.Next()) break;
      const LogRecord& r = log.buffer();
      if (r.date == 0 && r.id.IsBlank() && Selects(s, r, today)) fn(r);
    }
  }
}

// The same entries in the cheapest order: in date order when a date
// condition bounds them, else the whole file in record order.
template <class Fn>
void ForEachSelected(LogFile& log, const EntrySelection& s, Clock& clock,
                     Fn fn) {
  if (s.has_range() || s.month) {
    ForEachInDateOrder(log, s, clock, fn);
    return;
  }
  TodaysMonth today(&clock);
  log.SetRecordOrder();
  while (!log.Eof()) {
    if (!log.Next()) break;
    if (Selects(s, log.buffer(), today)) fn(log.buffer());
  }
}

}  // namespace billhour

#endif  // BILLHOUR_BILLING_ENTRIES_H_
