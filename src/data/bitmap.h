// Bitmaps of record numbers (bit i: slot i), as the engine keeps the live
// and the checked slots: one 64-bit word per 64 slots.
#ifndef BILLHOUR_DATA_BITMAP_H_
#define BILLHOUR_DATA_BITMAP_H_

#include <cstdint>
#include <vector>

namespace billhour {

// The first set bit at or after `from` among the first `n`; -1 when none.
inline int64_t NextSetBit(const std::vector<uint64_t>& bits, uint64_t from, uint64_t n) {
  if (from >= n) return -1;
  uint64_t w = from >> 6;
  uint64_t word = bits[w] & (~0ull << (from & 63));
  const uint64_t words = (n + 63) >> 6;
  for (;;) {
    if (word != 0) {
      uint64_t i = (w << 6) + static_cast<uint64_t>(__builtin_ctzll(word));
      return i < n ? static_cast<int64_t>(i) : -1;
    }
    if (++w >= words) return -1;
    word = bits[w];
  }
}

// The last set bit at or before `from`; -1 when none.
inline int64_t PrevSetBit(const std::vector<uint64_t>& bits, int64_t from) {
  if (from < 0) return -1;
  uint64_t w = static_cast<uint64_t>(from) >> 6;
  uint64_t word = bits[w];
  const int top = static_cast<int>(from & 63);
  if (top < 63) word &= (2ull << top) - 1;
  for (;;) {
    if (word != 0)
      return static_cast<int64_t>((w << 6) + 63 -
                                  static_cast<uint64_t>(__builtin_clzll(word)));
    if (w == 0) return -1;
    word = bits[--w];
  }
}

inline bool TestBit(const std::vector<uint64_t>& b, uint64_t i) {
  return (b[i >> 6] >> (i & 63)) & 1;
}
inline void SetBit(std::vector<uint64_t>& b, uint64_t i) {
  b[i >> 6] |= 1ull << (i & 63);
}
inline void ClearBit(std::vector<uint64_t>& b, uint64_t i) {
  b[i >> 6] &= ~(1ull << (i & 63));
}

}  // namespace billhour

#endif  // BILLHOUR_DATA_BITMAP_H_
