/*
 * Tests the screen layer by drawing onto a scripted terminal. Each test builds a ScreenDef from
 * entry, menu, pause, highlight-bar, display, text and colour-area elements, opens it, pushes keys
 * into the script and calls Accept. It then checks the ended field, the pending field, the last
 * key, the chosen item, the bound variables and the terminal's cells. When a field waits for a key
 * and the script is empty, Accept throws ScriptExhausted; tests use this to inspect the display
 * while a field is still waiting. Terminal rows and columns given to Text and AttrAt count from 1,
 * but the cursor's row and column count from 0.
 */
#include "shell/screen.h"

#include <string>

#include "data/values.h"
#include "gtest/gtest.h"
#include "shell/keys.h"
#include "shell/picture.h"
#include "testing/scripted_terminal.h"

namespace billhour {
namespace {

using colour::kBlack;
using colour::kBlue;
using colour::kCyan;
using colour::kGreen;
using colour::kLightGrey;
using colour::kMagenta;
using colour::kWhite;
using colour::kYellow;

// The base fixture, shared by every test here; the layer draws into `term`, whose cells, cursor,
// beeps and remaining keys the tests read back.
class ScreenTest : public ::testing::Test {
 protected:
  // Fills the display with letters so that restored cells can be told from
  // blank ones.
  void FillBackground() {
    // Each cell gets letter 'A' + (r*7 + c) % 26, so row 1 column 1 holds (7+1)%26 = 8, an 'I'.
    // Each row gets colour (r+3)%128, so row 1 has colour 4.
    for (int r = 1; r <= kRows; ++r) {
      std::string row;
      for (int c = 1; c <= kCols; ++c)
        row.push_back(static_cast<char>('A' + (r * 7 + c) % 26));
      layer.WriteText(r, 1, row, static_cast<uint8_t>((r + 3) % 128));
    }
  }

  // Declared before `layer`, so it is built first and outlives the layer, which keeps its address.
  ScriptedTerminal term;
  ScreenLayer layer{&term};
};

// Every entry field built here waits in cyan on black, which the tests look for while a field is
// active.
EntryField Entry(int row, int col, int width, FieldBinding b) {
  EntryField e;
  e.row = row;
  e.col = col;
  e.width = width;
  e.binding = std::move(b);
  e.highlight = Attr(kCyan, kBlack);
  return e;
}

// --- The field cycle -------------------------------------------------------

// A small form: start field, two entry fields, an invisible field, one more
// entry field, a pause field.
class FormTest : public ScreenTest {
 protected:
  // The window's origin is row 5, column 10, so element (r, c) lands on screen at (4+r, 9+c);
  // field 2 at (2,2) shows at (6,11). Field numbers follow the order of Add.
  FormTest() {
    def.row = 5;
    def.col = 10;
    def.rows = 10;
    def.cols = 40;
    def.base_attr = Attr(kBlack, kCyan);
    def.Add(InvisibleField{1, 1});           // 1
    def.Add(Entry(2, 2, 4, BindText(&a)));   // 2
    def.Add(Entry(3, 2, 4, BindText(&b)));   // 3
    def.Add(InvisibleField{4, 2});           // 4
    def.Add(Entry(5, 2, 4, BindText(&c)));   // 5
    def.Add(PauseField{6, 2, "*", std::nullopt});  // 6
    layer.Open(def);
    layer.HideCursor();
    layer.ShowFields();
  }
  Text<4> a{"aaaa"}, b{"bbbb"}, c{"cccc"};
  ScreenDef def;
};

// Field 1 is invisible, so the first Accept ends it without reading a key and leaves field 2
// pending.
TEST_F(FormTest, EscOutOfTheFirstVisibleFieldEndsOnTheStartField) {
  layer.Accept();  // the start field completes without a key
  EXPECT_EQ(layer.EndedField(), 1);
  EXPECT_EQ(layer.PendingField(), 2);
  term.Push(key::kEsc);
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 1);
  EXPECT_EQ(layer.LastKey(), key::kEsc);
  EXPECT_EQ(term.KeysLeft(), 0u);
}

// Esc after editing puts back the old text and stays in field 2, so Accept goes on reading keys
// until the script runs out. Cursor (5,10) from 0 is screen (6,11).
TEST_F(FormTest, EscAfterTypingRestoresAndStays) {
  layer.Accept();
  term.Push({'x', 'y', key::kEsc});
  EXPECT_THROW(layer.Accept(), ScriptExhausted);  // still in field 2
  EXPECT_EQ(term.Text(6, 11, 4), "aaaa");         // the old text is back
  EXPECT_TRUE(term.cursor().visible);
  EXPECT_EQ(term.cursor().row, 5);  // row 6, 0-based
  EXPECT_EQ(term.cursor().col, 10);
  EXPECT_EQ(term.AttrAt(6, 11), Attr(kCyan, kBlack));  // highlight
  EXPECT_EQ(a, Text<4>("aaaa"));
}

// Overwrite mode puts "xy" over the first two characters, giving "xyaa". Once the field ends, the
// base colour and the hidden cursor come back.
TEST_F(FormTest, EnterStoresAndGoesOn) {
  layer.Accept();
  term.Type("xy");
  term.Push(key::kEnter);
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 2);
  EXPECT_EQ(layer.LastKey(), key::kEnter);
  EXPECT_EQ(a, Text<4>("xyaa"));
  EXPECT_EQ(term.AttrAt(6, 11), Attr(kBlack, kCyan));  // colour on screen
  EXPECT_FALSE(term.cursor().visible);  // hidden again after the field
  term.Push(key::kDown);
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 3);
  EXPECT_EQ(layer.LastKey(), key::kDown);
}

