// The main menu: its box drawn over the home screen, its keys, the views it
// calls.
#include "shell/menu.h"

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "shell/context.h"
#include "shell/keys.h"
#include "shell/screen.h"
#include "testing/scripted_terminal.h"

namespace billhour {
namespace {

// Attribute of the dotted background, so cells the menu leaves alone can be told from its own.
constexpr uint8_t kBackground = 0x17;
constexpr uint8_t kPanel = Attr(colour::kBlack, colour::kMagenta);
constexpr uint8_t kLit = Attr(colour::kWhite, colour::kMagenta);
constexpr uint8_t kTitle = Attr(colour::kLightCyan, colour::kMagenta);
constexpr uint8_t kShadow = Attr(colour::kCyan, colour::kBlack);
constexpr uint8_t kHighlight = Attr(colour::kMagenta, colour::kLightGrey);

// Both arrays are indexed by item number 1-4, with index 0 unused. The rows are those of the items
// in menu.cc, and the widths are the label lengths: " Quit " is 6.
constexpr int kItemRow[] = {0, 11, 12, 13, 14};
constexpr int kItemWidth[] = {0, 6, 19, 27, 19};

class MainMenuTest : public ::testing::Test {
 protected:
  // Stub views draw nothing; they record their name and the request code they see.
  MainMenuTest() {
    ctx.screen = &screen;
    RegisterShellProcedures(ctx);
    for (const char* name : {"SHOW_DATES", "SHOW_CLIENT", "LU_ID"}) {
      ctx.Register(name, [this, name](Context& c) {
        calls.push_back(name);
        requests_seen.push_back(c.mem.request);
      });
    }
    // Dots everywhere, so any cell the menu writes shows up as a change.
    for (int r = 1; r <= kRows; ++r)
      screen.WriteText(r, 1, std::string(kCols, '.'), kBackground);
  }

