// G_OPENFILES / G_OPENFILES2: make both data files ready at start.
//
// Each file is opened; a missing file is created empty, a missing, stale or
// damaged key (code 46) is rebuilt, with a status line on row 25. A file
// that can be neither opened, created nor rebuilt stops the program through
// the Program Stop box, whose only way on is to quit.
//
// The storage layer knows no screens: the procedure speaks to the display
// through OpenFilesUi, which the app implements on the screen layer.
#ifndef BILLHOUR_DATA_OPEN_FILES_H_
#define BILLHOUR_DATA_OPEN_FILES_H_

#include <functional>
#include <string>

#include "data/storage.h"

namespace billhour {

class OpenFilesUi {
 public:
  virtual ~OpenFilesUi() = default;
  virtual void OverrideColour(int fg, int bg) = 0;
  // Row and column 1-based; in the colour override.
  virtual void WriteText(int row, int col, const std::string& text) = 0;
  virtual void ClearScreen() = 0;
  // Shows the Program Stop box; returns when the user continues (Enter).
  virtual void ProgramStop(const std::string& message) = 0;
};

// Making one data file ready, the one sequence for the program's start,
// the commands and the tests: open it; a missing file is created empty
// (when create_missing); a key that must be rebuilt (code 46) is rebuilt,
// before_rebuild called first. On failure `step` is the step that failed
// and the error state holds its error; a missing file not created fails
// at kOpen with err::kFileNotFound.
enum class ReadyStep { kOpen, kCreate, kRebuild };
struct ReadyResult {
  bool ok = false;
  ReadyStep step = ReadyStep::kOpen;  // the last step tried
};
struct ReadyOptions {
  bool create_missing = true;
  std::function<void()> before_rebuild{};
};

template <class R>
ReadyResult MakeReady(RecordFile<R>& file, ErrorState& errors, const ReadyOptions& options = {}) {
  if (file.Open()) return {true, ReadyStep::kOpen};
  if (errors.code == err::kFileNotFound && options.create_missing) {
    return {file.Create(), ReadyStep::kCreate};
  }
  if (errors.code == err::kKeyMustBeRebuilt) {
    if (options.before_rebuild) options.before_rebuild();
    return {file.Build(), ReadyStep::kRebuild};
  }
  return {false, ReadyStep::kOpen};
}

// The text centred in 80 columns: (80 - n + 1) / 2 blanks before it, blank
// filled to 80.
std::string CentreIn80(const std::string& text);

void G_OPENFILES2(LogFile& file, OpenFilesUi& ui, ErrorState& errors);
void G_OPENFILES2(ClientFile& file, OpenFilesUi& ui, ErrorState& errors);
void G_OPENFILES(LogFile& log, ClientFile& client, OpenFilesUi& ui,
                 ErrorState& errors);

}  // namespace billhour

#endif  // BILLHOUR_DATA_OPEN_FILES_H_
