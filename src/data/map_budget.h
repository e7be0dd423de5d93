// The memory a mapped data file holds. Mapped pages are counted in chunks
// of 8192 slots (1 MB); a chunk read for the first time is mapped in one
// go. When a scan has touched more chunks than the budget, all of them are
// given back except the one in use, so a sequential pass over a large file
// holds a bounded amount of memory. Scattered reads (few reads per chunk),
// which would only map the same pages again, double the budget instead.
#ifndef BILLHOUR_DATA_MAP_BUDGET_H_
#define BILLHOUR_DATA_MAP_BUDGET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/file_system.h"

namespace billhour {

class MapBudget {
 public:
  static constexpr uint32_t kChunkShift = 13;  // 8192 slots = 1 MB a chunk
  static constexpr size_t kInitialChunks = 48;

  // For a map of `slots` slots (grows only).
  void Resize(uint64_t slots);
  // Forgets every chunk (the map is gone).
  void Clear();

  // Counts a read of slot `idx`. True when it lies in another chunk than
  // the read before: the chunk is then entered (mapped when new; others
  // given back when over budget), and whatever the caller assumed about the
  // last chunk no longer holds.
  bool Touch(uint32_t idx, File* file) {
    ++reads_;
    const uint32_t c = idx >> kChunkShift;
    if (c == last_chunk_) [[likely]]
      return false;
    Enter(c, file);
    return true;
  }
  // Counts a read the caller knows to be in the last chunk.
  void CountRead() { ++reads_; }
  // Gives back every chunk.
  void ShedAll(File* file);

  uint32_t last_chunk() const { return last_chunk_; }
  size_t budget_chunks() const { return budget_chunks_; }

 private:
  void Enter(uint32_t c, File* file);

  std::vector<uint8_t> touched_;
  std::vector<uint32_t> touched_list_;
  uint32_t last_chunk_ = UINT32_MAX;
  size_t budget_chunks_ = kInitialChunks;
  uint64_t reads_ = 0;
  uint64_t reads_at_shed_ = 0;
};

}  // namespace billhour

#endif  // BILLHOUR_DATA_MAP_BUDGET_H_
