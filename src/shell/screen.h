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
// Fields are the elements that take part in the field cycle: entry fields,
// invisible fields, menu fields, pause fields and highlight bars. They are
// numbered 1, 2, 3 ... in definition order; ENDED_FIELD, GOTO_FIELD and
// PENDING_FIELD use these numbers. Texts, colour areas and display fields
// are not fields. An element is named by its ElementId, its index in
// ScreenDef::elements (ScreenDef::Add returns it).
//
// Positions. Every row/column argument of ScreenLayer is a 1-based absolute
// screen position (row 1..25, column 1..80). Element positions inside a
// ScreenDef are 1-based and relative to the screen's top-left corner (row 1,
// column 1 is the window's first cell), unless ScreenDef::absolute is set,
// in which case they are absolute screen positions.
//
// Colours. An attribute is background * 16 + foreground, +128 blinking
// (Attr()). An element whose colour is std::nullopt takes the colour already
// on the screen at its position when the screen opens. While a colour
// override is in force (OverrideColour), every colour drawn is replaced by
// the override and every highlight by its reverse; the Program Stop box is
// the exception and keeps its own colours.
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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/values.h"
#include "shell/field_editor.h"
#include "shell/terminal.h"

namespace billhour {

// ---------------------------------------------------------------------------
// Colours.

namespace colour {
constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4,
              kMagenta = 5, kBrown = 6, kLightGrey = 7, kDarkGrey = 8,
              kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
              kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;
}  // namespace colour

// Attribute of foreground `fg` on background `bg` (0..7). A foreground of
// 16..31 means fg - 16, blinking.
constexpr uint8_t Attr(int fg, int bg) {
  int blink = fg >= 16 ? 128 : 0;
  return static_cast<uint8_t>(blink | ((bg & 7) << 4) | (fg & 15));
}
// The highlight form of an attribute under an override: fore- and
// background swapped.
constexpr uint8_t ReverseAttr(uint8_t a) {
  return static_cast<uint8_t>((a & 0x80) | ((a & 0x07) << 4) |
                              ((a >> 4) & 0x07));
}

// ---------------------------------------------------------------------------
// Binding a field to a variable.
//
// A binding is how a field reads and writes the procedure's variable. The
// layer never sees the variable's type: it asks for text and hands back
// text. Bindings capture pointers to the variables; the variables must
// outlive the open screen.
struct FieldBinding {
  // The variable as the field shows it (after completion, or in a display
  // field). The layer cuts or blank-pads it to the field's width.
  std::function<std::string()> format{};
  // The text the editor starts from when the field becomes active; empty
  // means `format`.
  std::function<std::string()> format_for_edit{};
  // Stores a field text (as edited, or as shown) into the variable. Empty
  // for display-only bindings.
  std::function<void(std::string_view)> store{};
  // The editor for an entry field; empty means the layer's text editor
  // (text_editor.h).
  std::function<std::unique_ptr<FieldEditor>()> make_editor{};
};

// Text pictures: the first `width` characters, blank padded.
FieldBinding BindText(std::string* var, int width);
template <size_t N>
FieldBinding BindText(Text<N>* var) {
  FieldBinding b;
  b.format = [var] { return var->str(); };
  b.store = [var](std::string_view s) { var->Assign(s); };
  return b;
}
// A display-only text that the procedure computes (e.g. a centred message).
FieldBinding BindComputed(std::function<std::string()> text);

// Picture bindings (shell/picture.h; implemented in screen_bindings.cc).
// The field edits through the picture's editor and stores what the picture
// reads back.
enum class PictureKind;  // shell/picture.h
FieldBinding BindDate(int32_t* day);                       // date picture
FieldBinding BindNumber(double* value, PictureKind kind);  // e.g. totals
FieldBinding BindZip(int32_t* zip);                        // zip picture
// An exact decimal held as a scaled integer with `places` decimals.
FieldBinding BindScaled(std::function<int64_t()> get,
                        std::function<void(int64_t)> set, int places,
                        PictureKind kind);
template <int P, int Q>
FieldBinding BindDecimal(Decimal<P, Q>* var, PictureKind kind) {
  return BindScaled([var] { return var->scaled(); },
                    [var](int64_t s) { *var = Decimal<P, Q>::FromScaled(s); },
                    Q, kind);
}

// ---------------------------------------------------------------------------
// Screen elements. Positions relative to the screen (see the top comment).

// A rectangle painted in one colour.
struct ColourArea {
  enum class Mode {
    kBlank,      // cells blanked in `attr` (box interiors, title bars,
                 // shadows of blank cells)
    kKeepCells,  // cells left untouched (a shadow's corner cells)
    kShade,      // characters kept, colour set to `attr` (a shadow that
                 // darkens what lies beneath)
  };
  int row = 1, col = 1, rows = 1, cols = 1;
  uint8_t attr = 0x07;
  Mode mode = Mode::kBlank;
};

// Fixed characters. nullopt colour: the colour already on the screen.
struct TextElement {
  int row = 1, col = 1;
  std::string text{};  // code page 437 bytes
  std::optional<uint8_t> attr{};
};

// A field the procedure assigns to (SetDisplay / ShowDisplay). Shows only
// its colour until something is assigned. `binding` may be empty when the
// procedure only assigns text.
struct DisplayField {
  int row = 1, col = 1, width = 1;
  std::optional<uint8_t> attr{};
  FieldBinding binding{};
};

// The user edits a variable through `binding`.
struct EntryField {
  int row = 1, col = 1, width = 1;
  FieldBinding binding{};
  std::optional<uint8_t> attr{};  // colour when not being edited
  uint8_t highlight = 0x70;     // colour while being edited
  bool upper_case = false;      // typed letters converted
  bool left_justify = false;    // leading blanks removed on completion
  bool num_lock = false;        // kept as a flag; no meaning on a terminal
  bool insert = false;          // edited in insert mode, previous mode
                                // restored afterwards
};

// Width zero, no variable: completes the moment the cycle reaches it, with
// the last key code unchanged.
struct InvisibleField {
  int row = 1, col = 1;
};

struct MenuItem {
  int row = 1, col = 1;
  std::string text{};
};
// A choice among items. Editing starts on the item whose text equals the
// variable (blank-padded comparison), else on the first item. Enter chooses
// and copies the item's text into the variable.
struct MenuField {
  std::vector<MenuItem> items{};
  FieldBinding variable{};        // format/store of the menu variable
  std::optional<uint8_t> attr{};  // item colour
  uint8_t highlight = 0x70;     // the highlighted item
  bool wrap = false;            // Tab / Shift-Tab wrap last <-> first
};

// Waits for one key; the prompt stands at its position while it waits.
struct PauseField {
  int row = 1, col = 1;
  std::string prompt{};
  std::optional<uint8_t> attr{};  // prompt colour
};

// The field of a repeated group: `rows` lines of `width` cells from
// (row, col). The owner paints the group's lines (WriteText at
// ElementRow/ElementCol); the bar only shows `bar_attr` over one line while
// it waits (characters kept) and stops only on lines showing a non-blank
// character. *bar_row is the bar position (1..rows): read when the bar is
// entered (0 or out of range counts as 1), written when the bar is left
// forward.
struct HighlightBar {
  int row = 1, col = 1, rows = 1, width = 1;
  uint8_t bar_attr = 0x70;
  int* bar_row = nullptr;
};

using Element = std::variant<ColourArea, TextElement, DisplayField,
                             EntryField, InvisibleField, MenuField,
                             PauseField, HighlightBar>;
using ElementId = int;  // index into ScreenDef::elements

bool IsField(const Element& e);

struct ScreenDef {
  int row = 1, col = 1;      // absolute top-left, 1-based
  int rows = kRows, cols = kCols;
  uint8_t base_attr = 0x07;  // the window is cleared in it on Open
  bool drawn_over = false;   // true: keep the cells below, paint only the
                             // elements (no clearing)
  bool absolute = false;     // element positions are absolute
  std::vector<Element> elements{};

  ElementId Add(Element e) {
    elements.push_back(std::move(e));
    return static_cast<ElementId>(elements.size() - 1);
  }
  // Field number (1-based) of an element, 0 when it is not a field.
  int FieldNumber(ElementId id) const;
  int FieldCount() const;
};

// Thrown by the default quit handler when the user ends the program from
// the Program Stop box. The app catches it at the top, restores the
// terminal and exits with `code`.
struct ProgramQuit {
  int code = 0;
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
  // ProgramQuit{0}.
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

  // --- Sound, keys, stop ------------------------------------------------------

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

// Centring: a text of length n in width w starts after (w - n + 1) / 2
// blanks. Returns that offset (0 when the text is wider).
int CentreOffset(int width, int length);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_SCREEN_H_
