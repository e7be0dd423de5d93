// Journey: the program shell around the home screen. Ctrl-Break's Program
// Stop box over a full home screen, continuing and quitting from it, the
// other ways out with the terminal given back, and the command line.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/journey_support.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {
namespace {

// Thirteen entries of this month with activity texts long enough to fill
// the activity column, so the box's shadow falls on characters on rows 11
// to 17 and in column 66.
void SeedFullPage(const TempDir& dir) {
  ASSERT_TRUE(Import(dir, "clients", "id,name,rate\nAC,Acme Corp,10.25\n"));
  std::string csv = "date,client_id,hours,activity\n";
  for (int day = 1; day <= 13; ++day) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "12/%02d/26,AC,1.0,Work item %02d abcdefghijklmnopqrstuvwxyz0123456789ABCD\n",
                  day, day);
    csv += line;
  }
  ASSERT_TRUE(Import(dir, "entries", csv));
}

// The home screen with the Program Stop box for Ctrl-Break over it.
Grid WithProgramStop(Grid g) {
  Blank(g, 10, 16, 16, 65, kWhite, kRed);
  Paint(g, 10, 16, "╔" + Repeat("═", 48) + "╗", kWhite, kRed);
  for (int r = 11; r <= 15; ++r) {
    Paint(g, r, 16, "║", kWhite, kRed);
    Paint(g, r, 65, "║", kWhite, kRed);
  }
  Paint(g, 16, 16, "╚" + Repeat("═", 48) + "╝", kWhite, kRed);
  // "Program Stop  v2.0" (18) centred in the 50 columns: 16 blanks first.
  Paint(g, 11, 16 + 16, "Program Stop  v2.0", kWhite, kRed);
  // "'Ctrl-Break'" (12) centred in columns 18-63: 17 blanks first.
  Paint(g, 13, 18 + 17, "'Ctrl-Break'", kWhite, kRed);
  // The prompt (44) in the same 46 columns: 1 blank first.
  Paint(g, 15, 18 + 1, "Press Esc to quit program, Enter to continue", kWhite, kRed);
  // The shadow keeps the characters underneath, dark grey on black.
  Recolour(g, 17, 17, 17, 65, kDarkGrey, kBlack);
  Recolour(g, 11, 66, 17, 66, kDarkGrey, kBlack);
  return g;
}

TEST(JourneyProgramShell, CtrlBreakBoxOverTheHomeScreenThenContinueThenQuit) {
  JOURNEY_NEEDS_FAKETIME();
  TempDir dir;
  SeedFullPage(dir);
  PtySession s;
  ASSERT_TRUE(StartBillhour(s, dir));
  ASSERT_TRUE(s.WaitForText(17, 4, "12/13/26 AC    1.0 Work item 13")) << s.ScreenText();
  ASSERT_TRUE(WaitForBar(s, 5)) << s.ScreenText();
  const Grid home = Steady(s);
  // The shadow falls on text: column 66 and row 17 carry characters.
  ASSERT_NE(home.at(14, 66).ch, U' ');
  ASSERT_NE(home.at(17, 30).ch, U' ');

  s.Keys(keys::kCtrlC);
  EXPECT_TRUE(ScreenBecomes(s, WithProgramStop(home)));

  // Another key beeps and leaves the box as it is.
  size_t before = s.output().size();
  s.Keys("x");
  EXPECT_TRUE(s.WaitFor([&] { return s.output().find('\a', before) != std::string::npos; }));
  EXPECT_TRUE(SameGrid(WithProgramStop(home), Steady(s)));

  // Enter puts the home screen back exactly, and it still works.
  s.Keys(keys::kEnter);
  EXPECT_TRUE(ScreenBecomes(s, home));
  s.Keys(keys::kDown);
  EXPECT_TRUE(WaitForBar(s, 6)) << s.ScreenText();
  EXPECT_EQ(s.BgAt(5, 4), Pc(kBlue));

  // Ctrl-Break again, then Esc: the program ends at once with code 0.
  s.Keys(keys::kCtrlC);
  ASSERT_TRUE(s.WaitForText(13, 35, "'Ctrl-Break'")) << s.ScreenText();
  s.Esc();
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_TRUE(s.ModesRestored());
}

