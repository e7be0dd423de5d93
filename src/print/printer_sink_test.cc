/*
 * Tests the printer sinks through their public calls: MakePrinter's choice of sink from the
 * setting, FilePrinter's appending, error codes, resumption after a partial write and refusal of
 * the program's own files, and SpoolerPrinter's one job per run, exit-status errors and stopping
 * of hung commands. Each test drives BeginRun, then Write or WriteBatch, then EndRun, the order a
 * report run uses, and most then read back what reached a file in a fresh TempDir. Tests that
 * change process-wide state (environment, signal actions, file size limit, standard output) put it
 * back before their checks, so a failed check cannot leave it changed for later tests.
 */
#include "print/printer_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "print/printer_factory.h"
#include "print/text_printer.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

// Every byte value from 0 to 255 once, in order, so a round trip shows that no byte, NUL and
// control codes included, is translated, dropped or ends the write early.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// Each setting is checked for the kind of sink and for the path or command it carries: a leading |
// is stripped from the command, and an unset or empty setting falls back to BILLHOUR.PRN. Every
// sink reports PRN as its device name, whatever the setting.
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
    // Only the cast that matches the case's expected kind is asserted non-null; the other one is
    // left unchecked.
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
  // The variable is unset again right after the printer is made, before any assertion can end the
  // test, so it cannot reach later tests.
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
    // The file is seeded so the test can see that BeginRun appends instead of truncating.
    std::ofstream(path, std::ios::binary) << "before";
  }
  FilePrinter p(path);
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write(AllBytes()), 0);
  // Each block reaches the file as it is written, not at the end of the run.
  EXPECT_EQ(ReadFile(path), "before" + AllBytes());
  ASSERT_EQ(p.Write("\r\n\x0C"), 0);
  ASSERT_EQ(p.EndRun(), 0);
  // A second run opens the same path again and continues after the first run's bytes, form feed
  // included.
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
  // BeginRun opens by path, creating the file again, so the run does not go on writing to the
  // removed one.
  ASSERT_EQ(p.BeginRun(), 0);
  ASSERT_EQ(p.Write("two"), 0);
  ASSERT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(path), "two");
}

TEST(FilePrinterTest, ADeviceWithoutRoomFaultsAsOutOfPaper) {
  // /dev/full is a character device whose writes fail with ENOSPC, which FilePrinter passes on as
  // out of paper; a plain file on a full disk would give EIO instead.
  FilePrinter p("/dev/full");
  ASSERT_EQ(p.BeginRun(), 0);
  EXPECT_EQ(p.Write("\r"), ENOSPC);
  // The error repeats for each block, and EndRun, which closes the device, reports nothing of its
  // own.
  EXPECT_EQ(p.Write("\r"), ENOSPC);
  EXPECT_EQ(p.EndRun(), 0);
}

TEST(FilePrinterTest, AnOpenFailureFaultsAgainAtEveryWrite) {
  TempDir dir;
  // The parent folders do not exist, so BeginRun's open fails with ENOENT, and the Write tries the
  // open again and fails the same way.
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
  // SIGXFSZ is ignored so that going past the limit makes write() return EFBIG instead of ending
  // the process; the old action is saved so it can be put back.
  struct sigaction ign = {}, old_xfsz;
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &old_xfsz);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered, to 100 bytes; the hard limit stays, so the old soft limit can
  // be set again.
  small.rlim_cur = 100;

  FilePrinter p(path);
  ASSERT_EQ(p.BeginRun(), 0);
  std::string block(150, 'x');
  // A repeating alphabet, so a byte sent twice or skipped would show in the file as a letter out
  // of place.
  for (int i = 0; i < 150; ++i) block[i] = static_cast<char>('a' + i % 26);
  // The limit holds only around this one Write: 100 of the 150 bytes go out, then the write fails.
  setrlimit(RLIMIT_FSIZE, &small);
  int err = p.Write(block);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(ReadFile(path), block.substr(0, 100));
  // Writing the identical block again resumes at byte 100 and sends the 50 missing bytes, so the
  // file holds the block once and not 100 plus 150 bytes.
  EXPECT_EQ(p.Write(block), 0);
  // A different block after a finished retry is written whole, which shows that the partial state
  // was cleared.
  EXPECT_EQ(p.Write("end"), 0);
  EXPECT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(path), block + "end");
}

