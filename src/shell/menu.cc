/*
 * Shows the main menu as a box drawn over the screen and calls the procedures its items name until
 * the user leaves. MenuScreen builds the layout, binding the menu field to a choice variable local
 * to each MENU call. MENU opens that layout as a Window, then loops on AcceptTurn and acts on the
 * field that ended and the last key read. The Window is a local of MENU, so every return, or an
 * exception passing through, destroys it.
 */
#include "shell/menu.h"

#include <string>

#include "shell/about.h"
#include "shell/accept_loop.h"
#include "shell/box_frame.h"
#include "shell/keys.h"
#include "shell/procedure_names.h"
#include "shell/screen.h"

namespace billhour {

namespace {

constexpr uint8_t kPanel = Attr(colour::kBlack, colour::kMagenta);
constexpr uint8_t kLit = Attr(colour::kWhite, colour::kMagenta);
constexpr uint8_t kTitle = Attr(colour::kLightCyan, colour::kMagenta);
constexpr uint8_t kShadow = Attr(colour::kCyan, colour::kBlack);
constexpr uint8_t kHighlight = Attr(colour::kMagenta, colour::kLightGrey);

// Field numbers in the order the fields are added below: two invisible fields first, then the
// menu.
constexpr int kStartField = 1;
constexpr int kPreMenuField = 2;
constexpr int kMenuField = 3;

ScreenDef MenuScreen(Text<32>* choice) {
  ScreenDef d;
  d.row = 8;
  d.col = 23;
  d.rows = 11;
  d.cols = 36;
  d.base_attr = kPanel;
  d.drawn_over = true;
  d.absolute = true;
  d.Add(ColourArea{8, 23, 10, 35, kPanel});  // panel
  AddDropShadow(d, 8, 23, 17, 57, kShadow);
  AddBoxFrame(d, 8, 24, 17, 57, kLit, kPanel);  // outer, lit top left
  AddBoxFrame(d, 9, 26, 16, 55, kPanel, kLit);  // inner, lit bottom right
  // The title interrupts the inner frame's top edge.
  d.Add(TextElement{9, 31, " ", kPanel});
  d.Add(TextElement{9, 32, "M E N U", kTitle});
  d.Add(TextElement{9, 39, " ", kPanel});

  // Both invisible fields sit on the blank cell right after the title, so they show nothing.
  d.Add(InvisibleField{9, 39});  // 1 start
  d.Add(InvisibleField{9, 39});  // 2 pre-menu
  d.Add(MenuField{.items = {{11, 27, " Quit "},
                            {12, 27, " Select Date Range "},
                            {13, 27, " Select Client & Date Range"},
                            {14, 27, " Edit/Delete Client"}},
                  .variable = BindText(choice),
                  .attr = kLit,
                  .highlight = kHighlight,
                  .wrap = true});  // 3
  return d;
}

}  // namespace

void MENU(Context& ctx) {
  ScreenLayer& screen = *ctx.screen;
  // The menu variable; cleared at every call so the highlight starts on
  // the first item.
  Text<32> choice;
  ScreenLayer::Window window(screen, MenuScreen(&choice));
  screen.HideCursor();
  for (;;) {
    // kLeave ends the menu at once; kAgain skips straight to the next turn, before any key or
    // field is looked at.
    const Turn turn = AcceptTurn(screen);
    if (turn == Turn::kLeave) return;
    if (turn == Turn::kAgain) continue;
    const int k = screen.LastKey();
    switch (screen.EndedField()) {
      case kStartField:
        // Esc at the start field leaves the menu; any other key lets the loop go on.
        if (k == key::kEsc) return;
        break;
      case kPreMenuField:
        // Esc sends control back to the start field; any other key moves it to the menu.
        screen.GotoField(k == key::kEsc ? kStartField : kMenuField);
        break;
      case kMenuField:
        switch (screen.ChosenItem()) {
          // Item 1 is " Quit ". Items 2-4 call their views, after which the loop reads on the menu
          // again; other item numbers are ignored.
          case 1:
            return;
          case 2:
            ctx.Call(procedure::kShowDates);
            break;
          case 3:
            ctx.Call(procedure::kShowClient);
            break;
          case 4:
            ctx.Call(procedure::kLuId);
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
}

// MENU is the function above; ABOUT comes from about.h.
void RegisterShellProcedures(Context& ctx) {
  ctx.Register(procedure::kMenu, MENU);
  ctx.Register(procedure::kAbout, ABOUT);
}

}  // namespace billhour
