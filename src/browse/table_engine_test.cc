// The table engine, driven through the home screen (its month filter keeps
// entries dated in December when today is 10 Dec 2026) with a fake entry
// form.
#include "browse/table_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_test_support.h"
#include "browse/browses.h"
#include "shell/keys.h"

namespace billhour {
namespace {

int32_t Dec(int day, int year = 2026) { return DayFromCivil(year, 12, day); }

std::string Label(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "R%02d", i);
  return buf;
}

class TableTest : public ::testing::Test {
 protected:
  // Entries R01..Rn, one per day of December 2026, amount i.
  std::vector<uint32_t> AddMonth(int n) {
    std::vector<uint32_t> recnos;
    for (int i = 1; i <= n; ++i)
      recnos.push_back(b.world.AddEntry(Dec(i), "C1", 1, i, Label(i)));
    return recnos;
  }
  void Keys(std::initializer_list<int> keys) { b.term.Push(keys); }
  void Repeat(int key, int n) {
    for (int i = 0; i < n; ++i) b.term.Push(key);
  }
  // Runs the home screen until the script runs out.
  void RunHome() { ASSERT_FALSE(b.Run("MO_LOG")); }

  BrowseWorld b;
};

TEST_F(TableTest, WorkedExampleTwentyRecords) {
  AddMonth(20);
  Repeat(key::kDown, 17);
  Keys({key::kPgDn, key::kPgDn, key::kPgUp, key::kCtrlPgDn, key::kCtrlPgUp});
  RunHome();
  ASSERT_EQ(b.term.waits().size(), 23u);

  EXPECT_EQ(Page(b.Frame(0)), Labels(1, 17));
  EXPECT_EQ(BarLine(b.Frame(0)), 1);
  for (int i = 1; i <= 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Page(b.Frame(i)), Labels(1, 17));
    EXPECT_EQ(BarLine(b.Frame(i)), i + 1);
  }
  struct Step {
    int frame;
    int first, last, bar;
  } steps[] = {
      {17, 2, 18, 17},  // Down on line 17 scrolls
      {18, 4, 20, 17},  // PgDn finds R19, R20
      {19, 4, 20, 17},  // PgDn at the end changes nothing
      {20, 1, 17, 17},  // PgUp finds R03, R02, R01
      {21, 4, 20, 17},  // Ctrl-PgDn: last page, bar on its last row
      {22, 1, 17, 1},   // Ctrl-PgUp: first page, bar on row 1
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.frame);
    EXPECT_EQ(Page(b.Frame(s.frame)), Labels(s.first, s.last));
    EXPECT_EQ(BarLine(b.Frame(s.frame)), s.bar);
  }
  // The scrolled-in row is painted whole, in the row colour outside the bar.
  LogRecord r18;
  r18.date = Dec(18);
  r18.id.Assign("C1");
  r18.hours = Hours::FromDouble(1);
  r18.amount = Amount::FromDouble(18);
  r18.activity.Assign("R18");
  EXPECT_EQ(GridText(b.Frame(17), 21, 3, 76), ActivityRowText(r18));
  EXPECT_EQ(GridText(b.Frame(17), 20, 3, 76).substr(20, 3), "R17");
  EXPECT_EQ(GridAttr(b.Frame(17), 20, 3), 0x1A);
  EXPECT_EQ(TotalText(b.Frame(0)), "  $210.00");
  EXPECT_EQ(b.term.beep_count(), 0);
}

TEST_F(TableTest, ShortPageMoves) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int bar;  // after the keys
  } cases[] = {
      {"down to the last row", {key::kDown, key::kDown, key::kDown, key::kDown}, 5},
      {"down past the last row returns to line 1",
       {key::kDown, key::kDown, key::kDown, key::kDown, key::kDown}, 1},
      {"tab past the last row", {key::kEnd, key::kTab}, 1},
      {"right past the last row", {key::kEnd, key::kRight}, 1},
      {"end: last filled row", {key::kEnd}, 5},
      {"home", {key::kEnd, key::kHome}, 1},
      {"up on line 1 finds nothing", {key::kUp}, 1},
      {"pgdn repaints the same page", {key::kDown, key::kDown, key::kPgDn}, 3},
      {"pgup repaints the same page", {key::kDown, key::kPgUp}, 2},
      {"ctrl-pgdn: bar on the last row", {key::kCtrlPgDn}, 5},
      {"ctrl-pgup", {key::kEnd, key::kCtrlPgUp}, 1},
  };
  AddMonth(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.term.ClearWaits();
    for (int k : c.keys) b.term.Push(k);
    RunHome();
    EXPECT_EQ(Page(b.Last()), Labels(1, 5));
    EXPECT_EQ(BarLine(b.Last()), c.bar);
  }
  EXPECT_TRUE(b.ud_log.calls.empty());
}

