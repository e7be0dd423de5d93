// One turn of the accept loop every screen procedure runs: the hot keys
// (Ctrl-Esc, Ctrl-Enter and the procedure's own), ACCEPT, then the two
// keys every procedure answers alike.
#ifndef BILLHOUR_SHELL_ACCEPT_LOOP_H_
#define BILLHOUR_SHELL_ACCEPT_LOOP_H_

#include <initializer_list>

#include "shell/screen.h"

namespace billhour {

enum class Turn {
  kLeave,  // Ctrl-Esc: the procedure returns at once
  kAgain,  // Ctrl-Enter: all fields stored, accept-all started from the
           // current field; go to the top of the loop
  kField,  // act on EndedField() / LastKey()
};

Turn AcceptTurn(ScreenLayer& screen, std::initializer_list<int> own_keys = {});

}  // namespace billhour

#endif  // BILLHOUR_SHELL_ACCEPT_LOOP_H_
