// Bounded reading changes nothing the user sees: the three activity views
// and their reports, run with the same random keys on the same random file,
// show the same screens (every frame, cell for cell), print the same bytes
// and leave the same records behind whether reading stays within the
// selection's stretch of the key or reads and tests every entry.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "browse/browse_test_support.h"
#include "reports/reports.h"
#include "shell/keys.h"
#include "testing/fake_printer.h"

namespace billhour {
namespace {

int32_t Day(int y, int m, int d) { return DayFromCivil(y, m, d); }

const char* const kIds[] = {"AB", "ab", "CD", "", "ZZ", "Q"};

// One program world per way of reading, with the reports registered.
struct Side {
  explicit Side(bool bounded) {
    b.ctx.bounded_reading = bounded;
    b.ctx.printer = &printer;
    RegisterReports(b.ctx);
  }
  BrowseWorld b;
  FakePrinter printer;
};

std::string Dump(const Grid& g) {
  std::string s;
  for (int row = 1; row <= kRows; ++row)
    s += GridText(g, row, 1, kCols) + "\n";
  return s;
}

bool SameGrid(const Grid& a, const Grid& b) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      if (a[r][c].ch != b[r][c].ch || a[r][c].attr != b[r][c].attr)
        return false;
  return true;
}

class BoundedReadingTest : public ::testing::Test {
 protected:
  // A day in the data's span: mostly 1989..1992, some at the edges of the
  // calendar, some undated.
  int32_t RandomDay() {
    switch (rng_() % 10) {
      case 0:
        return 0;
      case 1:
        return Day(2026, 1 + static_cast<int>(rng_() % 12), 1) +
               static_cast<int32_t>(rng_() % 28);
      default:
        return Day(1989 + static_cast<int>(rng_() % 4),
                   1 + static_cast<int>(rng_() % 12), 1) +
               static_cast<int32_t>(rng_() % 31);
    }
  }
  const char* RandomId() { return kIds[rng_() % std::size(kIds)]; }
  double RandomAmount() {
    // Small enough that most totals show (below 10,000.00).
    return static_cast<double>(static_cast<int>(rng_() % 20000) - 5000) /
           100.0;
  }

  // The same random entries, in random date order, on both sides.
  void FillFiles(int n) {
    std::vector<LogRecord> entries;
    for (int i = 0; i < n; ++i) {
      LogRecord r;
      ClearRecord(r);
      r.date = RandomDay();
      r.id.Assign(r.date == 0 && rng_() % 2 ? "" : RandomId());
      r.hours = Hours::FromDouble(1);
      r.amount = Amount::FromDouble(RandomAmount());
      r.activity.Assign("E" + std::to_string(i));
      entries.push_back(r);
    }
    for (Side* s : {&bounded_, &plain_}) {
      ASSERT_TRUE(s->b.world.log->AddBatch(entries));
      for (const char* id : {"AB", "CD", "ZZ"})
        s->b.world.AddClient(id, std::string("Client ") + id, 10);
    }
  }

  // A range: inside the data, around it, empty, single days, blank.
  std::pair<int32_t, int32_t> RandomRange() {
    int32_t a = RandomDay(), b = RandomDay();
    switch (rng_() % 6) {
      case 0:
        return {a, a};
      case 1:
        return {std::max(a, b), std::min(a, b)};  // usually from after to
      case 2:
        return {0, 0};
      case 3:
        return {Day(1801, 1, 1), Day(2099, 12, 31)};
      default:
        return {std::min(a, b), std::max(a, b)};
    }
  }

  std::vector<int> RandomKeys(bool entry_fields, int n) {
    static const int kMoves[] = {
        key::kDown,     key::kDown,     key::kDown,     key::kUp,
        key::kUp,       key::kPgDn,     key::kPgDn,     key::kPgUp,
        key::kPgUp,     key::kCtrlPgDn, key::kCtrlPgUp, key::kHome,
        key::kEnd,      key::kIns,      key::kEnter,    key::kDel,
        key::kF4,       key::kShiftTab, key::kTab,
    };
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) {
      if (entry_fields && rng_() % 25 == 0) {
        // Back to the last entry field and complete it again: a recount.
        keys.push_back(key::kEsc);
        keys.push_back(key::kEnter);
        continue;
      }
      keys.push_back(kMoves[rng_() % std::size(kMoves)]);
    }
    return keys;
  }

