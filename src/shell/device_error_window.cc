/*
 * Turns a printer or disk errno into fault text, draws it in a centred white-on-red box window
 * with a shaded shadow, and waits for a letter answer. The box opens under ScreenLayer::OwnColours
 * and closes before the answer is acted on. Abort goes through one process-wide callback that can
 * be replaced and whose default throws ProgramQuit{kExitFault}. MakeDiskFaultHandler wraps the
 * disk form for the storage engine. It answers a full disk or a missing screen with kFail without
 * showing anything, and reads ctx.screen at the moment of each fault.
 */
#include "shell/device_error_window.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "data/exit_codes.h"
#include "data/storage.h"
#include "shell/keys.h"
#include "shell/screen.h"

namespace billhour {
namespace {

constexpr uint8_t kBoxAttr = Attr(colour::kWhite, colour::kRed);
constexpr uint8_t kShadowAttr = Attr(colour::kDarkGrey, colour::kBlack);
// Longer lines are cut to this width, and the box never grows beyond 76 columns.
constexpr int kMaxTextWidth = 70;

std::function<void()>& AbortCallback() {
  // A function-local static, so the default exists before any SetDeviceErrorAbort and every caller
  // shares one callback. When it is set to an empty function, CallDeviceErrorAbort does nothing.
  static std::function<void()> abort = [] { throw ProgramQuit{kExitFault}; };
  return abort;
}

void AddText(ScreenDef& def, int row, int col, const std::string& text) {
  def.Add(TextElement{row, col, text, kBoxAttr});
}

// Draws `lines` in a double-lined box with a shadow, centred; the window
// (box and shadow) closes when the returned object goes.
std::unique_ptr<ScreenLayer::Window> OpenBox(
    ScreenLayer& screen, const std::vector<std::string>& lines) {
  // For the printer form the widest line is "  (F)ail   - Return error to program", 36 characters.
  // The box is then 42 columns by 12 rows, and with its shadow the window is 44 by 13.
  int text_width = 0;
  for (const std::string& l : lines)
    text_width = std::max<int>(text_width, static_cast<int>(l.size()));
  text_width = std::min(text_width, kMaxTextWidth);
  const int box_cols = text_width + 6;  // border, two blanks each side
  const int box_rows = static_cast<int>(lines.size()) + 4;

  ScreenDef def;
  // ScreenDef positions are relative and 1-based. The box fills rows 1..box_rows and columns
  // 1..box_cols, and the extra row and two columns hold the shadow.
  def.rows = box_rows + 1;  // the shadow below
  def.cols = box_cols + 2;  // and to the right
  def.row = (kRows - def.rows) / 2 + 1;
  def.col = CentreOffset(kCols, def.cols) + 1;
  def.drawn_over = true;

  // Shadow: the cells beneath keep their characters, darkened.
  def.Add(ColourArea{2, box_cols + 1, box_rows, 2, kShadowAttr, ColourArea::Mode::kShade});
  def.Add(ColourArea{box_rows + 1, 3, 1, box_cols, kShadowAttr, ColourArea::Mode::kShade});
  def.Add(ColourArea{1, 1, box_rows, box_cols, kBoxAttr, ColourArea::Mode::kBlank});

  // Each border row is box_cols wide: a corner, box_cols - 2 horizontals, then a corner.
  std::string horizontal(box_cols - 2, '\xCD');
  AddText(def, 1, 1, '\xC9' + horizontal + '\xBB');
  AddText(def, box_rows, 1, '\xC8' + horizontal + '\xBC');
  for (int r = 2; r < box_rows; ++r) {
    AddText(def, r, 1, "\xBA");
    AddText(def, r, box_cols, "\xBA");
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    // Text starts at row 3 and column 4, after the border and one blank row or two blank columns.
    // An empty line adds no element, because the blank area already covers it.
    std::string text = lines[i].substr(0, text_width);
    if (!text.empty()) AddText(def, static_cast<int>(i) + 3, 4, text);
  }
  auto window = std::make_unique<ScreenLayer::Window>(screen, def);
  screen.HideCursor();
  return window;
}

// Waits for one of `letters` (upper case), either case; beeps at others.
char AskLetter(ScreenLayer& screen, const std::string& letters) {
  for (;;) {
    int k = screen.Ask();
    // Lower-case letters are folded to upper case, so `letters` must hold upper-case letters only.
    if (k >= 'a' && k <= 'z') k = k - 'a' + 'A';
    // The range check comes before the narrowing cast; otherwise a key code above 255 could
    // truncate to one of the letters.
    if (k > 0 && k < 256 && letters.find(static_cast<char>(k)) !=
                                std::string::npos)
      return static_cast<char>(k);
    // Ctrl-Break and resizes are the layer's own business.
    if (k != key::kCtrlBreak && k != key::kResize) screen.Tone();
  }
}

}  // namespace

std::string PrinterFaultText(int err) {
  // Only ENOSPC means out of paper; every other errno reads as off-line.
  return err == ENOSPC ? "Printer out of paper" : "Printer off-line";
}

std::string DiskFaultText(int err) {
  switch (err) {
    case EROFS:
      return "Write to write protected disk";
    case ENODEV:
    case ENXIO:
    case ENOENT:
      return "Device not ready";
    case EACCES:
    case EPERM:
      return "Access denied";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case EFBIG:
      return "File too large";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENOMEM:
      return "Insufficient memory";
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
      return "Network drive not available";
    default:
      // Any errno not listed, EIO for example, falls back to the general message.
      return "General failure";
  }
}

std::vector<std::string> PrinterFaultLines(const std::string& device,
                                           int err) {
  // The third line is empty and shows as a blank row in the box; its texts are checked line by
  // line in the tests.
  return {"Error on " + device,
          PrinterFaultText(err),
          "",
          "Action:",
          "  (R)etry  - After correcting error",
          "  (A)bort  - End this program!",
          "  (F)ail   - Return error to program",
          "  (I)gnore - Error is not important"};
}

std::vector<std::string> DiskFaultLines(const std::string& file, bool write,
                                        int err) {
  return {"Error on disk " + file + " during " + (write ? "write" : "read"),
          DiskFaultText(err),
          "",
          "Action:",
          "  (R)etry  - After correcting error",
          "  (A)bort  - End this program!"};
}

DeviceFaultAnswer AskPrinterFault(ScreenLayer& screen,
                                  const std::string& device, int err) {
  char answer;
  {
    // The inner scope destroys the window first and then OwnColours, in reverse order of
    // declaration. The screen is back as it was before the answer is returned or the abort
    // callback runs.
    ScreenLayer::OwnColours own(screen);
    auto window = OpenBox(screen, PrinterFaultLines(device, err));
    answer = AskLetter(screen, "RAFI");
  }
  switch (answer) {
    case 'R':
      return DeviceFaultAnswer::kRetry;
    case 'F':
      return DeviceFaultAnswer::kFail;
    case 'I':
      return DeviceFaultAnswer::kIgnore;
    // AskLetter returns only R, A, F or I, so only 'A' gets here; kAbort is returned only if the
    // callback returns.
    default:
      CallDeviceErrorAbort();
      return DeviceFaultAnswer::kAbort;
  }
}

DeviceFaultAnswer AskDiskFault(ScreenLayer& screen, const std::string& file,
                               bool write, int err) {
  char answer;
  {
    ScreenLayer::OwnColours own(screen);
    auto window = OpenBox(screen, DiskFaultLines(file, write, err));
    answer = AskLetter(screen, "RA");
  }
  if (answer == 'R') return DeviceFaultAnswer::kRetry;
  CallDeviceErrorAbort();
  return DeviceFaultAnswer::kAbort;
}

void SetDeviceErrorAbort(std::function<void()> abort) {
  AbortCallback() = std::move(abort);
}

void CallDeviceErrorAbort() {
  if (AbortCallback()) AbortCallback()();
}

IoFaultHandler MakeDiskFaultHandler(Context& ctx) {
  // The pointer is kept, not a copy of the context, so `ctx` must outlive the handler. The screen
  // used is whatever ctx.screen holds when the fault happens.
  Context* c = &ctx;
  return [c](const std::string& file, bool write, int err) {
    // A full disk is never shown. kFail lets the operation return its DISK FULL code, and a
    // context with no screen fails the same way.
    if (err == ENOSPC || err == EDQUOT || c->screen == nullptr)
      return IoFaultAnswer::kFail;
    return AskDiskFault(*c->screen, file, write, err) ==
                   DeviceFaultAnswer::kRetry
               ? IoFaultAnswer::kRetry
               : IoFaultAnswer::kAbort;
  };
}

void InstallDiskFaultWindow(Context& ctx) {
  // Installs the handler through SetIoFaultHandler, replacing any handler set before.
  SetIoFaultHandler(MakeDiskFaultHandler(ctx));
}

}  // namespace billhour