// Fields 4 and 6 need no typing, so only the entry fields take an Enter.
TEST_F(FormTest, BackwardSkipsInvisibleAndJumpedOverFields) {
  layer.Accept();                             // 1
  term.Push(key::kEnter); layer.Accept();     // 2
  term.Push(key::kEnter); layer.Accept();     // 3
  layer.Accept();                             // 4, invisible
  term.Push(key::kEnter); layer.Accept();     // 5
  ASSERT_EQ(layer.EndedField(), 5);
  // Esc on the pause field goes back to 5; Up there back to 3 (over the
  // invisible 4), where Enter completes.
  term.Push({key::kEsc, key::kUp, key::kEnter});
  // One Accept follows Esc from 6 to 5 and Up from 5 to 3. It returns only when Enter completes
  // field 3.
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 3);
  // Jump from 3 to the pause field: 5 was jumped over and no longer counts.
  layer.GotoField(6);
  term.Push({key::kUp, key::kEnter});
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 3);
  EXPECT_EQ(term.KeysLeft(), 0u);
}

// Up in field 3 throws away "zz" both in `b` and on screen before going back to field 2.
TEST_F(FormTest, UpDiscardsTheEditAndGoesBack) {
  layer.Accept();
  term.Push(key::kEnter);
  layer.Accept();  // 2
  term.Type("zz");
  term.Push({key::kUp, key::kEsc});  // field 3 -> back to 2 -> Esc -> 1
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 1);
  EXPECT_EQ(layer.LastKey(), key::kEsc);
  EXPECT_EQ(b, Text<4>("bbbb"));
  EXPECT_EQ(term.Text(7, 11, 4), "bbbb");
}

// ClearHotKeys drops any keys registered earlier, so only Ctrl-Enter and F4 end a field as hot
// keys.
TEST_F(FormTest, HotKeyMidEditKeepsTheEditForStoreFields) {
  layer.Accept();
  layer.ClearHotKeys();
  layer.HotKey(key::kCtrlEnter);
  layer.HotKey(key::kF4);
  term.Type("xyz");
  term.Push(key::kF4);
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 2);
  EXPECT_EQ(layer.LastKey(), key::kF4);
  // A hot key leaves field 2 still pending, so the next Accept runs it again.
  EXPECT_EQ(layer.PendingField(), 2);
  EXPECT_EQ(a, Text<4>("aaaa"));          // not stored
  EXPECT_EQ(term.Text(6, 11, 4), "xyza");  // still on the screen
  // StoreFields writes the text shown in each field; `b` was never edited, so it keeps "bbbb".
  layer.StoreFields();
  EXPECT_EQ(a, Text<4>("xyza"));
  EXPECT_EQ(b, Text<4>("bbbb"));
}

TEST_F(FormTest, AcceptAllTakesEveryFieldWithKeyZero) {
  layer.Accept();
  layer.HotKey(key::kCtrlEnter);
  term.Type("q");
  term.Push(key::kCtrlEnter);
  layer.Accept();  // Ctrl-Enter in field 2
  ASSERT_EQ(layer.LastKey(), key::kCtrlEnter);
  layer.StoreFields();
  // Returns to the field that ended, so accept-all starts from field 2.
  layer.GotoCurrentField();
  layer.AcceptAll();
  EXPECT_EQ(layer.LastKey(), 0);
  EXPECT_TRUE(layer.AcceptingAll());
  // No key is read from here on (the script is empty): every field
  // completes with key 0, the pause field included.
  for (int field : {2, 3, 4, 5, 6}) {
    layer.Accept();
    EXPECT_EQ(layer.EndedField(), field);
    EXPECT_EQ(layer.LastKey(), 0);
  }
  EXPECT_FALSE(layer.AcceptingAll());  // ended after the last field
  EXPECT_EQ(a, Text<4>("qaaa"));
  EXPECT_EQ(layer.PendingField(), 6);  // after the last: the last again
}

// The accept-all pass reaches field 2 again; going to that ended field turns accept-all off, so
// the next Accept waits for a real key.
TEST_F(FormTest, GotoTheEndedFieldEndsAcceptAll) {
  layer.Accept();
  layer.GotoField(2);
  layer.AcceptAll();
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 2);
  layer.GotoCurrentField();
  EXPECT_FALSE(layer.AcceptingAll());
  term.Push(key::kEnter);
  layer.Accept();  // reads a key again
  EXPECT_EQ(layer.LastKey(), key::kEnter);
}

