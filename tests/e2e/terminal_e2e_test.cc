// The terminal backend through a real pty: the fixture program (see
// fixture_main.cc for its screen and keys) on TtyTerminal.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/ansi_output.h"
#include "shell/cp437.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e {
namespace {

// Path of the fixture program, supplied by the build.
constexpr char kFixture[] = E2E_FIXTURE_BIN;

// Each test owns one session. count_ mirrors the fixture's key counter on row 20, which KeyShows
// expects to go up by one for each key.
class FixtureTest : public ::testing::Test {
 protected:
  // Waits for the title and then 50 ms of quiet, so the first frame is complete before cells are
  // read or keys sent. An ASSERT here returns only from this helper.
  void StartFixture(std::vector<std::string> env = {}) {
    ASSERT_TRUE(s_.Start({.program = kFixture, .env = std::move(env)}));
    ASSERT_TRUE(s_.WaitForText(1, 3, "Terminal fixture")) << s_.ScreenText();
    s_.Settle(50);
  }

  // Sends a key and waits for the fixture to show its code.
  ::testing::AssertionResult KeyShows(std::string_view bytes, int code) {
    s_.Keys(bytes);
    // The trailing space ends the code, so 25 cannot match 257; for example, 'a' as the third key
    // expects "Key #3: 97 ".
    std::string want = "Key #" + std::to_string(++count_) + ": " + std::to_string(code) + " ";
    if (s_.WaitForText(20, 3, want, 3000)) return ::testing::AssertionSuccess();
    // The counter is rolled back, then replaced by the number the fixture actually shows; atoi
    // stops at ':', so "Key #7: 120" gives 7.
    --count_;
    // Resynchronise on what it showed, so one failure does not cascade.
    std::string row = s_.TextAt(20, 3, 30);
    if (row.rfind("Key #", 0) == 0) count_ = std::atoi(row.c_str() + 5);
    return ::testing::AssertionFailure() << "wanted \"" << want << "\", row 20 shows \"" << row
                                         << "\"";
  }

  PtySession s_;
  int count_ = 0;
};

// --- The sample screen, in both colour modes ---------------------------------

struct ColourCase {
  const char* name;
  std::vector<std::string> env;
  bool truecolor;
};

// Names the parameter in gtest output instead of dumping its bytes.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class SampleScreenTest : public FixtureTest, public ::testing::WithParamInterface<ColourCase> {
 protected:
  // The colour expected for a PC colour number, in the form this case's COLORTERM should make the
  // fixture emit.
  Color Pc(int pc) const { return GetParam().truecolor ? VgaColor(pc) : AnsiColor(pc); }
};

