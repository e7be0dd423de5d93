// The bytes of a data file (LOG.DAT, CLIENT.DAT), the only source of truth:
//
//   bytes 0..4095  header page: two header copies (offsets 0 and 512; the
//                  valid copy with the higher header sequence counts) and
//                  two redo entries (offsets 1024 and 1536).
//   then           128-byte slots; record number = slot index + 1.
//   slot           crc32c(bytes 4..127) | state (1 live, 2 deleted) | 3 zero
//                  | record number | low 32 bits of the write sequence |
//                  payload (record_codec.h), zero filled. An all-zero slot
//                  is empty (never used).
//   header copy    magic "BHRECDAT" | format | kind of record | slot size |
//                  header page size | header sequence (64) | generation (64)
//                  | file identity (64) | clean | batch start | batch count |
//                  extent (format 2) ... | crc32c of the bytes before it.
//
// All numbers little-endian, as the machine stores them. The extent is the
// count of record numbers in use: every slot below it holds a record (live
// or deleted), the zero space after it is unused.
#ifndef BILLHOUR_DATA_DATA_FORMAT_H_
#define BILLHOUR_DATA_DATA_FORMAT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "data/crc32c.h"

namespace billhour::disk {

constexpr uint64_t kHeaderPage = 4096;
constexpr uint64_t kSlotSize = 128;
constexpr uint64_t kSlotHeader = 16;
constexpr uint64_t kHeaderCopyOffset[2] = {0, 512};
// Format 2 added the extent (slots in use) to the header copies and the
// redo entries; format 1 files open and are brought to format 2.
constexpr uint64_t kHeaderCopySize = 128;
constexpr uint64_t kHeaderCopySize1 = 64;
constexpr uint64_t kRedoOffset[2] = {1024, 1536};
constexpr uint64_t kRedoSize = 32 + kSlotSize;
constexpr uint64_t kRedoSize1 = 24 + kSlotSize;
constexpr uint32_t kVersion = 2;
constexpr char kDataMagic[8] = {'B', 'H', 'R', 'E', 'C', 'D', 'A', 'T'};
constexpr uint32_t kRedoMagic = 0x4F444552;  // "REDO"
constexpr uint8_t kLive = 1;
constexpr uint8_t kDeleted = 2;
constexpr uint32_t kMaxSlots = 0x7FFFFFFF;

template <class T>
inline T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

struct Header {
  uint32_t kind = 0;
  uint64_t hseq = 0;
  uint64_t generation = 0;
  uint64_t file_id = 0;
  uint32_t clean = 0;
  uint32_t batch_start = 0;
  uint32_t batch_count = 0;
  uint32_t version = 0;
  uint32_t slot_size = 0;
  uint32_t header_page = 0;
  uint32_t extent = 0;  // slots in use; format 2 on

  // In the header's format (version); Size() bytes.
  uint64_t Size() const { return version == 1 ? kHeaderCopySize1 : kHeaderCopySize; }
  void Encode(uint8_t* p) const {
    std::memset(p, 0, Size());
    std::memcpy(p, kDataMagic, 8);
    Store(p + 8, version);
    Store(p + 12, kind);
    Store(p + 16, static_cast<uint32_t>(kSlotSize));
    Store(p + 20, static_cast<uint32_t>(kHeaderPage));
    Store(p + 24, hseq);
    Store(p + 32, generation);
    Store(p + 40, file_id);
    Store(p + 48, clean);
    Store(p + 52, batch_start);
    Store(p + 56, batch_count);
    if (version != 1) Store(p + 60, extent);
    Store(p + Size() - 4, Crc32c(p, Size() - 4));
  }
  // False when the copy is not a valid header copy (torn, zero, foreign).
  bool Decode(const uint8_t* p) {
    if (std::memcmp(p, kDataMagic, 8) != 0) return false;
    version = Load<uint32_t>(p + 8);
    if (version == 1) {
      if (Load<uint32_t>(p + 60) != Crc32c(p, 60)) return false;
      extent = 0;
    } else {
      if (Load<uint32_t>(p + kHeaderCopySize - 4) !=
          Crc32c(p, kHeaderCopySize - 4))
        return false;
      extent = Load<uint32_t>(p + 60);
    }
    kind = Load<uint32_t>(p + 12);
    slot_size = Load<uint32_t>(p + 16);
    header_page = Load<uint32_t>(p + 20);
    hseq = Load<uint64_t>(p + 24);
    generation = Load<uint64_t>(p + 32);
    file_id = Load<uint64_t>(p + 40);
    clean = Load<uint32_t>(p + 48);
    batch_start = Load<uint32_t>(p + 52);
    batch_count = Load<uint32_t>(p + 56);
    return true;
  }
};

inline uint32_t SlotCrc(const uint8_t* slot) { return Crc32c(slot + 4, kSlotSize - 4); }

inline bool AllZero(const uint8_t* p, size_t n) {
  static const uint8_t kZero[kSlotSize] = {};
  while (n >= kSlotSize) {
    if (std::memcmp(p, kZero, kSlotSize) != 0) return false;
    p += kSlotSize;
    n -= kSlotSize;
  }
  return std::memcmp(p, kZero, n) == 0;
}

// Why a slot image is not a valid slot for record number recno; nullptr
// when it is.
// Fills in a slot's header (the payload already in place) and seals it
// with its checksum.
inline void SealSlot(uint8_t* s, uint8_t state, uint32_t recno, uint32_t seq) {
  s[4] = state;
  s[5] = s[6] = s[7] = 0;
  Store(s + 8, recno);
  Store(s + 12, seq);
  Store(s, SlotCrc(s));
}

inline const char* SlotProblem(const uint8_t* s, uint32_t recno) {
  if (Load<uint32_t>(s) != SlotCrc(s)) return "CHECKSUM";
  if (s[4] != kLive && s[4] != kDeleted) return "STATE";
  if (s[5] != 0 || s[6] != 0 || s[7] != 0) return "STATE";
  if (Load<uint32_t>(s + 8) != recno) return "RECORD NUMBER";
  return nullptr;
}

// A redo entry: crc32c(bytes 4..end) | "REDO" | write sequence (64 bits) |
// slot index | kind of record | slot image | the extent once the change is
// made (format 2 on) | 4 zero. A torn or never written entry fails its
// checksum and is no entry.
struct RedoEntry {
  uint64_t seq = 0;
  uint32_t slot = 0;
  uint32_t kind = 0;
  uint32_t extent = 0;
  const uint8_t* image = nullptr;

