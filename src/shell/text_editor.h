// The editor of an entry field with a text picture.
//
// The field is `width` characters, always blank padded. The cursor runs
// from 0 to width (width: after the last character). Typing starts in the
// mode the layer hands over (overwrite or insert); Ins switches the mode,
// and the switch carries over to later fields through the shared flag.
//
// Keys: printable characters (32..255) are typed at the cursor; one that
// would push a non-blank character off the end, or is typed past the end,
// is refused. Left, Right, Home (start), End (after the last non-blank),
// Tab and Shift-Tab (8 positions), Ctrl-Left / Ctrl-Right (start of the
// previous / next word) move; Backspace blanks (overwrite) or removes
// (insert) the character before the cursor; Del removes the character at
// it; Ctrl-Home clears the field, Ctrl-End clears from the cursor to the
// end. Enter and Down complete; Up goes back; Esc goes back when nothing
// was typed in this visit, else asks the layer to revert. A key that does
// nothing is refused.
#ifndef BILLHOUR_SHELL_TEXT_EDITOR_H_
#define BILLHOUR_SHELL_TEXT_EDITOR_H_

#include <string>

#include "shell/field_editor.h"

namespace billhour {

class TextEditor : public FieldEditor {
 public:
  explicit TextEditor(int width);

  void Begin(const std::string& text, bool* insert_mode) override;
  EditResult Key(int key) override;
  const std::string& text() const override { return text_; }
  int cursor() const override { return cursor_; }
  bool changed() const override { return changed_; }

 private:
  EditResult Type(char c);

  int width_;
  std::string text_;
  int cursor_ = 0;
  bool changed_ = false;
  bool* insert_mode_ = nullptr;
  bool own_mode_ = false;
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_TEXT_EDITOR_H_