TEST_F(TableTest, DeletingTheLastRowOfAShortPagePutsTheBarOnLine1) {
  AddMonth(5);
  b.ud_log.actions.push_back(DeleteAction<LogRecord>());
  Keys({key::kEnd, key::kDel});
  RunHome();
  ASSERT_EQ(b.ud_log.calls.size(), 1u);
  EXPECT_EQ(b.ud_log.calls[0].request, 3);
  EXPECT_EQ(b.ud_log.calls[0].buffer.activity.Trimmed(), "R05");
  EXPECT_EQ(Page(b.Last()), Labels(1, 4));
  EXPECT_EQ(BarLine(b.Last()), 1);
  EXPECT_EQ(TotalText(b.Last()), "   $10.00");
}

TEST_F(TableTest, DeletingTheOnlyRowOpensTheAddForm) {
  AddMonth(1);
  b.ud_log.actions.push_back(DeleteAction<LogRecord>());
  Keys({key::kDel});
  // The add form (no action queued) stores nothing: the home screen ends.
  EXPECT_TRUE(b.Run("MO_LOG"));
  ASSERT_EQ(b.ud_log.calls.size(), 2u);
  EXPECT_EQ(b.ud_log.calls[1].request, 1);
}

TEST_F(TableTest, DeletingOnAFullPageMovesTheRowsBelowUp) {
  AddMonth(20);
  b.ud_log.actions.push_back(DeleteAction<LogRecord>());
  Repeat(key::kDown, 4);
  Keys({key::kDel});
  RunHome();
  EXPECT_EQ(b.ud_log.calls.at(0).buffer.activity.Trimmed(), "R05");
  std::string expected = Labels(1, 4) .substr(0, 4 * 4 - 1) + " " +
                         Labels(6, 18).substr(0, 13 * 4 - 1);
  EXPECT_EQ(Page(b.Last()), expected);
  EXPECT_EQ(BarLine(b.Last()), 5);
  EXPECT_EQ(TotalText(b.Last()), "  $205.00");
}

TEST_F(TableTest, DeletingOnTheLastPageMovesTheRowsAboveDown) {
  AddMonth(20);
  b.ud_log.actions.push_back(DeleteAction<LogRecord>());
  Keys({key::kCtrlPgDn});
  Repeat(key::kUp, 7);  // line 10: R13
  Keys({key::kDel});
  RunHome();
  EXPECT_EQ(b.ud_log.calls.at(0).buffer.activity.Trimmed(), "R13");
  std::string expected = Labels(3, 12).substr(0, 10 * 4 - 1) + " " +
                         Labels(14, 20).substr(0, 7 * 4 - 1);
  EXPECT_EQ(Page(b.Last()), expected);
  EXPECT_EQ(BarLine(b.Last()), 10);
}

TEST_F(TableTest, PageMovesNearBothEnds) {
  AddMonth(30);
  Repeat(key::kDown, 3);
  Keys({key::kPgDn, key::kPgDn, key::kPgUp, key::kPgUp, key::kPgUp});
  RunHome();
  struct Step {
    int frame, first, last;
  } steps[] = {
      {4, 14, 30},  // the 13 records that follow: R14..R30
      {5, 14, 30},  // nothing follows
      {6, 1, 17},   // 13 precede R14: PgUp moves back by 13
      {7, 1, 17},
      {8, 1, 17},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.frame);
    EXPECT_EQ(Page(b.Frame(s.frame)), Labels(s.first, s.last));
    EXPECT_EQ(BarLine(b.Frame(s.frame)), 4);  // the bar keeps its line
  }
}

TEST_F(TableTest, UpAndDownScrollOneRowAtATime) {
  AddMonth(20);
  Keys({key::kCtrlPgDn, key::kHome, key::kUp, key::kUp, key::kEnd,
        key::kDown, key::kDown});
  RunHome();
  EXPECT_EQ(Page(b.Frame(3)), Labels(3, 19));
  EXPECT_EQ(BarLine(b.Frame(3)), 1);
  EXPECT_EQ(Page(b.Frame(4)), Labels(2, 18));
  EXPECT_EQ(Page(b.Frame(6)), Labels(3, 19));
  EXPECT_EQ(BarLine(b.Frame(6)), 17);
  EXPECT_EQ(Page(b.Frame(7)), Labels(4, 20));
}

TEST_F(TableTest, EqualKeysInRecordNumberOrder) {
  b.world.AddEntry(Dec(5), "B", 1, 1, "X1");
  b.world.AddEntry(Dec(5), "A", 1, 1, "X2");
  b.world.AddEntry(Dec(5), "B", 1, 1, "X3");
  b.world.AddEntry(Dec(5), "a", 1, 1, "X4");  // the same id as "A"
  b.world.AddEntry(Dec(5), "", 1, 1, "X5");   // blank id first
  RunHome();
  EXPECT_EQ(Page(b.Last(), 2).substr(0, 14), "X5 X2 X4 X1 X3");
}

