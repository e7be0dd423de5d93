// The extent: the data file records how many record numbers are in use, so
// that a file cut short or records zeroed inside it are damage, with or
// without a key file, while the zero space a killed batch leaves after it
// is not. Files of the first format, which had no extent, keep opening.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/crc32c.h"
#include "data/storage.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kSlot = 128;

uint32_t Load32(const std::string& d, size_t at) {
  uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}

class ExtentTest : public ::testing::Test {
 protected:
  // A file of n entries (dates 1..n). clean: closed, key written.
  void Make(int n, bool clean, bool batch = false) {
    fs_ = std::make_unique<MemFileSystem>();
    LogFile f(*fs_, errors_, "d");
    ASSERT_TRUE(f.Create());
    std::vector<LogRecord> rs;
    for (int i = 1; i <= n; ++i) {
      LogRecord r;
      r.date = i;
      r.id = "A";
      rs.push_back(r);
    }
    if (batch) {
      ASSERT_TRUE(f.AddBatch(rs));
    } else {
      for (const LogRecord& r : rs) {
        f.buffer() = r;
        ASSERT_TRUE(f.Add());
      }
    }
    if (clean) f.Close();
    auto image = fs_->CrashImage(MemFileSystem::CrashMode::kKeepAll);
    data_ = image->Contents("d/LOG.DAT");
    key_ = image->Contents("d/LOG.KEY");
  }
  // Opens (BUILD after 46) what `data` and `key` hold; the error state
  // tells the outcome.
  bool OpenAs(const std::string& data, const std::string* key,
              uint32_t* count = nullptr) {
    fs_ = std::make_unique<MemFileSystem>();
    fs_->SetContents("d/LOG.DAT", data);
    if (key != nullptr) fs_->SetContents("d/LOG.KEY", *key);
    LogFile f(*fs_, errors_, "d");
    bool ok = f.Open();
    if (!ok && errors_.code == err::kKeyMustBeRebuilt) ok = f.Build();
    if (ok && count != nullptr) *count = f.RecordCount();
    return ok;
  }

  std::unique_ptr<MemFileSystem> fs_;
  ErrorState errors_;
  std::string data_, key_;
};

TEST_F(ExtentTest, DamageInsideTheExtentIsRefusedWithOrWithoutTheKey) {
  // Records imported as one batch (no redo entry holds any of them), or
  // added one by one (the last two changes are in the redo entries too, and
  // opening puts them back).
  struct Case {
    const char* what;
    bool clean;
    bool keep_key;
    std::function<void(std::string&)> damage;
    bool batch = true;
  } kCases[] = {
      {"cut by one slot, key kept", true, true,
       [](std::string& d) { d.resize(kPage + 99 * kSlot); }},
      {"cut by one slot, key removed", true, false,
       [](std::string& d) { d.resize(kPage + 99 * kSlot); }},
      {"cut by one slot after a crash", false, true,
       [](std::string& d) { d.resize(kPage + 99 * kSlot); }},
      {"cut to the header page", true, false, [](std::string& d) { d.resize(kPage); }},
      {"single adds, cut by three slots", true, true,
       [](std::string& d) { d.resize(kPage + 97 * kSlot); }, false},
      {"single adds, cut by three slots after a crash", false, true,
       [](std::string& d) { d.resize(kPage + 97 * kSlot); }, false},
      {"32 slots zeroed, key removed", true, false,
       [](std::string& d) { std::memset(&d[kPage + 32 * kSlot], 0, 32 * kSlot); }},
      {"32 slots zeroed after a crash", false, true,
       [](std::string& d) { std::memset(&d[kPage + 32 * kSlot], 0, 32 * kSlot); }},
      // (The last two changes' slots are in the redo entries too.)
      {"slot 98 of 100 zeroed, key removed", true, false,
       [](std::string& d) { std::memset(&d[kPage + 97 * kSlot], 0, kSlot); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Make(100, c.clean, c.batch);
    std::string d = data_;
    c.damage(d);
    uint32_t count = 0;
    EXPECT_FALSE(OpenAs(d, c.keep_key ? &key_ : nullptr, &count)) << count;
    EXPECT_EQ(errors_.code, err::kDamaged);
    EXPECT_TRUE(fs_->Contents("d/LOG.DAT") == d) << "a damaged file was written";
    EXPECT_EQ(fs_->Exists("d/LOG.KEY"), c.keep_key);
  }
}

TEST_F(ExtentTest, ExtentIsOnDiskAfterEveryAddAndBatch) {
  // Not closed: the header's own extent is that of the last header write,
  // the redo entries carry it further. Cutting the spare zero space keeps
  // every record; cutting one slot more is damage.
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "single adds");
    Make(40, /*clean=*/false, batch);
    ASSERT_GT(data_.size(), kPage + 40 * kSlot);  // grown ahead
    uint32_t count = 0;
    EXPECT_TRUE(OpenAs(data_.substr(0, kPage + 40 * kSlot), &key_, &count))
        << errors_.text;
    EXPECT_EQ(count, 40u);
    EXPECT_FALSE(OpenAs(data_.substr(0, kPage + 37 * kSlot), &key_));
    EXPECT_EQ(errors_.code, err::kDamaged);
  }
}