TEST(SpoolerPrinterTest, TheCommandGetsTheWholeRunAsOneJob) {
  TempDir dir;
  const std::string out = dir.File("job");
  // The single quotes keep the temporary path as one shell word.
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
  // The file holds only the second job because > truncates it, which shows that each EndRun
  // started the command anew.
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
  // Both attempts got all four bytes, so the run's bytes were kept after the failed EndRun and
  // sent whole again.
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
  // A mebibyte is held by Write and only piped at EndRun, to a command that exits without reading
  // it.
  ASSERT_EQ(p.Write(std::string(1 << 20, 'x')), 0);
  // The command read nothing yet exited 0, so the run counts as printed: the exit status alone
  // decides.
  EXPECT_EQ(p.EndRun(), 0);
  // SIGPIPE is back to what it was.
  struct sigaction now;
  // A null new action only reads the current one.
  sigaction(SIGPIPE, nullptr, &now);
  // The test process starts with SIGPIPE at its default, so after RunSpooler ignored it while
  // writing it must be back to SIG_DFL.
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(SpoolerPrinterTest, TheCommandsOutputDoesNotReachTheScreen) {
  TempDir dir;
  const std::string captured = dir.File("stdout");
  // stdout is flushed first so text already buffered by the test framework is not written into the
  // capture file.
  fflush(stdout);
  int saved_out = dup(STDOUT_FILENO);
  int saved_err = dup(STDERR_FILENO);
  int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Both standard streams of the test process now point at the capture file, so a child that
  // inherited them would write there.
  dup2(fd, STDOUT_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
  // RunSpooler is called directly, with a command writing to both streams, to see that /dev/null
  // replaces the inherited descriptors.
  int err = RunSpooler("echo 'request id is PRN-1'; echo oops >&2", "x");
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  EXPECT_EQ(err, 0);
  // An empty file shows that neither stream of the command reached the inherited descriptors.
  EXPECT_EQ(ReadFile(captured), "");
}


TEST(FilePrinterTest, ABatchSaysHowFarItGot) {
  TempDir dir;
  const std::string path = dir.File("out.prn");
  FilePrinter p(path);
  ASSERT_EQ(p.BeginRun(), 0);
  // Seeded with a value the call cannot rightly leave, so the check proves WriteBatch set it.
  size_t written = 99;
  EXPECT_EQ(p.WriteBatch("one" + AllBytes(), &written), 0);
  // Three bytes of prefix plus the 256 of AllBytes: the whole batch went out.
  EXPECT_EQ(written, 3 + 256u);
  EXPECT_EQ(p.EndRun(), 0);
  EXPECT_EQ(ReadFile(path), "one" + AllBytes());

  FilePrinter full("/dev/full");
  ASSERT_EQ(full.BeginRun(), 0);
  // On /dev/full no byte is taken, so written comes back as 0 beside ENOSPC.
  EXPECT_EQ(full.WriteBatch("abc", &written), ENOSPC);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(full.EndRun(), 0);
}

// --- A printer that cannot harm the data or hang the program ---------------

TEST(FilePrinterTest, RefusesTheProgramsOwnFilesThroughAnyName) {
  TempDir dir;
  const std::string log = dir.File("LOG.DAT");
  std::ofstream(log, std::ios::binary) << "records";
  fs::create_directory(dir.File("sub"));
  // A hard link and a symbolic link give the data file other names with the same device and inode,
  // which the check must see through.
  fs::create_hard_link(log, dir.File("sub/hard.prn"));
  fs::create_symlink(log, dir.File("sub/soft.prn"));
  // LOG.KEY is never created, and the existing LOG.DAT stays protected all the same.
  const std::vector<std::string> own = {log, dir.File("LOG.KEY")};
  // The data file is reached directly, through a .. step, through the hard link and through the
  // symbolic link.
  for (const std::string& path :
       {log, dir.File("sub/../LOG.DAT"), dir.File("sub/hard.prn"),
        dir.File("sub/soft.prn")}) {
    SCOPED_TRACE(path);
    FilePrinter p(path, own);
    EXPECT_EQ(p.BeginRun(), EPERM);
    EXPECT_EQ(p.Write("report"), EPERM);
    EXPECT_EQ(p.EndRun(), 0);
    // TextPrinter is given the same list and must refuse the same names in the same way.
    TextPrinter text(path, own);
    EXPECT_EQ(text.BeginRun(), EPERM);
    EXPECT_EQ(text.Write("report\r\n"), EPERM);
    EXPECT_EQ(text.EndRun(), 0);
  }
  // After every attempt the data file is byte for byte what it was.
  EXPECT_EQ(ReadFile(log), "records");
  // Any other file is written as before.
  FilePrinter other(dir.File("out.prn"), own);
  EXPECT_EQ(other.BeginRun(), 0);
  EXPECT_EQ(other.Write("report"), 0);
  EXPECT_EQ(other.EndRun(), 0);
  EXPECT_EQ(ReadFile(dir.File("out.prn")), "report");
}

TEST(MakePrinterTest, PassesTheOwnFilesToFileAndTextPrinters) {
  TempDir dir;
  const std::string log = dir.File("LOG.DAT");
  std::ofstream(log, std::ios::binary) << "records";
  // The .txt hard link takes MakePrinter's text-printer path and the plain name its file-printer
  // path; both must carry settings.own_files.
  fs::create_hard_link(log, dir.File("log.txt"));
  PrinterSettings settings;
  settings.own_files = {log};
  for (const std::string& setting : {log, dir.File("log.txt")}) {
    SCOPED_TRACE(setting);
    auto p = MakePrinter(setting.c_str(), settings);
    EXPECT_EQ(p->BeginRun(), EPERM);
  }
  EXPECT_EQ(ReadFile(log), "records");
}

// A FIFO as the printer, with a reader the test holds and never drains.
class FifoPrinterTest : public ::testing::Test {
 protected:
  // Each test gets a fresh FIFO in its own temporary folder, with no reader until OpenReader is
  // called.
  void SetUp() override {
    fifo_ = dir_.File("printer");
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (reader_ >= 0) close(reader_);
  }
  void OpenReader() {
    // O_NONBLOCK lets this open return with no writer present, and lets Drain stop on an empty
    // pipe instead of blocking.
    reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
  }
  // Reads until read returns 0 or fails (EAGAIN on an empty non-blocking pipe) and returns
  // everything that was waiting.
  std::string Drain() {
    std::string got;
    char buf[65536];
    ssize_t n;
    while ((n = read(reader_, buf, sizeof buf)) > 0) got.append(buf, n);
    return got;
  }

  TempDir dir_;
  std::string fifo_;
  int reader_ = -1;
};

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
      .count();
}

TEST_F(FifoPrinterTest, WithoutAReaderItIsOffLineAtOnce) {
  FilePrinter p(fifo_);
  const auto start = std::chrono::steady_clock::now();
  // With no reader, the non-blocking open for writing fails at once with ENXIO, and the Write's
  // new open attempt does the same.
  EXPECT_EQ(p.BeginRun(), ENXIO);
  EXPECT_EQ(p.Write("\r"), ENXIO);
  EXPECT_EQ(p.EndRun(), 0);
  // Under a second shows that nothing waited for patience_ms().
  EXPECT_LT(SecondsSince(start), 1.0);
}

TEST_F(FifoPrinterTest, AReaderThatStopsReadingIsOffLineAfterTheWait) {
  OpenReader();
  FilePrinter p(fifo_);
  // A short patience keeps the test quick; the checks below allow 0.25 to 2 seconds around the 300
  // ms.
  p.set_patience_ms(300);
  int waits = 0;
  p.set_wait_hook([&] { ++waits; });
  const std::string block(1 << 20, 'x');  // far more than a pipe holds
  ASSERT_EQ(p.BeginRun(), 0);
  const auto start = std::chrono::steady_clock::now();
  // The pipe fills, nothing drains it for 300 ms, and Write gives up with ETIMEDOUT after sending
  // part of the block.
  EXPECT_EQ(p.Write(block), ETIMEDOUT);
  const double waited = SecondsSince(start);
  EXPECT_GE(waited, 0.25);
  EXPECT_LT(waited, 2.0);
  EXPECT_GE(waits, 3);  // the hook ran while it waited
  // The reader takes what came so far; Retry sends the rest, whole, with
  // the reader draining as it goes.
  std::string got = Drain();
  ASSERT_GT(got.size(), 0u);
  // The hook now drains the FIFO each time the printer waits, so the retry can finish; both drains
  // together must hold the block exactly once.
  p.set_wait_hook([&] { got += Drain(); });
  EXPECT_EQ(p.Write(block), 0);
  got += Drain();
  EXPECT_EQ(got, block);
  EXPECT_EQ(p.EndRun(), 0);
}

TEST_F(FifoPrinterTest, AReaderThatGoesAwayIsAFaultNotAKill) {
  OpenReader();
  FilePrinter p(fifo_);
  ASSERT_EQ(p.BeginRun(), 0);
  close(reader_);
  reader_ = -1;
  EXPECT_EQ(p.Write("block"), EPIPE);
  EXPECT_EQ(p.EndRun(), 0);
}

TEST_F(FifoPrinterTest, TheWaitHookMayEndTheWait) {
  OpenReader();
  FilePrinter p(fifo_);
  // A minute's patience, so the under-one-second check below shows that the throw, not the
  // timeout, ended the wait.
  p.set_patience_ms(60'000);
  struct Break {};
  // The hook throws on its first call, which comes once the pipe is full and Write starts to wait.
  p.set_wait_hook([] { throw Break{}; });
  ASSERT_EQ(p.BeginRun(), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(p.Write(std::string(1 << 20, 'x')), Break);
  EXPECT_LT(SecondsSince(start), 1.0);
  // The printer can still end the run and begin another.
  EXPECT_EQ(p.EndRun(), 0);
  // The FIFO is emptied so the next run's small write finds room.
  Drain();
  ASSERT_EQ(p.BeginRun(), 0);
  EXPECT_EQ(p.Write("next"), 0);
  EXPECT_EQ(p.EndRun(), 0);
}

TEST(SpoolerPrinterTest, ASpoolerThatHangsIsStoppedAndIsAFault) {
  // The cases cover a command that reads nothing, with input that fits the pipe and input that
  // does not, one that reads everything and never ends, and one that stops reading part way; each
  // must be stopped within the patience.
  struct Case {
    const char* command;
    size_t input;
  } cases[] = {
      {"sleep 100", 100},                  // reads nothing, fits the pipe
      {"sleep 100", 1 << 20},              // reads nothing, fills the pipe
      {"cat > /dev/null; sleep 100", 100},  // reads it all, never ends
      {"head -c 10 > /dev/null; sleep 100", 1 << 20},  // stops reading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TempDir dir;
    const std::string pid_file = dir.File("pid");
    // The spooler leaves its pid, so the test can see it was stopped.
    SpoolerPrinter p("echo $$ > '" + pid_file + "'; " + c.command);
    p.set_patience_ms(300);
    int waits = 0;
    p.set_wait_hook([&] { ++waits; });
    ASSERT_EQ(p.BeginRun(), 0);
    ASSERT_EQ(p.Write(std::string(c.input, 'x')), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.EndRun(), EIO);
    // Under two seconds with 300 ms of patience, so the timeout ended the wait and not sleep 100.
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_GT(waits, 0);
    const pid_t pid = std::atoi(ReadFile(pid_file).c_str());
    ASSERT_GT(pid, 0);
    // Signal 0 only tests that the pid exists; failure shows the shell was killed and also reaped,
    // not left waiting as a zombie.
    EXPECT_NE(kill(pid, 0), 0);  // gone, and reaped
  }
}

TEST(SpoolerPrinterTest, TheWaitHookMayEndTheWaitAndTheSpoolerIsStopped) {
  TempDir dir;
  const std::string pid_file = dir.File("pid");
  struct Break {};
  const auto start = std::chrono::steady_clock::now();
  // RunSpooler is called directly with a minute's patience and a hook that throws once the shell
  // has written its pid.
  EXPECT_THROW(RunSpooler("echo $$ > '" + pid_file + "'; exec sleep 100", "x",
                          60'000,
                          [&] {
                            // The redirection can create the file a moment before the pid is in
                            // it, so the hook waits for non-empty contents before throwing.
                            if (fs::exists(pid_file) &&
                                !ReadFile(pid_file).empty())
                              throw Break{};
                          }),
               Break);
  EXPECT_LT(SecondsSince(start), 2.0);
  const pid_t pid = std::atoi(ReadFile(pid_file).c_str());
  ASSERT_GT(pid, 0);
  // exec makes the sleep the very process whose pid the file holds, so its absence shows the throw
  // killed the command.
  EXPECT_NE(kill(pid, 0), 0);
}

}  // namespace
}  // namespace billhour
