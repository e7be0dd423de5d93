/*
 * Drives MapBudget over whole chunks in order, using a File that only logs its Advise calls. It
 * then checks how many chunks were held at once and what budget results.
 */
#include "data/map_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace billhour {
namespace {

// Records what it is told to map and give back, by chunk.
class AdviceLog : public File {
 public:
  int ReadAt(uint64_t, void*, size_t, size_t*) override { return 0; }
  int WriteAt(uint64_t, const void*, size_t, size_t*) override { return 0; }
  int Sync() override { return 0; }
  int Size(uint64_t*) override { return 0; }
  int Allocate(uint64_t, uint64_t) override { return 0; }
  int TryLock() override { return 0; }
  int TryLockShared() override { return 0; }
  int Map(const uint8_t**, uint64_t*) override { return 0; }
  void Unmap() override {}
  void Advise(uint64_t offset, uint64_t len, MapAdvice advice) override {
    // The test takes a chunk as 8192 slots of 128 bytes after a 4096-byte header, and turns each
    // offset back into a chunk number.
    EXPECT_EQ(len, 128u << 13);
    const uint32_t chunk = static_cast<uint32_t>((offset - 4096) / (128u << 13));
    (advice == MapAdvice::kPopulate ? mapped : dropped).push_back(chunk);
  }
  std::vector<uint32_t> mapped, dropped;
};

constexpr uint32_t kChunk = 1u << MapBudget::kChunkShift;

TEST(MapBudgetTest, SequentialPassGivesChunksBackScatteredReadsGrowTheBudget) {
  struct Case {
    const char* what;
    uint32_t chunks;          // chunks visited in order
    uint32_t reads_per_chunk;
    size_t max_held;          // most chunks held at once
    size_t budget_after;
  } kCases[] = {
      {"a pass within the budget", 40, kChunk, 40, 48},
      {"a long pass", 200, kChunk, 49, 48},
      {"scattered reads", 200, 4, 200, 384},
  };
  // A long pass sheds at its 49th chunk, after 48 × 8192 reads, far above 64 per held chunk, so at
  // most 49 chunks are held. Scattered reads of 4 per chunk stay below 64, so the budget doubles
  // at chunks 49, 97 and 193 to reach 384, and nothing is given back.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MapBudget budget;
    AdviceLog file;
    budget.Resize(static_cast<uint64_t>(c.chunks) * kChunk);
    size_t held = 0, max_held = 0;
    for (uint32_t chunk = 0; chunk < c.chunks; ++chunk) {
      for (uint32_t r = 0; r < c.reads_per_chunk; ++r) {
        const size_t dropped_before = file.dropped.size();
        const bool entered = budget.Touch(chunk * kChunk + r, &file);
        // Only the first read of each chunk leaves the last chunk, so only that read enters.
        EXPECT_EQ(entered, r == 0);
        if (entered) ++held;
        max_held = std::max(max_held, held);
        // A shed gives back every chunk; the one in use stays counted.
        if (file.dropped.size() != dropped_before) held = 1;
      }
    }
    EXPECT_EQ(file.mapped.size(), c.chunks) << "each chunk mapped once";
    EXPECT_EQ(max_held, c.max_held);
    EXPECT_EQ(budget.budget_chunks(), c.budget_after);
    EXPECT_EQ(budget.last_chunk(), c.chunks - 1);
  }
}

}  // namespace
}  // namespace billhour
