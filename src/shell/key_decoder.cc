#include "shell/key_decoder.h"

#include <algorithm>

#include "shell/cp437.h"

namespace billhour {
namespace {

constexpr char kEsc = '\x1b';
// A sequence longer than this is garbage; it is dropped.
constexpr size_t kMaxSequence = 64;

// What parsing the front of the input gave.
struct Parsed {
  enum Kind { kKey, kDrop, kIncomplete } kind;
  int key = 0;     // for kKey
  size_t len = 0;  // bytes consumed, > 0 unless kIncomplete
};

Parsed Key(int key, size_t len) { return {Parsed::kKey, key, len}; }
Parsed Drop(size_t len) { return {Parsed::kDrop, 0, len}; }
Parsed Incomplete() { return {Parsed::kIncomplete, 0, 0}; }
// A key that decodes to nothing (kNone) is dropped.
Parsed KeyOrDrop(int key, size_t len) {
  return key == key::kNone ? Drop(len) : Key(key, len);
}

// Modifier bits of the "1 + bits" parameter (xterm and kitty alike). Super,
// hyper, meta, Caps Lock and Num Lock are ignored.
struct Mods {
  bool shift = false, alt = false, ctrl = false;
};
Mods DecodeMods(int param) {
  Mods m;
  if (param < 1) return m;
  int bits = param - 1;
  m.shift = bits & 1;
  m.alt = bits & 2;
  m.ctrl = bits & 4;
  return m;
}

// A named key with its modifiers, fallbacks included.
int ApplyMods(int key, Mods m) {
  switch (key) {
    case key::kLeft:
      return m.ctrl ? key::kCtrlLeft : key;
    case key::kRight:
      return m.ctrl ? key::kCtrlRight : key;
    case key::kHome:
      return m.ctrl ? key::kCtrlHome : key;
    case key::kEnd:
      return m.ctrl ? key::kCtrlEnd : key;
    case key::kPgUp:
      return m.ctrl || m.alt ? key::kCtrlPgUp : key;
    case key::kPgDn:
      return m.ctrl || m.alt ? key::kCtrlPgDn : key;
    case key::kTab:
      return m.shift ? key::kShiftTab : key;
    case key::kEnter:
      return m.ctrl ? key::kCtrlEnter : key;
    case key::kEsc:
      return m.ctrl ? key::kCtrlEsc : key;
    case key::kF10:
      return key::kCtrlEsc;  // F10 stands in for Ctrl-Esc
    default:
      return key;
  }
}

int FunctionKey(int n) { return n == 10 ? key::kCtrlEsc : key::kF1 + n - 1; }

// A single control byte (or DEL).
int ControlKey(unsigned char c) {
  switch (c) {
    case 0x03:
      return key::kCtrlBreak;
    case 0x11:
      return key::kCtrlQ;
    case 0x1A:
      return KeyDecoder::kSuspend;
    case 0x0D:
      return key::kEnter;
    case 0x0A:
      return key::kCtrlEnter;  // Ctrl-J
    case 0x09:
      return key::kTab;
    case 0x08:
    case 0x7F:
      return key::kBackspace;
    case 0x18:
      return key::kCtrlEsc;  // Ctrl-X
    case 0x0E:
      return key::kIns;  // Ctrl-N
    default:
      return key::kNone;
  }
}

// A character typed with modifiers, as kitty and modifyOtherKeys report it:
// `code` is the Unicode code point (kitty: of the unshifted key), `shifted`
// kitty's shifted alternative or -1, `text` kitty's text or 0.
int CharacterKey(int code, int shifted, Mods m, int text) {
  switch (code) {
    case 27:
      return ApplyMods(key::kEsc, m);
    case 13:
      return ApplyMods(key::kEnter, m);
    case 9:
      return ApplyMods(key::kTab, m);
    case 8:
    case 127:
      return key::kBackspace;
    default:
      break;
  }
  if (m.ctrl) {
    int c = (code >= 'A' && code <= 'Z') ? code - 'A' + 'a' : code;
    switch (c) {
      case 'c':
        return key::kCtrlBreak;
      case 'q':
        return key::kCtrlQ;
      case 'z':
        return KeyDecoder::kSuspend;
      case 'j':
        return key::kCtrlEnter;
      case 'x':
        return key::kCtrlEsc;
      case 'n':
        return key::kIns;
      case 'h':
        return key::kBackspace;
      case 'i':
        return key::kTab;
      case 'm':
        return key::kEnter;
      case '[':
        return key::kEsc;
      default:
        return key::kNone;
    }
  }
  if (m.alt) {
    if (code >= '1' && code <= '9') return FunctionKey(code - '0');
    if (code == '0') return FunctionKey(10);
    return key::kNone;
  }
  int ch = code;
  if (text > 0) {
    ch = text;
  } else if (m.shift && shifted > 0) {
    ch = shifted;
  } else if (m.shift && code >= 'a' && code <= 'z') {
    ch = code - 'a' + 'A';
  }
  if (ch < 0x20) return key::kNone;
  int b = UnicodeToCp437(static_cast<char32_t>(ch));
  return b < 0 ? key::kNone : b;
}

// The keys of the keypad under kitty's own codes (57399 KP_0 ...).
int KittyFunctional(int code, Mods m, int text) {
  static constexpr char kKeypadChars[] = "0123456789./*-+\r=,";
  if (code >= 57399 && code <= 57416) {
    char c = kKeypadChars[code - 57399];
    return CharacterKey(static_cast<unsigned char>(c), -1, m, text);
  }
  switch (code) {
    case 57417:
      return ApplyMods(key::kLeft, m);
    case 57418:
      return ApplyMods(key::kRight, m);
    case 57419:
      return key::kUp;
    case 57420:
      return key::kDown;
    case 57421:
      return ApplyMods(key::kPgUp, m);
    case 57422:
      return ApplyMods(key::kPgDn, m);
    case 57423:
      return ApplyMods(key::kHome, m);
    case 57424:
      return ApplyMods(key::kEnd, m);
    case 57425:
      return key::kIns;
    case 57426:
      return key::kDel;
    default:
      return key::kNone;  // modifier keys, media keys, F13 and up
  }
}

// CSI n ~ (and rxvt's ^ and @ suffixes).
int TildeKey(int n, Mods m) {
  int k = key::kNone;
  switch (n) {
    case 1:
    case 7:
      k = key::kHome;
      break;
    case 2:
      k = key::kIns;
      break;
    case 3:
      k = key::kDel;
      break;
    case 4:
    case 8:
      k = key::kEnd;
      break;
    case 5:
      k = key::kPgUp;
      break;
    case 6:
      k = key::kPgDn;
      break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11);
    case 23:
    case 24:
      return FunctionKey(n - 12);
    default:
      return key::kNone;
  }
  return ApplyMods(k, m);
}

// The final letter of CSI [1;mods] X or SS3 [mods] X.
int LetterKey(char final, Mods m) {
  switch (final) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return ApplyMods(key::kRight, m);
    case 'D':
      return ApplyMods(key::kLeft, m);
    case 'H':
      return ApplyMods(key::kHome, m);
    case 'F':
      return ApplyMods(key::kEnd, m);
    case 'P':
      return FunctionKey(1);
    case 'Q':
      return FunctionKey(2);
    case 'R':
      return FunctionKey(3);
    case 'S':
      return FunctionKey(4);
    case 'Z':
      return key::kShiftTab;
    default:
      return key::kNone;
  }
}

