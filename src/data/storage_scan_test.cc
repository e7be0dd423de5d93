// Record-order passes over files of more than one map chunk (8192 slots):
// deleted records skipped at chunk edges, changes and a switch to key order
// in the middle of a pass, and damage met by a pass over slots around it
// that were already read.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/storage.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Recnos = std::vector<uint32_t>;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalHandler([](const std::string& m) { throw FatalError(m); });
  }
  void TearDown() override { SetFatalHandler(nullptr); }

  // n entries; entry i (from 1) has date 100000 - i, so key order is the
  // reverse of record order, and its number as its activity.
  static void Make(LogFile& f, uint32_t n) {
    std::vector<LogRecord> v(n);
    for (uint32_t i = 0; i < n; ++i) {
      v[i].date = static_cast<int32_t>(100000 - (i + 1));
      v[i].id = "A";
      v[i].activity = std::to_string(i + 1);
    }
    ASSERT_TRUE(f.Create());
    ASSERT_TRUE(f.AddBatch(v));
  }

  // The buffer holds the record the pointer names.
  static void ExpectBufferOfPointer(const LogFile& f) {
    EXPECT_EQ(f.buffer().activity.Trimmed(), std::to_string(f.Pointer()));
  }

  static Recnos Forward(LogFile& f) {
    Recnos out;
    while (!f.Eof()) {
      EXPECT_TRUE(f.Next());
      ExpectBufferOfPointer(f);
      out.push_back(f.Pointer());
    }
    return out;
  }
  static Recnos Backward(LogFile& f) {
    Recnos out;
    while (!f.Bof()) {
      EXPECT_TRUE(f.Previous());
      ExpectBufferOfPointer(f);
      out.push_back(f.Pointer());
    }
    return out;
  }

  static void Remove(LogFile& f, uint32_t recno) {
    ASSERT_TRUE(f.Get(recno));
    ASSERT_TRUE(f.Delete());
  }

  MemFileSystem fs_;
  ErrorState errors_;
};

TEST_F(ScanTest, PassesOverManyChunksSkipDeletedRecords) {
  const uint32_t n = 20000;
  LogFile f(fs_, errors_, "d");
  Make(f, n);
  const Recnos gone = {1, 8191, 8192, 8193, 16384, 16385, n};
  for (uint32_t r : gone) Remove(f, r);
  Recnos want;
  for (uint32_t r = 1; r <= n; ++r)
    if (std::find(gone.begin(), gone.end(), r) == gone.end()) want.push_back(r);
  const Recnos back(want.rbegin(), want.rend());

  for (int pass = 0; pass < 2; ++pass) {  // the second pass over checked slots
    SCOPED_TRACE(pass);
    f.SetRecordOrder();
    EXPECT_EQ(Forward(f), want);
    EXPECT_FALSE(f.Next());
    EXPECT_EQ(errors_.code, err::kRecordNotAvailable);
    f.SetRecordOrder();
    EXPECT_EQ(Backward(f), back);
    EXPECT_FALSE(f.Previous());
    EXPECT_EQ(errors_.code, err::kRecordNotAvailable);
  }

  // Turning round at the deleted records on a chunk edge.
  f.SetRecordOrder();
  f.Skip(8188);  // past 2..8189
  Recnos steps;
  const auto step = [&](bool fwd) {
    EXPECT_TRUE(fwd ? f.Next() : f.Previous());
    ExpectBufferOfPointer(f);
    steps.push_back(f.Pointer());
  };
  step(true);
  step(true);
  step(false);
  step(false);
  step(true);
  step(true);
  step(true);
  EXPECT_EQ(steps, (Recnos{8190, 8194, 8190, 8189, 8190, 8194, 8195}));
  EXPECT_FALSE(f.Bof());
  EXPECT_FALSE(f.Eof());
}