  static void Encode(uint8_t* r, uint64_t seq, uint32_t slot, uint32_t kind,
                     uint32_t extent, const uint8_t* image) {
    std::memset(r, 0, kRedoSize);
    Store(r + 4, kRedoMagic);
    Store(r + 8, seq);
    Store(r + 16, slot);
    Store(r + 20, kind);
    std::memcpy(r + 24, image, kSlotSize);
    Store(r + 24 + kSlotSize, extent);
    Store(r, Crc32c(r + 4, kRedoSize - 4));
  }
  // `version`: the format of the file's header.
  bool Decode(const uint8_t* r, uint32_t version) {
    if (Load<uint32_t>(r + 4) != kRedoMagic) return false;
    const uint64_t size = version == 1 ? kRedoSize1 : kRedoSize;
    if (Load<uint32_t>(r) != Crc32c(r + 4, size - 4)) return false;
    seq = Load<uint64_t>(r + 8);
    slot = Load<uint32_t>(r + 16);
    kind = Load<uint32_t>(r + 20);
    image = r + 24;
    extent = version == 1 ? slot + 1 : Load<uint32_t>(r + 24 + kSlotSize);
    return true;
  }
};

// The header of a header page: the valid copy with the higher sequence
// (`copy` gets which). False when neither copy is valid.
inline bool PickHeader(const uint8_t* page, Header* h, int* copy) {
  Header copies[2];
  bool valid[2];
  for (int i = 0; i < 2; ++i) valid[i] = copies[i].Decode(page + kHeaderCopyOffset[i]);
  int pick = -1;
  for (int i = 0; i < 2; ++i)
    if (valid[i] && (pick < 0 || copies[i].hseq > copies[pick].hseq)) pick = i;
  if (pick < 0) return false;
  *h = copies[pick];
  *copy = pick;
  return true;
}

// A header the engine can use for a file of this kind of record.
inline bool UsableHeader(const Header& h, uint32_t kind) {
  return (h.version == 1 || h.version == kVersion) && h.kind == kind &&
         h.slot_size == kSlotSize && h.header_page == kHeaderPage && h.clean <= 1 &&
         h.extent <= kMaxSlots &&
         static_cast<uint64_t>(h.batch_start) + h.batch_count <= kMaxSlots;
}

// The valid redo entries of a header page with where each lies (0 or 1),
// oldest first; false when one is valid but impossible (damage).
inline bool ReadRedo(const uint8_t* page, uint32_t version, uint32_t kind,
                     std::vector<std::pair<int, RedoEntry>>* out) {
  out->clear();
  for (int i = 0; i < 2; ++i) {
    RedoEntry x;
    if (!x.Decode(page + kRedoOffset[i], version)) continue;
    if (x.kind != kind || x.slot >= kMaxSlots || x.extent > kMaxSlots ||
        x.extent <= x.slot || SlotProblem(x.image, x.slot + 1) != nullptr)
      return false;
    out->push_back({i, x});
  }
  std::sort(out->begin(), out->end(),
            [](const auto& a, const auto& b) { return a.second.seq < b.second.seq; });
  return true;
}

}  // namespace billhour::disk

#endif  // BILLHOUR_DATA_DATA_FORMAT_H_
