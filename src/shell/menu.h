// MENU: the main menu, a magenta box drawn over the home screen.
//
// Four choices: " Quit " closes the menu; " Select Date Range " runs
// SHOW_DATES, " Select Client & Date Range" SHOW_CLIENT and
// " Edit/Delete Client" LU_ID, after which the menu is back with the
// highlight on the item chosen last. The menu closes only on " Quit ", Esc
// or Ctrl-Esc. It reads and sets no work variable: MEM:REQUEST reaches
// LU_ID as the menu found it.
//
// Window 11x36 at rows 8-18, columns 23-58, drawn over: only the cells of
// the box and its shadow change (row 18 columns 23-24 and row 8 column 58
// keep what was there). Fields: 1 start and 2 pre-menu (invisible, row 9
// column 39), 3 the menu (Tab / Shift-Tab wrap).
#ifndef BILLHOUR_SHELL_MENU_H_
#define BILLHOUR_SHELL_MENU_H_

#include "shell/context.h"

namespace billhour {

void MENU(Context& ctx);

// Registers the shell's screen procedures: "MENU" and "ABOUT".
void RegisterShellProcedures(Context& ctx);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_MENU_H_
