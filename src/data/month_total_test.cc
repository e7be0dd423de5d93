// The month and date-range totals kept beside the key give, bit for bit,
// what a pass over the whole file in record-number order adds up, through every change,
// clean close and reopen, crash and rebuild.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "data/record_codec.h"
#include "data/storage.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

// The pass the month total stands for: every record in record-number
// order, its amount added as a double when its date is in the month.
void PlainPass(LogFile& log, int month, double* total, uint32_t* last) {
  *total = 0;
  *last = 0;
  log.SetRecordOrder();
  while (!log.Eof()) {
    if (!log.Next()) break;
    const int m = MonthOf(log.buffer().date);
    if (m == 0 || m != month) continue;
    *total += log.buffer().amount.ToDouble();
    *last = log.Pointer();
  }
}

// The same for the records with a key entry whose date is in [from, to].
void PlainRangePass(LogFile& log, int32_t from, int32_t to, double* total,
                    uint32_t* last) {
  *total = 0;
  *last = 0;
  log.SetRecordOrder();
  while (!log.Eof()) {
    if (!log.Next()) break;
    const LogRecord& r = log.buffer();
    if ((r.date == 0 && r.id.IsBlank()) || r.date < from || r.date > to) continue;
    *total += r.amount.ToDouble();
    *last = log.Pointer();
  }
}

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

class MonthTotalTest : public ::testing::Test {
 protected:
  MonthTotalTest() { Reopen(); }

  void Reopen() {
    log_.reset();
    log_ = std::make_unique<LogFile>(*fs_, errors_, "d");
    if (!log_->Open()) {
      if (errors_.code == err::kFileNotFound) {
        ASSERT_TRUE(log_->Create());
      } else {
        ASSERT_EQ(errors_.code, err::kKeyMustBeRebuilt);
        ASSERT_TRUE(log_->Build());
      }
    }
  }

  // Every month against the plain pass.
  void ExpectSameTotals(const char* when) {
    SCOPED_TRACE(when);
    for (int month = 1; month <= 12; ++month) {
      double kept = -1, plain = -2;
      uint32_t kept_last = 99, plain_last = 98;
      ASSERT_TRUE(log_->MonthTotal(month, &kept, &kept_last)) << month;
      PlainPass(*log_, month, &plain, &plain_last);
      EXPECT_EQ(Bits(kept), Bits(plain)) << "month " << month << ": " << kept
                                         << " against " << plain;
      EXPECT_EQ(kept_last, plain_last) << "month " << month;
    }
    // Date ranges: a month, a year, everything, an empty one, one that
    // takes in the undated.
    const int32_t ranges[][2] = {
        {DayFromCivil(1995, 3, 1), DayFromCivil(1995, 3, 31)},
        {DayFromCivil(1993, 1, 1), DayFromCivil(1993, 12, 31)},
        {kFirstValidDay, kLastValidDay},
        {DayFromCivil(1995, 3, 31), DayFromCivil(1995, 3, 1)},
        {-60000, 200000},
    };
    for (const auto& range : ranges) {
      LogRecord low, high;
      ClearRecord(low, -1);
      ClearRecord(high, 1);
      low.date = range[0];
      high.date = range[1];
      double kept = -1, plain = -2;
      uint32_t kept_last = 99, plain_last = 98;
      ASSERT_TRUE(log_->KeyRangeTotal(low, high, &kept, &kept_last));
      PlainRangePass(*log_, range[0], range[1], &plain, &plain_last);
      EXPECT_EQ(Bits(kept), Bits(plain)) << range[0] << ".." << range[1];
      EXPECT_EQ(kept_last, plain_last) << range[0] << ".." << range[1];
    }
  }

  LogRecord Random() {
    LogRecord r;
    switch (rng_() % 8) {
      case 0:
        r.date = 0;  // undated: month 0
        break;
      case 1:
        r.date = static_cast<int32_t>(rng_() % 200000) - 50000;  // mostly invalid
        break;
      default:
        r.date = DayFromCivil(1990 + static_cast<int>(rng_() % 12),
                              1 + static_cast<int>(rng_() % 12),
                              1 + static_cast<int>(rng_() % 28));
    }
    r.id = (rng_() % 5 == 0) ? "" : "C1";
    // Amounts of every size and sign, sums that round in binary.
    const int64_t kinds[] = {1, 10, 33, 100000, 999999999};
    const int64_t most = kinds[rng_() % 5];
    int64_t a = static_cast<int64_t>(rng_() % static_cast<uint64_t>(most + 1));
    if (rng_() % 4 == 0) a = -a;
    r.amount = Amount::FromScaled(a);
    r.activity = "WORK";
    return r;
  }