  // What the entry form does on its next calls: add an entry (inside the
  // selection or not), move the entry to another day, delete, or cancel.
  std::vector<FakeForm<LogRecord>::Action> RandomActions(int n) {
    std::vector<FakeForm<LogRecord>::Action> actions;
    for (int i = 0; i < n; ++i) {
      switch (rng_() % 4) {
        case 0:
          // The action keeps a view of its label.
          labels_.push_back("N" + std::to_string(labels_.size()));
          actions.push_back(AddEntryAction(RandomDay(), RandomId(),
                                           RandomAmount(), labels_.back()));
          break;
        case 1: {
          const int32_t day = RandomDay();
          actions.push_back(
              ChangeAction<LogRecord>([day](LogRecord& r) { r.date = day; }));
          break;
        }
        case 2:
          actions.push_back(DeleteAction<LogRecord>());
          break;
        default:
          actions.push_back(CancelAction<LogRecord>());
          break;
      }
    }
    return actions;
  }

  // Runs one call of `procedure` on both sides and compares what they did.
  void RunBoth(const char* procedure, const std::vector<int>& keys,
               const std::vector<FakeForm<LogRecord>::Action>& actions,
               const std::string& what) {
    for (Side* s : {&bounded_, &plain_}) {
      s->b.term.ClearWaits();
      for (int k : keys) s->b.term.Push(k);
      s->b.ud_log.actions.assign(actions.begin(), actions.end());
      s->b.Run(procedure);
    }
    const auto& fb = bounded_.b.term.waits();
    const auto& fp = plain_.b.term.waits();
    ASSERT_EQ(fb.size(), fp.size()) << what;
    for (size_t i = 0; i < fb.size(); ++i)
      ASSERT_TRUE(SameGrid(fb[i], fp[i]))
          << what << ", frame " << i << "\nbounded:\n"
          << Dump(fb[i]) << "whole file:\n"
          << Dump(fp[i]);
    ASSERT_EQ(bounded_.printer.bytes(), plain_.printer.bytes()) << what;
    const auto& cb = bounded_.b.ud_log.calls;
    const auto& cp = plain_.b.ud_log.calls;
    ASSERT_EQ(cb.size(), cp.size()) << what;
    for (size_t i = 0; i < cb.size(); ++i) {
      ASSERT_EQ(cb[i].request, cp[i].request) << what;
      ASSERT_EQ(cb[i].buffer.date, cp[i].buffer.date) << what;
      ASSERT_EQ(cb[i].buffer.activity, cp[i].buffer.activity) << what;
    }
    // The shared buffers and the current record as the procedure left them.
    const LogFile& lb = *bounded_.b.world.log;
    const LogFile& lp = *plain_.b.world.log;
    ASSERT_EQ(lb.Pointer(), lp.Pointer()) << what;
    ASSERT_EQ(lb.buffer().activity, lp.buffer().activity) << what;
    ASSERT_EQ(lb.buffer().date, lp.buffer().date) << what;
    ASSERT_EQ(bounded_.b.world.client->buffer().id,
              plain_.b.world.client->buffer().id)
        << what;
    ASSERT_EQ(bounded_.b.ctx.mem.client_id, plain_.b.ctx.mem.client_id)
        << what;
  }

  std::mt19937 rng_{20261212};
  std::deque<std::string> labels_;
  Side bounded_{true};
  Side plain_{false};
};

TEST_F(BoundedReadingTest, ViewsAndReportsAsWhenEveryEntryIsRead) {
  FillFiles(600);
  for (int round = 0; round < 90; ++round) {
    const std::vector<int> keys = RandomKeys(round % 3 != 0, 30);
    const auto actions = RandomActions(6);
    const std::string what = "round " + std::to_string(round);
    switch (round % 3) {
      case 0: {
        // The home screen, today in a month of the data's span.
        const int32_t today = Day(2026, 1 + static_cast<int>(rng_() % 12),
                                  1 + static_cast<int>(rng_() % 28));
        for (Side* s : {&bounded_, &plain_}) s->b.world.clock.Set(today);
        RunBoth("MO_LOG", keys, actions, what + " MO_LOG");
        break;
      }
      case 1: {
        const auto [from, to] = RandomRange();
        for (Side* s : {&bounded_, &plain_}) {
          s->b.ctx.mem.from_date = from;
          s->b.ctx.mem.to_date = to;
        }
        std::vector<int> all = {key::kEnter, key::kEnter};
        all.insert(all.end(), keys.begin(), keys.end());
        RunBoth("SHOW_DATES", all, actions, what + " SHOW_DATES");
        break;
      }
      default: {
        const auto [from, to] = RandomRange();
        const char* id = kIds[rng_() % 3 == 0 ? 4 : rng_() % 3];
        for (Side* s : {&bounded_, &plain_}) {
          s->b.ctx.mem.from_date = from;
          s->b.ctx.mem.to_date = to;
          s->b.world.client->buffer().id.Assign(id);
        }
        std::vector<int> all = {key::kEnter, key::kEnter, key::kEnter};
        all.insert(all.end(), keys.begin(), keys.end());
        RunBoth("SHOW_CLIENT", all, actions, what + " SHOW_CLIENT");
        break;
      }
    }
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace billhour