// The pause field's element (6,2) shows at screen (10,11). `under` is read from the layer's own
// grid before the prompt is drawn.
TEST_F(FormTest, PausePromptShownWhileWaiting) {
  layer.GotoField(6);
  const uint8_t under = layer.CellAt(10, 11).ch;
  EXPECT_THROW(layer.Accept(), ScriptExhausted);
  EXPECT_EQ(term.CharAt(10, 11), '*');
  EXPECT_EQ(term.AttrAt(10, 11), Attr(kBlack, kCyan));  // colour on screen
  term.Push('x');
  // The pause field ends on any key, here 'x'. It reports that key and puts back the cell the
  // prompt covered.
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 6);
  EXPECT_EQ(layer.LastKey(), 'x');
  EXPECT_EQ(layer.CellAt(10, 11).ch, under);  // prompt removed
}

// Ctrl-Break is answered inside the key reading. The first Enter goes to that answer, not the
// field, because the field ends only on the second Enter. The edit survives: 'x' and 'y' both
// land, giving "xyaa".
TEST_F(FormTest, CtrlBreakInAFieldComesBackToTheField) {
  layer.Accept();
  term.Push({'x', key::kCtrlBreak, key::kEnter, 'y', key::kEnter});
  layer.Accept();
  EXPECT_EQ(layer.EndedField(), 2);
  EXPECT_EQ(a, Text<4>("xyaa"));
}

// --- Entry field options ---------------------------------------------------

TEST_F(ScreenTest, EntryOptions) {
  // Trace: four Rights move the cursor to position 4 of "  ab  ", where 'c' is upper-cased to give
  // "  abC ". Left justify then removes the leading blanks: "abC   ".
  Text<6> id{"  ab  "};
  std::string name = "zz";
  ScreenDef def;
  def.Add(InvisibleField{});
  EntryField e1 = Entry(2, 2, 6, BindText(&id));
  e1.upper_case = true;
  e1.left_justify = true;
  def.Add(e1);
  // Fields 3 and 4 both edit `name` with a width of 4, so the stored string is padded to four
  // characters.
  EntryField e2 = Entry(3, 2, 4, BindText(&name, 4));
  e2.insert = true;
  def.Add(e2);
  def.Add(Entry(4, 2, 4, BindText(&name, 4)));
  // No ShowFields here; field 4 still shows "xzz" before 'y' overwrites it, as the stored result
  // proves.
  layer.Open(def);
  layer.Accept();
  term.Push({key::kRight, key::kRight, key::kRight, key::kRight, 'c',
             key::kEnter});
  layer.Accept();
  EXPECT_EQ(id, Text<6>("abC"));  // upper-cased, leading blanks removed
  EXPECT_EQ(term.Text(2, 2, 6), "abC   ");
  term.Push({'x', key::kEnter});  // insert option: "zz" -> "xzz"
  layer.Accept();
  EXPECT_EQ(name, "xzz ");
  term.Push({'y', key::kEnter});  // previous mode (overwrite) is back
  layer.Accept();
  EXPECT_EQ(name, "yzz ");
}

// --- Menu field -------------------------------------------------------------

class MenuTest : public ScreenTest {
 protected:
  // With `absolute` set, element positions are screen positions: the items show at rows 11 to 14,
  // column 27. The two Accepts pass the invisible fields 1 and 2 and leave the menu, field 3,
  // pending.
  MenuTest() {
    def.row = 8;
    def.col = 23;
    def.rows = 11;
    def.cols = 36;
    def.drawn_over = true;
    def.absolute = true;
    def.Add(ColourArea{8, 23, 10, 35, Attr(kBlack, kMagenta)});
    def.Add(InvisibleField{9, 39});
    def.Add(InvisibleField{9, 39});
    MenuField m;
    m.items = {{11, 27, " Quit "},
               {12, 27, " Select Date Range "},
               {13, 27, " Select Client & Date Range"},
               {14, 27, " Edit/Delete Client"}};
    // The chosen item's text, blanks included, is stored into `var`.
    m.variable = BindText(&var, 32);
    m.attr = Attr(kWhite, kMagenta);
    m.highlight = Attr(kMagenta, kLightGrey);
    m.wrap = true;
    menu = def.Add(m);
    layer.Open(def);
    layer.Accept();
    layer.Accept();
  }
  // Runs the menu field with `keys`; returns the chosen item.
  int Run(std::initializer_list<int> keys) {
    term.Push(keys);
    layer.GotoField(3);
    layer.Accept();
    return layer.ChosenItem();
  }
  std::string var;
  ScreenDef def;
  ElementId menu = 0;
};

