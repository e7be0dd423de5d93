// Key encodings for end-to-end tests: what terminals send for each key.
//
// Legacy forms (xterm/VT) are constants; Kitty() and ModifyOtherKeys()
// build the kitty keyboard protocol and xterm modifyOtherKeys forms. A bare
// Esc needs a pause after it: use PtySession::Esc(), or the kitty form
// kKittyEsc, which needs none.
#ifndef BILLHOUR_TESTS_E2E_KEYS_H_
#define BILLHOUR_TESTS_E2E_KEYS_H_

#include <string>

namespace billhour::e2e::keys {

// Modifier parameters: 1 + shift 1 + alt 2 + ctrl 4.
constexpr int kShift = 2;
constexpr int kAlt = 3;
constexpr int kCtrl = 5;
constexpr int kCtrlShift = 6;

// CSI code ; mods u
inline std::string Kitty(int code, int mods = 1) {
  std::string s("\x1b[");
  s.append(std::to_string(code));
  if (mods != 1) s.append(";").append(std::to_string(mods));
  return s.append("u");
}

// CSI 27 ; mods ; code ~
inline std::string ModifyOtherKeys(int code, int mods) {
  std::string s("\x1b[27;");
  s.append(std::to_string(mods)).append(";").append(std::to_string(code));
  return s.append("~");
}

inline constexpr char kEnter[] = "\r";
inline constexpr char kTab[] = "\t";
inline constexpr char kBackspace[] = "\x7f";
inline constexpr char kCtrlC[] = "\x03";
inline constexpr char kCtrlQ[] = "\x11";
inline constexpr char kCtrlJ[] = "\n";  // fallback for Ctrl-Enter
inline constexpr char kCtrlX[] = "\x18";  // fallback for Ctrl-Esc
inline constexpr char kCtrlZ[] = "\x1a";
inline constexpr char kCtrlN[] = "\x0e";  // fallback for Ins

inline constexpr char kUp[] = "\x1b[A";
inline constexpr char kDown[] = "\x1b[B";
inline constexpr char kRight[] = "\x1b[C";
inline constexpr char kLeft[] = "\x1b[D";
inline constexpr char kHome[] = "\x1b[H";
inline constexpr char kEnd[] = "\x1b[F";
inline constexpr char kIns[] = "\x1b[2~";
inline constexpr char kDel[] = "\x1b[3~";
inline constexpr char kPgUp[] = "\x1b[5~";
inline constexpr char kPgDn[] = "\x1b[6~";
inline constexpr char kCtrlPgUp[] = "\x1b[5;5~";
inline constexpr char kCtrlPgDn[] = "\x1b[6;5~";
inline constexpr char kAltPgUp[] = "\x1b[5;3~";  // fallback for Ctrl-PgUp
inline constexpr char kAltPgDn[] = "\x1b[6;3~";  // fallback for Ctrl-PgDn
inline constexpr char kCtrlHome[] = "\x1b[1;5H";
inline constexpr char kCtrlEnd[] = "\x1b[1;5F";
inline constexpr char kCtrlLeft[] = "\x1b[1;5D";
inline constexpr char kCtrlRight[] = "\x1b[1;5C";
inline constexpr char kShiftTab[] = "\x1b[Z";
inline constexpr char kF1[] = "\x1bOP";
inline constexpr char kF2[] = "\x1bOQ";
inline constexpr char kF3[] = "\x1bOR";
inline constexpr char kF4[] = "\x1bOS";
inline constexpr char kF5[] = "\x1b[15~";
inline constexpr char kF6[] = "\x1b[17~";
inline constexpr char kF10[] = "\x1b[21~";  // fallback for Ctrl-Esc

// Keys a legacy terminal cannot send, in the kitty form.
inline const std::string kKittyEsc = Kitty(27);
inline const std::string kKittyCtrlEsc = Kitty(27, kCtrl);
inline const std::string kKittyCtrlEnter = Kitty(13, kCtrl);

}  // namespace billhour::e2e::keys

#endif  // BILLHOUR_TESTS_E2E_KEYS_H_
