/*
 * Keeps track of which 1 MB chunks of a mapped data file have been asked into memory. It gives
 * them back when a pass holds more chunks than the budget allows.
 */
#include "data/map_budget.h"

#include "data/data_format.h"

namespace billhour {
namespace {

uint64_t ChunkOffset(uint32_t c) {
  return disk::kHeaderPage + (static_cast<uint64_t>(c) << MapBudget::kChunkShift) *
                                 disk::kSlotSize;
}
constexpr uint64_t kChunkBytes = disk::kSlotSize << MapBudget::kChunkShift;

}  // namespace

void MapBudget::Resize(uint64_t slots) {
  // One more than the chunk of the slot count: 10000 slots give chunks 0 and 1.
  const size_t chunks = static_cast<size_t>((slots >> kChunkShift) + 1);
  if (touched_.size() < chunks) touched_.resize(chunks, 0);
}

void MapBudget::Clear() {
  touched_.clear();
  touched_list_.clear();
  last_chunk_ = UINT32_MAX;
}

void MapBudget::Enter(uint32_t c, File* file) {
  last_chunk_ = c;
  if (c >= touched_.size() || touched_[c]) return;
  touched_[c] = 1;
  touched_list_.push_back(c);
  file->Advise(ChunkOffset(c), kChunkBytes, MapAdvice::kPopulate);
  if (touched_list_.size() <= budget_chunks_) return;
  // Scattered reads would map the same pages again: keep them.
  if (reads_ - reads_at_shed_ < 64 * touched_list_.size()) {
    budget_chunks_ *= 2;
    return;
  }
  ShedAll(file);
  // ShedAll unmarked c along with the rest; c is marked again as the one chunk held and in use.
  touched_[c] = 1;
  touched_list_.push_back(c);
  last_chunk_ = c;
}

void MapBudget::ShedAll(File* file) {
  for (uint32_t c : touched_list_) {
    touched_[c] = 0;
    file->Advise(ChunkOffset(c), kChunkBytes, MapAdvice::kDrop);
  }
  touched_list_.clear();
  last_chunk_ = UINT32_MAX;
  reads_at_shed_ = reads_;
}

}  // namespace billhour
