/*
 * Tests the Program Stop box through a ScreenLayer over a scripted terminal. A patterned
 * background is laid first, so the tests can check that the box and shadow cells are exact and
 * that every other cell is untouched. Key scripts then drive each answer: beeps for stray keys,
 * restore on Enter or Ctrl-Enter, quit through the handler on Esc, Ctrl-Esc or Ctrl-Q, and
 * Ctrl-Break arriving during a key wait or a CheckBreak poll.
 */
#include "shell/program_stop.h"

#include <string>

#include "gtest/gtest.h"
#include "shell/keys.h"
#include "shell/screen.h"
#include "testing/scripted_terminal.h"

namespace billhour {
namespace {

TEST(ProgramStopTextTest, QuotedCutStripped) {
  EXPECT_EQ(ProgramStopText("Ctrl-Break"), "'Ctrl-Break'");
  EXPECT_EQ(ProgramStopText(""), "'NO REASON GIVEN'");
  EXPECT_EQ(ProgramStopText("   "), "'NO REASON GIVEN'");
  // Cut to 46 characters first (the closing quote goes), then stripped:
  // the blanks that end up last are removed.
  std::string m = "Error: ACCESS DENIED Deleting fr";  // 32
  // A 32-character message plus two quotes fits within 46, so it comes back whole.
  EXPECT_EQ(ProgramStopText(m), "'" + m + "'");
  std::string long_msg(44, 'x');
  EXPECT_EQ(ProgramStopText(long_msg), "'" + long_msg + "'");  // 46 exactly
  // 45 characters plus the opening quote fill all 46 columns, so the closing quote is cut.
  EXPECT_EQ(ProgramStopText(long_msg + "y"), "'" + long_msg + "y");
  // The cut leaves 40 letters followed by five blanks, and trimming removes those blanks along
  // with the lost "zzz".
  EXPECT_EQ(ProgramStopText(std::string(40, 'a') + "      zzz"),
            "'" + std::string(40, 'a'));
}

// A recognisable background: every cell a letter in its own colour.
void FillBackground(ScreenLayer& layer) {
  // Each cell's letter depends on row plus column, so neighbouring cells differ and any misplaced
  // copy would show.
  for (int r = 1; r <= kRows; ++r) {
    std::string row;
    for (int c = 1; c <= kCols; ++c) row.push_back(static_cast<char>('a' + (r + c) % 26));
    layer.WriteText(r, 1, row, Attr(colour::kYellow, colour::kBlue));
  }
}

class ProgramStopTest : public ::testing::Test {
 protected:
  ProgramStopTest() {
    // The handler counts quits and then throws itself, so control never returns into the layer
    // after a quit.
    layer.SetQuitHandler([this] {
      ++quits;
      throw ProgramQuit{0};
    });
    FillBackground(layer);
  }
  ScriptedTerminal term;
  ScreenLayer layer{&term};
  int quits = 0;
};

TEST_F(ProgramStopTest, BoxIsCellExact) {
  const Grid before = layer.grid();
  // Both keys beep and the script then runs out, so the test ends with the box still on screen for
  // inspection.
  term.Push({'x', key::kF1});  // beep twice, then the script ends
  EXPECT_THROW(layer.ProgramStop("Error: ACCESS DENIED Adding to LOG"),
               ScriptExhausted);
  EXPECT_EQ(term.beep_count(), 2);
  EXPECT_EQ(term.beeps()[0].hz, 150);
  EXPECT_EQ(term.beeps()[0].hundredths, 16);
  EXPECT_FALSE(term.cursor().visible);

  const std::string frame_top = "\xC9" + std::string(48, '\xCD') + "\xBB";
  const std::string frame_bottom = "\xC8" + std::string(48, '\xCD') + "\xBC";
  const std::string blank_line = "\xBA" + std::string(48, ' ') + "\xBA";
  auto line = [](int offset, const std::string& text) {
    std::string s = "\xBA" + std::string(48, ' ') + "\xBA";
    s.replace(offset, text.size(), text);
    return s;
  };
  // Title: 18 characters in 50 columns -> 16 blanks before (column 32).
  // Message: 36 characters in 46 columns from column 18 -> 5 blanks.
  // Prompt: 44 characters -> 1 blank, column 19.
  EXPECT_EQ(term.Text(10, 16, 50), frame_top);
  EXPECT_EQ(term.Text(11, 16, 50), line(16, "Program Stop  v2.0"));
  EXPECT_EQ(term.Text(12, 16, 50), blank_line);
  // The offset is 2 (frame column, then column 17) plus the 5 centring blanks: (46 - 36) / 2.
  EXPECT_EQ(term.Text(13, 16, 50),
            line(2 + 5, "'Error: ACCESS DENIED Adding to LOG'"));
  EXPECT_EQ(term.Text(14, 16, 50), blank_line);
  EXPECT_EQ(term.Text(15, 16, 50),
            line(3, "Press Esc to quit program, Enter to continue"));
  EXPECT_EQ(term.Text(16, 16, 50), frame_bottom);
  for (int r = 10; r <= 16; ++r)
    for (int c = 16; c <= 65; ++c) EXPECT_EQ(term.AttrAt(r, c), 0x4F);

  // Shadow: row 17 columns 17-65 and column 66 rows 11-17 keep their
  // characters, dark grey on black; the corners outside stay untouched.
  for (int c = 17; c <= 65; ++c) {
    EXPECT_EQ(term.CharAt(17, c), before[16][c - 1].ch);
    EXPECT_EQ(term.AttrAt(17, c), 0x08);
  }
  for (int r = 11; r <= 17; ++r) {
    EXPECT_EQ(term.CharAt(r, 66), before[r - 1][65].ch);
    EXPECT_EQ(term.AttrAt(r, 66), 0x08);
  }
  // The two cells diagonally outside the box's corners are checked, because the shadow is offset
  // by one row and one column and must not reach them.
  EXPECT_EQ(term.grid()[16][15], before[16][15]);  // row 17, column 16
  EXPECT_EQ(term.grid()[9][65], before[9][65]);    // row 10, column 66
  // Nothing else changed.
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      bool box = r >= 10 && r <= 16 && c >= 16 && c <= 65;
      bool shadow = (r == 17 && c >= 17 && c <= 66) || (c == 66 && r >= 11 && r <= 17);
      if (!box && !shadow) {
        EXPECT_EQ(term.grid()[r - 1][c - 1], before[r - 1][c - 1]);
      }
    }
  }
}

