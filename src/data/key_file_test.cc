/*
 * Checks that an encoded key file parses back to the fields it was given, and that each kind of
 * damage is refused. Every case starts from one sample image and changes it. Where a case means to
 * reach a check other than the crc, it reseals the checksum first.
 */
#include "data/key_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "data/crc32c.h"

namespace billhour {
namespace {

// Three live records of five slots (2 and 4 deleted), two of one key.
std::vector<uint8_t> Sample(bool unique_keys = true) {
  const std::vector<KeyEntry> pairs = {{10, 1}, {unique_keys ? 20u : 10u, 3}, {30, 5}};
  // Kind 1, generation 7, identity 99, 5 slots and 3 live; bitmap 0b10101 sets bits 0, 2 and 4,
  // for records 1, 3 and 5.
  return EncodeKeyFile(1, 7, 99, 5, 3, pairs, {0b10101});
}

void Reseal(std::vector<uint8_t>& b) {
  const uint32_t c = Crc32c(b.data(), b.size() - 4);
  std::memcpy(b.data() + b.size() - 4, &c, 4);
}

TEST(KeyFileTest, RoundTrip) {
  KeyFileImage k;
  k.bytes = Sample();
  // The header of 48 bytes, 3 pairs of 12, one bitmap word and the crc come to 96 bytes.
  ASSERT_EQ(k.bytes.size(), 48u + 3 * 12 + 8 + 4);
  ASSERT_TRUE(ParseKeyFile(1, true, &k));
  EXPECT_EQ(k.generation, 7u);
  EXPECT_EQ(k.file_id, 99u);
  EXPECT_EQ(k.hw, 5u);
  EXPECT_EQ(k.live_count, 3u);
  ASSERT_EQ(k.entries, 3u);
  EXPECT_EQ(k.pairs()[2].key, 30u);
  EXPECT_EQ(k.pairs()[2].recno, 5u);
  EXPECT_EQ(k.live, std::vector<uint64_t>{0b10101});
}

TEST(KeyFileTest, UnsoundFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool reseal;
    uint32_t kind = 1;
    bool unique = true;
    bool sound = false;
  } kCases[] = {
      {"as written", [](auto&) {}, false, 1, true, true},
      {"other kind of record", [](auto&) {}, false, 2},
      {"magic", [](auto& b) { b[0] ^= 1; }, true},
      {"format", [](auto& b) { b[8] = 2; }, true},
      {"a pair's bit", [](auto& b) { b[48] ^= 1; }, false},
      {"cut by one byte", [](auto& b) { b.pop_back(); }, false},
      {"pairs out of order", [](auto& b) { std::swap(b[48], b[60]); }, true},
      {"a pair of a deleted record", [](auto& b) { b[48 + 8] = 2; }, true},
      {"live count off", [](auto& b) { b[36] = 4; }, true},
      {"a live bit past the slots", [](auto& b) { b[48 + 36] |= 0x40; }, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    KeyFileImage k;
    k.bytes = Sample();
    c.change(k.bytes);
    // Cases that are not resealed fall to the size or crc check. Resealed ones reach the later
    // checks. For example, record number 2 written at byte 56 names a record whose bit 1 is clear.
    if (c.reseal) Reseal(k.bytes);
    EXPECT_EQ(ParseKeyFile(c.kind, c.unique, &k), c.sound);
  }
  // Two records of one value: sound for a key that allows duplicates only.
  KeyFileImage k;
  k.bytes = Sample(false);
  EXPECT_TRUE(ParseKeyFile(1, false, &k));
  EXPECT_FALSE(ParseKeyFile(1, true, &k));
}

}  // namespace
}  // namespace billhour
