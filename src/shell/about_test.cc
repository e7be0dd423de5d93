// The about box: drawn over the home screen, dismissed three ways.
#include "shell/about.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "shell/context.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "shell/screen.h"
#include "testing/scripted_terminal.h"

namespace billhour {
namespace {

// Every cell is filled with dots in this attribute first, so any cell the box leaves alone still
// reads as a dot in kBackground.
constexpr uint8_t kBackground = 0x17;
constexpr uint8_t kPanel = Attr(colour::kBlack, colour::kGreen);
constexpr uint8_t kLit = Attr(colour::kWhite, colour::kGreen);
constexpr uint8_t kTitle = Attr(colour::kYellow, colour::kGreen);
constexpr uint8_t kShadow = Attr(colour::kCyan, colour::kBlack);

class AboutBoxTest : public ::testing::Test {
 protected:
  AboutBoxTest() {
    ctx.screen = &screen;
    RegisterShellProcedures(ctx);
    for (int r = 1; r <= kRows; ++r)
      screen.WriteText(r, 1, std::string(kCols, '.'), kBackground);
  }

  // Runs the procedure as the home screen calls it (its key, F2, is the
  // last key read). True when it returned, false when it was still
  // waiting for a key when the script ran out.
  bool Run() {
    // Keys a test pushed before calling Run are taken off the script, so that F2 can go in front
    // of them.
    std::vector<int> keys;
    while (term.KeysLeft() > 0) keys.push_back(term.ReadKey());
    term.Push(key::kF2);
    // Reads F2 so that it is the last key when ABOUT starts, as it is when the home screen calls
    // it.
    screen.Ask();
    for (int k : keys) term.Push(k);
    // Waits are counted from here, so wait_count and Wait(n) cover only this call.
    term.ClearWaits();
    try {
      ctx.Call("ABOUT");
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  Context ctx;
  ScriptedTerminal term;
  ScreenLayer screen{&term};
};

TEST_F(AboutBoxTest, BoxIsDrawnOverTheScreen) {
  // No keys are queued, so the box is drawn, waits once and then runs out of script; that wait's
  // grid holds the finished box.
  EXPECT_FALSE(Run());
  ASSERT_EQ(term.wait_count(), 1);
  const Grid& g = term.LastWait();
  auto inner = [](int col, const std::string& text) {
    std::string s(38, ' ');
    // The inner text area starts at column 22 and is 38 cells wide. The title at column 31 lands
    // at offset 9, and the prompt at column 41 at offset 19.
    s.replace(col - 22, text.size(), text);
    return "\xB3 \xB3" + s + "\xB3 \xB3 ";
  };
  const std::string expected[] = {
      "\xDA" + std::string(42, '\xC4') + "\xBF.",                      // 6
      "\xB3 \xDA" + std::string(38, '\xC4') + "\xBF \xB3 ",            // 7
      inner(31, "B i l l H o u r v2.0"),                               // 8
      inner(22, ""), inner(22, ""), inner(22, ""), inner(22, ""),      // 9-12
      inner(22, ""), inner(22, ""), inner(22, ""),                     // 13-15
      inner(41, "*"),                                                  // 16
      "\xB3 \xC0" + std::string(38, '\xC4') + "\xD9 \xB3 ",            // 17
      "\xC0" + std::string(42, '\xC4') + "\xD9 ",                      // 18
      ".." + std::string(43, ' '),                                     // 19
  };
  // Each expected string covers 45 cells from column 19, so columns 19-63: the box plus its shadow
  // column.
  for (int r = 6; r <= 19; ++r)
    EXPECT_EQ(GridText(g, r, 19, 45), expected[r - 6])
        << "row " << r;
  // The rows just above and below the window must keep their dots across all 80 columns.
  for (int r : {5, 20})
    EXPECT_EQ(GridRow(g, r), std::string(80, '.'));
  for (int r = 6; r <= 19; ++r) {
    EXPECT_EQ(GridText(g, r, 1, 18), std::string(18, '.'));
    EXPECT_EQ(GridText(g, r, 64, 17), std::string(17, '.'));
  }

  // Single-cell probes of the attribute at each part of the frames, the title, the panel and the
  // shadow edges.
  struct Colour {
    int row, col;
    uint8_t attr;
    const char* what;
  } colours[] = {
      {6, 19, kLit, "outer top-left corner"},
      {6, 40, kLit, "outer top edge"},
      {6, 62, kLit, "outer top-right corner"},
      {6, 63, kBackground, "above the shadow: untouched"},
      {12, 19, kLit, "outer left edge"},
      {18, 19, kLit, "outer bottom-left corner"},
      {18, 20, kPanel, "outer bottom edge"},
      {18, 62, kPanel, "outer bottom-right corner"},
      {12, 62, kPanel, "outer right edge"},
      {7, 21, kPanel, "inner top-left corner"},
      {7, 60, kPanel, "inner top-right corner"},
      {12, 21, kPanel, "inner left edge"},
      {17, 21, kPanel, "inner bottom-left corner"},
      {12, 60, kLit, "inner right edge"},
      {17, 22, kLit, "inner bottom edge"},
      {17, 60, kLit, "inner bottom-right corner"},
      {8, 30, kPanel, "before the title"},
      {8, 31, kTitle, "title"},
      {8, 50, kTitle, "title end"},
      {8, 51, kPanel, "after the title"},
      {12, 40, kPanel, "panel"},
      {12, 20, kPanel, "between the frames"},
      {16, 41, kPanel, "the prompt"},
      {7, 63, kShadow, "shadow right, top"},
      {18, 63, kShadow, "shadow right, bottom"},
      {19, 19, kBackground, "left of the shadow: untouched"},
      {19, 20, kBackground, "left of the shadow: untouched"},
      {19, 21, kShadow, "shadow below"},
      {19, 63, kShadow, "shadow corner"},
  };
  for (const Colour& c : colours)
    EXPECT_EQ(GridAttr(g, c.row, c.col), c.attr)
        << c.what << " at " << c.row << "," << c.col;
}

// Each case starts with the request at 5, so a value left alone shows as 5 and kDone as 0. One
// wait is expected per key read.
TEST_F(AboutBoxTest, WaysOut) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int request_after;  // MEM:REQUEST is 5 on the call
    int beeps;
    int waits;
  } cases[] = {
      {"Enter", {key::kEnter}, 0, 0, 1},
      {"Ctrl-Enter", {key::kCtrlEnter}, 0, 0, 1},
      {"Esc", {key::kEsc}, 5, 0, 1},
      {"Ctrl-Esc", {key::kCtrlEsc}, 5, 0, 1},
      {"Up goes back and waits again", {key::kUp, key::kEnter}, 0, 0, 2},
      {"Up, then Esc", {key::kUp, key::kEsc}, 5, 0, 2},
      {"a letter beeps", {'a', key::kEnter}, 0, 1, 2},
      {"F1 and Down beep", {key::kF1, key::kDown, key::kEsc}, 5, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the call: every way out must leave the screen exactly as it was before the box
    // was drawn.
    const Grid before = screen.grid();
    ctx.mem.request = 5;
    term.ClearWaits();
    term.ClearBeeps();
    for (int k : c.keys) term.Push(k);
    EXPECT_TRUE(Run());
    EXPECT_EQ(ctx.mem.request, c.request_after);
    EXPECT_EQ(term.beep_count(), c.beeps);
    EXPECT_EQ(term.wait_count(), c.waits);
    EXPECT_EQ(screen.grid(), before);
  }
}

// 'x' ends the prompt field with a key it does not accept, so it beeps and waits again with the
// prompt still there.
TEST_F(AboutBoxTest, ALetterBeepsAndThePromptStays) {
  term.Push('x');
  EXPECT_FALSE(Run());
  ASSERT_EQ(term.wait_count(), 2);
  EXPECT_EQ(term.beep_count(), 1);
  // Wait(1) is the second wait, the one after the beep.
  EXPECT_EQ(GridText(term.Wait(1), 16, 41, 1), "*");
  EXPECT_EQ(GridAttr(term.Wait(1), 16, 41), kPanel);
}

}  // namespace
}  // namespace billhour