// Each run starts on the item whose text matches `var`, which is the previous choice.
TEST_F(MenuTest, Keys) {
  using namespace key;
  EXPECT_EQ(Run({kEnter}), 1);
  EXPECT_EQ(var, " Quit ");
  EXPECT_EQ(Run({kDown, kDown, kEnter}), 3);  // starts on the chosen item
  EXPECT_EQ(var, " Select Client & Date Range");
  EXPECT_EQ(Run({kHome, kEnter}), 1);
  EXPECT_EQ(Run({kEnd, kEnter}), 4);
  EXPECT_EQ(Run({kTab, kEnter}), 1);       // wraps from the last
  EXPECT_EQ(Run({kShiftTab, kEnter}), 4);  // and back
  // Letters match the first character after the leading blank, whatever its case. Repeated 'S'
  // presses step between items 2 and 3.
  EXPECT_EQ(Run({kHome, 'S', 's', 'S', kEnter}), 2);  // S alternates 2, 3
  EXPECT_EQ(Run({'e', kEnter}), 4);
  // Starts on item 4 after the 'e' run: Up goes to 3, Down back to 4, and a Down on the bottom
  // item chooses it, even though wrap is set.
  EXPECT_EQ(Run({kUp, kDown, kDown}), 4);  // Down on the bottom chooses
  EXPECT_EQ(term.beep_count(), 0);
  // Neither 'z' nor F1 means anything to the menu, so each gives one tone and the menu keeps
  // waiting.
  EXPECT_EQ(Run({'z', kF1, kEnter}), 4);
  EXPECT_EQ(term.beep_count(), 2);
}

// Fields 1 and 2 are invisible, so leaving backward ends on field 1 with no item chosen.
TEST_F(MenuTest, EscAndUpOnTopGoBackToTheStartField) {
  using namespace key;
  EXPECT_EQ(Run({kEsc}), 0);
  EXPECT_EQ(layer.EndedField(), 1);
  EXPECT_EQ(layer.LastKey(), kEsc);
  EXPECT_EQ(Run({kHome, kUp}), 0);
  EXPECT_EQ(layer.EndedField(), 1);
  EXPECT_EQ(layer.LastKey(), kUp);
}

// Presetting `var` to item 2's text makes the menu open highlighted there.
TEST_F(MenuTest, HighlightWhileWaiting) {
  var = " Select Date Range ";
  layer.GotoField(3);
  EXPECT_THROW(layer.Accept(), ScriptExhausted);
  EXPECT_EQ(term.Text(12, 27, 19), " Select Date Range ");
  EXPECT_EQ(term.AttrAt(12, 27), Attr(kMagenta, kLightGrey));
  // The highlight covers all 19 characters of the item, columns 27 to 45, while the other items
  // keep the menu colour.
  EXPECT_EQ(term.AttrAt(12, 45), Attr(kMagenta, kLightGrey));
  EXPECT_EQ(term.AttrAt(11, 27), Attr(kWhite, kMagenta));
  EXPECT_EQ(layer.ElementRow(menu), 11);
  // The element's height is its item count, 4, and its row is the first item's row.
  EXPECT_EQ(layer.ElementHeight(menu), 4);
}

// Unlike an Enter, the hot key stores no choice. The highlighted item is kept so that StoreFields
// and accept-all can finish with it.
TEST_F(MenuTest, HotKeyAndAcceptAll) {
  layer.HotKey(key::kCtrlEnter);
  EXPECT_EQ(Run({key::kDown, key::kCtrlEnter}), 0);
  EXPECT_EQ(layer.LastKey(), key::kCtrlEnter);
  EXPECT_EQ(var, "");  // a hot key stores nothing by itself
  layer.StoreFields();  // the highlighted item becomes the variable
  layer.GotoCurrentField();
  layer.AcceptAll();
  layer.Accept();  // completes on the highlighted item
  EXPECT_EQ(layer.ChosenItem(), 2);
  EXPECT_EQ(layer.LastKey(), 0);
}

// --- Highlight bar ---------------------------------------------------------

class BarTest : public ScreenTest {
 protected:
  // The default window origin is (1,1), so the bar covers screen rows 5 to 9 and columns 3 to 12.
  // `bar_row` is the bar's line, counted from 1, read and written through a pointer. The colour
  // area covers the same five lines.
  BarTest() {
    def.base_attr = Attr(kLightGrey, kBlue);
    def.Add(InvisibleField{});
    def.Add(InvisibleField{});
    def.Add(ColourArea{5, 3, 5, 10, Attr(colour::kLightGreen, kBlue)});
    HighlightBar b;
    b.row = 5;
    b.col = 3;
    b.rows = 5;
    b.width = 10;
    b.bar_attr = Attr(kBlue, kGreen);
    b.bar_row = &bar_row;
    bar = def.Add(b);
    layer.Open(def);
    layer.Accept();
    layer.Accept();
  }
  // Writes one line per string from row 5 down, keeping the colours already there.
  void Lines(std::initializer_list<const char*> lines) {
    int r = 5;
    for (const char* l : lines) layer.WriteText(r++, 3, l);
  }
  int Run(std::initializer_list<int> keys) {
    term.Push(keys);
    layer.GotoField(3);
    layer.Accept();
    return layer.ChosenItem();
  }
  ScreenDef def;
  int bar_row = 1;
  ElementId bar = 0;
};

