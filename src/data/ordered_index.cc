/*
 * Keeps (key value, record number) pairs sorted across heap blocks of up to kBlockCapacity pairs,
 * with last_ holding each block's final pair so that a search first picks a block from last_ and
 * then a slot inside it. Insert splits a full block in half and Erase removes an emptied block or
 * merges two sparse neighbours, so every block in blocks_ holds at least one pair. Every change
 * bumps version_, which tells a holder of a Pos that the Pos may be stale. SortPairs prepares
 * record-number-ordered pairs for Assign.
 */
#include "data/ordered_index.h"

#include <algorithm>
#include <cstring>

namespace billhour {

OrderedIndex::OrderedIndex() = default;
OrderedIndex::~OrderedIndex() = default;

void OrderedIndex::Clear() {
  blocks_.clear();
  last_.clear();
  size_ = 0;
  ++version_;
}

void OrderedIndex::Assign(const KeyEntry* sorted, size_t n) {
  Clear();
  // Rounds up: 2500 pairs make three blocks of 1024, 1024 and 452; zero pairs make no block, so
  // the index is empty.
  blocks_.reserve((n + kBlockCapacity - 1) / kBlockCapacity);
  last_.reserve(blocks_.capacity());
  for (size_t i = 0; i < n; i += kBlockCapacity) {
    auto b = std::make_unique<Block>();
    b->n = static_cast<uint32_t>(std::min<size_t>(kBlockCapacity, n - i));
    std::memcpy(b->e, sorted + i, b->n * sizeof(KeyEntry));
    last_.push_back(b->e[b->n - 1]);
    blocks_.push_back(std::move(b));
  }
  size_ = n;
}

// Only called on a non-empty index, since the last-block fallback subtracts one from the block
// count.
size_t OrderedIndex::BlockFor(const KeyEntry& e) const {
  // First block whose last pair is not below e; the last block for a pair
  // above everything.
  auto it = std::lower_bound(
      last_.begin(), last_.end(), e,
      [](const KeyEntry& a, const KeyEntry& b) { return Less(a, b); });
  size_t b = static_cast<size_t>(it - last_.begin());
  return b == last_.size() ? b - 1 : b;
}

// An equal pair is not rejected: lower_bound places the new copy before the one already there.
void OrderedIndex::Insert(const KeyEntry& e) {
  ++version_;
  ++size_;
  if (blocks_.empty()) {
    auto b = std::make_unique<Block>();
    b->n = 1;
    b->e[0] = e;
    last_.push_back(e);
    blocks_.push_back(std::move(b));
    return;
  }
  size_t bi = BlockFor(e);
  // A full block is split first because the memmove below needs one free slot.
  if (blocks_[bi]->n == kBlockCapacity) {
    // Split: the upper half goes to a new block after this one.
    auto nb = std::make_unique<Block>();
    Block& old = *blocks_[bi];
    const uint32_t keep = kBlockCapacity / 2;
    nb->n = kBlockCapacity - keep;
    std::memcpy(nb->e, old.e + keep, nb->n * sizeof(KeyEntry));
    old.n = keep;
    last_[bi] = old.e[keep - 1];
    last_.insert(last_.begin() + static_cast<long>(bi) + 1, nb->e[nb->n - 1]);
    blocks_.insert(blocks_.begin() + static_cast<long>(bi) + 1, std::move(nb));
    // With capacity 1024, keep is 512; a pair not below the lower half's new last pair (slot 511)
    // belongs to the new upper block.
    if (!Less(e, last_[bi])) ++bi;
  }
  Block& b = *blocks_[bi];
  KeyEntry* pos = std::lower_bound(
      b.e, b.e + b.n, e,
      [](const KeyEntry& a, const KeyEntry& x) { return Less(a, x); });
  std::memmove(pos + 1, pos, static_cast<size_t>(b.e + b.n - pos) * sizeof(KeyEntry));
  *pos = e;
  ++b.n;
  // The block's last pair changes when e lands at the end, so last_ is refreshed on every insert.
  last_[bi] = b.e[b.n - 1];
}

void OrderedIndex::RemoveBlock(size_t b) {
  blocks_.erase(blocks_.begin() + static_cast<long>(b));
  last_.erase(last_.begin() + static_cast<long>(b));
}

bool OrderedIndex::Erase(const KeyEntry& e) {
  if (blocks_.empty()) return false;
  auto it = std::lower_bound(
      last_.begin(), last_.end(), e,
      [](const KeyEntry& a, const KeyEntry& b) { return Less(a, b); });
  // No block ends at or above e, so e is above every pair and cannot be present.
  if (it == last_.end()) return false;
  size_t bi = static_cast<size_t>(it - last_.begin());
  Block& b = *blocks_[bi];
  KeyEntry* pos = std::lower_bound(
      b.e, b.e + b.n, e,
      [](const KeyEntry& a, const KeyEntry& x) { return Less(a, x); });
  // lower_bound finds only the first pair not below e, so an exact key and record number match is
  // still required.
  if (pos == b.e + b.n || pos->key != e.key || pos->recno != e.recno)
    return false;
  ++version_;
  --size_;
  std::memmove(pos, pos + 1, static_cast<size_t>(b.e + b.n - pos - 1) * sizeof(KeyEntry));
  --b.n;
  // An empty block is dropped at once because First, Last, Prev and the last_ refresh all read
  // slot n-1.
  if (b.n == 0) {
    RemoveBlock(bi);
    return true;
  }
  last_[bi] = b.e[b.n - 1];
  // Merge with the next block when both are sparse, so deletions do not
  // leave the memory of many near-empty blocks behind.
  if (bi + 1 < blocks_.size() &&
      b.n + blocks_[bi + 1]->n <= kBlockCapacity / 2) {
    Block& nx = *blocks_[bi + 1];
    std::memcpy(b.e + b.n, nx.e, nx.n * sizeof(KeyEntry));
    b.n += nx.n;
    last_[bi] = b.e[b.n - 1];
    RemoveBlock(bi + 1);
  }
  return true;
}

OrderedIndex::Pos OrderedIndex::First() const {
  // An empty index yields the invalid Pos (block UINT32_MAX), which ends any walk.
  if (blocks_.empty()) return Pos();
  return Pos{0, 0};
}

OrderedIndex::Pos OrderedIndex::Last() const {
  if (blocks_.empty()) return Pos();
  uint32_t b = static_cast<uint32_t>(blocks_.size() - 1);
  return Pos{b, blocks_[b]->n - 1};
}

OrderedIndex::Pos OrderedIndex::LowerBound(const KeyBound& bound) const {
  auto it = std::lower_bound(
      last_.begin(), last_.end(), bound,
      [](const KeyEntry& a, const KeyBound& x) { return Less(a, x); });
  // No pair is at or above the bound, which also covers an empty index without touching blocks_.
  if (it == last_.end()) return Pos();
  uint32_t bi = static_cast<uint32_t>(it - last_.begin());
  const Block& b = *blocks_[bi];
  const KeyEntry* pos = std::lower_bound(
      b.e, b.e + b.n, bound,
      [](const KeyEntry& a, const KeyBound& x) { return Less(a, x); });
  return Pos{bi, static_cast<uint32_t>(pos - b.e)};
}

OrderedIndex::Pos OrderedIndex::LastAtOrBelow(const KeyBound& bound) const {
  Pos p = LowerBound(bound);
  // When every pair is below the bound, the answer is the very last pair.
  if (!p.valid()) return Last();
  const KeyEntry& e = At(p);
  if (e.key == bound.key && static_cast<int64_t>(e.recno) == bound.recno)
    return p;
  // Prev of the first pair is invalid, so a bound below every pair gives an invalid Pos.
  return Prev(p);
}

OrderedIndex::Pos OrderedIndex::FindKey(uint64_t key) const {
  // Record numbers are unsigned, so the bound {key, 0} is at or below every pair with this key,
  // and the result is the lowest-numbered record with it.
  Pos p = LowerBound(KeyBound{key, 0});
  if (p.valid() && At(p).key == key) return p;
  return Pos();
}

void OrderedIndex::CopyTo(std::vector<KeyEntry>* out) const {
  out->clear();
  out->reserve(size_);
  for (const auto& b : blocks_) out->insert(out->end(), b->e, b->e + b->n);
}

size_t OrderedIndex::MemoryBytes() const {
  // Counts whole blocks at full capacity, plus one last_ entry and one pointer for each, whatever
  // their fill.
  return blocks_.size() * (sizeof(Block) + sizeof(KeyEntry) +
                           sizeof(std::unique_ptr<Block>));
}

// Sorts pairs given in record-number order by key value, keeping equal
// key values in record-number order: a stable radix sort over the bytes
// of the key value that differ.
void SortPairs(std::vector<KeyEntry>& v) {
  if (v.size() < 2) return;
  uint64_t all_or = 0, all_and = ~0ull;
  bool sorted = true;
  for (size_t i = 0; i < v.size(); ++i) {
    all_or |= v[i].key;
    all_and &= v[i].key;
    if (i > 0 && Less(v[i], v[i - 1])) sorted = false;
  }
  // Input that is already in order skips the extra buffer and all passes.
  if (sorted) return;
  const uint64_t differ = all_or ^ all_and;
  std::vector<KeyEntry> tmp(v.size());
  for (int byte = 0; byte < 8; ++byte) {
    const int shift = byte * 8;
    // A byte that is equal in every key cannot change the order, so its pass is skipped; keys all
    // below 256 need one pass.
    if (((differ >> shift) & 0xFF) == 0) continue;
    size_t count[257] = {};
    // Counts go one slot up so that the running sum below turns each bucket's count into its
    // starting offset.
    for (const KeyEntry& e : v) ++count[((e.key >> shift) & 0xFF) + 1];
    for (int i = 0; i < 256; ++i) count[i + 1] += count[i];
    // Each pass keeps equal bytes in their current order, so the passes from low to high byte keep
    // pairs with equal key values in the order they came in.
    for (const KeyEntry& e : v) tmp[count[(e.key >> shift) & 0xFF]++] = e;
    v.swap(tmp);
  }
}

}  // namespace billhour
