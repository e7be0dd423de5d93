/*
 * Builds the about box as a ScreenDef and runs it. ABOUT opens the box as a window over the
 * current screen, hides the cursor and shows the fields. It then loops on AcceptTurn and acts on
 * the field that ended and the last key read: it beeps, returns, or sets the request and returns.
 */
#include "shell/about.h"

#include "shell/accept_loop.h"
#include "shell/box_frame.h"
#include "shell/keys.h"
#include "shell/screen.h"

namespace billhour {

namespace {

constexpr uint8_t kPanel = Attr(colour::kBlack, colour::kGreen);
constexpr uint8_t kLit = Attr(colour::kWhite, colour::kGreen);
constexpr uint8_t kTitle = Attr(colour::kYellow, colour::kGreen);
constexpr uint8_t kShadow = Attr(colour::kCyan, colour::kBlack);

// Field numbers follow the order in which AboutScreen adds the fields.
constexpr int kStartField = 1;
constexpr int kPauseField = 2;
constexpr int kEndField = 3;

ScreenDef AboutScreen() {
  ScreenDef d;
  d.row = 6;
  d.col = 19;
  d.rows = 14;
  d.cols = 45;
  d.base_attr = kPanel;
  d.drawn_over = true;
  d.absolute = true;
  d.Add(ColourArea{7, 20, 12, 42, kPanel});   // interior
  // For the box at rows 6-18, columns 19-62, the test expects shadow cells in column 63 rows 7-19
  // and in row 19 columns 21-63.
  AddDropShadow(d, 6, 19, 18, 62, kShadow);
  AddBoxFrame(d, 6, 19, 18, 62, kLit, kPanel);  // outer, lit top left
  AddBoxFrame(d, 7, 21, 17, 60, kPanel, kLit);  // inner, lit bottom right
  d.Add(TextElement{8, 31, "B i l l H o u r v2.0", kTitle});

  d.Add(InvisibleField{15, 56});              // 1 start
  d.Add(PauseField{16, 41, "*", kPanel});     // 2
  d.Add(InvisibleField{16, 42});              // 3 end
  return d;
}

}  // namespace

void ABOUT(Context& ctx) {
  ScreenLayer& screen = *ctx.screen;
  ScreenLayer::Window window(screen, AboutScreen());
  screen.HideCursor();
  screen.ShowFields();
  for (;;) {
    const Turn turn = AcceptTurn(screen);
    if (turn == Turn::kLeave) return;
    if (turn == Turn::kAgain) continue;
    const int k = screen.LastKey();
    switch (screen.EndedField()) {
      case kStartField:
        if (k == key::kEsc) return;
        break;
      case kPauseField:
        // Enter, Ctrl-Enter or no key let the prompt end quietly; any other key beeps and puts the
        // user back on the prompt.
        if (k != key::kEnter && k != key::kCtrlEnter && k != key::kNone) {
          screen.Tone();
          screen.GotoField(kPauseField);
        }
        break;
      case kEndField:
        ctx.mem.request = request::kDone;
        return;
      default:
        break;
    }
  }
}

}  // namespace billhour