// All five lines are blank, so the field completes without reading a key and chooses nothing.
TEST_F(BarTest, BlankGroupCompletesAtOnce) {
  layer.GotoField(3);
  layer.Accept();  // no key in the script: none may be read
  EXPECT_EQ(layer.EndedField(), 3);
  EXPECT_EQ(layer.ChosenItem(), 0);
  EXPECT_EQ(layer.ElementRow(bar), 5);
  EXPECT_EQ(layer.ElementCol(bar), 3);
  EXPECT_EQ(layer.ElementHeight(bar), 5);
  EXPECT_EQ(layer.ElementWidth(bar), 10);
}

TEST_F(BarTest, MovesAndLeaves) {
  using namespace key;
  Lines({"one", "two", "three"});
  EXPECT_EQ(Run({kDown, kEnter}), 2);
  EXPECT_EQ(bar_row, 2);
  EXPECT_EQ(layer.LastKey(), kEnter);
  EXPECT_EQ(Run({kEnd, kIns}), 3);  // End passes the blank lines up
  EXPECT_EQ(Run({kHome, kRight, kDel}), 2);
  EXPECT_EQ(Run({'a'}), 2);         // printable keys leave
  EXPECT_EQ(Run({kBackspace}), 2);
  // Down from the last filled row runs over the blank lines and leaves at
  // the bottom with nothing chosen.
  bar_row = 3;
  EXPECT_EQ(Run({kDown}), 0);
  EXPECT_EQ(layer.EndedField(), 3);
  EXPECT_EQ(layer.LastKey(), kDown);
  EXPECT_EQ(bar_row, 5);
  // Entering on a blank line moves to the first filled line.
  EXPECT_EQ(Run({kEnter}), 1);
  EXPECT_EQ(Run({kUp}), 0);  // Up on the first row leaves forward
  EXPECT_EQ(layer.EndedField(), 3);
  EXPECT_EQ(bar_row, 1);
  EXPECT_EQ(Run({kPgDn}), 1);
  EXPECT_EQ(term.beep_count(), 0);
  // F3 is not a bar key, so it gives one tone and the bar waits until Enter.
  EXPECT_EQ(Run({kF3, kEnter}), 1);
  EXPECT_EQ(term.beep_count(), 1);
}

TEST_F(BarTest, BackwardKeysKeepThePosition) {
  using namespace key;
  Lines({"one", "two"});
  bar_row = 2;
  // Backward keys end the field on field 1, over invisible field 2, and leave the stored position
  // untouched.
  EXPECT_EQ(Run({kEsc}), 0);
  EXPECT_EQ(layer.EndedField(), 1);  // back over the invisible field
  EXPECT_EQ(layer.LastKey(), kEsc);
  EXPECT_EQ(bar_row, 2);
  EXPECT_EQ(Run({kShiftTab, kLeft}), 0);
  EXPECT_EQ(layer.EndedField(), 1);
  EXPECT_EQ(layer.LastKey(), kLeft);
}

TEST_F(BarTest, ColourWhileWaitingAndRestored) {
  Lines({"one", "two"});
  bar_row = 2;
  const uint8_t row_attr = Attr(colour::kLightGreen, kBlue);
  layer.GotoField(3);
  EXPECT_THROW(layer.Accept(), ScriptExhausted);
  EXPECT_EQ(term.Text(6, 3, 10), "two       ");  // characters kept
  for (int c = 3; c <= 12; ++c) EXPECT_EQ(term.AttrAt(6, c), Attr(kBlue, kGreen));
  EXPECT_EQ(term.AttrAt(6, 13), Attr(kLightGrey, kBlue));
  EXPECT_EQ(term.AttrAt(5, 3), row_attr);
  EXPECT_EQ(Run({key::kEnter}), 2);
  EXPECT_EQ(layer.CellAt(6, 3).attr, row_attr);
}

// Unlike the menu test, no StoreFields or GotoCurrentField comes before AcceptAll: the field is
// still pending and the position is already stored.
TEST_F(BarTest, HotKeyAndAcceptAll) {
  Lines({"one", "two"});
  layer.HotKey(key::kF2);
  EXPECT_EQ(Run({key::kDown, key::kF2}), 0);
  EXPECT_EQ(layer.LastKey(), key::kF2);
  EXPECT_EQ(bar_row, 2);  // hot keys store the bar position
  EXPECT_EQ(layer.PendingField(), 3);
  layer.AcceptAll();
  layer.Accept();
  EXPECT_EQ(layer.ChosenItem(), 2);
  EXPECT_EQ(layer.LastKey(), 0);
}

// --- Windows, colours, direct operations -----------------------------------

