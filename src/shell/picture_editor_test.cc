/*
 * Drives the picture editor through key sequences and checks the text, cursor and result it ends
 * with. A table of cases covers overwrite and insert typing, leaving the field, refused keys and
 * cursor keys. Separate tests trace a date typed digit by digit, read completed texts back through
 * the picture, watch the mode and change flags, check the required-date option, and feed random
 * keys to check that every picture keeps its shape. Visit holds the editor together with the
 * insert-mode flag the editor writes through, so a test can see when the editor switches modes.
 */
#include "shell/picture_editor.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "shell/keys.h"

namespace billhour {
namespace {

using R = EditResult;

// Turns a result into a word so that a failing EXPECT_STREQ prints a readable name rather than an
// enum number.
const char* Name(EditResult r) {
  switch (r) {
    case R::kHandled: return "handled";
    case R::kRefused: return "refused";
    case R::kComplete: return "complete";
    case R::kBackward: return "backward";
    case R::kRevert: return "revert";
  }
  return "?";
}

// Keys written as a string: printable characters stand for themselves;
// named keys by these letters in braces: {E}nter {X}Esc {U}p {D}own {L}eft
// {R}ight {H}ome {N}End {T}ab {S}hift-Tab {B}ackspace {Q}Del {I}ns
// {C}trl-Home {K}Ctrl-End {P}gUp {F}1.
std::vector<int> Keys(std::string_view s) {
  std::vector<int> keys;
  // A '{' takes three characters: the brace, the key letter, and a closing brace that is skipped
  // without being checked. The loop's own ++i then moves past that closing brace.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '{') {
      // Going through unsigned char makes characters above 127 into codes 128..255, which the
      // editor's character range takes, rather than negative ints.
      keys.push_back(static_cast<unsigned char>(s[i]));
      continue;
    }
    const char n = s[++i];
    ++i;  // '}'
    switch (n) {
      case 'E': keys.push_back(key::kEnter); break;
      case 'X': keys.push_back(key::kEsc); break;
      case 'U': keys.push_back(key::kUp); break;
      case 'D': keys.push_back(key::kDown); break;
      case 'L': keys.push_back(key::kLeft); break;
      case 'R': keys.push_back(key::kRight); break;
      case 'H': keys.push_back(key::kHome); break;
      case 'N': keys.push_back(key::kEnd); break;
      case 'T': keys.push_back(key::kTab); break;
      case 'S': keys.push_back(key::kShiftTab); break;
      case 'B': keys.push_back(key::kBackspace); break;
      case 'Q': keys.push_back(key::kDel); break;
      case 'I': keys.push_back(key::kIns); break;
      case 'C': keys.push_back(key::kCtrlHome); break;
      case 'K': keys.push_back(key::kCtrlEnd); break;
      case 'P': keys.push_back(key::kPgUp); break;
      case 'F': keys.push_back(key::kF1); break;
      // An unknown letter records a failure but pushes no key, so the rest of the sequence still
      // runs.
      default: ADD_FAILURE() << "unknown key letter " << n;
    }
  }
  return keys;
}

// One visit to a field. The editor keeps a pointer to insert_mode, so a Visit must stay at the
// address where it was built.
struct Visit {
  std::unique_ptr<FieldEditor> editor;
  bool insert_mode;
  EditResult last = R::kHandled;
  // Counts every kRefused along the way, while last keeps only the result of the final key.
  int refused = 0;  // beeps along the way

  Visit(const Picture& picture, const std::string& start, bool insert,
        PictureEditorOptions options = {})
      : editor(MakePictureEditor(picture, options)), insert_mode(insert) {
    // Begin is handed this Visit's own flag, so the layer's mode starts as `insert` and any switch
    // the editor makes shows up here.
    editor->Begin(start, &insert_mode);
  }
  void Type(std::string_view keys) {
    for (int k : Keys(keys)) {
      last = editor->Key(k);
      if (last == R::kRefused) ++refused;
    }
  }
};

// One row of kEditCases. A cursor equal to the picture's width means the cursor stands just after
// the last digit position.
struct EditCase {
  const char* what;
  Picture picture;
  const char* start;  // the field's text when the visit begins
  bool insert;        // the layer's mode at the start of the visit
  const char* keys;
  const char* text;   // shown after the keys
  int cursor;
  EditResult last;
  int refused;        // how many keys were refused
};

