/*
 * Checks OrderedIndex against a std::set kept in step with it under a fixed-seed random run of
 * inserts, erases and bound queries, and then checks a bulk Assign followed by an insert.
 */
#include "data/ordered_index.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace billhour {
namespace {

struct Ord {
  // Same order as the index, so walking the set gives the expected sequence.
  bool operator()(const KeyEntry& a, const KeyEntry& b) const { return Less(a, b); }
};

// Inserts and erases enough pairs to split and merge blocks, checking
// order, bounds and steps against std::set.
TEST(OrderedIndexTest, MatchesASortedSet) {
  std::mt19937 rng(7);
  OrderedIndex index;
  std::set<KeyEntry, Ord> model;
  auto check = [&] {
    ASSERT_EQ(index.size(), model.size());
    std::vector<KeyEntry> got;
    index.CopyTo(&got);
    ASSERT_EQ(got.size(), model.size());
    size_t i = 0;
    for (const KeyEntry& e : model) {
      // Values are copied out first because the assertion macros take references and KeyEntry's
      // fields are packed.
      const uint64_t got_key = got[i].key, want_key = e.key;
      const uint32_t got_recno = got[i].recno, want_recno = e.recno;
      ASSERT_EQ(got_key, want_key);
      ASSERT_EQ(got_recno, want_recno);
      ++i;
    }
    // Walk both ways.
    size_t n = 0;
    for (auto p = index.First(); p.valid(); p = index.Next(p)) ++n;
    ASSERT_EQ(n, model.size());
    n = 0;
    for (auto p = index.Last(); p.valid(); p = index.Prev(p)) ++n;
    ASSERT_EQ(n, model.size());
  };
  for (int round = 0; round < 40000; ++round) {
    // At most 300 × 200 distinct pairs, with inserts twice as likely as erases, so blocks pass
    // 1024 pairs and split, and erases cause merges.
    KeyEntry e{rng() % 300, 1 + rng() % 200};
    if (rng() % 3 != 0) {
      // Only pairs new to the set are inserted, because Insert would add a second copy of a pair.
      if (model.insert(e).second) index.Insert(e);
    } else {
      EXPECT_EQ(index.Erase(e), model.erase(e) == 1);
    }
    if (round % 5000 == 0) check();
    // Bounds at a random point.
    KeyBound b{rng() % 310, static_cast<int64_t>(rng() % 203) - 1};
    auto lb = index.LowerBound(b);
    // No stored pair has record number 0, so clamping -1 to 0 gives the same set lower_bound.
    const KeyEntry probe{b.key, static_cast<uint32_t>(b.recno < 0 ? 0 : b.recno)};
    auto it = model.lower_bound(probe);
    ASSERT_EQ(lb.valid(), it != model.end());
    if (lb.valid()) {
      const uint32_t got_recno = index.At(lb).recno, want_recno = it->recno;
      ASSERT_EQ(got_recno, want_recno);
    }
    auto la = index.LastAtOrBelow(b);
    // A bound with record number -1 lies strictly between pairs, so the last pair at or below it
    // is the one before lower_bound.
    auto up = b.recno < 0 ? model.lower_bound(probe) : model.upper_bound(probe);
    const KeyEntry* want = up == model.begin() ? nullptr : &*std::prev(up);
    ASSERT_EQ(la.valid(), want != nullptr);
    if (want) {
      const uint64_t got_key = index.At(la).key, want_key = want->key;
      const uint32_t got_recno = index.At(la).recno, want_recno = want->recno;
      ASSERT_EQ(got_key, want_key);
      ASSERT_EQ(got_recno, want_recno);
    }
  }
  check();
  // Erase everything.
  for (const KeyEntry& e : std::vector<KeyEntry>(model.begin(), model.end()))
    ASSERT_TRUE(index.Erase(e));
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.First().valid());
}

TEST(OrderedIndexTest, LargeAssignThenChanges) {
  std::vector<KeyEntry> v;
  // Key i/3 with record i+1 places key 1000 on records 3001 to 3003.
  for (uint32_t i = 0; i < 5000; ++i) v.push_back({i / 3, i + 1});
  OrderedIndex index;
  index.Assign(v.data(), v.size());
  EXPECT_EQ(index.size(), 5000u);
  auto p = index.FindKey(1000);
  ASSERT_TRUE(p.valid());
  EXPECT_EQ(index.At(p).recno, 3001u);
  const uint64_t before = index.version();
  // This sorts before record 3001, so the next FindKey must return it.
  index.Insert({1000, 1});
  EXPECT_NE(index.version(), before);
  p = index.FindKey(1000);
  EXPECT_EQ(index.At(p).recno, 1u);
  // 5000 pairs fill five blocks, which this allows at 16 bytes a pair.
  EXPECT_LE(index.MemoryBytes(), 5001u * 16u);
}

}  // namespace
}  // namespace billhour