TEST_F(ExtentTest, KilledBatchLeavesReusableSpaceOutsideTheExtent) {
  Make(3, /*clean=*/true);
  // A batch killed after it wrote and synced its slots, before the header
  // write that commits it: find that call on a copy, then crash there.
  std::unique_ptr<MemFileSystem> image;
  MemFileSystem base;
  base.SetContents("d/LOG.DAT", data_);
  base.SetContents("d/LOG.KEY", key_);
  uint64_t commit_call = 0;
  {
    MemFileSystem probe;
    probe.SetContents("d/LOG.DAT", data_);
    probe.SetContents("d/LOG.KEY", key_);
    LogFile f(probe, errors_, "d");
    ASSERT_TRUE(f.Open());
    const uint64_t start = probe.calls();
    std::vector<LogRecord> rs(500);
    ASSERT_TRUE(f.AddBatch(rs));
    // ... slot writes, sync, commit header write, its sync.
    commit_call = probe.calls() - 2 - start;
  }
  {
    LogFile f(base, errors_, "d");
    ASSERT_TRUE(f.Open());
    base.CrashAtCall(base.calls() + commit_call, MemFileSystem::CrashMode::kKeepAll);
    std::vector<LogRecord> rs(500);
    ASSERT_TRUE(f.AddBatch(rs));
    image = base.CrashImage();
  }
  ASSERT_NE(image, nullptr);
  const std::string killed = image->Contents("d/LOG.DAT");
  ASSERT_GE(killed.size(), kPage + 503 * kSlot);
  EXPECT_NE(Load32(killed, kPage + 3 * kSlot), 0u) << "the batch's slots were written";

  fs_ = std::move(image);
  LogFile f(*fs_, errors_, "d");
  bool ok = f.Open();
  if (!ok && errors_.code == err::kKeyMustBeRebuilt) ok = f.Build();
  ASSERT_TRUE(ok) << errors_.text;
  EXPECT_EQ(f.RecordCount(), 3u);
  f.buffer() = LogRecord();
  f.buffer().date = 9;
  ASSERT_TRUE(f.Add());
  EXPECT_EQ(f.Pointer(), 4u) << "the space after the extent is used again";
  f.Close();
  uint32_t count = 0;
  EXPECT_TRUE(OpenAs(fs_->Contents("d/LOG.DAT"), nullptr, &count)) << errors_.text;
  EXPECT_EQ(count, 4u);
}

// The first format: 64-byte header copies (checksum at 60), no extent,
// redo entries without one. Made from a current file of the same records.
std::string AsFirstFormat(const std::string& d) {
  std::string old = d;
  std::memset(&old[0], 0, kPage);
  for (size_t h : {size_t{0}}) {
    std::memcpy(&old[h], d.data(), 60);
    const uint32_t one = 1;
    std::memcpy(&old[h + 8], &one, 4);
    const uint32_t c = Crc32c(old.data() + h, 60);
    std::memcpy(&old[h + 60], &c, 4);
  }
  return old;
}

TEST_F(ExtentTest, FirstFormatFilesOpenAndGainTheirExtent) {
  Make(20, /*clean=*/true);
  // Take the header copy that counts (the higher sequence) as the model.
  std::string d = data_;
  uint64_t s0, s1;
  std::memcpy(&s0, d.data() + 24, 8);
  std::memcpy(&s1, d.data() + 512 + 24, 8);
  if (s1 > s0) std::memcpy(&d[0], d.data() + 512, 128);
  const std::string old = AsFirstFormat(d);

  struct Case {
    const char* what;
    bool keep_key;
    size_t cut_slots;  // slots cut off the end
    bool opens;
  } kCases[] = {
      {"with its key", true, 0, true},
      {"without its key", false, 0, true},
      {"cut short, with its key", true, 1, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string file = old.substr(0, kPage + (20 - c.cut_slots) * kSlot);
    uint32_t count = 0;
    EXPECT_EQ(OpenAs(file, c.keep_key ? &key_ : nullptr, &count), c.opens)
        << errors_.text;
    if (!c.opens) {
      EXPECT_EQ(errors_.code, err::kDamaged);
      EXPECT_TRUE(fs_->Contents("d/LOG.DAT") == file);
      continue;
    }
    EXPECT_EQ(count, 20u);
    // Now in the current format with its extent: a cut is found without
    // the key.
    const std::string now = fs_->Contents("d/LOG.DAT");
    EXPECT_TRUE(Load32(now, 8) == 2 || Load32(now, 512 + 8) == 2);
    EXPECT_FALSE(OpenAs(now.substr(0, kPage + 19 * kSlot), nullptr));
    EXPECT_EQ(errors_.code, err::kDamaged);
    EXPECT_TRUE(OpenAs(now, nullptr, &count)) << errors_.text;
    EXPECT_EQ(count, 20u);
  }
}

}  // namespace
}  // namespace billhour
