/*
 * Writes and checks the byte image of a key file. EncodeKeyFile lays out the 48-byte header, the
 * sorted pairs, the live bitmap and a trailing crc32c. ParseKeyFile takes a whole image already in
 * KeyFileImage::bytes, checks its parts against one another, and fills in the header fields, a
 * copy of the bitmap and an in-place view of the pairs. Both work from one size: 48 + 12 per pair
 * + 8 per 64 slots + 4.
 */
#include "data/key_file.h"

#include <cstring>

#include "data/bitmap.h"
#include "data/crc32c.h"
#include "data/data_format.h"

namespace billhour {
namespace {

using disk::Load;
using disk::Store;

constexpr uint32_t kKeyVersion = 1;
constexpr char kKeyMagic[8] = {'B', 'H', 'R', 'E', 'C', 'K', 'E', 'Y'};
constexpr uint64_t kKeyHeaderSize = 48;

}  // namespace

const KeyEntry* KeyFileImage::pairs() const {
  // The pairs are read in place, so the pointer holds only while bytes is unchanged, and `entries`
  // pairs lie there only once ParseKeyFile has accepted the image.
  return reinterpret_cast<const KeyEntry*>(bytes.data() + kKeyHeaderSize);
}

std::vector<uint8_t> EncodeKeyFile(uint32_t kind, uint64_t generation,
                                   uint64_t file_id, uint32_t hw,
                                   uint32_t live_count,
                                   const std::vector<KeyEntry>& pairs,
                                   const std::vector<uint64_t>& live) {
  // Rounds the slots up to whole words: hw 5 or 64 gives 1 word, hw 65 gives 2, and hw 0 gives
  // none.
  const uint64_t words = (static_cast<uint64_t>(hw) + 63) / 64;
  const uint64_t n = pairs.size();
  std::vector<uint8_t> buf(kKeyHeaderSize + n * 12 + words * 8 + 4, 0);
  uint8_t* p = buf.data();
  std::memcpy(p, kKeyMagic, 8);
  Store(p + 8, kKeyVersion);
  Store(p + 12, kind);
  Store(p + 16, generation);
  Store(p + 24, file_id);
  Store(p + 32, hw);
  Store(p + 36, live_count);
  Store(p + 40, static_cast<uint32_t>(n));
  if (n > 0) std::memcpy(p + kKeyHeaderSize, pairs.data(), n * 12);
  if (words > 0) std::memcpy(p + kKeyHeaderSize + n * 12, live.data(), words * 8);
  Store(p + buf.size() - 4, Crc32c(p, buf.size() - 4));
  return buf;
}

bool ParseKeyFile(uint32_t kind, bool unique, KeyFileImage* k) {
  const uint64_t size = k->bytes.size();
  if (size < kKeyHeaderSize + 4 || size > kKeyFileMaxSize) return false;
  const uint8_t* p = k->bytes.data();
  if (std::memcmp(p, kKeyMagic, 8) != 0 || Load<uint32_t>(p + 8) != kKeyVersion ||
      Load<uint32_t>(p + 12) != kind)
    return false;
  k->generation = Load<uint64_t>(p + 16);
  k->file_id = Load<uint64_t>(p + 24);
  k->hw = Load<uint32_t>(p + 32);
  k->live_count = Load<uint32_t>(p + 36);
  k->entries = Load<uint32_t>(p + 40);
  const uint64_t words = (static_cast<uint64_t>(k->hw) + 63) / 64;
  // The size must match what the header counts promise, so a cut or padded file fails before the
  // checksum; the 64-bit multiply keeps a large entry count from wrapping.
  if (size != kKeyHeaderSize + k->entries * 12ull + words * 8 + 4) return false;
  if (Load<uint32_t>(p + size - 4) != Crc32c(p, size - 4)) return false;
  // There is at most one pair per live record and no more live records than slots.
  if (k->entries > k->live_count || k->live_count > k->hw) return false;
  k->live.assign(words, 0);
  if (words > 0)
    std::memcpy(k->live.data(), p + kKeyHeaderSize + k->entries * 12ull, words * 8);
  uint64_t counted = 0;
  for (uint64_t w : k->live) counted += static_cast<uint64_t>(__builtin_popcountll(w));
  // Record r's bit is bit r-1. With hw 5 and bitmap 0b10101, records 1, 3 and 5 are live, and any
  // set bit from bit 5 up in the last word fails.
  if (counted != k->live_count ||
      (k->hw % 64 != 0 && words > 0 && (k->live.back() >> (k->hw % 64)) != 0))
    return false;
  const KeyEntry* pairs = k->pairs();
  for (uint32_t i = 0; i < k->entries; ++i) {
    const KeyEntry e = pairs[i];
    if (e.recno == 0 || e.recno > k->hw || !TestBit(k->live, e.recno - 1) ||
        (i > 0 && !Less(pairs[i - 1], e)) ||
        (unique && i > 0 && pairs[i - 1].key == e.key))
      return false;
  }
  return true;
}

}  // namespace billhour
