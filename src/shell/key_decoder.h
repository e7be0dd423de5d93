// The key decoder: terminal input bytes in, key codes (keys.h) out.
//
// The one place that knows the terminals' key encodings:
// - legacy xterm/VT sequences, CSI (ESC [) and SS3 (ESC O), with xterm
//   modifiers `;N` (N = 1 + shift 1 + alt 2 + ctrl 4), every Home/End form
//   (CSI H/F, SS3 H/F, CSI 1~/4~/7~/8~), F1-F4 as SS3 P-S, CSI 11~-14~,
//   CSI P-S and the Linux console's CSI [A-[E, F5-F12 as CSI 15~-24~,
//   Shift-Tab as CSI Z, the application keypad, rxvt's modifier suffixes;
// - the kitty keyboard protocol, CSI code[:shifted];mods[:event][;text] u;
// - xterm modifyOtherKeys, CSI 27;mods;code ~;
// - control bytes, printable ASCII, and UTF-8 characters of code page 437
//   (é arrives as 130); other characters are ignored.
//
// Fixed meanings: Ctrl-C in any form is key::kCtrlBreak, Ctrl-Q in any form
// key::kCtrlQ, Ctrl-Z in any form kSuspend (the terminal suspends the
// program). Fallbacks for keys a terminal cannot send or keeps for itself:
// Ctrl-J = Ctrl-Enter, Ctrl-X and F10 = Ctrl-Esc, Ctrl-N = Ins (keyboards
// without an Insert key), Alt-PgUp/Alt-PgDn = Ctrl-PgUp/Ctrl-PgDn,
// Alt-1..Alt-9 = F1..F9 and Alt-0 = F10 (so Ctrl-Esc).
//
// ESC alone is ambiguous: it starts every sequence. A lone ESC is the Esc
// key only once no further byte has come for kEscDelayMs; the caller then
// calls Timeout(). Timeout() also drops an unfinished sequence. Unknown or
// malformed sequences are dropped whole; nothing of them becomes text.
//
// Invariant: after Timeout() no bytes are held back (pending() is false).
#ifndef BILLHOUR_SHELL_KEY_DECODER_H_
#define BILLHOUR_SHELL_KEY_DECODER_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "shell/keys.h"

namespace billhour {

class KeyDecoder {
 public:
  // Pseudo key for Ctrl-Z; the terminal answers it and never hands it on.
  static constexpr int kSuspend = 3100;
  // Quiet time after which a lone ESC is the Esc key.
  static constexpr int kEscDelayMs = 50;

  // Decodes every complete key in `bytes` (with what was held back before).
  void Feed(std::string_view bytes);
  // No byte came for kEscDelayMs: decode what is held back as final.
  void Timeout();
  // Bytes are held back waiting for the rest of a sequence.
  bool pending() const { return !buffer_.empty(); }

  bool empty() const { return keys_.empty(); }
  // The next key without taking it; 0 when none.
  int Peek() const { return keys_.empty() ? 0 : keys_.front(); }
  // Takes the next key; 0 when none.
  int Pop();
  // Takes the first Ctrl-Break out of the queue, leaving the other keys.
  bool TakeBreak() { return TakeFirst(key::kCtrlBreak); }
  // Takes the first Ctrl-Z out of the queue, leaving the other keys.
  bool TakeSuspend() { return TakeFirst(kSuspend); }

 private:
  void Drain(bool final);
  bool TakeFirst(int code);

  std::string buffer_;  // bytes of an unfinished sequence
  std::deque<int> keys_;
};

// Decodes a whole input as if a pause followed it. For tests and tools.
std::vector<int> DecodeKeys(std::string_view bytes);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_KEY_DECODER_H_
