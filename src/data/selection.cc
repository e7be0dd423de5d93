/*
 * Decides which activity entries a selection takes and steers a key-order search of LOG past days
 * where none can qualify. Selects tests one entry; FirstDayFrom and LastDayUpTo move a day to the
 * nearest one that the range and month tests allow. PositionAtSelection sets the key before a
 * search's first read. SkipUnselectable runs after each failed entry and either reads on, jumps
 * through SeekDay or reports the end. Both take the month from the caller's TodaysMonth at each
 * call.
 */
#include "data/selection.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace billhour {
namespace {

constexpr int kFirstYear = 1801;
constexpr int kLastYear = 2099;

// December is apart because its next month falls in the next year; taking the day before a month's
// first covers leap years.
int32_t LastDayOfMonth(int year, int month) {
  return month == 12 ? DayFromCivil(year, 12, 31)
                     : DayFromCivil(year, month + 1, 1) - 1;
}

// Sets the key at `day` and, with a client, at that client's entries of the
// day: before the first of them going forward, after the last going
// backward. The buffer keeps its contents.
void SeekDay(LogFile& log, const EntrySelection& s, int32_t day,
             bool forward) {
  // The date and id are borrowed to build the seek value and then restored, so the caller's record
  // is unchanged.
  LogRecord& b = log.buffer();
  const int32_t date = b.date;
  const Text<4> id = b.id;
  b.date = day;
  if (s.has_client) {
    b.id = s.client;  // the key upper-cases it
  } else {
    b.id.Fill(forward ? '\0' : '\xFF');
  }
  // Pointer 0 or the largest pointer places the seek before (after) every entry with that exact
  // key.
  log.SetKeyAt(forward ? 0u : std::numeric_limits<uint32_t>::max());
  b.date = date;
  b.id = id;
}

// The order of two ids in the key (letter case aside): <0, 0, >0.
int KeyIdOrder(const Text<4>& a, const Text<4>& b) {
  // The key holds the id upper-cased, so both sides are upper-cased.
  const Text<4> ua = a.Upper(), ub = b.Upper();
  return std::memcmp(ua.data(), ub.data(), 4);
}

int MonthFor(const EntrySelection& s, TodaysMonth& today) {
  return s.month ? today.Get() : 0;
}

}  // namespace

EntrySelection EntrySelection::ThisMonth() {
  EntrySelection s;
  s.month = true;
  return s;
}

EntrySelection EntrySelection::DateRange(int32_t from, int32_t to) {
  EntrySelection s;
  s.has_from = s.has_to = true;
  s.from = from;
  s.to = to;
  return s;
}

EntrySelection EntrySelection::ClientInRange(int32_t from, int32_t to,
                                             const Text<4>& client) {
  EntrySelection s = DateRange(from, to);
  s.has_client = true;
  s.client = client;
  return s;
}

bool EntrySelection::CanTakeUnkeyed() const {
  // Date 0 has month 0, so the month test rejects it. A range must hold day 0, as DateRange(0, 0)
  // does. A client must be blank.
  if (month) return false;
  if (has_range() && !(first_day() <= 0 && 0 <= last_day())) return false;
  return !has_client || client.IsBlank();
}

int TodaysMonth::Get() {
  // Without a clock the month is 0, which no valid date has, so the month test takes nothing.
  if (clock_ == nullptr) return 0;
  const int32_t today = clock_->Today();
  if (today != today_) {
    today_ = today;
    month_ = MonthOf(today);
  }
  return month_;
}

bool Selects(const EntrySelection& s, const LogRecord& entry,
             TodaysMonth& today) {
  if (s.has_range() &&
      (entry.date < s.first_day() || entry.date > s.last_day()))
    return false;
  if (s.has_client) {
    const bool same = s.client_any_case
                          ? entry.id.Upper() == s.client.Upper()
                          : entry.id == s.client;
    if (!same) return false;
  }
  if (s.month) {
    const int month = MonthOf(entry.date);
    if (month == 0 || month != today.Get()) return false;
  }
  return true;
}