TEST_F(ScanTest, ChangesAndKeyOrderInTheMiddleOfAPass) {
  const uint32_t n = 9000;
  LogFile f(fs_, errors_, "d");
  Make(f, n);
  f.SetRecordOrder();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(f.Next());
  ASSERT_EQ(f.Pointer(), 100u);

  // Changes ahead of the pass and behind it, and an addition.
  Remove(f, 150);
  Remove(f, 99);
  ASSERT_TRUE(f.Get(8500));
  f.buffer().activity = "8500";
  f.buffer().hours = Hours::FromScaled(77);
  ASSERT_TRUE(f.Put());
  f.buffer() = LogRecord();
  f.buffer().date = 5;
  f.buffer().id = "B";
  f.buffer().activity = std::to_string(n + 1);
  ASSERT_TRUE(f.Add());

  ASSERT_TRUE(f.Next());  // the pass goes on from where it was
  EXPECT_EQ(f.Pointer(), 101u);
  ASSERT_TRUE(f.Previous());
  EXPECT_EQ(f.Pointer(), 100u);
  ASSERT_TRUE(f.Previous());
  EXPECT_EQ(f.Pointer(), 98u);
  Recnos rest = Forward(f);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.front(), 99u + 1);
  EXPECT_EQ(rest.back(), n + 1);
  EXPECT_EQ(rest.size(), n + 1 - 99 - 1);  // 100..n+1 without 150
  EXPECT_EQ(std::find(rest.begin(), rest.end(), 150u), rest.end());
  ASSERT_TRUE(f.Get(8500));
  EXPECT_EQ(f.buffer().hours.scaled(), 77);

  // Key order from the middle of a pass: lowest date first.
  f.SetRecordOrder();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.Next());
  f.SetKeyOrder();
  ASSERT_TRUE(f.Next());
  EXPECT_EQ(f.Pointer(), n + 1);
  ASSERT_TRUE(f.Next());
  EXPECT_EQ(f.Pointer(), n);
  f.SetRecordOrder();
  ASSERT_TRUE(f.Next());
  EXPECT_EQ(f.Pointer(), 1u);
}

TEST_F(ScanTest, DamageIsMetByAPassOverCheckedSlotsAroundIt) {
  const uint32_t n = 10000;
  {
    LogFile f(fs_, errors_, "d");
    Make(f, n);
    f.Close();
  }
  struct Case {
    uint32_t recno;
    bool forward;
  } kCases[] = {{500, true}, {500, false}, {8193, true}, {8192, false}, {n, true}};
  const std::string clean = fs_.Contents("d/LOG.DAT");
  const std::string key = fs_.Contents("d/LOG.KEY");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.recno);
    SCOPED_TRACE(c.forward);
    std::string d = clean;
    d[4096 + (c.recno - 1) * 128 + 60] ^= 1;
    fs_.SetContents("d/LOG.DAT", d);
    fs_.SetContents("d/LOG.KEY", key);
    LogFile f(fs_, errors_, "d");
    ASSERT_TRUE(f.Open()) << errors_.text;
    // Check the slots on both sides of the damaged one first.
    for (uint32_t r = c.recno > 40 ? c.recno - 40 : 1; r <= c.recno + 40 && r <= n; ++r) {
      if (r != c.recno) {
        ASSERT_TRUE(f.Get(r));
      }
    }
    f.SetRecordOrder();
    uint32_t last = 0;
    try {
      while (c.forward ? f.Next() : f.Previous()) last = f.Pointer();
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string(c.forward ? "NEXT" : "PREVIOUS") +
                    " LOG.DAT: FILE DAMAGED AT RECORD " + std::to_string(c.recno) +
                    " (CHECKSUM)");
    }
    EXPECT_EQ(last, c.forward ? c.recno - 1 : c.recno + 1);
    f.Close();
    EXPECT_EQ(fs_.Contents("d/LOG.DAT"), d);
  }
}

}  // namespace
}  // namespace billhour