TEST_F(ScreenTest, ClosingRestoresExactlyTheCellsUnderEachWindow) {
  // Each window saves the cells under it on Open. Closing in reverse order must restore each
  // earlier grid exactly, for eight windows stacked with offsets.
  FillBackground();
  layer.PlaceCursor(2, 2);
  const Grid g0 = layer.grid();
  std::vector<Grid> grids;
  for (int i = 0; i < 8; ++i) {  // more than the six the program needs
    ScreenDef def;
    def.row = 2 + i;
    def.col = 3 + 2 * i;
    def.rows = 10;
    def.cols = 30;
    // Backgrounds step by 0x10 for each window, with foreground 0x0F, so every window differs from
    // the one below.
    def.base_attr = static_cast<uint8_t>(0x10 * (i % 8) + 0x0F);
    def.Add(ColourArea{10, 1, 1, 30, 0x00, ColourArea::Mode::kBlank});
    def.Add(TextElement{2, 2, "window " + std::to_string(i), std::nullopt});
    grids.push_back(layer.grid());
    layer.Open(def);
    layer.HideCursor();
  }
  EXPECT_NE(layer.grid(), g0);
  for (int i = 7; i >= 0; --i) {
    layer.Close();
    EXPECT_EQ(layer.grid(), grids[i]) << "window " << i;
  }
  EXPECT_EQ(layer.grid(), g0);
  layer.Present();
  // Each window hid the cursor. Closing the first one brings back the cursor placed at (2,2)
  // before it opened.
  EXPECT_TRUE(term.cursor().visible);
  layer.Close();  // nothing open: nothing happens
  EXPECT_EQ(layer.grid(), g0);
}

