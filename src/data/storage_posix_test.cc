// The real file layer: locking, growth of a mapped file, reopening.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "data/file_system.h"
#include "data/storage.h"
#include "testing/temp_dir.h"

namespace billhour {
namespace {

class PosixStorageTest : public ::testing::Test {
 protected:
  std::string Slurp(const std::string& name) { return tmp_.Read(name); }

  TempDir tmp_{TempDir::DiskParent()};
  const std::string dir_ = tmp_.path();
  PosixFileSystem fs_;
  ErrorState errors_;
};

TEST_F(PosixStorageTest, SecondOpenerIsRefusedAndWritesNothing) {
  LogFile first(fs_, errors_, dir_);
  ASSERT_TRUE(first.Create());
  first.buffer().date = 5;
  ASSERT_TRUE(first.Add());
  const std::string data = Slurp("LOG.DAT"), key = Slurp("LOG.KEY");
  LogFile second(fs_, errors_, dir_);
  EXPECT_FALSE(second.Open());
  EXPECT_EQ(errors_.code, err::kFileInUse);
  EXPECT_EQ(errors_.text, "FILE IN USE");
  EXPECT_FALSE(second.Build());
  EXPECT_EQ(errors_.code, err::kFileInUse);
  EXPECT_EQ(Slurp("LOG.DAT"), data);
  EXPECT_EQ(Slurp("LOG.KEY"), key);
  first.Close();
  EXPECT_TRUE(second.Open());
}

// A command reading under the shared lock keeps a program out only for a
// moment: the program's open waits for it rather than say "in use".
TEST_F(PosixStorageTest, OpenWaitsForAReaderButNotForAProgram) {
  {
    LogFile f(fs_, errors_, dir_);
    ASSERT_TRUE(f.Create());
    f.buffer().date = 5;
    ASSERT_TRUE(f.Add());
  }
  ErrorState reader_errors;
  auto reader = std::make_unique<LogFile>(fs_, reader_errors, dir_);
  ASSERT_TRUE(reader->OpenToRead()) << reader_errors.text;
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reader->Close();
  });
  LogFile program(fs_, errors_, dir_);
  EXPECT_TRUE(program.Open()) << errors_.text;
  closer.join();
  // While the program has it, a second program is refused (after the same
  // short look), and a reader reads beside it.
  LogFile second(fs_, errors_, dir_);
  EXPECT_FALSE(second.Open());
  EXPECT_EQ(errors_.code, err::kFileInUse);
  ASSERT_TRUE(reader->OpenToRead()) << reader_errors.text;
  EXPECT_EQ(reader->Survey().live, 1u);
}

TEST_F(PosixStorageTest, GrowingFileReadsBackAfterReopen) {
  const int n = 30000;
  {
    LogFile f(fs_, errors_, dir_);
    ASSERT_TRUE(f.Create());
    for (int i = 0; i < 300; ++i) {  // single adds: the file grows in steps
      f.buffer().date = 1000 - i;
      f.buffer().id = "X";
      ASSERT_TRUE(f.Add()) << errors_.text;
    }
    std::vector<LogRecord> batch(n - 300);
    for (int i = 0; i < n - 300; ++i) {
      batch[i].date = 700 - i % 500;
      batch[i].id = "Y";
      batch[i].amount = Amount::FromScaled(i);
    }
    ASSERT_TRUE(f.AddBatch(batch)) << errors_.text;
    f.SetKeyOrder();
    int count = 0, last = -1;
    while (!f.Eof()) {
      ASSERT_TRUE(f.Next());
      ASSERT_GE(f.buffer().date, last);
      last = f.buffer().date;
      ++count;
    }
    EXPECT_EQ(count, n);
  }
  LogFile f(fs_, errors_, dir_);
  ASSERT_TRUE(f.Open()) << errors_.text;
  EXPECT_EQ(f.RecordCount(), static_cast<uint32_t>(n));
  ASSERT_TRUE(f.Get(n));
  EXPECT_EQ(f.buffer().amount.scaled(), n - 301);
  f.ReleaseHint();
  ASSERT_TRUE(f.Get(1));
  EXPECT_EQ(f.buffer().date, 1000);
}

// Both redo entries name the same slot (an add, then its delete or
// change): a clean close must still open without a key rebuild.
TEST_F(PosixStorageTest, CleanCloseAfterTwoChangesOfOneRecordNeedsNoRebuild) {
  for (bool remove : {true, false}) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    {
      LogFile f(fs_, errors_, dir_);
      ASSERT_TRUE(f.Create());
      f.buffer().date = 5;
      f.buffer().id = "AB";
      ASSERT_TRUE(f.Add());
      ASSERT_TRUE(f.Get(f.Pointer()));
      f.buffer().date = 6;
      ASSERT_TRUE(remove ? f.Delete() : f.Put());
    }
    LogFile f(fs_, errors_, dir_);
    EXPECT_TRUE(f.Open()) << errors_.text;
    EXPECT_EQ(f.RecordCount(), remove ? 0u : 1u);
  }
}

