// The driver itself: working directory, environment, exit codes, files.
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>

#include <fstream>

namespace billhour::e2e {
namespace {

// COLORTERM is neither in the base environment nor inherited, so it prints empty; TERM=dumb
// replaces the base TERM, and stty shows the default 25 by 80. WaitExit reads the last output
// before the screen is checked.
TEST(PtySessionTest, StartsInTheDirectoryWithTheGivenEnvironment) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  PtySession s;
  ASSERT_TRUE(s.Start({.program = "/bin/sh",
                       .args = {"-c", "pwd; echo \"[$COLORTERM][$TERM][$X]\"; stty size; exit 7"},
                       .env = {"X=1", "TERM=dumb"},
                       .cwd = dir.path()}));
  EXPECT_EQ(s.WaitExit(), 7);
  EXPECT_EQ(s.TextAt(1, 1, static_cast<int>(dir.path().size())), dir.path()) << s.ScreenText();
  EXPECT_EQ(s.TextAt(2, 1, 12), "[][dumb][1] ") << s.ScreenText();
  EXPECT_EQ(s.TextAt(3, 1, 5), "25 80") << s.ScreenText();
}

TEST(PtySessionTest, MissingProgramExits127) {
  PtySession s;
  ASSERT_TRUE(s.Start({.program = "/nonexistent/program"}));
  EXPECT_EQ(s.WaitExit(), 127);
}

// The file is checked while the directory exists, and Read of a missing file gives an empty
// string.
TEST(PtySessionTest, TempDirFilesAndCleanUp) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    std::ofstream(dir.File("a.txt")) << "hello";
    EXPECT_EQ(dir.Read("a.txt"), "hello");
    EXPECT_EQ(dir.Read("missing"), "");
  }
  EXPECT_FALSE(std::ifstream(path + "/a.txt").good());
}

}  // namespace
}  // namespace billhour::e2e
