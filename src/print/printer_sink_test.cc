#include "print/printer_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "print/printer_factory.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST(MakePrinterTest, SettingChoosesTheSink) {
  struct Case {
    const char* setting;
    const char* file;     // FilePrinter path, or nullptr
    const char* command;  // SpoolerPrinter command, or nullptr
  } cases[] = {
      {nullptr, "BILLHOUR.PRN", nullptr},
      {"", "BILLHOUR.PRN", nullptr},
      {"/dev/usb/lp0", "/dev/usb/lp0", nullptr},
      {"out.prn", "out.prn", nullptr},
      {"|lp -o raw", nullptr, "lp -o raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    auto p = MakePrinter(c.setting);
    auto* file = dynamic_cast<FilePrinter*>(p.get());
    auto* spooler = dynamic_cast<SpoolerPrinter*>(p.get());
    if (c.file) {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->path(), c.file);
    } else {
      ASSERT_NE(spooler, nullptr);
      EXPECT_EQ(spooler->command(), c.command);
    }
    EXPECT_EQ(p->DeviceName(), "PRN");
  }
}

TEST(MakePrinterTest, ReadsTheEnvironment) {
  setenv("BILLHOUR_PRINTER", "|cat", 1);
  auto p = MakePrinterFromEnvironment();
  unsetenv("BILLHOUR_PRINTER");
  auto* spooler = dynamic_cast<SpoolerPrinter*>(p.get());
  ASSERT_NE(spooler, nullptr);
  EXPECT_EQ(spooler->command(), "cat");
}

TEST(FilePrinterTest, AppendsEveryByteUnchangedAcrossRuns) {
  TempDir dir;
  const std::string path = dir.File("BILLHOUR.PRN");
  {
    std::ofstream(path, std::ios::binary) << "before";
  }
  FilePrinter p(path);
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write(AllBytes()), 0);
  // Each block reaches the file as it is written, not at the end of the run.
  EXPECT_EQ(ReadFile(path), "before" + AllBytes());
  ASSERT_EQ(p.Write("\r\n\x0C"), 0);
  ASSERT_EQ(p.EndRun(), 0);
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write("second"), 0);
  ASSERT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(path), "before" + AllBytes() + "\r\n\x0C" + "second");
}

TEST(FilePrinterTest, CreatesTheFileAndReopensPerRun) {
  TempDir dir;
  const std::string path = dir.File("out.prn");
  FilePrinter p(path);
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write("one"), 0);
  ASSERT_EQ(p.EndRun(), 0);
  // The file is replaced between runs: the next run appends to the new one.
  fs::remove(path);
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write("two"), 0);
  ASSERT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(path), "two");
}

TEST(FilePrinterTest, ADeviceWithoutRoomFaultsAsOutOfPaper) {
  FilePrinter p("/dev/full");
  ASSERT_EQ(p.BeginRun(), 0);
  EXPECT_EQ(p.Write("\r"), ENOSPC);
  EXPECT_EQ(p.Write("\r"), ENOSPC);
  EXPECT_EQ(p.EndRun(), 0);
}

TEST(FilePrinterTest, AnOpenFailureFaultsAgainAtEveryWrite) {
  TempDir dir;
  FilePrinter p(dir.File("missing/dir/out.prn"));
  EXPECT_EQ(p.BeginRun(), ENOENT);
  EXPECT_EQ(p.Write("a"), ENOENT);
  fs::create_directories(dir.File("missing/dir"));
  // The folder is there now: the next block opens the file and goes out.
  EXPECT_EQ(p.Write("b"), 0);
  EXPECT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(dir.File("missing/dir/out.prn")), "b");
}

// A file size limit makes write() stop part way (then fail with EFBIG):
// retrying the same block must send only what is missing.
TEST(FilePrinterTest, RetryAfterAPartialWriteSendsOnlyTheRest) {
  TempDir dir;
  const std::string path = dir.File("out.prn");
  struct sigaction ign = {}, old_xfsz;
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &old_xfsz);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 100;

  FilePrinter p(path);
  ASSERT_EQ(p.BeginRun(), 0);
  std::string block(150, 'x');
  for (int i = 0; i < 150; ++i) block[i] = static_cast<char>('a' + i % 26);
  setrlimit(RLIMIT_FSIZE, &small);
  int err = p.Write(block);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(ReadFile(path), block.substr(0, 100));
  EXPECT_EQ(p.Write(block), 0);
  EXPECT_EQ(p.Write("end"), 0);
  EXPECT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(path), block + "end");
}

TEST(SpoolerPrinterTest, TheCommandGetsTheWholeRunAsOneJob) {
  TempDir dir;
  const std::string out = dir.File("job");
  SpoolerPrinter p("cat > '" + out + "'");
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write("\r"), 0);
  ASSERT_EQ(p.Write(AllBytes()), 0);
  // Nothing runs before the run ends.
  EXPECT_FALSE(fs::exists(out));
  ASSERT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(out), "\r" + AllBytes());
  // The next run is a job of its own.
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write("next"), 0);
  ASSERT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(out), "next");
}

TEST(SpoolerPrinterTest, ANonZeroExitIsAFaultAndRetryRunsTheWholeRunAgain) {
  TempDir dir;
  const std::string out = dir.File("jobs");
  const std::string flag = dir.File("flag");
  // Fails the first time, takes the job the second time.
  SpoolerPrinter p("cat >> '" + out + "'; [ -e '" + flag + "' ] || { touch '" +
                   flag + "'; exit 1; }");
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write("ab"), 0);
  ASSERT_EQ(p.Write("cd"), 0);
  EXPECT_EQ(p.EndRun(), EIO);
  EXPECT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(out), "abcdabcd");
}

TEST(SpoolerPrinterTest, FailingCommandsAreFaults) {
  for (const char* command :
       {"false", "exit 3", "no_such_spooler_command_here", "kill -9 $$"}) {
    SCOPED_TRACE(command);
    SpoolerPrinter p(command);
    ASSERT_EQ(p.BeginRun(), 0);
    ASSERT_EQ(p.Write("x"), 0);
    EXPECT_EQ(p.EndRun(), EIO);
  }
}

TEST(SpoolerPrinterTest, ACommandThatReadsNothingDoesNotKillTheProgram) {
  // Far more than a pipe holds: the writer meets EPIPE, not SIGPIPE.
  SpoolerPrinter p("exit 0");
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write(std::string(1 << 20, 'x')), 0);
  EXPECT_EQ(p.EndRun(), 0);
  // SIGPIPE is back to what it was.
  struct sigaction now;
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(SpoolerPrinterTest, TheCommandsOutputDoesNotReachTheScreen) {
  TempDir dir;
  const std::string captured = dir.File("stdout");
  fflush(stdout);
  int saved_out = dup(STDOUT_FILENO);
  int saved_err = dup(STDERR_FILENO);
  int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, STDOUT_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
  int err = RunSpooler("echo 'request id is PRN-1'; echo oops >&2", "x");
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ReadFile(captured), "");
}

}  // namespace
}  // namespace billhour
