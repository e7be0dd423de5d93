// Journey: looking at the log. The menu box and the about box over the
// home screen, cell for cell, and the home screen back exactly after them;
// through the menu to the date-range view and to the client view, a range
// typed, the rows and the total, and back through the fields, the menu and
// its " Quit " item to the home screen.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/e2e/journey_support.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {
namespace {

// The home screen while a procedure it called is open: the key that
// called it took the bar's colours off its row (row 1 in these journeys).
Grid BarOff(Grid g) {
  Recolour(g, 5, 3, 5, 78, kLightGreen, kBlue);
  return g;
}

// The menu box drawn over the home screen `g`, with item `lit` (1 to 4)
// highlighted.
Grid MenuOver(Grid g, int lit) {
  g = BarOff(std::move(g));
  Blank(g, 8, 23, 17, 57, kBlack, kMagenta);
  // Outer frame, lit on its top and left edges.
  Paint(g, 8, 24, "┌" + Repeat("─", 32) + "┐", kWhite, kMagenta);
  for (int r = 9; r <= 16; ++r) Paint(g, r, 24, "│", kWhite, kMagenta);
  for (int r = 9; r <= 16; ++r) Paint(g, r, 57, "│", kBlack, kMagenta);
  Paint(g, 17, 24, "└", kWhite, kMagenta);
  Paint(g, 17, 25, Repeat("─", 32) + "┘", kBlack, kMagenta);
  // Inner frame with the title in its top edge, lit on its bottom and right.
  Paint(g, 9, 26, "┌────", kBlack, kMagenta);
  Paint(g, 9, 32, "M E N U", kLightCyan, kMagenta);
  Paint(g, 9, 40, Repeat("─", 15) + "┐", kBlack, kMagenta);
  for (int r = 10; r <= 15; ++r) {
    Paint(g, r, 26, "│", kBlack, kMagenta);
    Paint(g, r, 55, "│", kWhite, kMagenta);
  }
  Paint(g, 16, 26, "└", kBlack, kMagenta);
  Paint(g, 16, 27, Repeat("─", 28) + "┘", kWhite, kMagenta);
  const char* items[] = {" Quit ", " Select Date Range ", " Select Client & Date Range",
                         " Edit/Delete Client"};
  for (int i = 0; i < 4; ++i) {
    if (i + 1 == lit) {
      Paint(g, 11 + i, 27, items[i], kMagenta, kLightGrey);
    } else {
      Paint(g, 11 + i, 27, items[i], kWhite, kMagenta);
    }
  }
  // The shadow: blanks, leaving (18,23), (18,24) and (8,58) alone.
  Blank(g, 18, 25, 18, 58, kCyan, kBlack);
  Blank(g, 9, 58, 17, 58, kCyan, kBlack);
  return g;
}

// The about box drawn over the home screen `g`, its pause field waiting.
Grid AboutOver(Grid g) {
  g = BarOff(std::move(g));
  Blank(g, 6, 19, 18, 62, kBlack, kGreen);
  Paint(g, 6, 19, "┌" + Repeat("─", 42) + "┐", kWhite, kGreen);
  for (int r = 7; r <= 17; ++r) {
    Paint(g, r, 19, "│", kWhite, kGreen);
    Paint(g, r, 62, "│", kBlack, kGreen);
  }
  Paint(g, 18, 19, "└", kWhite, kGreen);
  Paint(g, 18, 20, Repeat("─", 42) + "┘", kBlack, kGreen);
  Paint(g, 7, 21, "┌" + Repeat("─", 38) + "┐", kBlack, kGreen);
  for (int r = 8; r <= 16; ++r) {
    Paint(g, r, 21, "│", kBlack, kGreen);
    Paint(g, r, 60, "│", kWhite, kGreen);
  }
  Paint(g, 17, 21, "└", kBlack, kGreen);
  Paint(g, 17, 22, Repeat("─", 38) + "┘", kWhite, kGreen);
  Paint(g, 8, 31, "B i l l H o u r v2.0", kYellow, kGreen);
  Paint(g, 16, 41, "*", kBlack, kGreen);
  // The shadow: blanks, leaving (6,63), (19,19) and (19,20) alone.
  Blank(g, 7, 63, 18, 63, kCyan, kBlack);
  Blank(g, 19, 21, 19, 63, kCyan, kBlack);
  return g;
}

class JourneyLook : public ::testing::Test {
 protected:
  void SetUp() override {
    JOURNEY_NEEDS_FAKETIME();
    ASSERT_TRUE(SeedSampleLog(dir_));
    ASSERT_TRUE(StartBillhour(s_, dir_));
    // The month's five entries, last year's December first.
    ASSERT_TRUE(s_.WaitForText(5, 3, ActivityRow("12/15/25", "BX", " 2.5",
                                                 "Last year's December", "  $50.00")))
        << s_.ScreenText();
    ASSERT_TRUE(s_.WaitForText(9, 3, ActivityRow("12/10/26", "AC", " 1.5", "Design review",
                                                 "  $15.38")))
        << s_.ScreenText();
    ASSERT_TRUE(s_.WaitForText(23, 69, "  $111.01")) << s_.ScreenText();
    ASSERT_TRUE(WaitForBar(s_, 5)) << s_.ScreenText();
    home_ = Steady(s_);
  }