  // Runs the procedure as the home screen calls it (its key, F3, is the
  // last key read). True when it returned, false when it was still
  // waiting for a key when the script ran out.
  bool Run() {
    // The test's keys are saved and pushed back after F3, so F3 is read first, by Ask().
    std::vector<int> keys;
    while (term.KeysLeft() > 0) keys.push_back(term.ReadKey());
    term.Push(key::kF3);
    screen.Ask();
    for (int k : keys) term.Push(k);
    // Clearing after Ask() leaves only the menu's own waits, with wait 0 the first one before any
    // key.
    term.ClearWaits();
    try {
      ctx.Call("MENU");
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  // The item highlighted in a frame (0 when none).
  static int Highlighted(const Grid& g) {
    // Column 27 is the first column of every item, so one attribute check per row finds the
    // highlight.
    int found = 0;
    for (int i = 1; i <= 4; ++i) {
      if (GridAttr(g, kItemRow[i], 27) == kHighlight) {
        EXPECT_EQ(found, 0) << "two items highlighted";
        found = i;
      }
    }
    return found;
  }

  Context ctx;
  ScriptedTerminal term;
  ScreenLayer screen{&term};
  std::vector<std::string> calls;
  std::vector<int> requests_seen;
};

TEST_F(MainMenuTest, BoxIsDrawnOverTheScreen) {
  // With no keys, the menu draws, waits once and is inspected in that frame.
  EXPECT_FALSE(Run());
  ASSERT_EQ(term.wait_count(), 1);
  const Grid& g = term.LastWait();
  auto row = [&](int r) {
    return GridText(g, r, 23, 36);
  };
  // The 28 columns between the inner frame's sides, with the item label left-aligned in them.
  auto inner = [](const std::string& item) {
    std::string s(28, ' ');
    s.replace(0, item.size(), item);
    return " \xB3 \xB3" + s + "\xB3 \xB3 ";
  };
  // Code page 437 box bytes for columns 23-58. Row 8 ends and row 18 begins with dots because the
  // shadow leaves those cells alone.
  const std::string expected[] = {
      " \xDA" + std::string(32, '\xC4') + "\xBF.",                     // 8
      " \xB3 \xDA" + std::string(4, '\xC4') + " M E N U " +
          std::string(15, '\xC4') + "\xBF \xB3 ",                       // 9
      inner(""),                                                       // 10
      inner(" Quit "),                                                 // 11
      inner(" Select Date Range "),                                    // 12
      inner(" Select Client & Date Range"),                            // 13
      inner(" Edit/Delete Client"),                                    // 14
      inner(""),                                                       // 15
      " \xB3 \xC0" + std::string(28, '\xC4') + "\xD9 \xB3 ",          // 16
      " \xC0" + std::string(32, '\xC4') + "\xD9 ",                     // 17
      ".." + std::string(34, ' '),                                     // 18
  };
  for (int r = 8; r <= 18; ++r) EXPECT_EQ(row(r), expected[r - 8]) << r;
  // Nothing outside the box and its shadow changed.
  for (int r : {7, 19})
    EXPECT_EQ(GridRow(g, r), std::string(80, '.'));
  for (int r = 8; r <= 18; ++r) {
    EXPECT_EQ(GridText(g, r, 1, 22), std::string(22, '.'));
    EXPECT_EQ(GridText(g, r, 59, 22), std::string(22, '.'));
  }

  // One cell, its expected attribute and a label for the failure message.
  struct Colour {
    int row, col;
    uint8_t attr;
    const char* what;
  } colours[] = {
      {8, 23, kPanel, "panel"},
      {8, 24, kLit, "outer top-left corner"},
      {8, 40, kLit, "outer top edge"},
      {8, 57, kLit, "outer top-right corner"},
      {8, 58, kBackground, "above the shadow: untouched"},
      {9, 24, kLit, "outer left edge"},
      {17, 24, kLit, "outer bottom-left corner"},
      {17, 25, kPanel, "outer bottom edge"},
      {17, 57, kPanel, "outer bottom-right corner"},
      {9, 57, kPanel, "outer right edge"},
      {9, 26, kPanel, "inner top-left corner"},
      {9, 30, kPanel, "inner top edge"},
      {9, 31, kPanel, "before the title"},
      {9, 32, kTitle, "title"},
      {9, 38, kTitle, "title end"},
      {9, 39, kPanel, "after the title"},
      {9, 55, kPanel, "inner top-right corner"},
      {12, 26, kPanel, "inner left edge"},
      {16, 26, kPanel, "inner bottom-left corner"},
      {12, 55, kLit, "inner right edge"},
      {16, 27, kLit, "inner bottom edge"},
      {16, 55, kLit, "inner bottom-right corner"},
      {11, 27, kHighlight, "first item highlighted"},
      {11, 32, kHighlight, "first item highlighted, end"},
      {11, 33, kPanel, "after the first item"},
      {12, 27, kLit, "item"},
      {13, 53, kLit, "item end"},
      {13, 54, kPanel, "after the widest item"},
      {10, 25, kPanel, "between the frames"},
      {9, 58, kShadow, "shadow right, top"},
      {17, 58, kShadow, "shadow right, bottom"},
      {18, 23, kBackground, "left of the shadow: untouched"},
      {18, 24, kBackground, "left of the shadow: untouched"},
      {18, 25, kShadow, "shadow below"},
      {18, 58, kShadow, "shadow corner"},
  };
  for (const Colour& c : colours)
    EXPECT_EQ(GridAttr(g, c.row, c.col), c.attr)
        << c.what << " at " << c.row << "," << c.col;
  EXPECT_FALSE(term.cursor().visible);
}

TEST_F(MainMenuTest, WaysOutAndWaysBack) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool closes;
    int waits;
  } cases[] = {
      {"Esc closes in one press", {key::kEsc}, true, 1},
      {"Esc from a lower item", {key::kDown, key::kDown, key::kEsc}, true, 3},
      {"Ctrl-Esc", {key::kDown, key::kCtrlEsc}, true, 2},
      {"Quit", {key::kEnter}, true, 1},
      {"Q then Enter", {key::kEnd, 'q', key::kEnter}, true, 3},
      {"Up on Quit stays", {key::kUp}, false, 2},
      {"Up on Quit, then Quit", {key::kUp, key::kEnter}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run() catches the exception from an empty script outside MENU, so the Window has already
    // been destroyed. The screen must therefore match this grid whether the menu closed or not.
    const Grid before = screen.grid();
    term.ClearWaits();
    term.ClearBeeps();
    for (int k : c.keys) term.Push(k);
    EXPECT_EQ(Run(), c.closes);
    // Wait counts include the first wait, before any key.
    EXPECT_EQ(term.wait_count(), c.waits);
    EXPECT_EQ(term.beep_count(), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(screen.grid(), before);  // closed: the screen as it was
  }
  // After Up on " Quit " the menu waited with the highlight on it again.
  EXPECT_EQ(Highlighted(term.Wait(1)), 1);
}

TEST_F(MainMenuTest, ChoicesCallTheirViewsAndComeBackToThem) {
  struct Case {
    std::vector<int> keys;  // moving to the item and choosing it
    int item;
    const char* view;
  } cases[] = {
      {{key::kDown, key::kEnter}, 2, "SHOW_DATES"},
      {{key::kDown, key::kDown, key::kEnter}, 3, "SHOW_CLIENT"},
      {{key::kEnd, key::kEnter}, 4, "LU_ID"},
      {{key::kDown, key::kDown, key::kDown, key::kDown}, 4, "LU_ID"},
      {{'e', key::kEnter}, 4, "LU_ID"},
      {{key::kTab, key::kTab, key::kEnter}, 3, "SHOW_CLIENT"},
  };
  // In the all-Down row, three Downs reach item 4 and the fourth, on the last item, chooses it, as
  // the expected LU_ID call shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    calls.clear();
    term.ClearWaits();
    for (int k : c.keys) term.Push(k);
    // Enter on return picks the same item again, showing the highlight stayed there; Esc then
    // closes the menu.
    term.Push(key::kEnter);  // the same view again
    term.Push(key::kEsc);
    // Waits count from 0 with one per key, so Wait(keys.size()) is the first wait back from the
    // view. Down, Enter gives wait 0 at the start, wait 1 after Down and wait 2 after SHOW_DATES.
    EXPECT_TRUE(Run());
    EXPECT_EQ(calls, (std::vector<std::string>{c.view, c.view}));
    // Back from the view, the highlight stood on the item chosen.
    EXPECT_EQ(Highlighted(term.Wait(static_cast<int>(c.keys.size()))),
              c.item);
  }
}

// Ctrl-Enter stores the fields (the menu's highlighted item into the menu
// variable) and accepts all: the menu completes on the item highlighted,
// not on the one chosen last.
TEST_F(MainMenuTest, CtrlEnterCarriesOutTheHighlightedItem) {
  struct Case {
    std::vector<int> keys;
    std::vector<std::string> calls;
  } cases[] = {
      {{key::kCtrlEnter}, {}},  // " Quit "
      {{key::kDown, key::kDown, key::kCtrlEnter, key::kEsc}, {"SHOW_CLIENT"}},
      {{key::kDown, key::kDown, key::kEnter, key::kUp, key::kCtrlEnter,
        key::kEsc},
       {"SHOW_CLIENT", "SHOW_DATES"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    for (int k : c.keys) term.Push(k);
    EXPECT_TRUE(Run());
    EXPECT_EQ(calls, c.calls);
    // Waits are not cleared between rows; no keys left means each row's last key was read and none
    // leaks into the next row.
    EXPECT_EQ(term.KeysLeft(), 0u);
  }
}

TEST_F(MainMenuTest, LettersAndTabMoveWithoutChoosing) {
  struct Case {
    int k;
    int highlighted;
  } steps[] = {
      {'S', 2}, {'S', 3}, {'s', 2}, {'e', 4}, {key::kTab, 1},
      {key::kShiftTab, 4}, {key::kHome, 1}, {'x', 1},
  };
  for (const auto& s : steps) term.Push(s.k);
  EXPECT_FALSE(Run());
  // Nine waits: one before any key, then one after each of the eight steps, so Wait(i + 1) is the
  // frame after step i. 'S' moves between the two S items, and Tab and Shift-Tab wrap past the
  // ends.
  ASSERT_EQ(term.wait_count(), 9);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Highlighted(term.Wait(i + 1)), steps[i].highlighted)
        << "after step " << i;
  EXPECT_TRUE(calls.empty());
  // 'x' matches no item, so the highlight stays on item 1 and the terminal beeps once.
  EXPECT_EQ(term.beep_count(), 1);  // no item starts with X
}

TEST_F(MainMenuTest, LeavesTheRequestCodeAlone) {
  // LU_ID must see 7, and the value must still be 7 after the menu closes.
  ctx.mem.request = 7;
  term.Push({key::kEnd, key::kEnter, key::kEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(requests_seen, (std::vector<int>{7}));
  EXPECT_EQ(ctx.mem.request, 7);
}

TEST_F(MainMenuTest, EveryCallStartsOnTheFirstItem) {
  term.Push({key::kDown, key::kDown, key::kEnter, key::kEsc});
  EXPECT_TRUE(Run());
  term.ClearWaits();
  // The first call left item 3 chosen, yet this call waits on item 1, because choice is a fresh
  // local in each MENU call.
  EXPECT_FALSE(Run());
  EXPECT_EQ(Highlighted(term.LastWait()), 1);
}

}  // namespace
}  // namespace billhour
