/*
 * Runs one ACCEPT with Ctrl-Esc, Ctrl-Enter and the caller's own keys as hot keys, then sorts the
 * last key into a Turn.
 */
#include "shell/accept_loop.h"

#include "shell/keys.h"

namespace billhour {

Turn AcceptTurn(ScreenLayer& screen, std::initializer_list<int> own_keys) {
  // Cleared first so hot keys set by an earlier turn do not carry over.
  screen.ClearHotKeys();
  screen.HotKey(key::kCtrlEsc);
  screen.HotKey(key::kCtrlEnter);
  for (int k : own_keys) screen.HotKey(k);
  screen.Accept();
  const int k = screen.LastKey();
  if (k == key::kCtrlEsc) return Turn::kLeave;
  if (k == key::kCtrlEnter) {
    screen.StoreFields();
    screen.GotoCurrentField();
    screen.AcceptAll();
    return Turn::kAgain;
  }
  return Turn::kField;
}

}  // namespace billhour