  void Quit() {
    s_.Esc();
    EXPECT_EQ(s_.WaitExit(), 0);
    EXPECT_TRUE(s_.ModesRestored());
  }

  // Menu item `item` chosen from the home screen.
  void OpenFromMenu(int item) {
    s_.Keys(keys::kF3);
    ASSERT_TRUE(ScreenBecomes(s_, MenuOver(home_, 1)));
    for (int i = 1; i < item; ++i) s_.Keys(keys::kDown);
    ASSERT_TRUE(ScreenBecomes(s_, MenuOver(home_, item)));
    s_.Keys(keys::kEnter);
  }

  TempDir dir_;
  PtySession s_;
  Grid home_;
};

TEST_F(JourneyLook, MenuBoxOverTheHomeScreenAndBackExactly) {
  s_.Keys(keys::kF3);
  EXPECT_TRUE(ScreenBecomes(s_, MenuOver(home_, 1)));
  // The highlight follows the keys; Up on the first item does not close it.
  s_.Keys(keys::kDown);
  EXPECT_TRUE(ScreenBecomes(s_, MenuOver(home_, 2)));
  s_.Keys(keys::kEnd);
  EXPECT_TRUE(ScreenBecomes(s_, MenuOver(home_, 4)));
  s_.Keys(keys::kTab);  // wraps
  EXPECT_TRUE(ScreenBecomes(s_, MenuOver(home_, 1)));
  s_.Keys(keys::kUp);
  s_.Settle(80);
  EXPECT_TRUE(SameGrid(MenuOver(home_, 1), Take(s_)));
  // Esc closes it in one press.
  s_.Esc();
  EXPECT_TRUE(ScreenBecomes(s_, home_));

  // " Quit " closes it too, back to the home screen, not out of the program.
  s_.Keys(keys::kF3);
  ASSERT_TRUE(ScreenBecomes(s_, MenuOver(home_, 1)));
  s_.Keys(keys::kEnter);
  EXPECT_TRUE(ScreenBecomes(s_, home_));
  EXPECT_TRUE(s_.running());
  Quit();
}

TEST_F(JourneyLook, AboutBoxOverTheHomeScreenAndBackExactly) {
  s_.Keys(keys::kF2);
  EXPECT_TRUE(ScreenBecomes(s_, AboutOver(home_)));
  // A letter beeps and the box stays.
  size_t before = s_.output().size();
  s_.Keys("q");
  EXPECT_TRUE(s_.WaitFor([&] { return s_.output().find('\a', before) != std::string::npos; }));
  s_.Settle(80);
  EXPECT_TRUE(SameGrid(AboutOver(home_), Take(s_)));
  s_.Keys(keys::kEnter);
  EXPECT_TRUE(ScreenBecomes(s_, home_));

  // Esc closes it as well.
  s_.Keys(keys::kF2);
  ASSERT_TRUE(ScreenBecomes(s_, AboutOver(home_)));
  s_.Esc();
  EXPECT_TRUE(ScreenBecomes(s_, home_));
  Quit();
}

TEST_F(JourneyLook, DateRangeThroughTheMenuAndBack) {
  OpenFromMenu(2);
  ASSERT_TRUE(s_.WaitForText(3, 4, "Activity log for all clients from   /  /   to   /  /  "))
      << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(23, 4, 35), "All clients within date range TOTAL");
  EXPECT_EQ(s_.TextAt(25, 1, 28), "   F4 Print  ESCape to quit ");
  EXPECT_EQ(s_.FgAt(25, 4), Pc(kWhite));
  EXPECT_EQ(s_.FgAt(25, 7), Pc(kLightGrey));