// The guard closes its window during unwinding. Depth 0 shows that the window opened inside it,
// and never closed by hand, is gone as well.
TEST_F(ScreenTest, WindowGuardClosesOnUnwinding) {
  FillBackground();
  const Grid g0 = layer.grid();
  try {
    ScreenLayer::Window outer(layer, ScreenDef{});
    layer.Open(ScreenDef{});  // opened inside, never closed by hand
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(layer.Depth(), 0);
  EXPECT_EQ(layer.grid(), g0);
}

// The origin (6,19) maps element (r,c) to screen (5+r, 18+c). The panel covers rows 6 to 18 and
// columns 19 to 62. The right shadow, column 63, starts at row 7, and the bottom shadow covers row
// 19 from column 21. The kKeepCells area keeps columns 19 to 20 of row 19 as they were.
TEST_F(ScreenTest, OpeningPaintsAreasTextsAndShadows) {
  FillBackground();
  const Grid g0 = layer.grid();
  ScreenDef def;
  def.row = 6;
  def.col = 19;
  def.rows = 14;
  def.cols = 45;
  def.drawn_over = true;
  def.Add(ColourArea{1, 1, 13, 44, Attr(kBlack, kGreen)});
  def.Add(ColourArea{2, 45, 12, 1, Attr(kCyan, kBlack)});   // shadow
  def.Add(ColourArea{14, 3, 1, 43, Attr(kCyan, kBlack)});
  def.Add(ColourArea{14, 1, 1, 2, 0, ColourArea::Mode::kKeepCells});
  def.Add(ColourArea{3, 3, 2, 4, 0x08, ColourArea::Mode::kShade});
  def.Add(TextElement{3, 13, "B i l l", Attr(kYellow, kGreen)});
  def.Add(TextElement{5, 13, "same", std::nullopt});
  layer.Open(def);
  layer.Present();
  EXPECT_EQ(term.Text(6, 19, 44), std::string(44, ' '));
  EXPECT_EQ(term.AttrAt(6, 19), Attr(kBlack, kGreen));
  // The shadow column starts one row below the panel's top, so row 6 column 63 keeps the
  // background.
  EXPECT_EQ(term.grid()[5][62], g0[5][62]);    // row 6 col 63: not drawn
  EXPECT_EQ(term.grid()[18][18], g0[18][18]);  // row 19 col 19: kept
  EXPECT_EQ(term.grid()[18][19], g0[18][19]);  // row 19 col 20: kept
  EXPECT_EQ(term.Text(19, 21, 43), std::string(43, ' '));
  EXPECT_EQ(term.AttrAt(19, 21), Attr(kCyan, kBlack));
  EXPECT_EQ(term.AttrAt(7, 63), Attr(kCyan, kBlack));
  EXPECT_EQ(term.Text(8, 31, 7), "B i l l");
  EXPECT_EQ(term.AttrAt(8, 31), Attr(kYellow, kGreen));
  EXPECT_EQ(term.Text(10, 31, 4), "same");
  // A text with no colour takes the panel's colour beneath it.
  EXPECT_EQ(term.AttrAt(10, 31), Attr(kBlack, kGreen));
  // The shade area keeps characters (here: the blanks of the panel).
  EXPECT_EQ(term.AttrAt(8, 21), 0x08);
  EXPECT_EQ(term.CharAt(8, 21), ' ');
}

// The area at (3,4), two rows by five columns, covers screen rows 3 to 4 and columns 4 to 8. It
// changes only colours; (4,9) lies outside and is untouched.
TEST_F(ScreenTest, ShadeKeepsCharactersBeneath) {
  FillBackground();
  const Grid g0 = layer.grid();
  ScreenDef def;
  def.drawn_over = true;
  def.Add(ColourArea{3, 4, 2, 5, 0x08, ColourArea::Mode::kShade});
  layer.Open(def);
  EXPECT_EQ(layer.CellAt(3, 4).ch, g0[2][3].ch);
  EXPECT_EQ(layer.CellAt(3, 4).attr, 0x08);
  EXPECT_EQ(layer.CellAt(4, 8).ch, g0[3][7].ch);
  EXPECT_EQ(layer.CellAt(4, 9), g0[3][8]);
}

// Light grey on black is 0x07, and while the override is in force it replaces every colour given,
// including those of window elements.
TEST_F(ScreenTest, OverrideColourReplacesEveryColour) {
  layer.OverrideColour(kLightGrey, kBlack);
  layer.ClearArea();
  EXPECT_EQ(term.Row(1), std::string(80, ' '));
  EXPECT_EQ(term.AttrAt(25, 80), 0x07);
  layer.WriteText(25, 1, "Opening LOG.DAT", Attr(kYellow, kBlue));
  EXPECT_EQ(term.AttrAt(25, 1), 0x07);
  ScreenDef def;
  def.base_attr = Attr(kWhite, kBlue);
  def.Add(TextElement{3, 4, "title", Attr(kYellow, kBlue)});
  Text<4> v{"abcd"};
  def.Add(Entry(4, 4, 4, BindText(&v)));
  layer.Open(def);
  EXPECT_EQ(layer.CellAt(3, 4).attr, 0x07);
  EXPECT_EQ(layer.CellAt(10, 10).attr, 0x07);
  EXPECT_THROW(layer.Accept(), ScriptExhausted);
  // An entry field's highlight under the override is the override reversed, giving 0x70.
  EXPECT_EQ(term.AttrAt(4, 4), 0x70);  // highlight: the reverse
  layer.OverrideColourOff();
  layer.WriteText(1, 1, "x", Attr(kYellow, kBlue));
  EXPECT_EQ(term.AttrAt(1, 1), Attr(kYellow, kBlue));
  // Blinking foreground.
  layer.OverrideColour(16 + kYellow, kBlue);
  layer.WriteText(1, 2, "y");
  EXPECT_EQ(term.AttrAt(1, 2), 0x80 | Attr(kYellow, kBlue));
  EXPECT_EQ(layer.BackColourAt(1, 2), kBlue);
  {
    // The guard turns the override off for its scope, then restores the same blinking override.
    ScreenLayer::OwnColours own(layer);
    EXPECT_FALSE(layer.ColourOverride());
    layer.WriteText(1, 3, "z", Attr(kWhite, kGreen));
  }
  EXPECT_EQ(layer.CellAt(1, 3).attr, Attr(kWhite, kGreen));
  EXPECT_EQ(layer.ColourOverride(), 0x80 | Attr(kYellow, kBlue));
}

// Text without a colour keeps the colours already in its cells.
TEST_F(ScreenTest, WriteTextKeepsColoursAndClips) {
  layer.WriteText(2, 1, "abc", Attr(kYellow, kBlue));
  layer.WriteText(2, 2, "XY");
  EXPECT_EQ(term.Text(2, 1, 3), "aXY");
  EXPECT_EQ(term.AttrAt(2, 3), Attr(kYellow, kBlue));
  // Text is cut at column 80 rather than wrapped, so row 4 stays blank.
  layer.WriteText(3, 79, "long text");  // cut at the edge
  EXPECT_EQ(term.Text(3, 79, 2), "lo");
  EXPECT_EQ(term.Text(4, 1, 3), "   ");
  // Blanks one cell, (2,2), and keeps its colour.
  layer.ClearArea(2, 2, 1, 1);
  EXPECT_EQ(term.Text(2, 1, 3), "a Y");
  EXPECT_EQ(term.AttrAt(2, 2), Attr(kYellow, kBlue));
}

// Trace: after moving up one, rows 5 to 9 hold 6xx, 7xx, 8xx, 9xx and a blank. Moving down two
// then blanks rows 5 to 6 and puts 6xx, 7xx and 8xx on rows 7 to 9, so 9xx falls off the bottom.
TEST_F(ScreenTest, ShiftLines) {
  for (int r = 5; r <= 9; ++r)
    layer.WriteText(r, 3, std::string(1, static_cast<char>('0' + r)) + "xx",
                    static_cast<uint8_t>(r));
  layer.ShiftLines(5, 3, 5, 3, 1);  // up by one
  layer.Present();
  EXPECT_EQ(term.Text(5, 3, 3), "6xx");
  EXPECT_EQ(term.AttrAt(5, 3), 6);
  EXPECT_EQ(term.Text(8, 3, 3), "9xx");
  EXPECT_EQ(term.Text(9, 3, 3), "   ");
  EXPECT_EQ(term.AttrAt(9, 3), 9);  // the freed line keeps its colour
  layer.ShiftLines(5, 3, 5, 3, -2);
  layer.Present();
  EXPECT_EQ(term.Text(5, 3, 3), "   ");
  EXPECT_EQ(term.Text(6, 3, 3), "   ");
  EXPECT_EQ(term.Text(7, 3, 3), "6xx");
  EXPECT_EQ(term.Text(9, 3, 3), "8xx");
}

// The origin (8,4) puts element (3,23) at screen (10,26). Opening paints only the field's colour;
// ShowFields then writes the bound text, padded to 30 characters.
TEST_F(ScreenTest, DisplayFields) {
  std::string msg = "Record will be Added";
  ScreenDef def;
  def.row = 8;
  def.col = 4;
  def.rows = 12;
  def.cols = 74;
  def.base_attr = Attr(kBlack, kCyan);
  DisplayField line;
  line.row = 3;
  line.col = 23;
  line.width = 30;
  line.attr = Attr(kWhite, kCyan);
  line.binding = BindText(&msg, 30);
  ElementId id = def.Add(line);
  ElementId plain = def.Add(DisplayField{4, 2, 5, std::nullopt, {}});
  layer.Open(def);
  layer.Present();
  EXPECT_EQ(term.Text(10, 26, 30), std::string(30, ' '));  // colour only
  EXPECT_EQ(term.AttrAt(10, 26), Attr(kWhite, kCyan));
  layer.ShowFields();
  layer.Present();
  EXPECT_EQ(term.Text(10, 26, 30), "Record will be Added          ");
  // Display text is cut to the field's width of 5, and the field keeps the cut text.
  layer.SetDisplay(plain, "toolongtext");
  layer.Present();
  EXPECT_EQ(term.Text(11, 5, 6), "toolo ");
  EXPECT_EQ(layer.DisplayText(plain), "toolo");
  EXPECT_EQ(term.AttrAt(11, 5), Attr(kBlack, kCyan));
  msg = "X";
  // Reads the binding again, so the new value "X" replaces the shown text, padded to the width.
  layer.ShowDisplay(id);
  EXPECT_EQ(layer.DisplayText(id), "X" + std::string(29, ' '));
  EXPECT_EQ(layer.ElementRow(id), 10);
  EXPECT_EQ(layer.ElementCol(id), 26);
  EXPECT_EQ(layer.ElementWidth(id), 30);
}

// The resize key is answered inside the layer. KeyWaiting looks at the next key without taking it,
// and Ask takes it.
TEST_F(ScreenTest, KeysAndTone) {
  term.Push({key::kResize, 'a'});
  EXPECT_EQ(layer.KeyWaiting(), 'a');  // the resize was answered
  EXPECT_EQ(layer.KeyWaiting(), 'a');  // not consumed
  EXPECT_EQ(layer.Ask(), 'a');
  EXPECT_EQ(layer.KeyWaiting(), 0);
  layer.Tone();
  layer.Tone(440, 5);
  ASSERT_EQ(term.beep_count(), 2);
  // With no arguments, the tone is 150 Hz for 16 hundredths of a second.
  EXPECT_EQ(term.beeps()[0].hz, 150);
  EXPECT_EQ(term.beeps()[0].hundredths, 16);
  EXPECT_EQ(term.beeps()[1].hz, 440);
  // (30-20)/2 = 5. For 19, the 11 spare columns split as 6 on the left and 5 on the right.
  EXPECT_EQ(CentreOffset(30, 20), 5);
  EXPECT_EQ(CentreOffset(30, 19), 6);  // the odd blank on the left
}

// --- Picture bindings ------------------------------------------------------

TEST_F(ScreenTest, PictureBindingsEditThroughThePicture) {
  int32_t day = 0;
  Hours hours;
  ScreenDef def;
  def.Add(InvisibleField{});
  EntryField date = Entry(2, 2, 8, BindDate(&day));
  date.insert = true;
  def.Add(date);
  def.Add(Entry(3, 2, 4, BindDecimal(&hours, PictureKind::kHours)));
  layer.Open(def);
  layer.ShowFields();
  layer.Accept();
  // Day 0 shows as the picture's separators with blank digits.
  EXPECT_EQ(term.Text(2, 2, 8), "  /  /  ");
  term.Type("121026");
  term.Push(key::kEnter);
  layer.Accept();
  EXPECT_EQ(day, 46002);  // 10 December 1926
  // The layer's own grid already holds the typed digits before any Present.
  EXPECT_EQ(layer.grid()[1][1].ch, '1');
  term.Type("2.5");
  term.Push(key::kEnter);
  layer.Accept();
  // The hours picture keeps one decimal place, so 2.5 is held as 25 and shown right-aligned as "
  // 2.5".
  EXPECT_EQ(hours.scaled(), 25);
  layer.Present();
  EXPECT_EQ(term.Text(3, 2, 4), " 2.5");
}

}  // namespace
}  // namespace billhour