// Names another user could plant (the old fixed temporary names, or the
// very names opened) never lead a write elsewhere.
TEST_F(PosixStorageTest, PlantedSymbolicLinksAreNeverFollowed) {
  const std::string victim = dir_ + "/victim.txt";
  { std::ofstream(victim) << "precious"; }
  for (const char* name : {"LOG.KEY.tmp", "LOG.DAT.new", "LOG.DAT.repair"})
    ASSERT_EQ(symlink(victim.c_str(), (dir_ + "/" + name).c_str()), 0);
  {
    LogFile f(fs_, errors_, dir_);
    ASSERT_TRUE(f.Create()) << errors_.text;
    f.buffer().date = 5;
    ASSERT_TRUE(f.Add());
    f.Close();
    EXPECT_EQ(errors_.code, 0) << errors_.text;
  }
  EXPECT_EQ(Slurp("victim.txt"), "precious");
  for (const char* name : {"LOG.DAT", "LOG.KEY"}) {
    struct stat st;
    ASSERT_EQ(lstat((dir_ + "/" + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
  }
  // Creating a new file on a link's name fails without touching the target.
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.Open(dir_ + "/LOG.KEY.tmp", OpenMode::kCreateNew, &file), EEXIST);
  EXPECT_EQ(Slurp("victim.txt"), "precious");
  LogFile f(fs_, errors_, dir_);
  ASSERT_TRUE(f.Open()) << errors_.text;
  EXPECT_EQ(f.RecordCount(), 1u);
}

// Two processes creating the files of an empty folder at once: one
// creates, the other is told the file exists or is in use; the file is
// never left empty or part-made.
TEST_F(PosixStorageTest, TwoProcessesCreatingAtOnce) {
  for (int round = 0; round < 40; ++round) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t kids[2];
    for (pid_t& kid : kids) {
      kid = fork();
      ASSERT_GE(kid, 0);
      if (kid == 0) {
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) < 0) _exit(9);
        ErrorState errors;
        PosixFileSystem fs;
        LogFile f(fs, errors, dir_);
        bool ok = f.Open();
        if (!ok && errors.code == err::kFileNotFound) ok = f.Create();
        if (ok) {
          f.buffer().date = 7;
          ok = f.Add();
          f.Close();
          _exit(ok ? 0 : 8);
        }
        _exit(errors.code == err::kFileExists || errors.code == err::kFileInUse ||
                      errors.code == err::kKeyMustBeRebuilt
                  ? 1
                  : 7);
      }
    }
    close(go[0]);
    close(go[1]);  // both start
    int codes = 0;
    for (pid_t kid : kids) {
      int status = 0;
      ASSERT_EQ(waitpid(kid, &status, 0), kid);
      ASSERT_TRUE(WIFEXITED(status));
      const int code = WEXITSTATUS(status);
      EXPECT_TRUE(code == 0 || code == 1) << "round " << round << " code " << code;
      codes += code == 0;
    }
    EXPECT_GE(codes, 1) << round;
    LogFile f(fs_, errors_, dir_);
    bool ok = f.Open();
    if (!ok && errors_.code == err::kKeyMustBeRebuilt) ok = f.Build();
    ASSERT_TRUE(ok) << "round " << round << ": " << errors_.text;
    EXPECT_EQ(f.RecordCount(), static_cast<uint32_t>(codes));
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string n = e.path().filename();
      EXPECT_TRUE(n == "LOG.DAT" || n == "LOG.KEY") << "left behind: " << n;
    }
  }
}

// Another process cuts the file while it is mapped: the read ends through
// the fatal path with a message naming the file, exit code 3.
TEST_F(PosixStorageTest, FileCutWhileMappedEndsThroughTheFatalPath) {
  {
    LogFile f(fs_, errors_, dir_);
    ASSERT_TRUE(f.Create());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.Add());
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LogFile f(fs_, errors_, dir_);
        if (!f.Open()) std::_Exit(5);
        if (truncate((dir_ + "/LOG.DAT").c_str(), 4096) != 0) std::_Exit(6);
        f.Get(2);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "READ LOG.DAT: THE FILE WAS CUT SHORT OR COULD NOT BE READ WHILE OPEN");
}

}  // namespace
}  // namespace billhour
