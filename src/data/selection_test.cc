// The entry selection: which entries each kind of selection takes, the days
// of the key that can hold them, and a search in key order bounded by them
// against testing every entry of the file.
#include "data/selection.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/fixed_clock.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

// Day number of a civil date, to keep the cases readable.
int32_t Day(int y, int m, int d) { return DayFromCivil(y, m, d); }

// The record is cleared first, so only the date and id, the fields a selection reads, differ
// between entries.
LogRecord Entry(int32_t date, std::string_view id) {
  LogRecord r;
  ClearRecord(r);
  r.date = date;
  r.id.Assign(id);
  return r;
}

// Either end of the range may be missing, which DateRange never allows since it sets both.
EntrySelection HalfOpen(bool has_from, int32_t from, bool has_to,
                        int32_t to) {
  EntrySelection s;
  s.has_from = has_from;
  s.from = from;
  s.has_to = has_to;
  s.to = to;
  return s;
}

// Each case pairs a selection with one entry and the answer Selects must give.
TEST(EntrySelectionTest, WhichEntriesEachSelectionTakes) {
  const int32_t d1 = Day(1926, 12, 1), d31 = Day(1926, 12, 31);
  EntrySelection export_client;
  export_client.has_client = true;
  export_client.client = Text<4>("AC");
  export_client.client_any_case = true;
  struct Case {
    const char* what;
    EntrySelection sel;
    LogRecord entry;
    bool taken;
  } cases[] = {
      {"first day", EntrySelection::DateRange(d1, d31), Entry(d1, "A"), true},
      {"last day", EntrySelection::DateRange(d1, d31), Entry(d31, "A"), true},
      {"day after", EntrySelection::DateRange(d1, d31), Entry(d31 + 1, "A"),
       false},
      {"from after to", EntrySelection::DateRange(d31, d1), Entry(d1, "A"),
       false},
      // Both ends left blank: only entries dated 0.
      {"blank range, date 0", EntrySelection::DateRange(0, 0), Entry(0, "A"),
       true},
      {"blank range, dated", EntrySelection::DateRange(0, 0), Entry(d1, "A"),
       false},
      // One end given: an undated entry is in no range.
      {"to only, date 0", HalfOpen(false, 0, true, d31), Entry(0, "A"), false},
      {"to only, dated", HalfOpen(false, 0, true, d31), Entry(4, "A"), true},
      {"from only, after 2099", HalfOpen(true, d1, false, 0),
       Entry(kLastValidDay + 1, "A"), false},
      // The views compare ids as stored; the export in any case.
      {"view id exact", EntrySelection::ClientInRange(d1, d31, Text<4>("AC")),
       Entry(d1, "AC"), true},
      {"view id other case", EntrySelection::ClientInRange(d1, d31, Text<4>("AC")),
       Entry(d1, "ac"), false},
      {"view id, outside range", EntrySelection::ClientInRange(d1, d31, Text<4>("AC")),
       Entry(d31 + 1, "AC"), false},
      {"export id other case", export_client, Entry(d1, "ac"), true},
      {"export id other client", export_client, Entry(d1, "AB"), false},
      // This month is December (see the clock below), any year.
      {"month, other year", EntrySelection::ThisMonth(),
       Entry(Day(1926, 12, 5), ""), true},
      {"month, other month", EntrySelection::ThisMonth(),
       Entry(Day(2026, 11, 30), ""), false},
      {"month, date 0", EntrySelection::ThisMonth(), Entry(0, "A"), false},
      {"no condition, unkeyed", EntrySelection{}, Entry(0, ""), true},
  };
  // The clock's month is 12, which the month cases rely on. Every case shares one TodaysMonth, as
  // a pass over the file does.
  FixedClock clock(Day(2026, 12, 10));
  TodaysMonth today(&clock);
  for (const Case& c : cases)
    EXPECT_EQ(Selects(c.sel, c.entry, today), c.taken) << c.what;
}

// One TodaysMonth lives across a clock change. Get asks the clock on each call, so crossing into
// month 1 at once swaps which entries the same selection takes.
TEST(EntrySelectionTest, MonthFollowsTheClock) {
  FixedClock clock(Day(2026, 12, 31));
  TodaysMonth today(&clock);
  const EntrySelection month = EntrySelection::ThisMonth();
  EXPECT_TRUE(Selects(month, Entry(Day(1990, 12, 3), "A"), today));
  clock.Set(Day(2027, 1, 1));
  EXPECT_FALSE(Selects(month, Entry(Day(1990, 12, 3), "A"), today));
  EXPECT_TRUE(Selects(month, Entry(Day(1990, 1, 3), "A"), today));
}

