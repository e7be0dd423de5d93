// The screen-and-keyboard layer every screen of the program runs on.
//
// Model. The layer owns one 25x80 grid of cells (code page 437 byte + PC
// attribute) and a stack of open screens (windows). A screen is described by
// data, a ScreenDef: size, top-left position, base colour, a "drawn over"
// flag and an ordered list of elements. Open() saves the cells under the
// window, paints the screen and makes it current; Close() puts the saved
// cells back exactly, so the screen below reappears as it was. Any number
// of screens may stack (the program needs six).
//
// Screens, elements, fields and colours as data are in screen_def.h.
// Fields are numbered 1, 2, 3 ... in definition order; ENDED_FIELD,
// GOTO_FIELD and PENDING_FIELD use these numbers. An element is named by
// its ElementId (ScreenDef::Add returns it).
//
// Positions. Every row/column argument of ScreenLayer is a 1-based absolute
// screen position (row 1..25, column 1..80).
//
// Colours. While a colour override is in force (OverrideColour), every
// colour drawn is replaced by the override and every highlight by its
// reverse; the Program Stop box is the exception and keeps its own colours.
//
// Keys. Key codes are those of keys.h. key::kCtrlBreak read anywhere (or a
// break noticed by CheckBreak) brings up the Program Stop box with
// "Ctrl-Break" and then goes on where it was; key::kResize repaints.
// A key that does nothing where it is pressed beeps (Tone()).
//
// The field cycle (Accept) and the per-field key rules are described at
// Accept() below. The layer presents the grid to the terminal before every
// key wait, when Accept returns, after Open / Close and after WriteText /
// ClearArea (status lines during long work); Present() forces it.
#ifndef BILLHOUR_SHELL_SCREEN_H_
#define BILLHOUR_SHELL_SCREEN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/exit_codes.h"
#include "shell/screen_def.h"
#include "shell/terminal.h"

namespace billhour {

// Thrown by the default quit handler when the user ends the program from
// the Program Stop box. The app catches it at the top, restores the
// terminal and exits with `code`.
struct ProgramQuit {
  int code = kExitDone;
};

// ---------------------------------------------------------------------------

class ScreenLayer {
 public:
  // The terminal must outlive the layer.
  explicit ScreenLayer(Terminal* terminal);
  ~ScreenLayer();
  ScreenLayer(const ScreenLayer&) = delete;
  ScreenLayer& operator=(const ScreenLayer&) = delete;

  // Called when the user quits from the Program Stop box (Esc, Ctrl-Esc,
  // Ctrl-Q). Must not return normally (exit, or throw). Default: throws
  // ProgramQuit{kExitDone}.
  void SetQuitHandler(std::function<void()> on_quit);

  // --- Screens -------------------------------------------------------------

  // Opens `def` as a window over the current display (copied; its bindings
  // must stay valid while it is open). The field cycle starts at field 1.
  void Open(const ScreenDef& def);
  // Closes the current screen, restoring the cells under it. Nothing open:
  // nothing happens.
  void Close();
  // Closes screens until `depth` remain.
  void CloseTo(int depth);
  int Depth() const;

  // Opens a screen for the lifetime of the object; closes it (and any
  // screen opened above it) when destroyed, also on unwinding.
  class Window {
   public:
    Window(ScreenLayer& layer, const ScreenDef& def);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

   private:
    ScreenLayer& layer_;
    int depth_;
  };

  // --- Cursor --------------------------------------------------------------

  void PlaceCursor(int row, int col);  // visible there
  void HideCursor();

  // --- Fields of the current screen ----------------------------------------

  // Shows each entry field's variable through its binding; ShowFields()
  // also redraws every display field that has a binding.
  void ShowFields();
  void ShowFields(int first, int last);
  // Stores each entry field's current text (as edited, or as shown) into
  // its variable. A field that was never shown nor edited since the screen
  // opened holds no text and leaves its variable alone.
  void StoreFields();
  void StoreFields(int first, int last);

  // Display fields: assigning redraws at once.
  void SetDisplay(ElementId id, std::string_view text);
  void ShowDisplay(ElementId id);  // formats its binding
  std::string DisplayText(ElementId id) const;
  // The current text of an entry field (field number).
  std::string FieldText(int field) const;

  void HotKey(int key);
  void ClearHotKeys();

