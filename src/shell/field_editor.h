// The editor of an entry field while the user is in it.
//
// The screen layer hands every key read in an entry field to the field's
// editor and acts on the answer: kComplete stores the text through the
// field's picture and completes the field forward; kBackward leaves the
// field backward with the variable unchanged (Up, or Esc with nothing
// changed); kRevert is Esc after a change (the layer shows the variable
// again and stays); kRefused beeps. The layer itself handles hot keys before
// the editor sees them.
//
// Text fields use the layer's own text editor; numeric and date fields the
// editors of the pictures (picture_editor.h).
#ifndef BILLHOUR_SHELL_FIELD_EDITOR_H_
#define BILLHOUR_SHELL_FIELD_EDITOR_H_

#include <string>

namespace billhour {

enum class EditResult { kHandled, kRefused, kComplete, kBackward, kRevert };

class FieldEditor {
 public:
  virtual ~FieldEditor() = default;
  // Starts a visit: `text` is the variable as the field shows it while
  // edited; *insert_mode is the layer's insert/overwrite mode, which
  // carries over from field to field (an editor may switch it).
  virtual void Begin(const std::string& text, bool* insert_mode) = 0;
  virtual EditResult Key(int key) = 0;
  virtual const std::string& text() const = 0;
  virtual int cursor() const = 0;  // 0-based offset in the field
  virtual bool changed() const = 0;  // typing happened in this visit
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_FIELD_EDITOR_H_
