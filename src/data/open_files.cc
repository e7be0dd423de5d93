#include "data/open_files.h"

namespace billhour {
namespace {

// Shown again after every Enter: the only way on is to quit from the box.
[[noreturn]] void StopForever(OpenFilesUi& ui, const std::string& message) {
  for (;;) ui.ProgramStop(message);
}

template <class R>
void OpenOne(RecordFile<R>& file, OpenFilesUi& ui, ErrorState& errors) {
  // The name without trailing blanks, so that the stop message shows the
  // error text within the box's 46 characters.
  const std::string name = RecordFile<R>::FileName();
  ui.WriteText(25, 1, CentreIn80("OPENING FILE: " + name));
  const ReadyResult ready = MakeReady(file, errors, {.before_rebuild = [&] {
    ui.OverrideColour(0, 7);
    ui.WriteText(25, 1, CentreIn80("REBUILDING KEY FILES FOR " + name));
  }});
  if (ready.ok) {
    if (ready.step == ReadyStep::kRebuild) {
      ui.OverrideColour(7, 0);
      ui.WriteText(25, 1, std::string(80, ' '));
    }
    return;
  }
  const char* failed = ready.step == ReadyStep::kRebuild  ? "Cannot Build "
                       : ready.step == ReadyStep::kCreate ? "Cannot Create "
                                                          : "Cannot Open ";
  StopForever(ui, failed + name + " - Error: " + errors.text);
}

}  // namespace

std::string CentreIn80(const std::string& text) { return Centred(text, 80); }

void G_OPENFILES2(LogFile& file, OpenFilesUi& ui, ErrorState& errors) {
  OpenOne(file, ui, errors);
}

void G_OPENFILES2(ClientFile& file, OpenFilesUi& ui, ErrorState& errors) {
  OpenOne(file, ui, errors);
}

void G_OPENFILES(LogFile& log, ClientFile& client, OpenFilesUi& ui,
                 ErrorState& errors) {
  G_OPENFILES2(log, ui, errors);
  G_OPENFILES2(client, ui, errors);
  ui.ClearScreen();
}

}  // namespace billhour