// Example trace, "typing past the end": in overwrite mode on " 0.0", '1' goes to 0 and '2' to 1,
// and the cursor jumps the point to 3. '3' goes to 3, leaving the cursor at 4, the width, so '4'
// is refused: "12.3", cursor 4, one refusal. In "zip insert fills up", each of the sixth and
// seventh digits finds a non-zero first digit, and a zip refuses rather than switching mode, so
// there are two refusals.
const EditCase kEditCases[] = {
    // Overwrite mode.
    {"hours: 2 . 5", kHoursPicture, " 0.0", false, "2.5", "02.5", 4,
     R::kHandled, 0},
    {"hours: 2 . 5 Enter", kHoursPicture, " 0.0", false, "2.5{E}", "02.5", 4,
     R::kComplete, 0},
    {"hours: typing past the end", kHoursPicture, " 0.0", false, "1234",
     "12.3", 4, R::kRefused, 1},
    {"hours: '.' after the point", kHoursPicture, " 0.0", false, "2.5.",
     "02.5", 4, R::kRefused, 1},
    {"hours: '.' first zeroes the integer part", kHoursPicture, "12.5", false,
     ".", "00.5", 3, R::kHandled, 0},
    {"hours: blank typed as 0", kHoursPicture, " 0.0", false, " 5", "05.0",
     3, R::kHandled, 0},
    {"rate starts after the '$'", kRatePicture, "$ 2.50", false, "3",
     "$32.50", 2, R::kHandled, 0},
    {"rate: 9 . 7 5", kRatePicture, "$12.50", false, "9.75", "$09.75", 6,
     R::kHandled, 0},
    {"zip overwrite", kZipPicture, "02134", false, "9", "92134", 1,
     R::kHandled, 0},
    {"date overwrite with separators", kDatePicture, "  /  /  ", false,
     "12/10/26", "12/10/26", 8, R::kHandled, 0},
    {"date overwrite: short groups align", kDatePicture, "12/10/26", false,
     "1/5/91", "01/05/91", 8, R::kHandled, 0},
    {"date: '/' with no '/' ahead", kDatePicture, "12/10/26", false,
     "{T}{T}/", "12/10/26", 6, R::kRefused, 1},
    {"date: '/' without a digit just typed jumps", kDatePicture, "12/10/26",
     false, "{H}/", "12/10/26", 3, R::kHandled, 0},
    // Insert mode.
    {"date insert, six digits", kDatePicture, "  /  /  ", true, "121026",
     "12/10/26", 7, R::kHandled, 0},
    {"date insert, a seventh digit beeps", kDatePicture, "  /  /  ", true,
     "1210269", "12/10/26", 7, R::kRefused, 1},
    {"date insert over a date", kDatePicture, " 1/05/91", true, "1", "00/00/01",
     7, R::kHandled, 0},
    {"date insert typed with separators", kDatePicture, " 1/05/91", true,
     "12/10/26", "12/10/26", 7, R::kHandled, 0},
    {"date insert: leading zero digits still fit", kDatePicture, "  /  /  ",
     true, "010591", "01/05/91", 7, R::kHandled, 0},
    {"zip insert", kZipPicture, "00000", true, "02134", "02134", 4,
     R::kHandled, 0},
    {"zip insert fills up, then beeps", kZipPicture, "00000", true, "1234567",
     "12345", 4, R::kRefused, 2},
    {"hours insert: digits enter left of the point", kHoursPicture, " 2.5",
     true, "12", "12.0", 1, R::kHandled, 0},
    {"hours insert: full, next digit goes after the point", kHoursPicture,
     " 0.0", true, "125", "12.5", 4, R::kHandled, 0},
    {"hours insert: 2 . 5", kHoursPicture, " 0.0", true, "2.5", "02.5", 4,
     R::kHandled, 0},
    {"rate insert: 1 2 5 0", kRatePicture, "$ 2.50", true, "1250", "$12.50", 6,
     R::kHandled, 0},
    {"total insert shows the separator", kTotalPicture, "$    0.00", true,
     "12345", "$1,234.50", 8, R::kHandled, 0},
    {"total: separator blank without a digit left of it", kTotalPicture,
     "$1,234.56", false, "{R}{B}", "$  234.56", 1, R::kHandled, 0},
    // Leaving the field.
    {"Down completes", kHoursPicture, " 2.5", false, "3{D}", "32.5", 1,
     R::kComplete, 0},
    {"'+' completes a number", kRatePicture, "$ 2.50", false, "+", "$ 2.50",
     1, R::kComplete, 0},
    {"'-' completes a number", kZipPicture, "00000", true, "-", "00000", 4,
     R::kComplete, 0},
    {"'-' in a date beeps", kDatePicture, " 1/05/91", true, "-", " 1/05/91", 7,
     R::kRefused, 1},
    {"Esc unchanged goes back", kHoursPicture, " 2.5", false, "{X}", " 2.5",
     0, R::kBackward, 0},
    {"Esc after a change reverts", kHoursPicture, " 2.5", false, "{R}7{X}",
     " 2.5", 0, R::kRevert, 0},
    {"Esc, Esc after a change goes back", kHoursPicture, " 2.5", false,
     "7{X}{X}", " 2.5", 0, R::kBackward, 0},
    {"Up drops the typing", kDatePicture, " 1/05/91", true, "12{U}",
     " 1/05/91", 7, R::kBackward, 0},
    // Keys the field does not use.
    {"F1 beeps", kHoursPicture, " 2.5", false, "{F}", " 2.5", 0, R::kRefused,
     1},
    {"PgUp beeps", kDatePicture, " 1/05/91", true, "{P}", " 1/05/91", 7,
     R::kRefused, 1},
    {"a letter beeps", kZipPicture, "00000", true, "a$", "00000", 4,
     R::kRefused, 2},
    {"'.' in a date beeps", kDatePicture, " 1/05/91", false, ".", " 1/05/91",
     0, R::kRefused, 1},
    // Cursor keys.
    {"Right skips literals", kDatePicture, " 1/05/91", false, "{R}{R}",
     " 1/05/91", 3, R::kHandled, 0},
    {"Left at the start beeps", kRatePicture, "$ 2.50", false, "{L}",
     "$ 2.50", 1, R::kRefused, 1},
    {"End then Right beeps", kRatePicture, "$ 2.50", false, "{N}{R}",
     "$ 2.50", 6, R::kRefused, 1},
    {"End in insert mode is the last digit", kDatePicture, " 1/05/91", true,
     "{H}{N}", " 1/05/91", 7, R::kHandled, 0},
    {"Tab to the next group", kDatePicture, " 1/05/91", false, "{T}{T}",
     " 1/05/91", 6, R::kHandled, 0},
    {"Tab in the last group beeps", kHoursPicture, " 2.5", false, "{T}{T}",
     " 2.5", 3, R::kRefused, 1},
    {"Shift-Tab to the group start, then the group before", kDatePicture,
     " 1/05/91", false, "{N}{S}{S}", " 1/05/91", 3, R::kHandled, 0},
    {"Backspace blanks the digit before", kHoursPicture, "12.5", false,
     "{N}{B}{B}", "1 . ", 1, R::kHandled, 0},
    {"Backspace at the start beeps", kHoursPicture, "12.5", false, "{B}",
     "12.5", 0, R::kRefused, 1},
    {"Del blanks the digit at the cursor", kDatePicture, "12/10/26", false,
     "{T}{Q}", "12/ 0/26", 3, R::kHandled, 0},
    {"Backspace in insert mode takes the last digit back", kDatePicture,
     "  /  /  ", true, "1210{B}", "00/01/21", 7, R::kHandled, 0},
    {"Del in insert mode does the same", kZipPicture, "02134", true, "{Q}",
     "00213", 4, R::kHandled, 0},
    {"Ctrl-Home clears to zero", kRatePicture, "$12.50", false, "{R}{R}{C}",
     "$ 0.00", 1, R::kHandled, 0},
    {"Ctrl-Home in a date blanks it", kDatePicture, "12/10/26", true, "{C}",
     "  /  /  ", 7, R::kHandled, 0},
    {"Ctrl-End zeroes from the cursor", kHoursPicture, "12.5", false,
     "{R}{K}", "10.0", 1, R::kHandled, 0},
    {"Ctrl-End in a date blanks from the cursor", kDatePicture, "12/10/26",
     false, "{T}{K}", "12/  /  ", 3, R::kHandled, 0},
    {"Ins to overwrite in a date", kDatePicture, "12/10/26", true, "{I}{H}3",
     "32/10/26", 1, R::kHandled, 0},
    {"Ins to insert at the end", kHoursPicture, " 2.5", false, "{N}{I}7",
     "00.7", 3, R::kHandled, 0},
    // Values too large for the picture are edited from zero.
    {"asterisks start from zero", kRatePicture, "******", false, "", "$ 0.00",
     1, R::kHandled, 0},
};