TEST_P(SampleScreenTest, CellsAndColours) {
  StartFixture(GetParam().env);
  EXPECT_TRUE(s_.alt_screen());
  EXPECT_FALSE(s_.cursor_visible());

  // Row 1 is 80 cells: two spaces, the 16-character title and 62 spaces.
  EXPECT_EQ(s_.RowText(1), "  Terminal fixture" + std::string(62, ' '));
  EXPECT_EQ(s_.FgAt(1, 3), Pc(15));
  EXPECT_EQ(s_.BgAt(1, 3), Pc(1));
  EXPECT_EQ(s_.FgAt(25, 80), Pc(7));
  EXPECT_EQ(s_.BgAt(25, 80), Pc(1));

  // The double-frame box.
  EXPECT_EQ(s_.TextAt(3, 5, 40), "╔" + [] {
    std::string s;
    for (int i = 0; i < 38; ++i) s += "═";
    return s;
  }() + "╗");
  EXPECT_EQ(s_.TextAt(4, 5, 1), "║");
  EXPECT_EQ(s_.TextAt(4, 44, 1), "║");
  EXPECT_EQ(s_.TextAt(9, 5, 1), "╚");
  EXPECT_EQ(s_.TextAt(9, 44, 1), "╝");
  EXPECT_EQ(s_.TextAt(5, 7, 12), "Double frame");
  EXPECT_EQ(s_.FgAt(3, 5), Pc(14));
  EXPECT_EQ(s_.BgAt(3, 5), Pc(1));

  // All 256 glyphs.
  for (int i = 0; i < 256; ++i) {
    // The glyphs fill four rows of 64 starting at row 12, column 9; byte 130 is at row 12 + 2 =
    // 14, column 9 + 2 = 11.
    EXPECT_EQ(s_.CharAt(12 + i / 64, 9 + i % 64), Cp437ToUnicode(i)) << "byte " << i;
  }

  // The 16 foregrounds, the 8 backgrounds, blinking.
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(s_.FgAt(17, 9 + c), Pc(c)) << "foreground " << c;
    EXPECT_EQ(s_.BgAt(17, 9 + c), Pc(0)) << "foreground " << c;
    EXPECT_FALSE(s_.BlinkAt(17, 9 + c));
  }
  for (int b = 0; b < 8; ++b) {
    // The eight background swatches start at column 26, after the foregrounds at columns 9-24 and
    // column 25.
    EXPECT_EQ(s_.BgAt(17, 26 + b), Pc(b)) << "background " << b;
    EXPECT_EQ(s_.FgAt(17, 26 + b), Pc(15)) << "background " << b;
  }
  EXPECT_TRUE(s_.BlinkAt(17, 35));
  EXPECT_EQ(s_.FgAt(17, 35), Pc(14));
  EXPECT_EQ(s_.BgAt(17, 35), Pc(0));
  EXPECT_TRUE(s_.BlinkAt(17, 36));
  EXPECT_EQ(s_.BgAt(17, 36), Pc(4));

  // Exactly one mode's colour forms went out.
  bool has_24bit = s_.output().find("38;2;") != std::string::npos;
  EXPECT_EQ(has_24bit, GetParam().truecolor);
}

