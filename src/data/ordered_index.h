// An in-memory ordered index of (key value, record number) pairs.
//
// The key value is a 64-bit number whose unsigned order is the key's order
// (see record_codec.h); pairs are ordered by key value, then record number,
// so equal key values stand in record-number order. The pairs are kept
// sorted in blocks of up to kBlockCapacity (12 bytes each), with the last
// pair of every block in a separate array for the search: a lookup is two
// binary searches, stepping to the next pair is an increment, and the
// memory is 12 to 24 bytes a pair (12 after Assign).
//
// A Pos names a pair until the next change of the index; version() changes
// with every change, so a holder of a Pos can tell whether it still holds.
#ifndef BILLHOUR_DATA_ORDERED_INDEX_H_
#define BILLHOUR_DATA_ORDERED_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace billhour {

#pragma pack(push, 4)
struct KeyEntry {
  uint64_t key;
  uint32_t recno;
};
#pragma pack(pop)
static_assert(sizeof(KeyEntry) == 12);

// A point between pairs: the record number is widened so that points just
// before record 1 and after the highest record number exist.
struct KeyBound {
  uint64_t key;
  int64_t recno;
  static KeyBound Lowest() { return {0, -1}; }
  static KeyBound Highest() { return {UINT64_MAX, INT64_MAX}; }
  static KeyBound At(const KeyEntry& e) { return {e.key, e.recno}; }
  static KeyBound After(const KeyEntry& e) {
    return {e.key, static_cast<int64_t>(e.recno) + 1};
  }
  static KeyBound Before(const KeyEntry& e) {
    return {e.key, static_cast<int64_t>(e.recno) - 1};
  }
};

inline bool Less(const KeyEntry& a, const KeyEntry& b) {
  return a.key != b.key ? a.key < b.key : a.recno < b.recno;
}
inline bool Less(const KeyEntry& a, const KeyBound& b) {
  return a.key != b.key ? a.key < b.key
                        : static_cast<int64_t>(a.recno) < b.recno;
}
inline bool Less(const KeyBound& a, const KeyEntry& b) {
  return a.key != b.key ? a.key < b.key
                        : a.recno < static_cast<int64_t>(b.recno);
}

class OrderedIndex {
 public:
  static constexpr uint32_t kBlockCapacity = 1024;

  struct Pos {
    uint32_t block = UINT32_MAX;
    uint32_t slot = 0;
    bool valid() const { return block != UINT32_MAX; }
  };

  OrderedIndex();
  ~OrderedIndex();

  size_t size() const { return size_; }
  uint64_t version() const { return version_; }
  void Clear();
  // Replaces the contents by `sorted`, which must be in order.
  void Assign(const KeyEntry* sorted, size_t n);
  void Insert(const KeyEntry& e);
  // False when the pair is not there.
  bool Erase(const KeyEntry& e);

  Pos First() const;
  Pos Last() const;
  Pos LowerBound(const KeyBound& b) const;  // first pair >= b
  Pos LastAtOrBelow(const KeyBound& b) const;  // last pair <= b
  Pos Next(Pos p) const {
    if (++p.slot < blocks_[p.block]->n) return p;
    if (++p.block < blocks_.size()) {
      p.slot = 0;
      return p;
    }
    return Pos();
  }
  Pos Prev(Pos p) const {
    if (p.slot > 0) {
      --p.slot;
      return p;
    }
    if (p.block == 0) return Pos();
    --p.block;
    p.slot = blocks_[p.block]->n - 1;
    return p;
  }
  const KeyEntry& At(Pos p) const { return blocks_[p.block]->e[p.slot]; }
  // The record number k pairs after p when it is in p's block, else 0
  // (for prefetching).
  uint32_t RecnoAhead(Pos p, uint32_t k) const {
    const Block& b = *blocks_[p.block];
    return p.slot + k < b.n ? b.e[p.slot + k].recno : 0;
  }
  // Some pair with this key value, or an invalid Pos.
  Pos FindKey(uint64_t key) const;

  // Every pair in order.
  void CopyTo(std::vector<KeyEntry>* out) const;
  size_t MemoryBytes() const;

 private:
  struct Block {
    uint32_t n = 0;
    KeyEntry e[kBlockCapacity];
  };
  size_t BlockFor(const KeyEntry& e) const;
  void RemoveBlock(size_t b);

  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<KeyEntry> last_;  // last pair of each block
  size_t size_ = 0;
  uint64_t version_ = 0;
};

// Sorts pairs given in record-number order by key value, keeping equal
// key values in record-number order (for Assign).
void SortPairs(std::vector<KeyEntry>& v);

}  // namespace billhour

#endif  // BILLHOUR_DATA_ORDERED_INDEX_H_
