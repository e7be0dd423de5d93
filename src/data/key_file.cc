#include "data/key_file.h"

#include <cstring>

#include "data/bitmap.h"
#include "data/crc32c.h"
#include "data/data_format.h"

namespace billhour {
namespace {

using disk::Load;
using disk::Store;

// Format 1 had no summary; format 2 was never written.
constexpr uint32_t kKeyVersion = 3;
constexpr uint32_t kHasSummary = 1;
constexpr char kKeyMagic[8] = {'B', 'H', 'R', 'E', 'C', 'K', 'E', 'Y'};
constexpr uint64_t kKeyHeaderSize = 48;

}  // namespace

const KeyEntry* KeyFileImage::pairs() const {
  return reinterpret_cast<const KeyEntry*>(data() + kKeyHeaderSize);
}

std::vector<uint8_t> EncodeKeyFile(uint32_t kind, uint64_t generation,
                                   uint64_t file_id, uint32_t hw,
                                   uint32_t live_count,
                                   const std::vector<KeyEntry>& pairs,
                                   const std::vector<uint64_t>& live,
                                   const std::vector<int32_t>* amounts,
                                   const std::vector<uint8_t>* months) {
  const uint64_t words = (static_cast<uint64_t>(hw) + 63) / 64;
  const uint64_t n = pairs.size();
  const bool summary = amounts != nullptr && months != nullptr;
  const uint64_t summary_size = summary ? hw * 5ull : 0;
  std::vector<uint8_t> buf(kKeyHeaderSize + n * 12 + words * 8 + summary_size + 4, 0);
  uint8_t* p = buf.data();
  std::memcpy(p, kKeyMagic, 8);
  Store(p + 8, kKeyVersion);
  Store(p + 12, kind);
  Store(p + 16, generation);
  Store(p + 24, file_id);
  Store(p + 32, hw);
  Store(p + 36, live_count);
  Store(p + 40, static_cast<uint32_t>(n));
  Store(p + 44, summary ? kHasSummary : 0u);
  if (n > 0) std::memcpy(p + kKeyHeaderSize, pairs.data(), n * 12);
  if (words > 0) std::memcpy(p + kKeyHeaderSize + n * 12, live.data(), words * 8);
  if (summary && hw > 0) {
    uint8_t* q = p + kKeyHeaderSize + n * 12 + words * 8;
    std::memcpy(q, amounts->data(), hw * 4ull);
    std::memcpy(q + hw * 4ull, months->data(), hw);
  }
  Store(p + buf.size() - 4, Crc32c(p, buf.size() - 4));
  return buf;
}

bool ParseKeyFile(uint32_t kind, bool unique, KeyFileImage* k) {
  const uint64_t size = k->size();
  if (size < kKeyHeaderSize + 4 || size > kKeyFileMaxSize) return false;
  const uint8_t* p = k->data();
  if (std::memcmp(p, kKeyMagic, 8) != 0 || Load<uint32_t>(p + 8) != kKeyVersion ||
      Load<uint32_t>(p + 12) != kind)
    return false;
  k->generation = Load<uint64_t>(p + 16);
  k->file_id = Load<uint64_t>(p + 24);
  k->hw = Load<uint32_t>(p + 32);
  k->live_count = Load<uint32_t>(p + 36);
  k->entries = Load<uint32_t>(p + 40);
  const uint32_t flags = Load<uint32_t>(p + 44);
  if ((flags & ~kHasSummary) != 0) return false;
  k->has_summary = (flags & kHasSummary) != 0;
  const uint64_t words = (static_cast<uint64_t>(k->hw) + 63) / 64;
  const uint64_t summary_size = k->has_summary ? k->hw * 5ull : 0;
  if (size != kKeyHeaderSize + k->entries * 12ull + words * 8 + summary_size + 4)
    return false;
  if (Load<uint32_t>(p + size - 4) != Crc32c(p, size - 4)) return false;
  if (k->entries > k->live_count || k->live_count > k->hw) return false;
  k->live.assign(words, 0);
  if (words > 0)
    std::memcpy(k->live.data(), p + kKeyHeaderSize + k->entries * 12ull, words * 8);
  uint64_t counted = 0;
  for (uint64_t w : k->live) counted += static_cast<uint64_t>(__builtin_popcountll(w));
  if (counted != k->live_count ||
      (k->hw % 64 != 0 && words > 0 && (k->live.back() >> (k->hw % 64)) != 0))
    return false;
  if (k->has_summary) {
    const uint8_t* q = p + kKeyHeaderSize + k->entries * 12ull + words * 8;
    k->amounts.resize(k->hw);
    k->months.assign(q + k->hw * 4ull, q + k->hw * 5ull);
    if (k->hw > 0) std::memcpy(k->amounts.data(), q, k->hw * 4ull);
    // A month byte is 0..12, perhaps with the wide mark.
    bool bad = false;
    for (uint32_t i = 0; i < k->hw; ++i)
      bad |= (k->months[i] & ~kWideAmount) > 12;
    if (bad) return false;
  }
  // Every pair names a live record; pairs in order (unique values when the
  // key is unique). Checked without a branch per pair.
  const KeyEntry* pairs = k->pairs();
  const uint64_t* live = k->live.data();
  const uint32_t hw = k->hw;
  bool bad = false;
  for (uint32_t i = 0; i < k->entries; ++i) {
    const KeyEntry e = pairs[i];
    const uint32_t idx = e.recno - 1;  // recno 0 wraps past hw
    bad |= idx >= hw;
    bad |= ((live[(idx < hw ? idx : 0) >> 6] >> (idx & 63)) & 1) == 0;
    if (i > 0) {
      const KeyEntry d = pairs[i - 1];
      bad |= unique ? d.key >= e.key : !Less(d, e);
    }
  }
  if (bad) return false;
  return true;
}

bool IsOlderKeyFormat(const uint8_t* data, uint64_t size) {
  return size >= kKeyHeaderSize && std::memcmp(data, kKeyMagic, 8) == 0 &&
         Load<uint32_t>(data + 8) < kKeyVersion;
}

}  // namespace billhour
