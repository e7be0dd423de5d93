// The device-error window: its texts, its answers, and the screen it
// leaves behind, over a scripted terminal.
#include "shell/device_error_window.h"

#include <cerrno>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "shell/context.h"
#include "shell/screen.h"
#include "testing/scripted_terminal.h"

namespace billhour {
namespace {

struct AbortCalled {};

class DeviceErrorWindowTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so term_ exists before screen_ takes its address.
  // Abort throws AbortCalled so that tests can catch it instead of quitting.
  DeviceErrorWindowTest() : screen_(&term_) {
    ctx_.screen = &screen_;
    SetDeviceErrorAbort([] { throw AbortCalled{}; });
    // The screen of the procedure that was running.
    ScreenDef browse;
    browse.base_attr = Attr(colour::kYellow, colour::kBlue);
    TextElement title;
    title.row = 1;
    title.col = 30;
    title.text = "Activity this month";
    browse.Add(title);
    // A base screen for the window to cover, so the tests can check that it comes back unchanged.
    screen_.Open(browse);
  }
  // Resets the callback to an empty function rather than the default, so a later
  // CallDeviceErrorAbort does nothing.
  ~DeviceErrorWindowTest() override { SetDeviceErrorAbort(nullptr); }

  ScriptedTerminal term_;
  ScreenLayer screen_;
  Context ctx_;
};


TEST_F(DeviceErrorWindowTest, PrinterFormTexts) {
  struct Case {
    int err;
    const char* fault;
  } cases[] = {{ENOSPC, "Printer out of paper"},
               {EIO, "Printer off-line"},
               {ENODEV, "Printer off-line"},
               {EBADF, "Printer off-line"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> lines = PrinterFaultLines("PRN", c.err);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Error on PRN");
    EXPECT_EQ(lines[1], c.fault);
    EXPECT_EQ(lines[3], "Action:");
    EXPECT_NE(lines[4].find("(R)etry  - After correcting error"),
              std::string::npos);
    EXPECT_NE(lines[5].find("(A)bort  - End this program!"),
              std::string::npos);
    EXPECT_NE(lines[6].find("(F)ail   - Return error to program"),
              std::string::npos);
    EXPECT_NE(lines[7].find("(I)gnore - Error is not important"),
              std::string::npos);
  }
}


TEST_F(DeviceErrorWindowTest, ShowsOverTheScreenAndLeavesItAsItWas) {
  const Grid before = screen_.grid();
  // The key is queued before the call, because AskPrinterFault blocks on the scripted terminal
  // until a key arrives.
  term_.Push('R');
  EXPECT_EQ(AskPrinterFault(screen_, "PRN", EIO), DeviceFaultAnswer::kRetry);
  // The last frame presented is the one the user answered.
  std::string shown = GridLines(term_.LastWait());
  for (const char* text :
       {"Error on PRN", "Printer off-line", "Action:",
        "(R)etry  - After correcting error", "(A)bort  - End this program!",
        "(F)ail   - Return error to program",
        "(I)gnore - Error is not important"})
    EXPECT_NE(shown.find(text), std::string::npos) << text;
  // A Depth of 1 means only the base screen is still open, so the window closed and the grid it
  // covered was restored.
  EXPECT_TRUE(screen_.grid() == before);
  EXPECT_EQ(screen_.Depth(), 1);
}

TEST_F(DeviceErrorWindowTest, AnswersInEitherCase) {
  struct Case {
    int key;
    DeviceFaultAnswer answer;
  } cases[] = {{'r', DeviceFaultAnswer::kRetry},
               {'R', DeviceFaultAnswer::kRetry},
               {'f', DeviceFaultAnswer::kFail},
               {'F', DeviceFaultAnswer::kFail},
               {'i', DeviceFaultAnswer::kIgnore},
               {'I', DeviceFaultAnswer::kIgnore}};
  for (const Case& c : cases) {
    term_.Push(c.key);
    EXPECT_EQ(AskPrinterFault(screen_, "PRN", EIO), c.answer);
  }
  // In either case Abort reaches the fixture's callback, so AbortCalled propagates and no answer
  // is returned.
  for (int k : {'a', 'A'}) {
    term_.Push(k);
    EXPECT_THROW(AskPrinterFault(screen_, "PRN", EIO), AbortCalled);
  }
}

TEST_F(DeviceErrorWindowTest, KeepsItsOwnColoursUnderAnOverride) {
  screen_.OverrideColour(colour::kBlack, colour::kLightGrey);
  term_.Push('i');
  AskPrinterFault(screen_, "PRN", EIO);
  // Find "Error on PRN" in the frame the user saw and check its colour.
  std::string shown = GridLines(term_.LastWait());
  size_t at = shown.find("Error on PRN");
  ASSERT_NE(at, std::string::npos);
  // The row and column arithmetic relies on GridLines putting one separator after each row: an
  // offset of 3*(kCols+1)+10 is row 3, column 10.
  EXPECT_EQ(term_.LastWait()[at / (kCols + 1)][at % (kCols + 1)].attr,
            Attr(colour::kWhite, colour::kRed));
  // The override is still in force afterwards.
  screen_.WriteText(25, 1, "x", Attr(colour::kWhite, colour::kBlue));
  EXPECT_EQ(screen_.CellAt(25, 1).attr,
            Attr(colour::kBlack, colour::kLightGrey));
}

TEST_F(DeviceErrorWindowTest, DiskFormOffersOnlyRetryAndAbort) {
  IoFaultHandler handler = MakeDiskFaultHandler(ctx_);
  // The 'f' and 'i' beep twice in the disk form and 'r' answers, which is what beep_count checks.
  term_.Push({'f', 'i', 'r'});
  EXPECT_EQ(handler("LOG.DAT", true, EROFS), IoFaultAnswer::kRetry);
  EXPECT_EQ(term_.beep_count(), 2);
  std::string shown = GridLines(term_.LastWait());
  for (const char* text :
       {"Error on disk LOG.DAT during write", "Write to write protected disk",
        "(R)etry  - After correcting error", "(A)bort  - End this program!"})
    EXPECT_NE(shown.find(text), std::string::npos) << text;
  EXPECT_EQ(shown.find("(F)ail"), std::string::npos);
  EXPECT_EQ(shown.find("(I)gnore"), std::string::npos);

  term_.Push('A');
  // With write false the first line says read, and EIO falls to the general message.
  EXPECT_THROW(handler("CLIENT.DAT", false, EIO), AbortCalled);
  shown = GridLines(term_.LastWait());
  EXPECT_NE(shown.find("Error on disk CLIENT.DAT during read"),
            std::string::npos);
  EXPECT_NE(shown.find("General failure"), std::string::npos);
}

TEST_F(DeviceErrorWindowTest, DiskFaultTexts) {
  struct Case {
    int err;
    const char* text;
  } cases[] = {{EROFS, "Write to write protected disk"},
               {EIO, "General failure"},
               {ENODEV, "Device not ready"},
               {ENXIO, "Device not ready"},
               {ENOENT, "Device not ready"}};
  for (const Case& c : cases) EXPECT_EQ(DiskFaultText(c.err), c.text);
}

TEST_F(DeviceErrorWindowTest, AFullDiskIsNotShown) {
  IoFaultHandler handler = MakeDiskFaultHandler(ctx_);
  int presents = term_.presents();
  EXPECT_EQ(handler("LOG.DAT", true, ENOSPC), IoFaultAnswer::kFail);
  EXPECT_EQ(handler("LOG.DAT", true, EDQUOT), IoFaultAnswer::kFail);
  // An unchanged presents count shows that the full-disk answer drew no frame at all.
  EXPECT_EQ(term_.presents(), presents);
}


TEST_F(DeviceErrorWindowTest, DiskFormNamesTheFileAndACauseThatFitsTheError) {
  struct Case {
    const char* file;
    bool write;
    int err;
    const char* first;
    const char* cause;
  } cases[] = {
      {"LOG.KEY", true, EACCES, "Error on disk LOG.KEY during write",
       "Access denied"},
      {"CLIENT.KEY", true, EPERM, "Error on disk CLIENT.KEY during write",
       "Access denied"},
      {"LOG.DAT", true, EROFS, "Error on disk LOG.DAT during write",
       "Write to write protected disk"},
      {"LOG.DAT", true, EFBIG, "Error on disk LOG.DAT during write",
       "File too large"},
      {"CLIENT.DAT", false, EMFILE, "Error on disk CLIENT.DAT during read",
       "Too many open files"},
      {"LOG.DAT", false, ESTALE, "Error on disk LOG.DAT during read",
       "Network drive not available"},
  };
  IoFaultHandler handler = MakeDiskFaultHandler(ctx_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    term_.Push('r');
    EXPECT_EQ(handler(c.file, c.write, c.err), IoFaultAnswer::kRetry);
    const std::string shown = GridLines(term_.LastWait());
    EXPECT_NE(shown.find(c.first), std::string::npos);
    EXPECT_NE(shown.find(c.cause), std::string::npos);
  }
  // A full disk, should the window ever be asked about one.
  EXPECT_EQ(DiskFaultText(ENOSPC), "Disk full");
  EXPECT_EQ(DiskFaultText(EDQUOT), "Disk full");
}

}  // namespace
}  // namespace billhour