struct WayOut {
  const char* name;
  std::vector<std::string> typed;  // keys typed in order ("ESC": a bare Esc)
  int signal;                     // then sent, or 0
  int exit_code;
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class JourneyWaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(JourneyWaysOut, TerminalGivenBack) {
  JOURNEY_NEEDS_FAKETIME();
  TempDir dir;
  ASSERT_TRUE(Import(dir, "clients", "id,name,rate\nAC,Acme Corp,10.25\n"));
  ASSERT_TRUE(Import(dir, "entries", "date,client_id,hours,activity\n12/01/26,AC,1.0,Work\n"));
  PtySession s;
  ASSERT_TRUE(StartBillhour(s, dir));
  ASSERT_TRUE(s.WaitForText(5, 4, "12/01/26 AC")) << s.ScreenText();
  s.Settle(50);
  for (const std::string& k : GetParam().typed) {
    if (k == "ESC") {
      s.Esc();
    } else {
      s.Keys(k);
      if (k == keys::kCtrlC) {
        ASSERT_TRUE(s.WaitForText(13, 35, "'Ctrl-Break'")) << s.ScreenText();
      }
    }
  }
  if (GetParam().signal != 0) s.Signal(GetParam().signal);
  EXPECT_EQ(s.WaitExit(), GetParam().exit_code);
  EXPECT_TRUE(s.ModesRestored());
  // The files were closed properly: the next start finds its data.
  PtySession again;
  ASSERT_TRUE(StartBillhour(again, dir));
  EXPECT_TRUE(again.WaitForText(5, 4, "12/01/26 AC")) << again.ScreenText();
  again.Keys(keys::kKittyEsc);
  EXPECT_EQ(again.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, JourneyWaysOut,
    ::testing::Values(WayOut{"EscOnHome", {"ESC"}, 0, 0},
                      WayOut{"CtrlEscOnHome", {keys::kCtrlX}, 0, 0},
                      WayOut{"CtrlBreakThenCtrlQ", {keys::kCtrlC, keys::kCtrlQ}, 0, 0},
                      WayOut{"CtrlBreakThenCtrlEsc", {keys::kCtrlC, keys::kKittyCtrlEsc}, 0, 0},
                      WayOut{"Sigterm", {}, SIGTERM, 128 + SIGTERM},
                      WayOut{"SigtermInTheMenu", {keys::kF3}, SIGTERM, 128 + SIGTERM},
                      WayOut{"Sighup", {}, SIGHUP, 128 + SIGHUP}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys typed while the terminal is too small for the screen are dropped:
// nothing is entered blind. Ctrl-Break is not lost: its Program Stop box
// comes up once the screen is back.
TEST(JourneyProgramShell, KeysAreIgnoredWhileTheTerminalIsTooSmall) {
  JOURNEY_NEEDS_FAKETIME();
  TempDir dir;
  ASSERT_TRUE(Import(dir, "clients", "id,name,rate\nAB,Abbot,10.00\n"));
  ASSERT_TRUE(Import(dir, "entries", "date,client_id,hours,activity\n12/01/26,AB,1.0,Work\n"));
  PtySession s;
  ASSERT_TRUE(StartBillhour(s, dir));
  ASSERT_TRUE(WaitForBar(s, 5)) << s.ScreenText();
  const Grid home = Steady(s);

  s.Resize(40, 10);
  ASSERT_TRUE(s.WaitForText(1, 1, "BillHour needs")) << s.ScreenText();
  // A whole entry typed blind: Ins, date, client, hours, activity.
  for (const char* k : {keys::kIns, "121126", keys::kEnter, "AB", keys::kEnter, "1.",
                        keys::kEnter, "text", keys::kEnter}) {
    s.Keys(k);
    s.Pump(20);
  }
  s.Settle();
  s.Resize(80, 25);
  EXPECT_TRUE(ScreenBecomes(s, home));

  // Ctrl-Break typed while small brings its box when the screen is back.
  s.Resize(40, 10);
  ASSERT_TRUE(s.WaitForText(1, 1, "BillHour needs")) << s.ScreenText();
  s.Keys(std::string("x") + keys::kCtrlC + "y");
  s.Settle();
  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitForText(13, 35, "'Ctrl-Break'")) << s.ScreenText();
  s.Keys(keys::kEnter);
  EXPECT_TRUE(ScreenBecomes(s, home));
  s.Keys(keys::kKittyEsc);
  EXPECT_EQ(s.WaitExit(), 0);

  PlainRun exported = RunPlain({"export", "entries"}, dir.path());
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(exported.out.find("text"), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("Work"), std::string::npos) << exported.out;
}

TEST(JourneyProgramShell, NotATerminalIsAUsageError) {
  TempDir dir;
  PlainRun run = RunPlain({}, dir.path());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  // One line, naming the program.
  EXPECT_EQ(run.err.rfind("billhour: ", 0), 0u) << run.err;
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  // Nothing was created either.
  EXPECT_FALSE(FileExists(dir.File("LOG.DAT")));
  EXPECT_FALSE(FileExists(dir.File("CLIENT.DAT")));
}

// A terminal type that cannot show screens ends the start before anything
// is written to the terminal.
TEST(JourneyProgramShell, DumbTerminalIsAUsageError) {
  for (const char* term : {"TERM=dumb", "TERM", "TERM="}) {
    TempDir dir;
    PtySession s;
    ASSERT_TRUE(s.Start({.program = kBillhour, .env = {term}, .cwd = dir.path()}));
    EXPECT_EQ(s.WaitExit(), 2) << term;
    s.Pump(50);
    const std::string& out = s.output();  // standard error shows in the pty too
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << term << ": " << Visible(out);
    EXPECT_EQ(out.rfind("billhour: ", 0), 0u) << term << ": " << out;
    EXPECT_NE(out.find("full-screen terminal"), std::string::npos) << term << ": " << out;
    EXPECT_FALSE(FileExists(dir.File("LOG.DAT"))) << term;
  }
}

TEST(JourneyProgramShell, CommandLine) {
  TempDir dir;
  PlainRun version = RunPlain({"--version"}, dir.path());
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "billhour 2.0\n");
  EXPECT_EQ(version.err, "");

  PlainRun help = RunPlain({"--help"}, dir.path());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: billhour", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Ctrl-J"), std::string::npos);  // the key fallbacks are listed
  EXPECT_NE(help.out.find("Ins also Ctrl-N"), std::string::npos);
  EXPECT_EQ(help.err, "");

  for (const char* bad : {"--bogus", "-x", "extra"}) {
    PlainRun run = RunPlain({bad}, dir.path());
    EXPECT_EQ(run.exit_code, 2) << bad;
    EXPECT_EQ(run.out, "") << bad;
    EXPECT_NE(run.err.find(bad), std::string::npos) << run.err;
  }
  EXPECT_FALSE(FileExists(dir.File("LOG.DAT")));
}

}  // namespace
}  // namespace billhour::e2e::journey