std::optional<int32_t> FirstDayFrom(const EntrySelection& s, int64_t day,
                                    int month) {
  // 64 bits let callers pass one past either int32 end without overflow.
  int64_t d = day;
  int64_t last = std::numeric_limits<int32_t>::max();
  if (s.has_range()) {
    d = std::max<int64_t>(d, s.first_day());
    last = s.last_day();
  }
  if (s.month) {
    if (month < 1 || month > 12) return std::nullopt;
    d = std::max<int64_t>(d, kFirstValidDay);
    last = std::min<int64_t>(last, kLastValidDay);
    if (d > last) return std::nullopt;
    const CivilDate c = CivilFromDay(static_cast<int32_t>(d));
    // Off the wanted month, go to its first day this year if it is still ahead, else next year's:
    // month 7 with 3 wanted gives next year's March.
    if (c.month != month) {
      const int year = c.month < month ? c.year : c.year + 1;
      if (year > kLastYear) return std::nullopt;
      d = DayFromCivil(year, month, 1);
    }
  }
  if (d > last) return std::nullopt;
  return static_cast<int32_t>(d);
}

std::optional<int32_t> LastDayUpTo(const EntrySelection& s, int64_t day,
                                   int month) {
  int64_t d = day;
  int64_t first = std::numeric_limits<int32_t>::min();
  if (s.has_range()) {
    d = std::min<int64_t>(d, s.last_day());
    first = s.first_day();
  }
  if (s.month) {
    if (month < 1 || month > 12) return std::nullopt;
    d = std::min<int64_t>(d, kLastValidDay);
    first = std::max<int64_t>(first, kFirstValidDay);
    if (d < first) return std::nullopt;
    const CivilDate c = CivilFromDay(static_cast<int32_t>(d));
    if (c.month != month) {
      // Mirror image: month 1 with 3 wanted goes back to last year's March and ends on its last
      // day.
      const int year = c.month > month ? c.year : c.year - 1;
      if (year < kFirstYear) return std::nullopt;
      d = LastDayOfMonth(year, month);
    }
  }
  if (d < first) return std::nullopt;
  return static_cast<int32_t>(d);
}

bool PositionAtSelection(LogFile& log, const EntrySelection& s,
                         TodaysMonth& today, bool forward) {
  const int month = MonthFor(s, today);
  const std::optional<int32_t> day =
      forward ? FirstDayFrom(s, std::numeric_limits<int32_t>::min(), month)
              : LastDayUpTo(s, std::numeric_limits<int32_t>::max(), month);
  // Leaves the file as a full read to the end would, and tells the caller not to read.
  if (!day) {
    EndOfKey(log, forward);
    return false;
  }
  SeekDay(log, s, *day, forward);
  return true;
}

KeyStep SkipUnselectable(LogFile& log, const EntrySelection& s,
                         TodaysMonth& today, bool forward) {
  const int month = MonthFor(s, today);
  const int32_t day = log.buffer().date;
  auto seek = [&](int64_t from) {
    const std::optional<int32_t> next =
        forward ? FirstDayFrom(s, from, month) : LastDayUpTo(s, from, month);
    if (!next) return KeyStep::kEnd;
    SeekDay(log, s, *next, forward);
    return KeyStep::kJumped;
  };
  const std::optional<int32_t> next =
      forward ? FirstDayFrom(s, day, month) : LastDayUpTo(s, day, month);
  if (!next) return KeyStep::kEnd;
  // The days in between cannot qualify.
  if (*next != day) return seek(*next);
  if (!s.has_client) return KeyStep::kReadOn;
  // The day can hold entries: within it the key orders by id, so the
  // client's entries stand together.
  const int order = KeyIdOrder(log.buffer().id, s.client);
  // Selects decides it; the any-case export can take it.
  if (order == 0) return KeyStep::kReadOn;  // the client's id in another case
  // Going forward below the client's id, or backward above it, the client's entries of this day
  // still lie ahead.
  if ((order < 0) == forward) {
    SeekDay(log, s, day, forward);  // on to the client's entries of the day
    return KeyStep::kJumped;
  }
  return seek(forward ? int64_t{day} + 1 : int64_t{day} - 1);  // past them
}

}  // namespace billhour