// Each case gets a fresh Visit, and SCOPED_TRACE names the failing case in every message.
TEST(PictureEditorTest, KeySequences) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.what);
    Visit v(c.picture, c.start, c.insert);
    v.Type(c.keys);
    EXPECT_EQ(v.editor->text(), c.text);
    EXPECT_EQ(v.editor->cursor(), c.cursor);
    EXPECT_STREQ(Name(v.last), Name(c.last));
    EXPECT_EQ(v.refused, c.refused);
  }
}

// In insert mode each digit moves the digits typed so far one digit position left, across the '/'
// literals, and enters at the last position. The cursor stays on 7 throughout.
TEST(PictureEditorTest, DateInsertShowsEachStep) {
  Visit v(kDatePicture, "  /  /  ", true);
  const struct {
    char key;
    const char* text;
  } kSteps[] = {{'1', "00/00/01"}, {'2', "00/00/12"}, {'1', "00/01/21"},
                {'0', "00/12/10"}, {'2', "01/21/02"}, {'6', "12/10/26"}};
  for (const auto& step : kSteps) {
    EXPECT_EQ(v.editor->Key(step.key), R::kHandled);
    EXPECT_EQ(v.editor->text(), step.text);
    EXPECT_EQ(v.editor->cursor(), 7);
  }
  // Six digits fill the date exactly, so no digit is pushed out and the layer's mode stays on
  // insert.
  EXPECT_EQ(v.editor->Key(key::kEnter), R::kComplete);
  EXPECT_EQ(ReadDate(v.editor->text()), 46002);  // 10 December 1926
  EXPECT_TRUE(v.insert_mode);
}

