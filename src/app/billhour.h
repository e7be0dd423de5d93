// BILLHOUR, the main procedure: colours, clear, open the files, the home
// screen. The program ends when it returns.
#ifndef BILLHOUR_APP_BILLHOUR_H_
#define BILLHOUR_APP_BILLHOUR_H_

#include "data/open_files.h"
#include "shell/context.h"

namespace billhour {

// G_OPENFILES speaks to the display through this adapter.
class ScreenOpenFilesUi : public OpenFilesUi {
 public:
  explicit ScreenOpenFilesUi(ScreenLayer& screen) : screen_(screen) {}
  void OverrideColour(int fg, int bg) override;
  void WriteText(int row, int col, const std::string& text) override;
  void ClearScreen() override;
  void ProgramStop(const std::string& message) override;

 private:
  ScreenLayer& screen_;
};

void BILLHOUR(Context& ctx);

// Registers every procedure of the program on the context.
void RegisterAllProcedures(Context& ctx);

}  // namespace billhour

#endif  // BILLHOUR_APP_BILLHOUR_H_