  // The field cycle. Starts at the pending field and edits fields one by
  // one until one completes forward or a hot key arrives:
  //  - forward completion returns: EndedField() = that field, LastKey() the
  //    key (0 in accept-all mode); the next Accept starts at the following
  //    field (after the last field: the last field again);
  //  - a backward move goes, without returning, to the nearest earlier
  //    field the user has been in since the screen opened (invisible fields
  //    and fields a GotoField jumped over do not count), else to field 1;
  //  - an invisible field completes the moment it is reached, LastKey()
  //    unchanged;
  //  - a hot key ends the current field at once and returns with it; an
  //    entry field keeps its edited text for StoreFields (not stored); the
  //    next Accept starts at that field again;
  //  - accept-all mode takes every field as if by Enter with key code 0,
  //    reading no key; it ends after the last field, or when GotoField
  //    names the field the last Accept ended on.
  // ChosenItem(): a menu's chosen item (1..n) or the bar row; 0 otherwise.
  void Accept();
  int EndedField() const;
  int LastKey() const;
  int ChosenItem() const;
  // The next Accept starts at `field` (clamped to 1..count). Fields
  // between the ended field and a later `field` count as never visited.
  void GotoField(int field);
  void GotoCurrentField();   // the field the last Accept ended on
  void GotoPreviousField();  // the one before it
  void GotoNextField();      // the one after it
  void AcceptAll();          // from the pending field on; LastKey() = 0
  bool AcceptingAll() const;
  int PendingField() const;

  // --- Direct display operations --------------------------------------------

  // Writes `text` keeping the cells' colours (under an override: in it).
  void WriteText(int row, int col, std::string_view text);
  // Writes `text` in `attr` (under an override: in it).
  void WriteText(int row, int col, std::string_view text, uint8_t attr);
  // Blanks a rectangle keeping colours (under an override: in it); no
  // arguments: the whole display.
  void ClearArea(int row, int col, int rows, int cols);
  void ClearArea();
  void OverrideColour(int fg, int bg);
  void OverrideColourOff();
  // The override in force (its attribute), nullopt when none; setting it
  // back restores a saved override exactly.
  std::optional<uint8_t> ColourOverride() const;
  void SetColourOverride(std::optional<uint8_t> attr);
  // Lifts the override for its lifetime and puts it back afterwards: for
  // windows that are always drawn in their own colours (device errors).
  class OwnColours {
   public:
    explicit OwnColours(ScreenLayer& layer)
        : layer_(layer), saved_(layer.ColourOverride()) {
      layer_.OverrideColourOff();
    }
    ~OwnColours() { layer_.SetColourOverride(saved_); }
    OwnColours(const OwnColours&) = delete;
    OwnColours& operator=(const OwnColours&) = delete;

   private:
    ScreenLayer& layer_;
    std::optional<uint8_t> saved_;
  };
  // Background colour (0..7) of a cell.
  int BackColourAt(int row, int col) const;
  // Moves the lines of a rectangle by `lines`: positive up, negative down;
  // the freed lines are blanked (keeping their colours; under an override:
  // in it).
  void ShiftLines(int row, int col, int rows, int cols, int lines);

  // Absolute position and size of an element of the current screen (of a
  // highlight bar: its first row, its number of rows, its width).
  int ElementRow(ElementId id) const;
  int ElementCol(ElementId id) const;
  int ElementHeight(ElementId id) const;
  int ElementWidth(ElementId id) const;
  // Element of a field number of the current screen.
  ElementId FieldElement(int field) const;

  // --- Sound, keys, stop
  // ------------------------------------------------------

  void Tone();  // 150 Hz, 16 hundredths
  void Tone(int hz, int hundredths);
  // The Program Stop box. Returns when the user presses Enter/Ctrl-Enter,
  // with the display as it was; Esc/Ctrl-Esc/Ctrl-Q call the quit handler.
  void ProgramStop(std::string_view message);
  // Cheap: shows the Program Stop box with "Ctrl-Break" when Ctrl-Break was
  // pressed since the last check. For long loops.
  void CheckBreak();
  int KeyWaiting();  // code of a waiting key, 0 when none; not consumed
  int Ask();         // waits for a key; sets LastKey()

  // --- Grid ---------------------------------------------------------------

  void Present();
  const Grid& grid() const;
  const Cell& CellAt(int row, int col) const;  // 1-based

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_SCREEN_H_