// Round trips through the read-back functions. The hours text "02.5" reads as 2.5, and the leading
// zero is gone once the value is formatted again as " 2.5".
TEST(PictureEditorTest, StoredValuesReadBackThroughThePicture) {
  // What the layer stores on completion, shown again through the picture.
  Visit hours(kHoursPicture, EditingText(kHoursPicture, 0), false);
  hours.Type("2.5{E}");
  EXPECT_EQ(ReadNumber(PictureKind::kHours, hours.editor->text()), 2.5);
  EXPECT_EQ(FormatNumber(PictureKind::kHours, 2.5), " 2.5");

  Visit rate(kRatePicture, EditingText(kRatePicture, 2.5), true);
  // In insert mode, 1,2,5,0 fill the rate's four digit positions as "$12.50", which reads back as
  // 1250 hundredths.
  rate.Type("1250{E}");
  EXPECT_EQ(ReadScaled(PictureKind::kRate, rate.editor->text()), 1250);

  Visit date(kDatePicture, FormatDate(69404), true);
  // Without the required option a date that does not exist still completes, and it reads back as
  // 0.
  date.Type("022991{E}");  // 1991 has no 29 February
  EXPECT_EQ(date.last, R::kComplete);
  EXPECT_EQ(ReadDate(date.editor->text()), 0);

  Visit zip(kZipPicture, EditingText(kZipPicture, 0), true);
  zip.Type("2134{E}");
  // The zip's leading zero position reads as 0, so "02134" is 2134, and formatting shows the zero
  // again.
  EXPECT_EQ(ReadNumber(PictureKind::kZip, zip.editor->text()), 2134);
  EXPECT_EQ(FormatNumber(PictureKind::kZip, 2134), "02134");
}

TEST(PictureEditorTest, ModeAndChangeFlags) {
  // An hours field left in overwrite mode by the point keeps the layer's
  // mode switched, as Ins would.
  Visit v(kHoursPicture, " 0.0", true);
  EXPECT_EQ(v.editor->cursor(), 1);
  EXPECT_FALSE(v.editor->changed());
  v.Type("2");
  EXPECT_TRUE(v.editor->changed());
  // The point turns the layer's flag off through the pointer, and Ins below turns it back on.
  v.Type(".");
  EXPECT_FALSE(v.insert_mode);
  v.Type("{I}");
  EXPECT_TRUE(v.insert_mode);

  // After Esc the visit starts over: the next digit zeroes the field again.
  Visit d(kDatePicture, "12/10/26", true);
  // Esc after the change restores the starting text and restarts the visit. That clears the typed
  // flag, so the next digit zeroes every digit position again: 7 gives "00/00/07".
  d.Type("5{X}");
  EXPECT_EQ(d.last, R::kRevert);
  EXPECT_FALSE(d.editor->changed());
  d.Type("7");
  EXPECT_EQ(d.editor->text(), "00/00/07");

  // Begin without a mode pointer edits in overwrite mode.
  auto e = MakePictureEditor(kZipPicture);
  // With a null mode pointer the editor uses its own flag, which starts false, so the cursor
  // starts on the first digit position, 0.
  e->Begin("00000", nullptr);
  EXPECT_EQ(e->cursor(), 0);
  // Text pictures have no picture editor.
  EXPECT_EQ(MakePictureEditor(TextPicture(4)), nullptr);
}

