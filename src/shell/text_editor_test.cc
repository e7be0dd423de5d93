/*
 * Tests the text field editor through its Key interface. A table of cases replays key sequences
 * from a start text and checks the final text, cursor and count of refused keys. Two further tests
 * cover the leaving results and the shared insert flag.
 */
#include "shell/text_editor.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "shell/keys.h"

namespace billhour {
namespace {

// The length of the start text fixes the editor width, and insert sets the initial mode through
// the flag handed to Begin.
struct Case {
  const char* name;
  const char* start;  // field text (its length is the width)
  bool insert;
  std::vector<int> keys;
  const char* text;  // expected
  int cursor;        // expected
  // Every key that is not refused must return kHandled, so leaving keys such as Enter or Esc do
  // not belong in the table.
  int refused;       // keys refused
};

// Goes through unsigned char so bytes above 127 become codes 128..255 rather than negative
// numbers.
std::vector<int> Chars(const char* s) {
  std::vector<int> k;
  for (; *s; ++s) k.push_back(static_cast<unsigned char>(*s));
  return k;
}

// Appends b to a copy of a; used to put a control key before typed characters.
std::vector<int> Cat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TextEditorTest, EditingKeys) {
  using namespace key;
  // For example, in "ctrl-right to next word" the first press from 0 skips "ab" and its blanks to
  // 4, and the second skips "cd " to 7.
  const Case kCases[] = {
      {"overwrite types over", "abcdef", false, Chars("XY"), "XYcdef", 2, 0},
      {"insert pushes right", "ab    ", true, Chars("XY"), "XYab  ", 2, 0},
      {"insert refuses to push a non-blank off", "abcdef", true, Chars("X"),
       "abcdef", 0, 1},
      {"typing past the end is refused", "abc", false, Chars("XYZW"), "XYZ", 3,
       1},
      {"left right home end", "ab cd ", false, {kEnd, kLeft, kLeft, kHome,
       kRight}, "ab cd ", 1, 0},
      {"left at start refused", "abc", false, {kLeft}, "abc", 0, 1},
      {"end of blank field is 0", "    ", false, {kEnd}, "    ", 0, 0},
      {"end of full field is width", "abcd", false, {kEnd}, "abcd", 4, 0},
      {"tab steps 8", "                    ", false, {kTab, kTab, kShiftTab},
       "                    ", 8, 0},
      {"tab stops at width", "          ", false, {kTab, kTab, kTab},
       "          ", 10, 1},
      {"backspace overwrite blanks", "abcd", false, {kRight, kRight,
       kBackspace}, "a cd", 1, 0},
      {"backspace insert removes", "abcd", true, {kRight, kRight, kBackspace},
       "acd ", 1, 0},
      {"backspace at start refused", "abcd", false, {kBackspace}, "abcd", 0,
       1},
      {"del removes at cursor", "abcd", false, {kRight, kDel}, "acd ", 1, 0},
      {"ctrl-home clears", "abcd", false, {kEnd, kCtrlHome}, "    ", 0, 0},
      {"ctrl-end clears to end", "abcdef", false, {kRight, kRight, kCtrlEnd},
       "ab    ", 2, 0},
      {"ctrl-right to next word", "ab  cd ef ", false, {kCtrlRight,
       kCtrlRight}, "ab  cd ef ", 7, 0},
      {"ctrl-right on last word goes after it", "ab cd  ", false,
       {kCtrlRight, kCtrlRight}, "ab cd  ", 5, 0},
      {"ctrl-left to word start", "ab  cd ef ", false, {kEnd, kCtrlLeft,
       kCtrlLeft}, "ab  cd ef ", 4, 0},
      {"ins toggles to insert", "ab  ", false, Cat({kIns}, Chars("X")),
       "Xab ", 1, 0},
      {"unknown key refused", "ab", false, {kF1, kPgUp}, "ab", 0, 2},
  };
  // Each case gets a fresh editor and its own copy of the flag, so an Ins in one case does not
  // leak into the next.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string start = c.start;
    TextEditor ed(static_cast<int>(start.size()));
    bool insert = c.insert;
    ed.Begin(start, &insert);
    int refused = 0;
    for (int k : c.keys) {
      EditResult r = ed.Key(k);
      if (r == EditResult::kRefused) ++refused;
      else EXPECT_EQ(r, EditResult::kHandled);
    }
    EXPECT_EQ(ed.text(), c.text);
    EXPECT_EQ(ed.cursor(), c.cursor);
    EXPECT_EQ(refused, c.refused);
  }
}

TEST(TextEditorTest, LeavingKeys) {
  bool insert = false;
  TextEditor ed(4);
  ed.Begin("ab", &insert);
  EXPECT_EQ(ed.text(), "ab  ");  // padded to the width
  // Enter, Up and Down only report a result and edit nothing, so changed() stays false until the
  // 'x'.
  EXPECT_EQ(ed.Key(key::kEsc), EditResult::kBackward);  // nothing typed
  EXPECT_EQ(ed.Key(key::kUp), EditResult::kBackward);
  EXPECT_EQ(ed.Key(key::kEnter), EditResult::kComplete);
  EXPECT_EQ(ed.Key(key::kDown), EditResult::kComplete);
  // Typing 'x' at cursor 0 marks the field changed, so Esc now asks for a revert while Up still
  // returns kBackward.
  ed.Key('x');
  EXPECT_TRUE(ed.changed());
  EXPECT_EQ(ed.Key(key::kEsc), EditResult::kRevert);
  EXPECT_EQ(ed.Key(key::kUp), EditResult::kBackward);
}

TEST(TextEditorTest, InsModeIsShared) {
  bool insert = false;
  TextEditor ed(4);
  // Ins writes through the pointer given to Begin rather than into the editor's own flag.
  ed.Begin("", &insert);
  ed.Key(key::kIns);
  EXPECT_TRUE(insert);  // carries over to the next field through the flag
}

}  // namespace
}  // namespace billhour
