/*
 * Adapts the screen layer for the file-opening code and runs the main procedure. It sets fixed
 * colours, clears, opens the log and client files through the adapter, turns the colour override
 * off and calls the home-screen procedure.
 */
#include "app/billhour.h"

#include "shell/procedure_names.h"
#include "shell/screen.h"

namespace billhour {

void ScreenOpenFilesUi::OverrideColour(int fg, int bg) {
  screen_.OverrideColour(fg, bg);
}

void ScreenOpenFilesUi::WriteText(int row, int col, const std::string& text) {
  screen_.WriteText(row, col, text);
  // Each write is presented at once, so messages from opening the files show before the next step.
  screen_.Present();
}

void ScreenOpenFilesUi::ClearScreen() { screen_.ClearArea(); }

void ScreenOpenFilesUi::ProgramStop(const std::string& message) {
  screen_.ProgramStop(message);
}

void BILLHOUR(Context& ctx) {
  ScreenLayer& screen = *ctx.screen;
  screen.OverrideColour(7, 0);
  screen.ClearArea();
  ScreenOpenFilesUi ui(screen);
  G_OPENFILES(*ctx.log, *ctx.client, ui, *ctx.errors);
  screen.OverrideColourOff();
  ctx.Call(procedure::kMoLog);
}

}  // namespace billhour