// Parameters of a sequence: ';'-separated, each with ':'-separated parts;
// -1 where a number is left out.
using Params = std::vector<std::vector<int>>;

Params ParseParams(std::string_view s) {
  Params p(1, std::vector<int>(1, -1));
  for (char c : s) {
    if (c == ';') {
      p.emplace_back(1, -1);
    } else if (c == ':') {
      p.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = p.back().back();
      v = v < 0 ? c - '0' : std::min(v * 10 + (c - '0'), 10'000'000);
    }
  }
  return p;
}

int Param(const Params& p, size_t i, size_t sub, int dflt) {
  if (i >= p.size() || sub >= p[i].size() || p[i][sub] < 0) return dflt;
  return p[i][sub];
}

// Scans a control sequence from `start` (after ESC [ or ESC O): parameter
// bytes, intermediate bytes, one final byte. A complete one comes back as
// kKey with its length (the key is decoded by the caller).
Parsed ScanSequence(std::string_view in, size_t start, bool final) {
  size_t end = std::min(in.size(), kMaxSequence);
  size_t i = start;
  while (i < end && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
  while (i < end && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
  if (i == kMaxSequence) return Drop(i);
  if (i == in.size()) return final ? Drop(i) : Incomplete();
  unsigned char c = in[i];
  if (c < 0x40 || c > 0x7E) return Drop(i);  // broken off: drop the start
  return Key(0, i + 1);
}

Parsed ParseCsi(std::string_view in, bool final) {
  // The Linux console's F1-F5: ESC [ [ A..E.
  if (in.size() >= 3 && in[2] == '[') {
    if (in.size() == 3) return final ? Drop(3) : Incomplete();
    if (in[3] >= 'A' && in[3] <= 'E') return Key(FunctionKey(in[3] - 'A' + 1), 4);
    return Drop(3);
  }
  Parsed s = ScanSequence(in, 2, final);
  if (s.kind != Parsed::kKey) return s;
  size_t len = s.len;
  std::string_view body = in.substr(2, len - 3);
  char fin = in[len - 1];
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') return Drop(len);
  for (char c : body) {
    if (c < 0x30) return Drop(len);  // intermediates: no key uses them
  }
  Params p = ParseParams(body);
  int mods = Param(p, 1, 0, 1);
  if (Param(p, 1, 1, 1) == 3) return Drop(len);  // a key release
  Mods m = DecodeMods(mods);
  switch (fin) {
    case 'u': {
      int code = Param(p, 0, 0, -1);
      if (code < 0) return Drop(len);
      int text = Param(p, 2, 0, 0);
      if (code >= 57344 && code <= 63743) {
        return KeyOrDrop(KittyFunctional(code, m, text), len);
      }
      return KeyOrDrop(CharacterKey(code, Param(p, 0, 1, -1), m, text), len);
    }
    case '~': {
      int n = Param(p, 0, 0, -1);
      if (n == 27) {  // modifyOtherKeys: CSI 27 ; mods ; code ~
        int code = Param(p, 2, 0, -1);
        if (code < 0) return Drop(len);
        return KeyOrDrop(CharacterKey(code, -1, m, 0), len);
      }
      return KeyOrDrop(TildeKey(n, m), len);
    }
    case '^':  // rxvt: Ctrl
      return KeyOrDrop(TildeKey(Param(p, 0, 0, -1), DecodeMods(5)), len);
    case '@':  // rxvt: Ctrl-Shift
      return KeyOrDrop(TildeKey(Param(p, 0, 0, -1), DecodeMods(6)), len);
    case 'a':  // rxvt: Shift-arrows
    case 'b':
    case 'c':
    case 'd':
      return KeyOrDrop(LetterKey(fin - 'a' + 'A', DecodeMods(2)), len);
    default:
      return KeyOrDrop(LetterKey(fin, m), len);
  }
}

Parsed ParseSs3(std::string_view in, bool final) {
  Parsed s = ScanSequence(in, 2, final);
  if (s.kind != Parsed::kKey) return s;
  size_t len = s.len;
  std::string_view body = in.substr(2, len - 3);
  char fin = in[len - 1];
  Params p = ParseParams(body);
  // ESC O 5 P (old xterm) or ESC O 1 ; 5 P.
  Mods m = DecodeMods(p.size() >= 2 ? Param(p, 1, 0, 1) : Param(p, 0, 0, 1));
  if (fin == 'M') return Key(ApplyMods(key::kEnter, m), len);  // keypad Enter
  if (fin >= 'a' && fin <= 'd') {  // rxvt: Ctrl-arrows
    return KeyOrDrop(LetterKey(fin - 'a' + 'A', DecodeMods(5)), len);
  }
  static constexpr std::string_view kKeypad = "*+,-./0123456789";  // j..y
  if (fin >= 'j' && fin <= 'y') return Key(kKeypad[fin - 'j'], len);
  if (fin == 'X') return Key('=', len);
  return KeyOrDrop(LetterKey(fin, m), len);
}

// A UTF-8 character at the front of `in`.
Parsed ParseUtf8(std::string_view in, bool final, char32_t* cp) {
  unsigned char lead = in[0];
  size_t n;
  char32_t v;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, v = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, v = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, v = lead & 0x07;
  } else {
    return Drop(1);
  }
  for (size_t i = 1; i < n; ++i) {
    if (i >= in.size()) return final ? Drop(i) : Incomplete();
    unsigned char c = in[i];
    if ((c & 0xC0) != 0x80) return Drop(i);
    v = (v << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return Drop(n);
  *cp = v;
  return Key(0, n);
}

Parsed ParseEscape(std::string_view in, bool final) {
  if (in.size() == 1) return final ? Key(key::kEsc, 1) : Incomplete();
  unsigned char c = in[1];
  switch (c) {
    case '[':
      return ParseCsi(in, final);
    case 'O':
      return ParseSs3(in, final);
    case kEsc: {
      // ESC ESC [ ... and ESC ESC O ...: a sequence with Alt (rxvt's Meta).
      if (in.size() == 2) return final ? Key(key::kEsc, 1) : Incomplete();
      if (in[2] != '[' && in[2] != 'O') return Key(key::kEsc, 1);
      Parsed inner = ParseEscape(in.substr(1), final);
      if (inner.kind != Parsed::kKey) {
        if (inner.kind == Parsed::kDrop) inner.len += 1;
        return inner;
      }
      int k = inner.key;
      if (k == key::kPgUp) k = key::kCtrlPgUp;
      if (k == key::kPgDn) k = key::kCtrlPgDn;
      return Key(k, inner.len + 1);
    }
    default:
      break;
  }
  if (c >= '1' && c <= '9') return Key(FunctionKey(c - '0'), 2);  // Alt-1..9
  if (c == '0') return Key(FunctionKey(10), 2);                   // Alt-0
  if (c == 0x03 || c == 0x11 || c == 0x1A) return Key(ControlKey(c), 2);
  if (c < 0x80) return Drop(2);  // Alt with another key: no meaning
  char32_t cp;
  Parsed u = ParseUtf8(in.substr(1), final, &cp);
  if (u.kind == Parsed::kIncomplete) return u;
  return Drop(u.len + 1);
}

Parsed ParseOne(std::string_view in, bool final) {
  unsigned char c = in[0];
  if (c == kEsc) return ParseEscape(in, final);
  if (c < 0x20 || c == 0x7F) return KeyOrDrop(ControlKey(c), 1);
  if (c < 0x80) return Key(c, 1);
  char32_t cp;
  Parsed u = ParseUtf8(in, final, &cp);
  if (u.kind != Parsed::kKey) return u;
  int b = UnicodeToCp437(cp);
  return b < 0 ? Drop(u.len) : Key(b, u.len);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  Drain(false);
}

void KeyDecoder::Timeout() { Drain(true); }

void KeyDecoder::Drain(bool final) {
  size_t pos = 0;
  while (pos < buffer_.size()) {
    Parsed r = ParseOne(std::string_view(buffer_).substr(pos), final);
    if (r.kind == Parsed::kIncomplete) break;
    if (r.kind == Parsed::kKey) keys_.push_back(r.key);
    pos += r.len;
  }
  buffer_.erase(0, pos);
}

int KeyDecoder::Pop() {
  if (keys_.empty()) return 0;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

bool KeyDecoder::TakeFirst(int code) {
  auto it = std::find(keys_.begin(), keys_.end(), code);
  if (it == keys_.end()) return false;
  keys_.erase(it);
  return true;
}

std::vector<int> DecodeKeys(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  d.Timeout();
  std::vector<int> keys;
  while (!d.empty()) keys.push_back(d.Pop());
  return keys;
}

}  // namespace billhour