TEST_F(ProgramStopTest, EnterPutsTheScreenBack) {
  const Grid before = layer.grid();
  // A visible cursor is placed first to check that continuing restores it, even though the box hid
  // it.
  layer.PlaceCursor(3, 4);
  term.Push({'q', key::kEnter});
  layer.ProgramStop("x");
  EXPECT_EQ(term.grid(), before);
  EXPECT_EQ(layer.grid(), before);
  EXPECT_TRUE(term.cursor().visible);  // the cursor comes back too
  EXPECT_EQ(term.beep_count(), 1);
  EXPECT_EQ(quits, 0);

  // Ctrl-Enter continues the same way as Enter.
  term.Push(key::kCtrlEnter);
  layer.ProgramStop("y");
  EXPECT_EQ(term.grid(), before);
}

TEST_F(ProgramStopTest, EscCtrlEscCtrlQQuit) {
  for (int k : {key::kEsc, key::kCtrlEsc, key::kCtrlQ}) {
    term.Push(k);
    EXPECT_THROW(layer.ProgramStop("bye"), ProgramQuit);
  }
  EXPECT_EQ(quits, 3);
}

// A layer with no handler set still ends with ProgramQuit, and its code is 0.
TEST_F(ProgramStopTest, DefaultQuitThrowsProgramQuit) {
  ScriptedTerminal t;
  ScreenLayer l(&t);
  t.Push(key::kEsc);
  try {
    l.ProgramStop("");
    FAIL() << "returned";
  } catch (const ProgramQuit& q) {
    EXPECT_EQ(q.code, 0);
  }
  // A 17-character message in 46 columns leaves 15 blanks before and 14 after.
  EXPECT_EQ(t.Text(13, 18, 46),
            std::string(15, ' ') + "'NO REASON GIVEN'" + std::string(14, ' '));
}

// The override covers both foreground and background, yet the box and the shadow keep their fixed
// attributes.
TEST_F(ProgramStopTest, OwnColoursUnderOverride) {
  layer.OverrideColour(colour::kBlue, colour::kBlue);
  term.Push({'z'});
  EXPECT_THROW(layer.ProgramStop("m"), ScriptExhausted);
  EXPECT_EQ(term.AttrAt(10, 16), 0x4F);
  EXPECT_EQ(term.AttrAt(13, 40), 0x4F);
  EXPECT_EQ(term.AttrAt(17, 40), 0x08);
  EXPECT_EQ(term.AttrAt(12, 66), 0x08);
}

TEST_F(ProgramStopTest, CtrlBreakDuringAKeyWaitAndInALoop) {
  const Grid before = layer.grid();
  term.Push({key::kCtrlBreak, key::kEnter, 'a'});
  // Ctrl-Break arrives during Ask, the box is answered with Enter, and Ask then returns the next
  // real key.
  EXPECT_EQ(layer.Ask(), 'a');  // the box came and went; the key is read
  EXPECT_EQ(term.grid(), before);
  EXPECT_EQ(layer.LastKey(), 'a');

  // CheckBreak only acts on a pending break, and it reads no key otherwise.
  layer.CheckBreak();  // nothing pressed: nothing shown, no key read
  term.PressBreak();
  term.Push(key::kEsc);
  EXPECT_THROW(layer.CheckBreak(), ProgramQuit);
  // 46 - 12 = 34 spare columns, so the quoted "Ctrl-Break" starts 17 columns in.
  EXPECT_EQ(term.Text(13, 18, 46).find("'Ctrl-Break'"), 17u);
}

}  // namespace
}  // namespace billhour