TEST_F(TableTest, AddingARecordShowsItWithTheBarOnIt) {
  AddMonth(30);
  b.ud_log.actions.push_back(AddEntryAction(Dec(10), "ZZ", 7, "NEW"));
  Keys({key::kDown, key::kIns});
  RunHome();
  ASSERT_EQ(b.ud_log.calls.size(), 1u);
  EXPECT_EQ(b.ud_log.calls[0].request, 1);
  EXPECT_EQ(b.ud_log.calls[0].buffer.date, 0);  // a cleared record
  // The page is rebuilt starting at the new record (after R10, whose id C1
  // sorts before ZZ), with the bar on it.
  const Grid& g = b.Last();
  EXPECT_EQ(GridText(g, 5, 23, 3), "NEW");
  EXPECT_EQ(GridText(g, 6, 23, 3), "R11");
  EXPECT_EQ(GridText(g, 21, 23, 3), "R26");
  EXPECT_EQ(BarLine(g), 1);
  EXPECT_EQ(TotalText(g), "  $472.00");
}

TEST_F(TableTest, AddingNearTheEndShowsTheLastPage) {
  AddMonth(20);
  b.ud_log.actions.push_back(AddEntryAction(Dec(19), "ZZ", 1, "NEW"));
  Keys({key::kIns});
  RunHome();
  // NEW sorts between R19 and R20: the last 17 with the bar on NEW.
  const Grid& g = b.Last();
  EXPECT_EQ(GridText(g, 5, 23, 3), "R05");
  EXPECT_EQ(GridText(g, 20, 23, 3), "NEW");
  EXPECT_EQ(BarLine(g), 16);
}

TEST_F(TableTest, AddingARecordThatFailsTheFilter) {
  // R01..R05 in December 2024, R06..R30 in December 2026; the new entry is
  // dated June 2025, between them in key order.
  for (int i = 1; i <= 30; ++i)
    b.world.AddEntry(i <= 5 ? Dec(i, 2024) : Dec(i - 5), "C1", 1, i,
                     Label(i));
  b.ud_log.actions.push_back(
      AddEntryAction(DayFromCivil(2025, 6, 1), "C1", 99, "JUN"));
  Keys({key::kDown, key::kDown, key::kIns});
  RunHome();
  EXPECT_EQ(Page(b.Last()), Labels(6, 22));
  EXPECT_EQ(BarLine(b.Last()), 3);  // not on the page: the bar stays
  EXPECT_EQ(TotalText(b.Last()), "  $465.00");  // 1 + ... + 30
}

TEST_F(TableTest, AddingAFailingRecordAfterTheLastMatchShowsTheLastPage) {
  AddMonth(20);
  b.ud_log.actions.push_back(
      AddEntryAction(DayFromCivil(2027, 1, 1), "C1", 5, "JAN"));
  Keys({key::kIns});
  RunHome();
  EXPECT_EQ(Page(b.Last()), Labels(4, 20));
  EXPECT_EQ(TotalText(b.Last()), "  $210.00");
}

TEST_F(TableTest, ChangingARecordKeepsTheTotal) {
  AddMonth(20);
  // R03 gets amount 50 and moves to the 25th.
  b.ud_log.actions.push_back(ChangeAction<LogRecord>([](LogRecord& r) {
    r.amount = Amount::FromDouble(50);
    r.date = Dec(25);
  }));
  // R05 moves to November: it fails the filter and leaves the total.
  b.ud_log.actions.push_back(ChangeAction<LogRecord>(
      [](LogRecord& r) { r.date = DayFromCivil(2026, 11, 5); }));
  Keys({key::kDown, key::kDown, key::kEnter, key::kCtrlPgUp, key::kDown,
        key::kDown, key::kDown, key::kCtrlEnter});
  RunHome();
  ASSERT_EQ(b.ud_log.calls.size(), 2u);
  EXPECT_EQ(b.ud_log.calls[0].request, 2);
  EXPECT_EQ(b.ud_log.calls[0].buffer.activity.Trimmed(), "R03");
  EXPECT_EQ(b.ud_log.calls[1].buffer.activity.Trimmed(), "R05");
  // After the first change: the page is rebuilt at R03's new place, which
  // is near the end: the last page with the bar on R03.
  const Grid& after_change = b.Frame(3);
  EXPECT_EQ(GridText(after_change, 21, 23, 3), "R03");
  EXPECT_EQ(BarLine(after_change), 17);
  EXPECT_EQ(TotalText(after_change), "  $257.00");  // 210 - 3 + 50
  // After the second: R05 is gone and its amount left the total.
  EXPECT_EQ(TotalText(b.Last()), "  $252.00");
  for (int line = 1; line <= kPage; ++line)
    EXPECT_NE(GridText(b.Last(), 4 + line, 23, 3), "R05");
}

