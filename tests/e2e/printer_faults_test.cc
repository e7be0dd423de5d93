// The printer targets through the real binary in a pty: the printer can
// neither harm the data nor hang the program (its own data file, a FIFO
// nobody reads, a spooler that never takes its job), a folder keeps every
// report run as a PDF of its own, and a paper it does not know stops the
// program at start.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/journey_support.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {
namespace {

class PrinterFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    JOURNEY_NEEDS_FAKETIME();
    ASSERT_TRUE(SeedSampleLog(dir_));
  }

  // Starts the program, in a session of its own, with
  // BILLHOUR_PRINTER=`printer`, and waits for the home screen.
  void Start(const std::string& printer) {
    PtySession::Options o = BillhourOptions(dir_);
    std::erase_if(o.env, [](const std::string& e) { return e.rfind("BILLHOUR_PRINTER=", 0) == 0; });
    o.env.push_back("BILLHOUR_PRINTER=" + printer);
    session_ = std::make_unique<PtySession>();
    ASSERT_TRUE(s().Start(o));
    ASSERT_TRUE(s().WaitForText(23, 69, "  $111.01")) << s().ScreenText();
  }
  PtySession& s() { return *session_; }
  bool Shows(const std::string& text, int timeout_ms) {
    return s().WaitFor([&] { return s().ScreenText().find(text) != std::string::npos; },
                       timeout_ms);
  }
  bool Gone(const std::string& text, int timeout_ms = 2000) {
    return s().WaitFor([&] { return s().ScreenText().find(text) == std::string::npos; },
                       timeout_ms);
  }
  // The names in a folder of dir_, sorted.
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.File(folder)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  off_t Size(const std::string& name) const {
    struct stat st;
    return stat(dir_.File(name).c_str(), &st) == 0 ? st.st_size : -1;
  }

  TempDir dir_;
  std::unique_ptr<PtySession> session_;
};

TEST_F(PrinterFaults, AimedAtTheProgramsOwnFilesItWritesNothingThere) {
  ASSERT_EQ(link(dir_.File("LOG.DAT").c_str(), dir_.File("log-link.prn").c_str()), 0);
  ASSERT_EQ(mkdir(dir_.File("sub").c_str(), 0700), 0);
  for (const char* name : {"LOG.DAT", "log-link.prn", "sub/../CLIENT.DAT"}) {
    SCOPED_TRACE(name);
    const off_t log_size = Size("LOG.DAT");
    const off_t client_size = Size("CLIENT.DAT");
    Start(dir_.File(name));
    s().Keys(keys::kF4);
    // Every write is refused: the window for each, Ignore to each, until
    // the home screen stands alone again.
    int answers = 0;
    while (Shows("Printer off-line", answers == 0 ? 3000 : 1000)) {
      ASSERT_LT(++answers, 20) << s().ScreenText();
      s().Keys("i");
      s().Settle(50, 1000);
    }
    EXPECT_GE(answers, 1);
    ASSERT_TRUE(s().WaitForText(23, 69, "  $111.01")) << s().ScreenText();
    s().Esc();
    EXPECT_EQ(s().WaitExit(), 0);
    EXPECT_EQ(Size("LOG.DAT"), log_size);
    EXPECT_EQ(Size("CLIENT.DAT"), client_size);
    // And the next start finds the files whole.
    Start(dir_.File("printer.out"));
    s().Esc();
    EXPECT_EQ(s().WaitExit(), 0);
  }
}

TEST_F(PrinterFaults, AFifoWithoutAReaderIsOffLineAtOnce) {
  ASSERT_EQ(mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  Start(dir_.File("fifo"));
  s().Keys(keys::kF4);
  EXPECT_TRUE(Shows("Printer off-line", 2000)) << s().ScreenText();
  s().Keys("a");  // Abort ends the program
  EXPECT_EQ(s().WaitExit(), 3);
}

TEST_F(PrinterFaults, ASpoolerThatNeverTakesItsJobIsOffLineAfterAShortWait) {
  Start("|sleep 100");
  const auto start = std::chrono::steady_clock::now();
  s().Keys(keys::kF4);
  ASSERT_TRUE(Shows("Printer off-line", 8000)) << s().ScreenText();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 6.0);
  s().Keys("f");
  EXPECT_TRUE(Gone("Printer off-line")) << s().ScreenText();
  ASSERT_TRUE(s().WaitForText(23, 69, "  $111.01")) << s().ScreenText();

  // Ctrl-C while it waits: the Program Stop box; Esc there ends the program.
  s().Keys(keys::kF4);
  s().Settle(300, 1000);
  s().Keys(keys::kCtrlC);
  ASSERT_TRUE(Shows("Ctrl-Break", 2000)) << s().ScreenText();
  s().Esc();
  EXPECT_EQ(s().WaitExit(), 0);
}

TEST_F(PrinterFaults, AFolderGetsEachReportRunAsAPdfOfItsOwn) {
  ASSERT_EQ(mkdir(dir_.File("reports").c_str(), 0700), 0);
  Start(dir_.File("reports") + "/");
  for (int run = 0; run < 2; ++run) {
    s().Keys(keys::kF4);
    ASSERT_TRUE(s().WaitFor([&] { return Files("reports").size() == run + 1u; }))
        << run;
    s().Settle(100, 1000);
  }
  s().Esc();
  EXPECT_EQ(s().WaitExit(), 0);
  // Today is pinned to 10 December 2026, noon; both runs in its first
  // minutes, the second one never over the first.
  const std::vector<std::string> files = Files("reports");
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) {
    EXPECT_EQ(f.rfind("2026-12-10_120", 0), 0u) << f;
    EXPECT_EQ(dir_.Read("reports/" + f).rfind("%PDF-", 0), 0u) << f;
  }
  EXPECT_NE(files[0], files[1]);
}

TEST_F(PrinterFaults, AnUnknownPaperIsAUsageError) {
  PtySession::Options o = BillhourOptions(dir_, {"BILLHOUR_PAPER=a5"});
  session_ = std::make_unique<PtySession>();
  ASSERT_TRUE(s().Start(o));
  EXPECT_EQ(s().WaitExit(), 2);
  EXPECT_NE(s().ScreenText().find("BILLHOUR_PAPER is letter or a4"), std::string::npos)
      << s().ScreenText();
}

}  // namespace
}  // namespace billhour::e2e::journey
