// Damaged files: a clear error or a fatal storage error, never a crash, and
// never a write to the damaged file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/crc32c.h"
#include "data/storage.h"
#include "testing/mem_fs.h"
#include "testing/mem_fs_probe.h"

namespace billhour {
namespace {

// The fuzz target's entry over random inputs, so every build covers it.
TEST(StorageDamageTest, RandomDamageThroughTheFuzzEntry) {
  std::mt19937 rng(2024);
  int refused = 0, fatal = 0, opened = 0;
  for (int i = 0; i < 400; ++i) {
    std::vector<uint8_t> input(4 + rng() % 64);
    for (auto& b : input) b = static_cast<uint8_t>(rng());
    // Mostly damage the data file's header page and first slots.
    for (size_t m = 3; m + 3 < input.size(); m += 4) input[m + 1] &= 0x1F;
    ProbeResult r = ProbeDamagedFiles(input.data(), input.size());
    SCOPED_TRACE(i);
    EXPECT_TRUE(r.left_alone) << r.open_code << " " << r.fatal << " " << r.opened;
    EXPECT_TRUE(r.extent_ok) << r.open_code << " " << r.fatal << " " << r.records_read;
    if (!r.opened) {
      ++refused;
      EXPECT_TRUE(r.open_code == err::kDamaged || r.fatal.size() > 0) << r.open_code;
    }
    if (!r.fatal.empty()) {
      ++fatal;
      EXPECT_NE(r.fatal.find(".DAT: "), std::string::npos) << r.fatal;
    }
    if (r.opened && r.fatal.empty()) ++opened;
  }
  // The inputs reach all three outcomes.
  EXPECT_GT(refused, 10);
  EXPECT_GT(fatal, 3);
  EXPECT_GT(opened, 10);
}

// Inputs the fuzz target found.
TEST(StorageDamageTest, FuzzFindings) {
  struct Case {
    const char* what;
    std::vector<uint8_t> input;
    bool opened;
  } kCases[] = {
      // A deleted record's checksum broken in a cleanly closed file: the
      // program opens it (no operation reads that slot), every live record
      // reads whole, and check lists the slot.
      {"damaged tombstone", {0x00, 0x00, 0x13, 0x01, 0x13, 0xf8, 0x0a}, true},
      // A header (checksum made to fit) whose batch mark reaches into the
      // extent: refused before recovery zeroes committed records.
      {"batch mark inside the extent",
       {0xff, 0x90, 0xfc, 0x3a, 0x90, 0x04, 0xff, 0xff, 0xca}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ProbeResult r = ProbeDamagedFiles(c.input.data(), c.input.size());
    EXPECT_EQ(r.opened, c.opened) << r.open_code << " " << r.fatal;
    EXPECT_TRUE(r.left_alone);
    EXPECT_TRUE(r.extent_ok) << r.records_read;
  }
}

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalHandler([](const std::string& m) { throw FatalError(m); });
  }
  void TearDown() override { SetFatalHandler(nullptr); }

  // A file of three entries; `clean` closes it (key written).
  void Make(bool clean) {
    LogFile f(*fs_, errors_, "d");
    ASSERT_TRUE(f.Create());
    for (int i = 1; i <= 3; ++i) {
      f.buffer() = LogRecord();
      f.buffer().date = i;
      f.buffer().id = "A";
      ASSERT_TRUE(f.Add());
    }
    if (clean) f.Close();
    auto image = fs_->CrashImage(MemFileSystem::CrashMode::kKeepAll);
    data_ = image->Contents("d/LOG.DAT");
    key_ = image->Contents("d/LOG.KEY");
    fs_->SetContents("d/LOG.DAT", data_);
    fs_->SetContents("d/LOG.KEY", key_);
  }
  void SetData(const std::string& d) {
    data_ = d;
    fs_->SetContents("d/LOG.DAT", d);
  }
  static void FixSlot(std::string& d, size_t slot) {
    const size_t at = 4096 + slot * 128;
    uint32_t c = Crc32c(d.data() + at + 4, 124);
    std::memcpy(&d[at], &c, 4);
  }

