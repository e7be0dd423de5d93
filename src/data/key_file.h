// The bytes of a key file (LOG.KEY, CLIENT.KEY), derived data: a snapshot
// of the in-memory key written at a clean close.
//
//   bytes 0..47   magic "BHRECKEY" | format | kind of record | generation
//                 (64) | data file identity (64) | slots covered (extent) |
//                 live records | pairs | 4 zero
//   then          the sorted (key value (64), record number) pairs, 12 bytes
//                 each; the live-record bitmap, one 64-bit word per 64
//                 slots; crc32c of everything before it.
//
// The generation and identity tie it to one state of its data file; the
// engine trusts it only when they match a cleanly closed data file.
#ifndef BILLHOUR_DATA_KEY_FILE_H_
#define BILLHOUR_DATA_KEY_FILE_H_

#include <cstdint>
#include <vector>

#include "data/ordered_index.h"

namespace billhour {

struct KeyFileImage {
  std::vector<uint8_t> bytes;  // the whole file
  // What ParseKeyFile read from it.
  uint64_t generation = 0;
  uint64_t file_id = 0;
  uint32_t hw = 0;  // slots covered
  uint32_t live_count = 0;
  uint32_t entries = 0;
  std::vector<uint64_t> live;
  const KeyEntry* pairs() const;
};

std::vector<uint8_t> EncodeKeyFile(uint32_t kind, uint64_t generation,
                                   uint64_t file_id, uint32_t hw,
                                   uint32_t live_count,
                                   const std::vector<KeyEntry>& pairs,
                                   const std::vector<uint64_t>& live);

// True when `k->bytes` is a sound key file of this kind of record (format,
// size, checksum, pairs sorted and of live records, unique keys when the
// key is unique); fills in the fields.
bool ParseKeyFile(uint32_t kind, bool unique, KeyFileImage* k);

// Sizes a key file can have at all (for reading it whole).
constexpr uint64_t kKeyFileMinSize = 52;
constexpr uint64_t kKeyFileMaxSize = 1ull << 36;

}  // namespace billhour

#endif  // BILLHOUR_DATA_KEY_FILE_H_