TEST(EntrySelectionTest, WhetherEntriesWithoutKeyCanBeTaken) {
  // The client condition with a blank id, which an unkeyed entry's blank id meets.
  EntrySelection blank_client;
  blank_client.has_client = true;
  EntrySelection client = blank_client;
  client.client = Text<4>("A");
  struct Case {
    const char* what;
    EntrySelection sel;
    bool can;
  } cases[] = {
      {"every entry", EntrySelection{}, true},
      {"blank client", blank_client, true},
      {"a client", client, false},
      {"this month", EntrySelection::ThisMonth(), false},
      {"range from 0 to 0", EntrySelection::DateRange(0, 0), true},
      {"range of valid days", EntrySelection::DateRange(4, 100), false},
      {"half-open range", HalfOpen(false, 0, true, 100), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sel.CanTakeUnkeyed(), c.can) << c.what;
}

TEST(EntrySelectionTest, NearestDaysThatCanHoldEntries) {
  // kDec and kMar stand for today's month as TodaysMonth would give it; 0 stands for having no
  // clock.
  const EntrySelection dec = EntrySelection::ThisMonth();
  const int kDec = 12, kMar = 3;
  const int32_t from = Day(1990, 3, 10), to = Day(1992, 3, 20);
  // With the month test added, only the March days inside the range qualify, so the nearest day
  // moves from one March to the next and stops at the range's ends.
  EntrySelection march_in_range = EntrySelection::DateRange(from, to);
  march_in_range.month = true;
  struct Case {
    const char* what;
    EntrySelection sel;
    int month;
    int64_t day;
    std::optional<int32_t> first, last;
  } cases[] = {
      {"range, before it", EntrySelection::DateRange(from, to), kDec, 5, from,
       std::nullopt},
      {"range, inside", EntrySelection::DateRange(from, to), kDec, from + 3,
       from + 3, from + 3},
      {"range, after it", EntrySelection::DateRange(from, to), kDec, to + 1,
       std::nullopt, to},
      {"empty range", EntrySelection::DateRange(to, from), kDec, from,
       std::nullopt, std::nullopt},
      {"month, inside", dec, kDec, Day(1990, 12, 7), Day(1990, 12, 7),
       Day(1990, 12, 7)},
      {"month, earlier month", dec, kDec, Day(1990, 6, 7), Day(1990, 12, 1),
       Day(1989, 12, 31)},
      {"month, in January", EntrySelection::ThisMonth(), kMar,
       Day(1990, 1, 1), Day(1990, 3, 1), Day(1989, 3, 31)},
      {"month, undated", dec, kDec, 0, Day(1801, 12, 1), std::nullopt},
      {"month, last year", dec, 1, Day(2099, 2, 1), std::nullopt,
       Day(2099, 1, 31)},
      {"month, first year", dec, kDec, Day(1801, 11, 30), Day(1801, 12, 1),
       std::nullopt},
      {"month, past 2099", dec, kDec, kLastValidDay + 9, std::nullopt,
       kLastValidDay},
      {"month without a clock", dec, 0, Day(1990, 12, 7), std::nullopt,
       std::nullopt},
      {"month in range, after the range's last March", march_in_range, kMar,
       Day(1992, 4, 1), std::nullopt, to},
      {"month in range, before it", march_in_range, kMar, 0, from,
       std::nullopt},
      {"month in range, between", march_in_range, kMar, Day(1990, 7, 1),
       Day(1991, 3, 1), Day(1990, 3, 31)},
      {"every date", EntrySelection{}, kDec, -7, -7, -7},
  };
  // Each day is moved in both directions. With every date allowed, as in the last case, it comes
  // back unchanged, even when negative.
  for (const Case& c : cases) {
    EXPECT_EQ(FirstDayFrom(c.sel, c.day, c.month), c.first) << c.what;
    EXPECT_EQ(LastDayUpTo(c.sel, c.day, c.month), c.last) << c.what;
  }
}

// A search in key order bounded by the selection finds exactly the entries
// that testing every entry finds, in the same order, and ends in the same
// state (buffer, current record, end test) in both directions.
class BoundedSearchTest : public ::testing::Test {
 protected:
  // Each test starts from a freshly created LOG in an in-memory file system.
  void SetUp() override { ASSERT_TRUE(log_.Create()); }

  // What a caller could see of a search: the record numbers found, in order, and the file's state
  // afterwards. The defaulted equality compares all of it.
  struct Outcome {
    std::vector<uint32_t> found;
    uint32_t pointer_at_end = 0;
    int32_t date_at_end = 0;
    std::string id_at_end;
    bool at_end = false;
    bool operator==(const Outcome&) const = default;
  };

  // The bounded search positions at the selection, reads, and after each failed entry lets
  // SkipUnselectable jump or stop. The unbounded one reads and tests every entry in key order.
  Outcome Search(const EntrySelection& s, bool forward, bool bounded) {
    TodaysMonth today(&clock_);
    Outcome o;
    // Both runs start from the same cleared buffer, so the buffers at the end compare like for
    // like.
    ClearRecord(log_.buffer(), forward ? -1 : 1);
    // Set by a jump and cleared by a taken entry. A search that meets the end right after a jump
    // has not read the key's last (first) entry, so EndOfKey gives it the state a full read
    // leaves.
    bool moved = false;
    if (bounded) {
      moved = PositionAtSelection(log_, s, today, forward);
    } else {
      log_.SetKeyOrder();
    }
    for (;;) {
      // The end test comes before each read, so a position past the last key reads nothing.
      if (forward ? log_.Eof() : log_.Bof()) break;
      EXPECT_TRUE(forward ? log_.Next() : log_.Previous());
      if (Selects(s, log_.buffer(), today)) {
        o.found.push_back(log_.Pointer());
        moved = false;
        continue;
      }
      if (!bounded) continue;
      const KeyStep step = SkipUnselectable(log_, s, today, forward);
      // Nothing further can qualify, so the end state is set at once instead of reading on.
      if (step == KeyStep::kEnd) {
        EndOfKey(log_, forward);
        moved = false;
        break;
      }
      if (step == KeyStep::kJumped) moved = true;
    }
    if (moved) EndOfKey(log_, forward);
    o.pointer_at_end = log_.Pointer();
    o.date_at_end = log_.buffer().date;
    o.id_at_end = log_.buffer().id.str();
    o.at_end = forward ? log_.Eof() : log_.Bof();
    return o;
  }

  MemFileSystem fs_;
  ErrorState errors_;
  LogFile log_{fs_, errors_, "d"};
  FixedClock clock_{Day(2026, 12, 10)};
};

TEST_F(BoundedSearchTest, SameEntriesAndEndStateAsTestingEveryEntry) {
  // A fixed seed makes every round repeat exactly.
  std::mt19937 rng(20261212);
  // A blank id, one letter in two cases and further ids let the client jump meet ids below, equal
  // to and above the client's in key order, and they exercise the export's any-case compare.
  const char* ids[] = {"", "A", "a", "B", "ZZ", "\xFF\xFF\xFF\xFF"};
  auto random_day = [&] {
    // Days are drawn to hit the edges: no date, the end of the valid days, a few crowded days, and
    // any day of several years, some spilling into the next month.
    switch (rng() % 8) {
      case 0:
        return static_cast<int32_t>(rng() % 3);  // 0 and invalid days
      case 1:
        return kLastValidDay - static_cast<int32_t>(rng() % 40);
      case 2:
        // A few busy days, each with entries of several clients.
        return Day(1990, 6, 1) + static_cast<int32_t>(rng() % 5);
      default:
        // Any day of a month, its last days included.
        return Day(1988 + static_cast<int>(rng() % 6),
                   1 + static_cast<int>(rng() % 12), 1) +
               static_cast<int32_t>(rng() % 31);
    }
  };
  // Dates and ids repeat, so the key holds many equal values and many clients per day.
  for (int i = 0; i < 600; ++i) {
    log_.buffer() = Entry(random_day(), ids[rng() % 6]);
    ASSERT_TRUE(log_.Add());
  }
  // 0 sets the clock to day 0, whose month is 0, so the month test takes nothing.
  const int months[] = {12, 1, 6, 0};
  for (int round = 0; round < 300; ++round) {
    EntrySelection s;
    // Range ends may come in either order, which gives empty ranges too. The last kind mixes
    // half-open ranges, the month test and clients at random.
    switch (rng() % 4) {
      case 0:
        s = EntrySelection::ThisMonth();
        break;
      case 1: {
        const int32_t a = random_day(), b = random_day();
        s = EntrySelection::DateRange(std::min(a, b), std::max(a, b));
        break;
      }
      case 2:
        s = EntrySelection::ClientInRange(random_day(), random_day(),
                                          Text<4>(ids[rng() % 6]));
        s.client_any_case = rng() % 2;
        break;
      default:
        s = HalfOpen(rng() % 2, random_day(), rng() % 2, random_day());
        s.month = rng() % 2;
        s.has_client = rng() % 2;
        s.client = Text<4>(ids[rng() % 6]);
        s.client_any_case = rng() % 2;
        break;
    }
    const int month = months[rng() % 4];
    clock_.Set(month == 0 ? 0 : Day(2026, month, 10));
    // Each direction compares a full pass with the bounded one over the same file and clock.
    for (bool forward : {true, false}) {
      const Outcome whole = Search(s, forward, false);
      const Outcome bounded = Search(s, forward, true);
      ASSERT_EQ(bounded, whole)
          << "round " << round << (forward ? " forward" : " backward");
    }
  }
}

}  // namespace
}  // namespace billhour
