// Screens as data: what a procedure writes to describe its screen.
//
// A ScreenDef holds a window's size, top-left position, base colour, a
// "drawn over" flag and an ordered list of elements, added with
// ScreenDef::Add (which returns the element's ElementId, its index). Element
// positions are 1-based and relative to the window's top-left corner, or
// absolute screen positions when ScreenDef::absolute is set.
//
// Fields are the elements that take part in the field cycle: entry fields,
// invisible fields, menu fields, pause fields and highlight bars, numbered
// 1, 2, 3 ... in definition order. Texts, colour areas and display fields
// are not fields.
//
// Elements are plain structs, written with designated initializers:
//   d.Add(EntryField{.row = 11, .col = 18, .width = 8,
//                    .binding = BindDate(&r.date), .highlight = kEditing});
//
// Colours. An attribute is background * 16 + foreground, +128 blinking
// (Attr()). An element whose colour is std::nullopt takes the colour already
// on the screen at its position when the screen opens.
//
// Bindings connect a field to the procedure's variable (see FieldBinding);
// the layer that runs the screens is screen.h.
#ifndef BILLHOUR_SHELL_SCREEN_DEF_H_
#define BILLHOUR_SHELL_SCREEN_DEF_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
              kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
              kLightMagenta = 13, kYellow = 14, kWhite = 15;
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
enum class PictureKind;                                    // shell/picture.h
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
  uint8_t highlight = 0x70;       // colour while being edited
  bool upper_case = false;        // typed letters converted
  bool left_justify = false;      // leading blanks removed on completion
  bool num_lock = false;          // kept as a flag; no meaning on a terminal
  bool insert = false;            // edited in insert mode, previous mode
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
  uint8_t highlight = 0x70;       // the highlighted item
  bool wrap = false;              // Tab / Shift-Tab wrap last <-> first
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

using Element =
    std::variant<ColourArea, TextElement, DisplayField, EntryField,
                 InvisibleField, MenuField, PauseField, HighlightBar>;
using ElementId = int;  // index into ScreenDef::elements

bool IsField(const Element& e);

struct ScreenDef {
  int row = 1, col = 1;  // absolute top-left, 1-based
  int rows = kRows, cols = kCols;
  uint8_t base_attr = 0x07;  // the window is cleared in it on Open
  bool drawn_over = false;   // true: keep the cells below, paint only the
                             // elements (no clearing)
  bool absolute = false;     // element positions are absolute
  std::vector<Element> elements{};

  // The one way to add an element; returns its ElementId. An element of a
  // known kind is built in place (no variant is moved).
  template <class E>
  requires(!std::is_same_v<std::decay_t<E>, Element>) ElementId Add(E e) {
    elements.emplace_back(std::in_place_type<E>, std::move(e));
    return static_cast<ElementId>(elements.size() - 1);
  }
  ElementId Add(Element e) {
    elements.push_back(std::move(e));
    return static_cast<ElementId>(elements.size() - 1);
  }
  // Field number (1-based) of an element, 0 when it is not a field.
  int FieldNumber(ElementId id) const;
  int FieldCount() const;
};

}  // namespace billhour

#endif  // BILLHOUR_SHELL_SCREEN_DEF_H_
