// ABOUT: the green box with the program's title and version, drawn over
// the home screen until the user dismisses it.
//
// Enter or Ctrl-Enter close it and set MEM:REQUEST to 0; Esc and Ctrl-Esc
// close it leaving MEM:REQUEST alone; Up goes back to the start field, which
// goes straight on to the "*" prompt again; any other key beeps.
//
// Window 14x45 at rows 6-19, columns 19-63, drawn over: row 6 column 63 and
// row 19 columns 19-20 keep what was there. Fields: 1 start (invisible),
// 2 the pause field with the "*" prompt at row 16 column 41, 3 the end
// field (invisible).
#ifndef BILLHOUR_SHELL_ABOUT_H_
#define BILLHOUR_SHELL_ABOUT_H_

#include "shell/context.h"

namespace billhour {

void ABOUT(Context& ctx);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_ABOUT_H_
