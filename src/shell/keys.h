// Key codes: printable keys are their character code (32..255); named keys
// start at 256; 0 means "no key" (a field reached in accept-all mode).
#ifndef BILLHOUR_SHELL_KEYS_H_
#define BILLHOUR_SHELL_KEYS_H_

namespace billhour::key {

constexpr int kNone = 0;
constexpr int kEsc = 256;
constexpr int kEnter = 257;
constexpr int kBackspace = 258;
constexpr int kTab = 259;
constexpr int kHome = 261;
constexpr int kUp = 262;
constexpr int kPgUp = 263;
constexpr int kLeft = 265;
constexpr int kRight = 266;
constexpr int kEnd = 268;
constexpr int kDown = 269;
constexpr int kPgDn = 270;
constexpr int kIns = 271;
constexpr int kDel = 272;
constexpr int kShiftTab = 276;
constexpr int kCtrlEsc = 279;
constexpr int kCtrlEnter = 280;
constexpr int kCtrlHome = 283;
constexpr int kCtrlPgUp = 284;
constexpr int kCtrlLeft = 285;
constexpr int kCtrlRight = 286;
constexpr int kCtrlEnd = 287;
constexpr int kCtrlPgDn = 288;
constexpr int kF1 = 2049;  // F1..F12 are 2049..2060
constexpr int kF2 = 2050;
constexpr int kF3 = 2051;
constexpr int kF4 = 2052;
constexpr int kF10 = 2058;
constexpr int kF12 = 2060;

// Keys the terminal layer reports that are not field-editing keys. They
// never reach a field: Ctrl-Break brings up the Program Stop box, Ctrl-Q
// ends the program from it. Grey plus/minus arrive as '+' and '-'.
constexpr int kCtrlBreak = 3000;
constexpr int kCtrlQ = 3001;
// The terminal was resized; the layer repaints and reads on.
constexpr int kResize = 3002;

}  // namespace billhour::key

#endif  // BILLHOUR_SHELL_KEYS_H_
