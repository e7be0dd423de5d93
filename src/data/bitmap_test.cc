/*
 * Checks the bitmap search helpers against a three-word bitmap, searching forward and backward
 * across word boundaries and past the end.
 */
#include "data/bitmap.h"

#include <gtest/gtest.h>

namespace billhour {
namespace {

TEST(BitmapTest, FindsSetBitsBothWays) {
  std::vector<uint64_t> b(3, 0);
  // Bits 0, 63, 64 and 130 stay set once 5 is cleared, so 63/64 straddles a word boundary.
  for (uint64_t i : {0, 5, 63, 64, 130}) SetBit(b, i);
  ClearBit(b, 5);
  struct Case {
    uint64_t from;
    uint64_t n;
    int64_t next;
    int64_t prev;  // PrevSetBit(from)
  } kCases[] = {
      {0, 192, 0, 0},     {1, 192, 63, 0},     {63, 192, 63, 63},
      {65, 192, 130, 64}, {131, 192, -1, 130}, {64, 130, 64, 64},
      {65, 130, -1, 64},  {191, 192, -1, 130}, {200, 192, -1, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(NextSetBit(b, c.from, c.n), c.next);
    // PrevSetBit takes no bit count and indexes the word holding `from`, so only starts inside the
    // 192 bits are tried.
    if (c.from < 192) EXPECT_EQ(PrevSetBit(b, static_cast<int64_t>(c.from)), c.prev);
  }
  EXPECT_EQ(PrevSetBit(b, -1), -1);
  EXPECT_TRUE(TestBit(b, 64));
  EXPECT_FALSE(TestBit(b, 5));
}

}  // namespace
}  // namespace billhour