TEST_F(TableTest, FormLeftWithoutWritingChangesNothing) {
  AddMonth(20);
  for (int i = 0; i < 3; ++i)
    b.ud_log.actions.push_back(CancelAction<LogRecord>());
  Keys({key::kDown, key::kIns, key::kEnter, key::kDel});
  RunHome();
  ASSERT_EQ(b.ud_log.calls.size(), 3u);
  EXPECT_EQ(b.ud_log.calls[0].request, 1);
  EXPECT_EQ(b.ud_log.calls[1].request, 2);
  EXPECT_EQ(b.ud_log.calls[2].request, 3);
  EXPECT_EQ(Page(b.Last()), Labels(1, 17));
  EXPECT_EQ(BarLine(b.Last()), 2);
  EXPECT_EQ(TotalText(b.Last()), "  $210.00");
  EXPECT_EQ(b.ctx.mem.request, 0);
}

TEST_F(TableTest, PrintableKeysAndBackspaceDoNothing) {
  AddMonth(20);
  Keys({key::kDown, 'a', 'Z', ' ', '5', key::kBackspace});
  RunHome();
  EXPECT_EQ(Page(b.Last()), Labels(1, 17));
  EXPECT_EQ(BarLine(b.Last()), 2);
  EXPECT_EQ(b.term.beep_count(), 0);
  EXPECT_TRUE(b.ud_log.calls.empty());
}

TEST_F(TableTest, KeysWithoutUseOnTheBarBeep) {
  AddMonth(3);
  Keys({key::kDown, key::kF12, key::kCtrlLeft});
  RunHome();
  EXPECT_EQ(b.term.beep_count(), 2);
  EXPECT_EQ(BarLine(b.Last()), 2);
}

TEST_F(TableTest, AHighlightedRecordThatCannotBeReadAnyMore) {
  std::vector<uint32_t> rec = AddMonth(20);
  // The add form removes R03 behind the browse's back and stores nothing,
  // so the page still shows R03.
  b.ud_log.actions.push_back([&](Context& c, LogFile& f) {
    ASSERT_TRUE(f.Get(rec[2]));
    ASSERT_TRUE(f.Delete());
    (void)c;
  });
  Keys({key::kIns, key::kDown, key::kDown, key::kDel, key::kEnter});
  RunHome();
  ASSERT_EQ(b.ud_log.calls.size(), 1u);  // neither Del nor Enter called it
  EXPECT_EQ(Page(b.Frame(4)), Labels(1, 17));  // Del did nothing
  // Enter rebuilt the page at the key left in the buffer (R03's): R04 on.
  EXPECT_EQ(Page(b.Last()), Labels(4, 20));
  EXPECT_EQ(BarLine(b.Last()), 1);
}

TEST_F(TableTest, FunctionKeyReadsTheHighlightedRecordAndRefills) {
  AddMonth(20);
  std::vector<std::string> seen;
  b.ctx.Register("ABOUT", [&](Context& c) {
    seen.push_back(c.log->buffer().activity.Trimmed());
    EXPECT_EQ(c.mem.request, 0);
    // Something another screen added before the top row.
    b.world.AddEntry(Dec(1), "A", 1, 1, "NEW");
  });
  Keys({key::kDown, key::kDown, key::kF2});
  RunHome();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "R03");
  // Rebuilt from its top row R01 (the new entry sorts before it, id A < C1,
  // so the page still starts at R01); the total is not recounted.
  EXPECT_EQ(Page(b.Last()), Labels(1, 17));
  EXPECT_EQ(BarLine(b.Last()), 3);
  EXPECT_EQ(TotalText(b.Last()), "  $210.00");
}

TEST_F(TableTest, CtrlBreakDuringTheTotalPass) {
  std::vector<LogRecord> batch(6000);
  for (size_t i = 0; i < batch.size(); ++i) {
    batch[i].date = Dec(1 + static_cast<int>(i % 28));
    batch[i].id.Assign("C1");
    batch[i].amount = Amount::FromDouble(1);
    batch[i].activity.Assign("BULK");
  }
  ASSERT_TRUE(b.world.log->AddBatch(batch));
  b.term.PressBreak();
  Keys({key::kEnter});  // continue from the Program Stop box
  RunHome();
  ASSERT_GE(b.term.waits().size(), 2u);
  bool box = false;
  for (int r = 10; r <= 16; ++r)
    box = box || GridText(b.Frame(0), r, 16, 50).find("Ctrl-Break") !=
                     std::string::npos;
  EXPECT_TRUE(box);
  EXPECT_EQ(TotalText(b.Last()), "$6,000.00");
}

}  // namespace
}  // namespace billhour