// Only COLORTERM=truecolor and COLORTERM=24bit expect 24-bit colour; another value, or none,
// expects the 16-colour forms.
INSTANTIATE_TEST_SUITE_P(
    Colours, SampleScreenTest,
    ::testing::Values(ColourCase{"Ansi16", {}, false},
                      ColourCase{"Ansi16OtherColorterm", {"COLORTERM=yes"}, false},
                      ColourCase{"Truecolor", {"COLORTERM=truecolor"}, true},
                      ColourCase{"Colorterm24bit", {"COLORTERM=24bit"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Keys through the pty -------------------------------------------------------

struct KeyCase {
  const char* name;
  std::string bytes;
  int code;
};

// Every case is sent on its own and must show as the next key number. Several byte forms of one
// key share a code, and some keys share another key's code: F10 and Ctrl-X both give 279.
TEST_F(FixtureTest, LegacyKeysDecode) {
  StartFixture();
  const std::vector<KeyCase> cases = {
      {"letter", "a", 'a'},
      {"e acute", "\xc3\xa9", 130},
      {"enter", keys::kEnter, 257},
      {"tab", keys::kTab, 259},
      {"backspace 7f", keys::kBackspace, 258},
      {"backspace 08", "\x08", 258},
      {"up CSI", keys::kUp, 262},
      {"up SS3", "\x1bOA", 262},
      {"down", keys::kDown, 269},
      {"left", keys::kLeft, 265},
      {"right", keys::kRight, 266},
      {"home CSI H", keys::kHome, 261},
      {"home SS3 H", "\x1bOH", 261},
      {"home 1~", "\x1b[1~", 261},
      {"home 7~", "\x1b[7~", 261},
      {"end CSI F", keys::kEnd, 268},
      {"end SS3 F", "\x1bOF", 268},
      {"end 4~", "\x1b[4~", 268},
      {"end 8~", "\x1b[8~", 268},
      {"ins", keys::kIns, 271},
      {"del", keys::kDel, 272},
      {"pgup", keys::kPgUp, 263},
      {"pgdn", keys::kPgDn, 270},
      {"ctrl-pgup", keys::kCtrlPgUp, 284},
      {"ctrl-pgdn", keys::kCtrlPgDn, 288},
      {"alt-pgup", keys::kAltPgUp, 284},
      {"alt-pgdn", keys::kAltPgDn, 288},
      {"ctrl-home", keys::kCtrlHome, 283},
      {"ctrl-end", keys::kCtrlEnd, 287},
      {"ctrl-left", keys::kCtrlLeft, 285},
      {"ctrl-right", keys::kCtrlRight, 286},
      {"shift-tab", keys::kShiftTab, 276},
      {"F1 SS3", keys::kF1, 2049},
      {"F1 CSI 11~", "\x1b[11~", 2049},
      {"F1 linux console", "\x1b[[A", 2049},
      {"F2", keys::kF2, 2050},
      {"F3", keys::kF3, 2051},
      {"F4", keys::kF4, 2052},
      {"F12", "\x1b[24~", 2060},
      {"F10 is ctrl-esc", keys::kF10, 279},
      {"ctrl-j is ctrl-enter", keys::kCtrlJ, 280},
      {"ctrl-x is ctrl-esc", keys::kCtrlX, 279},
      {"ctrl-n is ins", keys::kCtrlN, 271},
      {"alt-1 is F1", "\x1b" "1", 2049},
      {"alt-4 is F4", "\x1b" "4", 2052},
      {"ctrl-q", keys::kCtrlQ, 3001},
  };
  // EXPECT rather than ASSERT, so every case runs; KeyShows resynchronises the counter after a
  // miss.
  for (const KeyCase& k : cases) EXPECT_TRUE(KeyShows(k.bytes, k.code)) << k.name;
}

// CSI u forms built by keys::Kitty must give the same codes as the legacy forms above, for example
// Ctrl-Q as 3001.
TEST_F(FixtureTest, KittyKeysDecode) {
  StartFixture();
  const std::vector<KeyCase> cases = {
      {"enter", keys::Kitty(13), 257},
      {"ctrl-enter", keys::kKittyCtrlEnter, 280},
      {"ctrl-esc", keys::kKittyCtrlEsc, 279},
      {"tab", keys::Kitty(9), 259},
      {"shift-tab", keys::Kitty(9, keys::kShift), 276},
      {"backspace", keys::Kitty(127), 258},
      {"ctrl-backspace", keys::Kitty(127, keys::kCtrl), 258},
      {"letter", keys::Kitty('a'), 'a'},
      {"ctrl-q", keys::Kitty('q', keys::kCtrl), 3001},
      {"ctrl-j", keys::Kitty('j', keys::kCtrl), 280},
      {"ctrl-x", keys::Kitty('x', keys::kCtrl), 279},
      {"alt-2", keys::Kitty('2', keys::kAlt), 2050},
      {"alt-0", keys::Kitty('0', keys::kAlt), 279},
      {"keypad enter", keys::Kitty(57414), 257},
      {"ctrl-pgup", "\x1b[5;5~", 284},
  };
  for (const KeyCase& k : cases) EXPECT_TRUE(KeyShows(k.bytes, k.code)) << k.name;
}

// Shift-Enter gives plain Enter, and a shifted '!' gives the character itself.
TEST_F(FixtureTest, ModifyOtherKeysDecode) {
  StartFixture();
  const std::vector<KeyCase> cases = {
      {"ctrl-enter", keys::ModifyOtherKeys(13, keys::kCtrl), 280},
      {"shift-enter", keys::ModifyOtherKeys(13, keys::kShift), 257},
      {"ctrl-esc", keys::ModifyOtherKeys(27, keys::kCtrl), 279},
      {"shift-tab", keys::ModifyOtherKeys(9, keys::kShift), 276},
      {"ctrl-q", keys::ModifyOtherKeys('q', keys::kCtrl), 3001},
      {"ctrl-j", keys::ModifyOtherKeys('j', keys::kCtrl), 280},
      {"alt-1", keys::ModifyOtherKeys('1', keys::kAlt), 2049},
      {"shifted character", keys::ModifyOtherKeys('!', keys::kShift), '!'},
  };
  for (const KeyCase& k : cases) EXPECT_TRUE(KeyShows(k.bytes, k.code)) << k.name;
}

TEST_F(FixtureTest, GarbageBetweenKeysIsDropped) {
  StartFixture();
  // Unknown sequences, a release event, a lone continuation byte: none of
  // them is a key, and the key after them still decodes.
  EXPECT_TRUE(KeyShows("\x1b[1;5Y\x1b[99~\x1b[97;1:3u\x80" "z", 'z'));
  // After a miss, KeyShows sets count_ to the number the fixture shows, so 1 here means the
  // fixture counted exactly one key for all these bytes.
  EXPECT_EQ(count_, 1);
}

TEST_F(FixtureTest, EscAloneIsTheEscKey) {
  StartFixture();
  EXPECT_TRUE(KeyShows("x", 'x'));
  s_.Esc();
  EXPECT_EQ(s_.WaitExit(), 0);
  EXPECT_TRUE(s_.ModesRestored());
}

// --- Ctrl-Break ----------------------------------------------------------------

TEST_F(FixtureTest, CtrlCInEveryFormIsCtrlBreak) {
  // under is row 13 before any box appears, so closing the box must restore it exactly. All four
  // Ctrl-C encodings must open the same box.
  StartFixture();
  const std::string under = s_.RowText(13);
  for (const std::string& ctrl_c :
       {std::string(keys::kCtrlC), keys::Kitty('c', keys::kCtrl),
        keys::Kitty('c', keys::kCtrlShift), keys::ModifyOtherKeys('c', keys::kCtrl)}) {
    s_.Keys(ctrl_c);
    ASSERT_TRUE(s_.WaitForText(13, 36, "Ctrl-Break")) << s_.ScreenText();
    // Colours are checked in ANSI form because this fixture runs without COLORTERM.
    EXPECT_EQ(s_.BgAt(13, 36), AnsiColor(4));
    EXPECT_EQ(s_.FgAt(13, 36), AnsiColor(15));
    EXPECT_EQ(s_.TextAt(10, 16, 1), "╔");
    EXPECT_TRUE(KeyShows("x", 'x'));  // the next key closes the box
    EXPECT_EQ(s_.RowText(13), under);
  }
}

TEST_F(FixtureTest, TakeBreakStopsABusyLoop) {
  StartFixture();
  // 'b' starts the fixture's busy loop, marked on row 21; Ctrl-C must break it and clear the
  // marker.
  s_.Keys("b");
  ASSERT_TRUE(s_.WaitForText(21, 3, "Busy"));
  s_.Keys(keys::kCtrlC);
  ASSERT_TRUE(s_.WaitForText(13, 36, "Ctrl-Break")) << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(21, 3, 4), "    ");
  s_.Esc();
  EXPECT_EQ(s_.WaitExit(), 0);
  EXPECT_TRUE(s_.ModesRestored());
}

TEST_F(FixtureTest, TakeBreakLeavesOtherKeysQueued) {
  StartFixture();
  s_.Keys("b");
  ASSERT_TRUE(s_.WaitForText(21, 3, "Busy"));
  // Keys typed before the Ctrl-Break are read after it.
  s_.Keys(std::string("xy") + keys::kCtrlC);
  // x and y were typed before Ctrl-C. The box appears in the log first, and they are then read as
  // keys 1 and 2 ('x' is 120, 'y' is 121).
  ASSERT_TRUE(s_.WaitForText(20, 3, "Key #2: 121 ")) << s_.ScreenText();
  const std::string& out = s_.output();
  size_t box = out.find("Ctrl-Break");
  ASSERT_NE(box, std::string::npos);
  EXPECT_NE(out.find("Key #1: 120", box), std::string::npos);
}

TEST_F(FixtureTest, PeekKeyLeavesTheKeyToBeRead) {
  StartFixture();
  // 'p' makes the fixture peek at the next key: F2 shows on row 22, and KeyShows with no bytes
  // confirms it is still read as the next key.
  EXPECT_TRUE(KeyShows("p", 'p'));
  s_.Keys(keys::kF2);
  ASSERT_TRUE(s_.WaitForText(22, 3, "Peek: 2050"));
  EXPECT_TRUE(KeyShows("", 2050));
  // A lone Esc is seen once the pause has passed, and still read after.
  EXPECT_TRUE(KeyShows("p", 'p'));
  s_.Esc();
  EXPECT_EQ(s_.WaitExit(), 0);
  EXPECT_NE(s_.output().find("Peek: 256"), std::string::npos);
}

// --- Cursor ----------------------------------------------------------------------

TEST_F(FixtureTest, CursorShownOnlyWhenAsked) {
  // 'c' toggles the cursor, which appears at row 20, column 40. WaitFor is needed because the
  // visibility change can arrive after the key echo.
  StartFixture();
  EXPECT_FALSE(s_.cursor_visible());
  EXPECT_TRUE(KeyShows("c", 'c'));
  EXPECT_TRUE(s_.WaitFor([&] { return s_.cursor_visible(); }));
  EXPECT_EQ(s_.cursor_row(), 20);
  EXPECT_EQ(s_.cursor_col(), 40);
  EXPECT_TRUE(KeyShows("c", 'c'));
  EXPECT_TRUE(s_.WaitFor([&] { return !s_.cursor_visible(); }));
}

// --- Ways out ----------------------------------------------------------------------

TEST_F(FixtureTest, NormalEndRestoresModes) {
  StartFixture();
  // While the fixture runs its modes are set, so ModesRestored must fail here; this tests the
  // check itself.
  EXPECT_FALSE(s_.ModesRestored());
  s_.Keys(keys::kKittyEsc);
  EXPECT_EQ(s_.WaitExit(), 0);
  EXPECT_TRUE(s_.ModesRestored());
  // The restore comes after the last frame.
  const std::string& out = s_.output();
  // The leave sequence must be the very last bytes written, with nothing drawn after the terminal
  // is restored.
  EXPECT_EQ(out.substr(out.size() - AnsiOutput::LeaveSequence().size()),
            AnsiOutput::LeaveSequence());
}

struct EndCase {
  const char* name;
  int signal;      // sent from outside, or 0
  const char* key;  // or typed
  int exit_code;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WaysOutTest : public FixtureTest, public ::testing::WithParamInterface<EndCase> {};

// The fixture is ended either by a signal from outside or by a key inside. WaitExit reports a
// signal death as 128 + the signal number, so F5's abort gives 128 + SIGABRT, while F6 exits with
// 4. Modes must be restored in every case.
TEST_P(WaysOutTest, TerminalRestored) {
  StartFixture();
  if (GetParam().signal != 0) {
    s_.Signal(GetParam().signal);
  } else {
    s_.Keys(GetParam().key);
  }
  EXPECT_EQ(s_.WaitExit(), GetParam().exit_code);
  EXPECT_TRUE(s_.ModesRestored());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WaysOutTest,
    ::testing::Values(EndCase{"Sigterm", SIGTERM, nullptr, 128 + SIGTERM},
                      EndCase{"Sighup", SIGHUP, nullptr, 128 + SIGHUP},
                      EndCase{"Sigint", SIGINT, nullptr, 128 + SIGINT},
                      EndCase{"Sigsegv", SIGSEGV, nullptr, 128 + SIGSEGV},
                      EndCase{"AbortFromInside", 0, keys::kF5, 128 + SIGABRT},
                      EndCase{"ExitWithoutUnwinding", 0, keys::kF6, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-Z gives the terminal back and takes it again. (In this pty the
// program leads its own session, so the kernel does not stop it; the stop
// itself needs a shell with job control.)
TEST_F(FixtureTest, CtrlZGivesTheTerminalBackAndTakesItAgain) {
  StartFixture();
  const std::string screen = s_.ScreenText();
  // Only output after the Ctrl-Z is searched, for a leave sequence followed by an enter sequence.
  size_t before = s_.output().size();
  s_.Keys(keys::kCtrlZ);
  ASSERT_TRUE(s_.WaitFor([&] {
    std::string after = s_.output().substr(before);
    size_t leave = after.find(AnsiOutput::LeaveSequence());
    return leave != std::string::npos &&
           after.find(AnsiOutput::EnterSequence(), leave) != std::string::npos;
  }));
  s_.Settle();
  EXPECT_TRUE(s_.alt_screen());
  // After the terminal is taken back, the whole screen must be redrawn identically.
  EXPECT_EQ(s_.ScreenText(), screen);
  EXPECT_TRUE(KeyShows("k", 'k'));
}

// SIGSTOP and SIGCONT from outside: the screen is painted again on resume.
TEST_F(FixtureTest, ContinueRepaints) {
  StartFixture();
  const std::string screen = s_.ScreenText();
  // Pump(50) lets the stop take effect before the log size is noted, so the clear-screen that
  // marks the repaint is looked for only after SIGCONT.
  s_.Signal(SIGSTOP);
  s_.Pump(50);
  size_t before = s_.output().size();
  s_.Signal(SIGCONT);
  ASSERT_TRUE(s_.WaitFor([&] { return s_.output().find("\x1b[2J", before) != std::string::npos; }));
  s_.Settle();
  EXPECT_EQ(s_.ScreenText(), screen);
  EXPECT_TRUE(KeyShows("k", 'k'));
}

// --- Size ---------------------------------------------------------------------------

// The 25x80 screen as text rows and, per row, its colours.
struct Snapshot {
  std::vector<std::string> rows;
  std::vector<std::string> colours;
  bool operator==(const Snapshot&) const = default;
};

// Always reads 25x80, whatever the current size. Text and per-cell foreground/background strings
// are compared, so a failure shows the differing row.
Snapshot Take(const PtySession& s) {
  Snapshot snap;
  for (int r = 1; r <= 25; ++r) {
    snap.rows.push_back(s.TextAt(r, 1, 80));
    std::ostringstream colours;
    for (int c = 1; c <= 80; ++c) colours << s.FgAt(r, c) << "/" << s.BgAt(r, c) << " ";
    snap.colours.push_back(colours.str());
  }
  return snap;
}

TEST_F(FixtureTest, SmallTerminalShowsNoticeThenTheSameScreen) {
  StartFixture({"COLORTERM=truecolor"});
  // The cursor is turned on first, so the test can check that it returns after the notice hides
  // it.
  EXPECT_TRUE(KeyShows("c", 'c'));  // with the cursor shown, which must come back too
  s_.Settle();
  const Snapshot before = Take(s_);

  // Resize takes columns first: 70 columns by 20 rows.
  s_.Resize(70, 20);
  ASSERT_TRUE(s_.WaitForText(1, 1, "BillHour needs a terminal of at least 80x25; this one is 70x20"))
      << s_.ScreenText();
  EXPECT_FALSE(s_.cursor_visible());
  s_.Resize(80, 24);
  ASSERT_TRUE(s_.WaitForText(1, 1, "BillHour needs a terminal of at least 80x25; this one is 80x24"))
      << s_.ScreenText();
  // Keys typed while the notice shows are dropped: nothing happens blind.
  s_.Keys("q");
  // The 'q' typed during the notice is dropped, so the notice stays and the later 'q' is only key
  // 2.
  s_.Settle();
  EXPECT_EQ(s_.TextAt(1, 1, 8), "BillHour");

  s_.Resize(80, 25);
  ASSERT_TRUE(s_.WaitForText(1, 3, "Terminal fixture")) << s_.ScreenText();
  s_.Settle();
  Snapshot after = Take(s_);
  EXPECT_EQ(after.colours, before.colours);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_TRUE(s_.cursor_visible());
  EXPECT_EQ(s_.cursor_row(), 20);
  EXPECT_EQ(s_.cursor_col(), 40);
  // The next key is the second one read.
  EXPECT_TRUE(KeyShows("q", 'q'));
  // count_ of 2 shows that only 'c' and this 'q' were counted.
  EXPECT_EQ(count_, 2);
}

// While too small, PeekKey sees nothing and TakeBreak still takes a
// Ctrl-Break (its box shows once the screen is back); other keys go.
TEST_F(FixtureTest, TooSmallDropsKeysButKeepsCtrlBreak) {
  StartFixture();
  s_.Resize(60, 20);
  ASSERT_TRUE(s_.WaitForText(1, 1, "BillHour needs")) << s_.ScreenText();
  // Of these four keys only the Ctrl-C survives; its box shows once the size is large enough.
  s_.Keys(std::string("xy") + keys::kCtrlC + "z");
  s_.Settle();
  s_.Resize(80, 25);
  ASSERT_TRUE(s_.WaitForText(13, 36, "Ctrl-Break")) << s_.ScreenText();
  EXPECT_TRUE(KeyShows("k", 'k'));  // closes the box; x, y and z are gone
  // count_ of 1 shows that 'k' was the first key read, so x, y and z were never counted.
  EXPECT_EQ(count_, 1);
}

TEST_F(FixtureTest, StartingSmallShowsTheNoticeFirst) {
  // Starts at 60x20 directly rather than by resizing; at 60 columns the size in the notice falls
  // on row 2.
  ASSERT_TRUE(s_.Start({.program = kFixture, .cols = 60, .rows = 20}));
  ASSERT_TRUE(s_.WaitForText(1, 1, "BillHour needs a terminal of at least 80x25; this one is"))
      << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(2, 1, 6), "60x20 ");
  s_.Resize(80, 25);
  ASSERT_TRUE(s_.WaitForText(1, 3, "Terminal fixture")) << s_.ScreenText();
  EXPECT_EQ(s_.TextAt(9, 5, 1), "╚");
  s_.Keys(keys::kKittyEsc);
  EXPECT_EQ(s_.WaitExit(), 0);
  EXPECT_TRUE(s_.ModesRestored());
}

// A terminal too small at the start is asked once to grow to at least
// 80x25, keeping a size already large enough; one large enough is not.
struct StartSizeCase {
  const char* name;
  int cols, rows;
  const char* request;  // nullptr: none is sent
};

void PrintTo(const StartSizeCase& c, std::ostream* os) { *os << c.name; }

class StartSizeTest : public ::testing::TestWithParam<StartSizeCase> {};

// Without honour_resize_request the pty keeps its size, so a small start shows the notice. A
// request asks for at least 25 rows and 80 columns and keeps any larger dimension: TallButNarrow
// at 70x50 asks for 50 rows by 80 columns.
TEST_P(StartSizeTest, ResizeRequestOnlyWhenTooSmall) {
  const StartSizeCase& c = GetParam();
  PtySession s;
  ASSERT_TRUE(s.Start({.program = kFixture, .cols = c.cols, .rows = c.rows}));
  const bool small = c.request != nullptr;
  ASSERT_TRUE(small ? s.WaitForText(1, 1, "BillHour needs") : s.WaitForText(1, 3, "Terminal fixture"))
      << s.ScreenText();
  s.Resize(50, 20);  // a later shrink is never answered with a request
  ASSERT_TRUE(s.WaitForText(1, 1, "BillHour needs")) << s.ScreenText();
  s.Settle(50);
  const std::string& out = s.output();
  size_t first = out.find("\x1b[8;");
  if (!small) {
    EXPECT_EQ(first, std::string::npos);
  } else {
    EXPECT_EQ(out.substr(first, std::string_view(c.request).size()), c.request);
    EXPECT_EQ(out.find("\x1b[8;", first + 1), std::string::npos) << "asked twice";
    // Sent after the terminal was taken over, before the notice.
    EXPECT_LT(out.find(AnsiOutput::EnterSequence()), first);
    EXPECT_LT(first, out.find("BillHour needs"));
  }
  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitForText(1, 3, "Terminal fixture")) << s.ScreenText();
  s.Keys(keys::kKittyEsc);
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(s.ModesRestored());
  // Nothing is resized back at the end.
  EXPECT_EQ(s.output().find("\x1b[8;", first == std::string::npos ? 0 : first + 1),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StartSizeTest,
    ::testing::Values(StartSizeCase{"Exact", 80, 25, nullptr},
                      StartSizeCase{"Larger", 120, 40, nullptr},
                      StartSizeCase{"OneRowShort", 80, 24, "\x1b[8;25;80t"},
                      StartSizeCase{"BothShort", 60, 20, "\x1b[8;25;80t"},
                      StartSizeCase{"WideButShort", 132, 24, "\x1b[8;25;132t"},
                      StartSizeCase{"TallButNarrow", 70, 50, "\x1b[8;50;80t"}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal that honours the request: the screen comes up at once and the
// notice is never drawn.
TEST(FixtureStart, HonouredResizeRequestSkipsTheNotice) {
  PtySession s;
  // With honour_resize_request, the session resizes the pty inside Feed as soon as it reads the
  // request, so the fixture learns the new size before drawing anything more.
  ASSERT_TRUE(s.Start({.program = kFixture, .cols = 80, .rows = 24,
                       .honour_resize_request = true}));
  ASSERT_TRUE(s.WaitForText(1, 3, "Terminal fixture")) << s.ScreenText();
  EXPECT_TRUE(s.WaitForText(9, 5, "╚")) << s.ScreenText();
  EXPECT_NE(s.output().find("\x1b[8;25;80t"), std::string::npos);
  EXPECT_EQ(s.output().find("BillHour needs"), std::string::npos);
  s.Keys(keys::kKittyEsc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// Growing to 100x30 keeps the 80x25 screen at the top left; row 26 and columns 81-100 stay blank.
TEST_F(FixtureTest, LargerTerminalKeepsTheScreenTopLeft) {
  StartFixture();
  const Snapshot before = Take(s_);
  s_.Resize(100, 30);
  s_.Settle(300);
  Snapshot after = Take(s_);
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.colours, before.colours);
  EXPECT_EQ(s_.TextAt(26, 1, 100), std::string(100, ' '));
  EXPECT_EQ(s_.TextAt(1, 81, 20), std::string(20, ' '));
  EXPECT_TRUE(KeyShows("k", 'k'));
}

// --- Not a terminal ------------------------------------------------------------

TEST(FixtureNoTty, RefusesWithoutEscapeSequences) {
  // Runs the fixture with stdin from /dev/null and stdout to a temporary file named by the shell's
  // pid. It then packs the exit code and the file check into one status as rc * 10 + empty, where
  // empty is 0 when the file has no bytes, so 20 means exit code 2 with empty output.
  std::string cmd = std::string(kFixture) + " </dev/null >/tmp/e2e_notty_out.$$ 2>/dev/null;"
                    " rc=$?; test ! -s /tmp/e2e_notty_out.$$; empty=$?;"
                    " rm -f /tmp/e2e_notty_out.$$; exit $((rc * 10 + empty))";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 20);  // exit code 2, nothing on standard output
}

}  // namespace
}  // namespace billhour::e2e