TEST(PictureEditorTest, RequiredDateRefusesNoDate) {
  PictureEditorOptions required;
  required.required = true;
  Visit v(kDatePicture, "  /  /  ", true, required);
  // "02/30/91" reads back as no date, so Enter is refused and the cursor goes back to 0.
  v.Type("023091{E}");
  EXPECT_EQ(v.last, R::kRefused);
  EXPECT_EQ(v.editor->cursor(), 0);
  EXPECT_EQ(v.editor->text(), "02/30/91");
  // Ins switches to overwrite, Home stays at 0 and Tab reaches the day group at 3. "28" types over
  // 3 and 4, the cursor is carried past the '/' to 6, and Enter then finds a valid date.
  v.Type("{I}{H}{T}28{E}");
  EXPECT_EQ(v.editor->text(), "02/28/91");
  EXPECT_EQ(v.last, R::kComplete);

  // Unchanged, an empty required date still completes.
  Visit empty(kDatePicture, "  /  /  ", true, required);
  // With no change the required check is skipped, so a blank date completes.
  empty.Type("{E}");
  EXPECT_EQ(empty.last, R::kComplete);

  // Without the option an impossible date completes (and is stored as 0).
  Visit plain(kDatePicture, "  /  /  ", true);
  plain.Type("023091{E}");
  EXPECT_EQ(plain.last, R::kComplete);
}

// Whatever keys arrive, literals stay put, digit positions hold a digit or
// a blank and the cursor stands on a digit position or just after the last.
TEST(PictureEditorTest, RandomKeysKeepThePictureShape) {
  // The keys include '/', which only the date template holds, and 'x' and F1, which every picture
  // refuses.
  const int kKeys[] = {'0', '1', '5', '9', ' ', '.', '/', '+', 'x',
                       key::kLeft, key::kRight, key::kHome, key::kEnd,
                       key::kTab, key::kShiftTab, key::kBackspace, key::kDel,
                       key::kIns, key::kCtrlHome, key::kCtrlEnd,
                       key::kCtrlLeft, key::kCtrlRight, key::kEsc,
                       key::kF1};
  const Picture kPictures[] = {kDatePicture, kAmountPicture, kTotalPicture,
                               kHoursPicture, kRatePicture, kZipPicture};
  // A fixed seed makes every run replay the same key sequences.
  std::mt19937 rng(12345);
  for (const Picture& p : kPictures) {
    const std::string tmpl(TemplateOf(p.kind));
    for (int round = 0; round < 300; ++round) {
      bool insert = rng() % 2 == 0;
      auto editor = MakePictureEditor(p);
      // Starting values run from 0 to 9999.9 in tenths. EditingText gives the picture's zero for
      // any value that would show as asterisks, and the date picture takes the value as a day
      // number.
      editor->Begin(EditingText(p, (rng() % 100000) / 10.0), &insert);
      for (int i = 0; i < 40; ++i) {
        editor->Key(kKeys[rng() % std::size(kKeys)]);
        const std::string& t = editor->text();
        // ASSERT stops the run at the first key that breaks the shape, and the message shows the
        // template and the text.
        ASSERT_EQ(t.size(), tmpl.size());
        for (size_t j = 0; j < t.size(); ++j) {
          if (tmpl[j] == '#') {
            ASSERT_TRUE(t[j] == ' ' || (t[j] >= '0' && t[j] <= '9'))
                << tmpl << " '" << t << "'";
          } else if (tmpl[j] == ',') {
            ASSERT_TRUE(t[j] == ',' || t[j] == ' ') << t;
          } else {
            ASSERT_EQ(t[j], tmpl[j]) << t;
          }
        }
        const int c = editor->cursor();
        // The cursor must be the width or a '#' position, never a literal, whatever mode and key
        // came before.
        ASSERT_TRUE(c == static_cast<int>(tmpl.size()) ||
                    (c >= 0 && c < static_cast<int>(tmpl.size()) &&
                     tmpl[c] == '#'))
            << tmpl << " cursor " << c;
      }
    }
  }
}

}  // namespace
}  // namespace billhour
