// The real file layer: locking, growth of a mapped file, reopening.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/file_system.h"
#include "data/storage.h"

namespace billhour {
namespace {

class PosixStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (std::filesystem::exists("/var/tmp") ? "/var/tmp" : "/tmp") +
           std::string("/billhour-posix-XXXXXX");
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Slurp(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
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

}  // namespace
}  // namespace billhour