  // December 1926: the entries of every client, by date then client.
  s_.Keys(std::string("120126") + keys::kEnter + "123126" + keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(23, 69, "   $61.01")) << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(3, 38, 20), "12/01/26 to 12/31/26");
  EXPECT_EQ(s_.TextAt(5, 3, 76),
            ActivityRow("12/01/26", "AC", " 2.0", "Kickoff meeting", "  $20.50"));
  EXPECT_EQ(s_.TextAt(6, 3, 76), ActivityRow("12/01/26", "BX", " 1.0", "Phone call", "  $20.00"));
  EXPECT_EQ(s_.TextAt(7, 3, 76), ActivityRow("12/03/26", "AC", " 0.5", "Email", "   $5.13"));
  EXPECT_EQ(s_.TextAt(8, 3, 76),
            ActivityRow("12/10/26", "AC", " 1.5", "Design review", "  $15.38"));
  EXPECT_EQ(s_.TextAt(9, 3, 76), std::string(76, ' '));
  EXPECT_TRUE(WaitForBar(s_, 5));

  // Esc goes back to the to-date, Esc again to the from-date; a new range
  // whose ends are entry dates: both ends are included.
  TypeEsc(s_);
  TypeEsc(s_);
  s_.Keys(std::string("112026") + keys::kEnter + "120126" + keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(23, 69, "  $100.50")) << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(3, 38, 20), "11/20/26 to 12/01/26");
  EXPECT_EQ(s_.TextAt(5, 3, 76),
            ActivityRow("11/20/26", "BX", " 3.0", "November work", "  $60.00"));
  EXPECT_EQ(s_.TextAt(6, 3, 76),
            ActivityRow("12/01/26", "AC", " 2.0", "Kickoff meeting", "  $20.50"));
  EXPECT_EQ(s_.TextAt(7, 3, 76), ActivityRow("12/01/26", "BX", " 1.0", "Phone call", "  $20.00"));
  EXPECT_EQ(s_.TextAt(8, 3, 76), std::string(76, ' '));

  // Back through the fields: to-date, from-date, start field, menu, whose
  // highlight stays on the item chosen.
  TypeEsc(s_);
  TypeEsc(s_);
  TypeEsc(s_);
  EXPECT_TRUE(ScreenBecomes(s_, MenuOver(home_, 2)));
  s_.Keys(keys::kHome);
  EXPECT_TRUE(ScreenBecomes(s_, MenuOver(home_, 1)));
  s_.Keys(keys::kEnter);
  EXPECT_TRUE(ScreenBecomes(s_, home_));
  Quit();
}

