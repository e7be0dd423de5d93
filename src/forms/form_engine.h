// The update form engine: one record edited in a window form.
//
// A browse calls a form with a request in MEM:REQUEST (1 add, 2 change,
// 3 delete) and the record in its file's buffer. The form shows the record,
// lets the user edit it field by field and, when the cycle reaches the last
// field, adds, changes or deletes it; MEM:REQUEST = 0 on return means the
// file was written, any other value that it was not (the buffer may then
// hold edits that were not stored).
//
// Every form's fields stand in this order: 1 the start field (invisible);
// 2.. the entry fields, the first being field 2; the last field (invisible,
// its completion writes); the delete confirmation (a pause field with an
// empty prompt at the same place). A 30-character message line shows
// MEM:MESSAGE centred.
//
// Write failures. A duplicate key (code 40) puts the error text on the
// message line and the cursor back on field 2. Any other failure shows
// "Error: <text> <suffix>" (cut to 32 characters) in the Program Stop box;
// Esc there ends the program, and after Enter the form stays open with
// nothing written, the error text on the message line, the cursor on
// field 2 (a delete: on the delete confirmation) and MEM:REQUEST as it
// was, so the user can try again or leave. A failed write is never
// reported to the caller as a written file.
#ifndef BILLHOUR_FORMS_FORM_ENGINE_H_
#define BILLHOUR_FORMS_FORM_ENGINE_H_

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "data/storage.h"
#include "shell/context.h"
#include "shell/screen.h"

namespace billhour {

inline constexpr int kMessageWidth = 30;
inline constexpr int kStopMessageWidth = 32;
// The first entry field of every form; the cursor goes back to it after a
// failed write.
inline constexpr int kFirstEntryField = 2;

inline constexpr std::string_view kAddMessage = "Record will be Added";
inline constexpr std::string_view kChangeMessage = "Record will be Changed";
inline constexpr std::string_view kDeleteMessage = "Press Enter to Delete";

// The operations a form needs on its file.
struct FormFile {
  std::function<bool()> add;
  std::function<bool()> put;
  std::function<bool()> remove;
};

template <class R>
FormFile FormFileOf(RecordFile<R>& file) {
  return FormFile{[&file] { return file.Add(); },
                  [&file] { return file.Put(); },
                  [&file] { return file.Delete(); }};
}

struct FormDef {
  ScreenDef screen;
  ElementId message_line = -1;  // display field, kMessageWidth wide
  int last_field = 0;
  int delete_confirmation = 0;
  // Stop-message suffixes for requests 1, 2 and 3 ("Adding to LOG", ...).
  std::array<std::string, 3> stop_suffixes;
  FormFile file;
  // The form's own check of an entry field that has completed (also in
  // accept-all mode). It may select a field (GotoField), beep, set
  // MEM:MESSAGE or call other procedures.
  std::function<void(int field)> check;
  // The form's own calculations, run at the start of a turn (not while
  // accept-all mode is moving on), before the message line is redrawn.
  std::function<void()> calculate;
};

// Runs the form until it returns; the window is closed on return.
void RunForm(Context& ctx, const FormDef& form);

// `text` without its leading and trailing blanks, centred in `width`
// characters (an odd spare blank on the left), cut to `width`.
std::string CentreText(std::string_view text, int width);

// The Program Stop message for a failed write: "Error: ", the error text,
// a blank and the suffix, cut to kStopMessageWidth characters.
std::string StopMessage(std::string_view error_text, std::string_view suffix);

}  // namespace billhour

#endif  // BILLHOUR_FORMS_FORM_ENGINE_H_