  // Reads a random live record and makes it current.
  bool PickLive() {
    const uint32_t extent = log_->Extent();
    for (int tries = 0; tries < 20 && extent > 0; ++tries)
      if (log_->Get(1 + static_cast<uint32_t>(rng_() % extent))) return true;
    return false;
  }

  std::unique_ptr<MemFileSystem> fs_ = std::make_unique<MemFileSystem>();
  ErrorState errors_;
  std::unique_ptr<LogFile> log_;
  std::mt19937_64 rng_{11};
};

TEST_F(MonthTotalTest, SameAsThePlainPassThroughChangesReopenAndRebuild) {
  for (int round = 0; round < 6; ++round) {
    std::vector<LogRecord> batch(300 + rng_() % 300);
    for (LogRecord& r : batch) r = Random();
    ASSERT_TRUE(log_->AddBatch(batch));
    ExpectSameTotals("after a batch");
    for (int op = 0; op < 200; ++op) {
      switch (rng_() % 4) {
        case 0:
        case 1:
          log_->buffer() = Random();
          ASSERT_TRUE(log_->Add());
          break;
        case 2:
          if (PickLive()) {
            const LogRecord was = log_->buffer();
            log_->buffer() = Random();
            if (rng_() % 2) log_->buffer().date = was.date;  // amount only
            ASSERT_TRUE(log_->Put());
          }
          break;
        case 3:
          if (PickLive()) ASSERT_TRUE(log_->Delete());
          break;
      }
    }
    ExpectSameTotals("after changes");
    if (round % 2 == 0) {
      log_->Close();  // clean: the key file carries the totals
      Reopen();
      ExpectSameTotals("reopened from the key file");
    } else {
      // A crash after the changes: the key is rebuilt from the records.
      auto image = fs_->CrashImage(MemFileSystem::CrashMode::kKeepAll);
      log_.reset();
      fs_ = std::move(image);
      Reopen();
      ExpectSameTotals("rebuilt after a crash");
    }
  }
}

TEST_F(MonthTotalTest, AnAmountTooWideToKeepSendsTheCallerToTheRecords) {
  LogRecord r = Random();
  r.date = DayFromCivil(1995, 3, 4);
  r.amount = Amount::FromScaled(int64_t{1} << 40);
  log_->buffer() = r;
  ASSERT_TRUE(log_->Add());
  double total = 0;
  uint32_t last = 0;
  EXPECT_FALSE(log_->MonthTotal(3, &total, &last));
  EXPECT_TRUE(log_->MonthTotal(4, &total, &last));
  log_->Close();
  Reopen();
  EXPECT_FALSE(log_->MonthTotal(3, &total, &last));
  ASSERT_TRUE(log_->Get(1));
  log_->buffer().amount = Amount::FromScaled(5);
  ASSERT_TRUE(log_->Put());
  ASSERT_TRUE(log_->MonthTotal(3, &total, &last));
  EXPECT_EQ(total, 0.05);
  EXPECT_EQ(last, 1u);
}

TEST_F(MonthTotalTest, AKeyFileWithoutTheTotalsIsRebuilt) {
  log_->buffer() = Random();
  log_->buffer().date = DayFromCivil(1995, 3, 4);
  log_->buffer().amount = Amount::FromScaled(125);
  ASSERT_TRUE(log_->Add());
  log_->Close();
  // The key file of the earlier format: version 1, no totals.
  std::string key = fs_->Contents("d/LOG.KEY");
  ASSERT_GE(key.size(), 48u);
  key[8] = 1;
  fs_->SetContents("d/LOG.KEY", key);
  log_ = std::make_unique<LogFile>(*fs_, errors_, "d");
  EXPECT_FALSE(log_->Open());
  EXPECT_EQ(errors_.code, err::kKeyMustBeRebuilt);
  ASSERT_TRUE(log_->Build());
  double total = 0;
  uint32_t last = 0;
  ASSERT_TRUE(log_->MonthTotal(3, &total, &last));
  EXPECT_EQ(total, 1.25);
}

TEST(MonthTotalClientTest, TheClientFileKeepsNoTotals) {
  MemFileSystem fs;
  ErrorState errors;
  ClientFile cli(fs, errors, "d");
  ASSERT_TRUE(cli.Create());
  double total = 0;
  uint32_t last = 0;
  EXPECT_FALSE(cli.MonthTotal(1, &total, &last));
}

}  // namespace
}  // namespace billhour