TEST_F(JourneyLook, ClientViewThroughTheMenuAndBack) {
  OpenFromMenu(3);
  ASSERT_TRUE(s_.WaitForText(3, 4, "Activity from   /  /   to   /  /   for")) << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(23, 4, 35), "All clients within date range TOTAL");

  // The client id typed in lower case.
  s_.Keys(std::string("112026") + keys::kEnter + "123126" + keys::kEnter + "bx");
  ASSERT_TRUE(s_.WaitForText(3, 43, "BX  ")) << s_.ScreenText();
  s_.Keys(keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(23, 69, "   $80.00")) << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(3, 4, 75),
            "Activity from 11/20/26 to 12/31/26 for BX   " + Pad("Bexley Ltd", 31));
  // Only that client's entries; Acme's on 12/01/26 are left out.
  EXPECT_EQ(s_.TextAt(5, 3, 76),
            ActivityRow("11/20/26", "BX", " 3.0", "November work", "  $60.00"));
  EXPECT_EQ(s_.TextAt(6, 3, 76), ActivityRow("12/01/26", "BX", " 1.0", "Phone call", "  $20.00"));
  EXPECT_EQ(s_.TextAt(7, 3, 76), std::string(76, ' '));
  EXPECT_TRUE(WaitForBar(s_, 5));

  // Back: id, to-date, from-date, start field, menu on the item chosen.
  for (int i = 0; i < 4; ++i) TypeEsc(s_);
  EXPECT_TRUE(ScreenBecomes(s_, MenuOver(home_, 3)));

  // Enter opens the same view again: the range and the id as left, the
  // table empty and the total 0 until the selection is completed again.
  s_.Keys(keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(3, 4, "Activity from 11/20/26 to 12/31/26 for BX")) << s_.ScreenText();
  s_.Settle(80);
  EXPECT_EQ(s_.TextAt(5, 3, 76), std::string(76, ' '));
  EXPECT_EQ(s_.TextAt(23, 69, 9), "    $0.00");
  s_.Keys(keys::kCtrlX);  // Ctrl-Esc: straight back to the menu
  EXPECT_TRUE(ScreenBecomes(s_, MenuOver(home_, 3)));
  s_.Keys(keys::kHome);
  s_.Keys(keys::kEnter);
  EXPECT_TRUE(ScreenBecomes(s_, home_));
  Quit();
}

// A change made in the date-range view: its total follows at once; the home
// screen lists the changed entry on return but recounts its month total
// only at the next total pass (Shift-Tab on its first row).
TEST_F(JourneyLook, ChangeInTheDateRangeViewReachesTheHomeScreen) {
  OpenFromMenu(2);
  ASSERT_TRUE(s_.WaitForText(3, 4, "Activity log for all clients from")) << s_.ScreenText();
  s_.Keys(std::string("120126") + keys::kEnter + "123126" + keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(23, 69, "   $61.01")) << s_.ScreenText();
  s_.Keys(keys::kDown);
  EXPECT_TRUE(WaitForBar(s_, 6));
  s_.Keys(keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(10, 26, "    Record will be Changed    ")) << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(16, 18, 10), "Phone call");
  // Over the date and the id to the hours: 1.0 becomes 2.0 at $20.00.
  s_.Keys(std::string(keys::kEnter) + keys::kEnter + "2.0" + keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(15, 18, "  $40.00")) << s_.ScreenText();
  s_.Keys(keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(6, 3, ActivityRow("12/01/26", "BX", " 2.0", "Phone call",
                                               "  $40.00")))
      << s_.ScreenText();
  EXPECT_TRUE(s_.WaitForText(23, 69, "   $81.01")) << s_.ScreenText();

  for (int i = 0; i < 3; ++i) TypeEsc(s_);
  ASSERT_TRUE(s_.WaitForText(12, 27, " Select Date Range ")) << s_.ScreenText();
  s_.Keys(keys::kHome);
  s_.Keys(keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(7, 3, ActivityRow("12/01/26", "BX", " 2.0", "Phone call",
                                               "  $40.00")))
      << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(23, 69, 9), "  $111.01");
  s_.Keys(keys::kShiftTab);
  EXPECT_TRUE(s_.WaitForText(23, 69, "  $131.01")) << s_.ScreenText();
  Quit();
}

}  // namespace
}  // namespace billhour::e2e::journey
