// The program's exit codes, one set for the screens and every command.
#ifndef BILLHOUR_DATA_EXIT_CODES_H_
#define BILLHOUR_DATA_EXIT_CODES_H_

namespace billhour {

// Every end the screens name: leaving the home screen, Esc in a Program
// Stop box; a command that did its work.
constexpr int kExitDone = 0;
// Bad input, or a command refused; nothing was written.
constexpr int kExitBadInput = 1;
// Usage error: an unknown option, not a terminal, a terminal that cannot
// show screens.
constexpr int kExitUsage = 2;
// An I/O fault or a damaged file ended the program (Abort in the
// device-error window, damage found during an operation).
constexpr int kExitFault = 3;

}  // namespace billhour

#endif  // BILLHOUR_DATA_EXIT_CODES_H_
