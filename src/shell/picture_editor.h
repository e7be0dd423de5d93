// Editing an entry field that has a numeric or date picture.
//
// The field's text keeps its picture's shape throughout: literal positions
// ('/', the point, the currency sign at the left end, the group separator)
// never move, and every digit position holds a digit or a blank. The
// cursor stands on a digit position, or just after the last one (cursor()
// equal to the width) once the field is typed full in overwrite mode.
//
// Overwrite mode: the cursor starts on the first digit position; a digit
// (a blank counts as 0) is written there and the cursor moves to the next
// digit position; typing after the last one beeps.
//
// Insert mode (the date and zip fields, whose insert option makes the screen
// layer switch *insert_mode on for the visit; any field once the user
// presses Ins): the cursor starts on the last digit position (date, zip) or
// just left of the point. The first digit of a visit turns every digit
// position to 0; each digit then moves the digits from the first digit
// position up to the cursor one digit position left, over the literals, and
// enters at the cursor: 1,2,1,0,2,6 in a date shows 00/00/01 ... 12/10/26.
// When that would push a non-zero digit out, a date or zip field beeps and
// any other field switches to overwrite mode and takes the digit at the next
// digit position (so 1,2,5 in an hours field gives 12.5).
//
// '.' aligns the integer digits typed before it to the point, zeros filling
// from the left, and moves the cursor after the point (insert mode ends
// there: fraction digits are typed over). '/' moves the cursor to the first
// digit position after the next '/', aligning the digits typed in the group
// it leaves the same way; right after a digit that already carried the
// cursor over that '/', it does nothing, so 12/10/26 can be typed in full.
//
// Keys that complete or leave: Enter, Down ('+', '-' too in numeric fields)
// kComplete; Esc after a change kRevert (the text goes back to the one the
// visit began with); Esc without a change and Up kBackward. Keys of the
// field: Left, Right, Home (first digit position), End (after the last,
// or the last in insert mode), Tab / Ctrl-Right and Shift-Tab / Ctrl-Left
// (next / previous group of digits), Backspace and Del (overwrite: blank
// the digit before / at the cursor; insert: take back the digit at the
// cursor, the digits left of it moving right), Ins (toggles the layer's
// mode), Ctrl-Home (the field back to the picture's zero), Ctrl-End (the
// digits from the cursor on to 0, or blank in a date). Any other key is
// refused (a beep), and so is a move beyond either end.
#ifndef BILLHOUR_SHELL_PICTURE_EDITOR_H_
#define BILLHOUR_SHELL_PICTURE_EDITOR_H_

#include <memory>

#include "shell/field_editor.h"
#include "shell/picture.h"

namespace billhour {

struct PictureEditorOptions {
  // Date fields only: Enter or Down after a change refuses a text that reads
  // back as no date (a beep, the cursor back on the first position).
  bool required = false;
};

// An editor for a numeric or date picture; nullptr for a text picture
// (text fields use the screen layer's text editor).
std::unique_ptr<FieldEditor> MakePictureEditor(
    const Picture& picture, PictureEditorOptions options = {});

}  // namespace billhour

#endif  // BILLHOUR_SHELL_PICTURE_EDITOR_H_