  std::unique_ptr<MemFileSystem> fs_ = std::make_unique<MemFileSystem>();
  ErrorState errors_;
  std::string data_, key_;
};

TEST_F(DamageTest, RefusedAtOpen) {
  struct Case {
    const char* what;
    bool clean;
    std::function<void(std::string&)> damage;
  } kCases[] = {
      {"cut inside the header page", true, [](std::string& d) { d.resize(100); }},
      {"empty file", true, [](std::string& d) { d.clear(); }},
      {"both header copies", false,
       [](std::string& d) {
         d[8] ^= 1;
         d[512 + 8] ^= 1;
       }},
      // (Slots 1 and 2 are in the redo entries: a crash may tear them.)
      {"slot checksum, found by BUILD", false, [](std::string& d) { d[4096 + 40] ^= 4; }},
      {"slot number, checksum fitted", false,
       [](std::string& d) {
         d[4096 + 8] = 9;
         FixSlot(d, 0);
       }},
      {"cut inside a slot", true, [](std::string& d) { d.resize(d.size() - 5); }},
      {"slot state, checksum fitted", false,
       [](std::string& d) {
         d[4096 + 4] = 7;
         FixSlot(d, 0);
       }},
      {"a client file's kind in both header copies", true,
       [](std::string& d) {
         for (size_t h : {0, 512}) {
           d[h + 12] = 2;
           uint32_t c = Crc32c(d.data() + h, 60);
           std::memcpy(&d[h + 60], &c, 4);
         }
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs_ = std::make_unique<MemFileSystem>();
    Make(c.clean);
    std::string d = data_;
    c.damage(d);
    SetData(d);
    LogFile f(*fs_, errors_, "d");
    bool ok = f.Open();
    if (!ok && errors_.code == 46) ok = f.Build();
    EXPECT_FALSE(ok);
    EXPECT_EQ(errors_.code, err::kDamaged);
    EXPECT_EQ(errors_.text, "FILE DAMAGED");
    f.Close();
    EXPECT_EQ(fs_->Contents("d/LOG.DAT"), d);
  }
}

TEST_F(DamageTest, MetWhileReadingEndsTheProgram) {
  Make(true);
  std::string d = data_;
  d[4096 + 50] ^= 1;  // record 1
  SetData(d);
  LogFile f(*fs_, errors_, "d");
  ASSERT_TRUE(f.Open()) << errors_.text;  // slots are checked when read
  EXPECT_TRUE(f.Get(2));
  try {
    f.Get(1);
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "GET LOG.DAT: FILE DAMAGED AT RECORD 1 (CHECKSUM)");
  }
  f.Close();
  EXPECT_EQ(fs_->Contents("d/LOG.DAT"), d);
}

TEST_F(DamageTest, KeyThatDisagreesWithTheData) {
  Make(true);
  // Change record 1's date with a fitting checksum: the key says date 1.
  std::string d = data_;
  d[4096 + 16] = 9;
  FixSlot(d, 0);
  SetData(d);
  LogFile f(*fs_, errors_, "d");
  ASSERT_TRUE(f.Open());
  f.SetKeyOrder();
  try {
    f.Next();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "NEXT LOG.DAT: KEY DOES NOT MATCH DATA AT RECORD 1");
  }
}

TEST_F(DamageTest, DamagedKeyIsRebuilt) {
  Make(true);
  for (size_t at : {size_t{0}, size_t{20}, key_.size() / 2, key_.size() - 1}) {
    std::string k = key_;
    k[at] ^= 0x10;
    fs_->SetContents("d/LOG.KEY", k);
    LogFile f(*fs_, errors_, "d");
    EXPECT_FALSE(f.Open());
    EXPECT_EQ(errors_.code, 46);
    EXPECT_TRUE(f.Build());
    EXPECT_EQ(f.RecordCount(), 3u);
  }
}

}  // namespace
}  // namespace billhour
