// The record file engine: opening, creating, building and closing a data
// file, the cursor that reads it, and the public face (storage_impl.h).
#include "data/storage_impl.h"

namespace billhour {

// --- Open, create, build, close --------------------------------------------

template <class R>
bool RecordFile<R>::Impl::Open() {
  // Each step runs only if the ones before it succeeded. The first nonzero code goes to Refuse,
  // and Opened runs only on success.
  BeginOpen();
  int code = OpenData();
  if (code == 0) code = LoadKey();
  if (code == 0) code = UpgradeFormat();
  if (code != 0) {
    return Refuse(code);
  }
  return Opened();
}

template <class R>
bool RecordFile<R>::Impl::Create() {
  BeginOpen();
  const std::string path = DataPath();
  {
    // The probe must find no file. An existing file gives kFileExists, and any error other than
    // ENOENT is reported.
    std::unique_ptr<File> probe;
    int e = fs_.Open(path, OpenMode::kRead, &probe);
    if (e == 0) return Fail(err::kFileExists);
    if (e != ENOENT) return Fail(CodeForErrno(e, false));
  }
  // A file of our own under a unique name, locked, written and synced,
  // then given the real name by link(), which fails if another process
  // got there first: no one ever sees a part-made data file.
  std::string tmp;
  std::unique_ptr<File> f;
  int e = Step(Codec::kDataName, true,
               [&] { return CreateTemp(fs_, path + ".new", &tmp, &f); });
  if (e != 0) return Fail(CodeForErrno(e, true));
  // A nonzero result is the lock's error. The temporary file is closed and removed before that
  // error is reported.
  if (int le = f->TryLock()) {
    f.reset();
    fs_.Remove(tmp);
    return Fail(CodeForErrno(le, false));
  }
  // A new file starts with the current version, its record kind, sequence and generation 1, a
  // fresh file id and the clean mark.
  Header h;
  h.version = kVersion;
  h.kind = Codec::kKind;
  h.hseq = 1;
  h.generation = 1;
  h.file_id = NewFileId();
  h.clean = 1;
  // A whole header page of zeros, with the header encoded at the first copy's offset; no slot
  // follows it yet.
  std::vector<uint8_t> page(kHeaderPage, 0);
  h.Encode(page.data() + kHeaderCopyOffset[0]);
  e = Step(Codec::kDataName, true, [&] {
    if (int w = WriteAll(f.get(), 0, page.data(), page.size())) return w;
    return f->Sync();
  });
  // Link runs only after the page is written and synced. EEXIST here means another process created
  // the file after the probe.
  if (e == 0) e = Step(Codec::kDataName, true, [&] { return fs_.Link(tmp, path); });
  if (e != 0) {
    f.reset();
    fs_.Remove(tmp);
    return Fail(e == EEXIST ? err::kFileExists : CodeForErrno(e, true));
  }
  // The data is now reachable under its real name and f still holds it open, so the temporary name
  // is removed. A failure to remove it is not reported.
  fs_.Remove(tmp);
  // Its error is held and checked only after the in-memory state below is set up for an empty
  // file.
  e = Step(Codec::kDataName, true, [&] { return fs_.SyncDir(dir_); });
  file_ = std::move(f);
  hdr_ = h;
  hdr_copy_ = 0;
  extent_ = 0;
  read_only_code_ = 0;
  dirty_marked_ = false;
  last_redo_ = -1;
  next_seq_ = 1;
  resync_needed_ = false;
  ResetContents();
  if (e == 0) e = RemapErrno();
  // The key file gets generation 1, the same as the header.
  if (e == 0) e = WriteKeyFile(1);
  if (e != 0) {
    return Refuse(CodeForErrno(e, true));
  }
  // With the key file current and nothing marked dirty, Close writes nothing until a change marks
  // the file.
  key_current_ = true;
  return Opened();
}

template <class R>
bool RecordFile<R>::Impl::Build() {
  ClearError();
  // Opens the data first if it is not open already; a file that is already open is rebuilt in
  // place.
  if (!file_) {
    if (int code = OpenData()) {
      return Refuse(code);
    }
  }
  ResetContents();
  const uint64_t slots = SlotsInMap();
  if (slots > kMaxSlots) {
    return Refuse(err::kDamaged);
  }
  // Every slot inside the extent holds a record (live or deleted); the
  // space after it is empty. A format 1 file's extent ends at its last
  // slot in use.
  uint64_t extent = 0;
  // With a known extent, the rest of the map must be zero. Otherwise the extent is found by
  // scanning back past all-zero slots: ten slots whose last three are zero give an extent of 7.
  if (extent_ >= 0) {
    extent = static_cast<uint64_t>(extent_);
    if (!AllZero(SlotPtr(extent), (slots - extent) * kSlotSize)) {
      return Refuse(err::kDamaged);
    }
  } else {
    for (extent = slots; extent > 0; --extent) {
      const uint8_t* s = SlotPtr(extent - 1);
      if (s[4] != 0 || !AllZero(s, kSlotSize)) break;
    }
  }
  // One bit per slot, in 64-bit words rounded up: an extent of 65 needs 2 words.
  verified_.assign((extent + 63) / 64, 0);
  live_.assign((extent + 63) / 64, 0);
  GrowBitmaps(extent);
  std::vector<KeyEntry> pairs;
  pairs.reserve(extent);
  // Every slot in the extent is checked and marked verified. Only live slots are counted,
  // summarized and given a key entry, under record number i + 1, since record numbers start at 1.
  for (uint64_t i = 0; i < extent; ++i) {
    Touch(static_cast<uint32_t>(i));
    const uint8_t* s = SlotPtr(i);
    if (SlotProblem(s, static_cast<uint32_t>(i + 1)) != nullptr) {
      return Refuse(err::kDamaged);
    }
    SetBit(verified_, i);
    if (s[4] != kLive) continue;
    SetBit(live_, i);
    ++live_count_;
    SetSummary(i, s);
    uint64_t k;
    if (Codec::KeyOfPayload(s + kSlotHeader, &k))
      pairs.push_back(KeyEntry{k, static_cast<uint32_t>(i + 1)});
  }
  high_water_ = static_cast<uint32_t>(extent);
  SortPairs(pairs);
  // Once sorted, equal keys sit side by side, so one pass finds any repeat of a unique key.
  if (Codec::kUnique) {
    for (size_t i = 1; i < pairs.size(); ++i) {
      if (pairs[i].key == pairs[i - 1].key) {
        return Refuse(err::kDamaged);
      }
    }
  }
  index_.Assign(pairs.data(), pairs.size());
  if (int code = UpgradeFormat()) {
    return Refuse(code);
  }
  // The index was built in memory only, so Close writes a new key file.
  key_current_ = false;
  return Opened();
}

template <class R>
void RecordFile<R>::Impl::Close() {
  ClearError();
  if (!file_) return;
  // Writes only for an open, writable, unpoisoned file whose key file is behind or which was
  // marked dirty. The data is synced first, then the key file of the next generation is written,
  // then the header is marked clean with that generation. Each step runs only after the one
  // before, so the header never marks clean a generation whose key file was not written. On
  // failure the error is set, and the file is still closed.
  if (open_ && !poisoned_ && read_only_code_ == 0 &&
      (!key_current_ || dirty_marked_)) {
    int e = Step(Codec::kDataName, true, [&] { return file_->Sync(); });
    const uint64_t gen = hdr_.generation + 1;
    if (e == 0) e = WriteKeyFile(gen);
    if (e == 0) {
      Header h = hdr_;
      h.generation = gen;
      h.clean = 1;
      e = WriteHeader(h);
    }
    if (e != 0) Fail(CodeForErrno(e, true));
  }
  CloseAll();
}

// --- Positioning and reading -----------------------------------------------

template <class R>
void RecordFile<R>::Impl::SetRecordOrder() {
  ClearError();
  // Next starts at record 1. Previous starts at INT64_MAX, which PrevLive lowers to the highest
  // record in use.
  key_reads_ = 0;
  key_order_ = false;
  rnext_ = 1;
  rprev_ = INT64_MAX;
}

template <class R>
void RecordFile<R>::Impl::SetKeyOrder() {
  ClearError();
  key_reads_ = 0;
  key_order_ = true;
  EndRun();
  // The widest bounds: Next reads the first key and Previous the last.
  next_lb_ = KeyBound::Lowest();
  prev_ub_ = KeyBound::Highest();
  hint_version_ = ~0ull;
}

template <class R>
void RecordFile<R>::Impl::SetKeyAt(const R& buffer) {
  ClearError();
  key_reads_ = 0;
  key_order_ = true;
  EndRun();
  uint64_t k;
  Codec::KeyOf(buffer, &k);
  // Record number 0 is below every record, as records start at 1, so Next reads the first entry
  // whose key is k or above.
  next_lb_ = KeyBound{k, 0};
  prev_ub_ = KeyBound{k, 0};
  // An entry with this very value: PREVIOUS reads it too.
  OrderedIndex::Pos p = index_.LowerBound(next_lb_);
  if (p.valid() && index_.At(p).key == k) prev_ub_ = KeyBound::At(index_.At(p));
  hint_version_ = ~0ull;
}

template <class R>
void RecordFile<R>::Impl::SetKeyAt(const R& buffer, uint32_t pointer) {
  ClearError();
  key_reads_ = 0;
  key_order_ = true;
  EndRun();
  uint64_t k;
  Codec::KeyOf(buffer, &k);
  // Between entries of equal key, the pointer picks where to start. SeekDay passes 0 or the
  // largest value to start before or after all of them.
  next_lb_ = KeyBound{k, pointer};
  prev_ub_ = KeyBound{k, pointer};
  hint_version_ = ~0ull;
}

template <class R>
bool RecordFile<R>::Impl::Next(R* buffer) {
  ClearError();
  // rnext_ - 1 is the slot Next would read. Inside the current run that slot is known to be live
  // and checked, so it is read straight from the map.
  const uint64_t idx = static_cast<uint64_t>(rnext_ - 1);
  if (InRun(idx)) [[likely]] {
    PrefetchSlot(idx + kReadAhead);
    ReadInRun(idx, "NEXT", buffer);
    return true;
  }
  return NextSlow(buffer);
}

template <class R>
bool RecordFile<R>::Impl::NextSlow(R* buffer) {
  if (!open_) return Fail(err::kNotOpen);
  // In record order, the next live record at or after rnext_ is read and the cursor is set on both
  // sides of it. A new run is then looked for from its slot.
  if (key_order_) return NextByKey(buffer);
  const int64_t r = NextLive(rnext_);
  if (r <= 0) return Fail(err::kRecordNotAvailable);
  PrefetchSlot(static_cast<uint64_t>(r) - 1 + kReadAhead);
  ReadRecord(static_cast<uint32_t>(r), "NEXT", buffer);
  current_ = static_cast<uint32_t>(r);
  rnext_ = r + 1;
  rprev_ = r - 1;
  FindRun(static_cast<uint32_t>(r - 1), true);
  return true;
}

template <class R>
bool RecordFile<R>::Impl::NextByKey(R* buffer) {
  Rehint();
  const OrderedIndex::Pos p = hint_next_;
  // An invalid hint means no key lies past the bounds.
  if (!p.valid()) return Fail(err::kRecordNotAvailable);
  StepTo(p, "NEXT", buffer);
  return true;
}

template <class R>
bool RecordFile<R>::Impl::Previous(R* buffer) {
  ClearError();
  const uint64_t idx = static_cast<uint64_t>(rprev_ - 1);
  if (InRun(idx)) [[likely]] {
    if (idx >= kReadAhead) PrefetchSlot(idx - kReadAhead);
    ReadInRun(idx, "PREVIOUS", buffer);
    return true;
  }
  return PreviousSlow(buffer);
}

template <class R>
bool RecordFile<R>::Impl::PreviousSlow(R* buffer) {
  if (!open_) return Fail(err::kNotOpen);
  if (key_order_) {
    Rehint();
    const OrderedIndex::Pos p = hint_prev_;
    if (!p.valid()) return Fail(err::kRecordNotAvailable);
    StepTo(p, "PREVIOUS", buffer);
    return true;
  }
  int64_t r = PrevLive(rprev_);
  if (r <= 0) return Fail(err::kRecordNotAvailable);
  if (static_cast<uint64_t>(r) > kReadAhead)
    PrefetchSlot(static_cast<uint64_t>(r) - 1 - kReadAhead);
  ReadRecord(static_cast<uint32_t>(r), "PREVIOUS", buffer);
  current_ = static_cast<uint32_t>(r);
  rnext_ = r + 1;
  rprev_ = r - 1;
  FindRun(static_cast<uint32_t>(r - 1), false);
  return true;
}

template <class R>
bool RecordFile<R>::Impl::EofSlow() {
  // A closed file counts as being at the end. Neither end test moves the cursor.
  if (!open_) return true;
  if (key_order_) {
    Rehint();
    return !hint_next_.valid();
  }
  return NextLive(rnext_) <= 0;
}

template <class R>
bool RecordFile<R>::Impl::Bof() {
  ClearError();
  // A slot of the run just below the cursor settles the answer without further checks.
  if (InRun(static_cast<uint64_t>(rprev_ - 1))) return false;
  if (!open_) return true;
  if (key_order_) {
    Rehint();
    return !hint_prev_.valid();
  }
  return PrevLive(rprev_) <= 0;
}

template <class R>
void RecordFile<R>::Impl::Skip(int n) {
  ClearError();
  if (!open_) return;
  for (; n > 0; --n) {
    if (key_order_) {
      Rehint();
      if (!hint_next_.valid()) {
        // Past the last key, both bounds go to the top, so Next fails and Previous reads the last
        // entry.
        next_lb_ = prev_ub_ = KeyBound::Highest();
        hint_version_ = ~0ull;
        return;
      }
      MoveTo(hint_next_);
    } else {
      int64_t r = NextLive(rnext_);
      if (r <= 0) {
        // In record order, INT64_MAX leaves Next nothing and lets Previous read the highest live
        // record. Setting both to 0 at the start does the reverse.
        rnext_ = rprev_ = INT64_MAX;
        return;
      }
      rnext_ = r + 1;
      rprev_ = r - 1;
    }
  }
  for (; n < 0; ++n) {
    if (key_order_) {
      Rehint();
      if (!hint_prev_.valid()) {
        next_lb_ = prev_ub_ = KeyBound::Lowest();
        hint_version_ = ~0ull;
        return;
      }
      MoveTo(hint_prev_);
    } else {
      int64_t r = PrevLive(rprev_);
      if (r <= 0) {
        rnext_ = rprev_ = 0;
        return;
      }
      rnext_ = r + 1;
      rprev_ = r - 1;
    }
  }
}

template <class R>
bool RecordFile<R>::Impl::GetByKey(R* buffer) {
  ClearError();
  if (!open_) return Fail(err::kNotOpen);
  uint64_t k;
  OrderedIndex::Pos p;
  // A record with no key leaves p invalid, so it is reported as not found.
  if (Codec::KeyOf(*buffer, &k)) p = index_.FindKey(k);
  if (!p.valid()) {
    current_ = 0;
    return Fail(err::kRecordNotFound);
  }
  const KeyEntry e = index_.At(p);
  ReadKeyed(e, "GET", buffer);
  current_ = e.recno;
  return true;
}

template <class R>
bool RecordFile<R>::Impl::Get(uint32_t pointer, R* buffer) {
  ClearError();
  if (!open_) return Fail(err::kNotOpen);
  // Pointer 0 reads nothing yet succeeds, and clears the current record.
  if (pointer == 0) {
    current_ = 0;
    return true;
  }
  if (pointer > high_water_ || !TestBit(live_, pointer - 1)) {
    current_ = 0;
    return Fail(err::kRecordNotFound);
  }
  // A read out of record order, so it goes through the cache.
  ReadRecord(pointer, "GET", buffer, true);
  current_ = pointer;
  return true;
}

template <class R>
bool RecordFile<R>::Impl::Duplicate(const R& buffer) {
  ClearError();
  if (!open_ || !Codec::kUnique) return false;
  uint64_t k;
  if (!Codec::KeyOf(buffer, &k)) return false;
  for (OrderedIndex::Pos p = index_.FindKey(k);
       p.valid() && index_.At(p).key == k; p = index_.Next(p)) {
    // The current record's own entry does not count, so a record being changed is not its own
    // duplicate.
    if (index_.At(p).recno != current_) return true;
  }
  return false;
}

// --- Helpers: reading ------------------------------------------------------

template <class R>
int64_t RecordFile<R>::Impl::NextLive(int64_t from) const {
  // Record numbers are 1-based and bit i stands for record i + 1. A return of 0 means none.
  if (from < 1) from = 1;
  if (from > static_cast<int64_t>(high_water_)) return 0;
  if (TestBit(live_, static_cast<uint64_t>(from - 1))) [[likely]]
    return from;
  return NextLiveAfterGap(from);
}

template <class R>
int64_t RecordFile<R>::Impl::PrevLive(int64_t from) const {
  if (from < 1) return 0;
  if (from > static_cast<int64_t>(high_water_)) from = high_water_;
  if (from > 0 && TestBit(live_, static_cast<uint64_t>(from - 1))) return from;
  // A negative index from PrevSetBit means no live record lies below.
  int64_t i = PrevSetBit(live_, from - 1);
  return i < 0 ? 0 : i + 1;
}

template <class R>
void RecordFile<R>::Impl::MoveTo(OrderedIndex::Pos p) {
  const KeyEntry& e = index_.At(p);
  // The bounds sit just past and just before this entry, so Next and Previous read its neighbours,
  // and the hints point at them directly.
  next_lb_ = KeyBound::After(e);
  prev_ub_ = KeyBound::Before(e);
  hint_next_ = index_.Next(p);
  hint_prev_ = index_.Prev(p);
}

template <class R>
void RecordFile<R>::Impl::StepTo(OrderedIndex::Pos p, const char* op, R* buffer) {
  // Reads go through the cache until the count reaches kLongKeyRun, and through the map after
  // that. The count restarts at each SetKeyOrder, SetKeyAt or SetRecordOrder.
  const KeyEntry e = index_.At(p);
  // A long run of reads in key order (a report, a search over much of the
  // key) reads through the map, as fast as memory, and gives its memory
  // back when it ends (ReleaseHint); a short one through the cache.
  ReadKeyed(e, op, buffer, ++key_reads_ < kLongKeyRun);
  current_ = e.recno;
  MoveTo(p);
}

template <class R>
void RecordFile<R>::Impl::VerifyImage(const uint8_t* s, uint32_t idx, const char* op) {
  const char* problem = SlotProblem(s, idx + 1);
  // An all-zero slot is reported as EMPTY instead of with SlotProblem's text.
  if (problem != nullptr && AllZero(s, kSlotSize)) problem = "EMPTY";
  if (problem != nullptr)
    Fatal(op, std::string("FILE DAMAGED AT RECORD ") + std::to_string(idx + 1) +
                  " (" + problem + ")");
  SetBit(verified_, idx);
}

// `scattered`: a read out of record order (see Slot).
template <class R>
void RecordFile<R>::Impl::ReadRecord(uint32_t recno, const char* op, R* buffer, bool scattered) {
  const uint32_t idx = recno - 1;
  const uint8_t* s = Slot(idx, op, scattered);
  // Byte 4 of the slot holds its state; any state other than kLive means the record is not in the
  // file.
  if (s[4] != kLive) [[unlikely]]
    NotInFile(op, recno);
  Codec::Decode(s + kSlotHeader, buffer);
}

template <class R>
void RecordFile<R>::Impl::ReadKeyed(const KeyEntry& e, const char* op, R* buffer, bool scattered) {
  const uint32_t idx = e.recno - 1;
  const uint8_t* s = Slot(idx, op, scattered);
  uint64_t k;
  // The slot must be live and must hold the key its index entry claims; otherwise the key file and
  // the data disagree.
  if (s[4] != kLive || !Codec::KeyOfPayload(s + kSlotHeader, &k) || k != e.key)
      [[unlikely]]
    KeyMismatch(op, e.recno);
  Codec::Decode(s + kSlotHeader, buffer);
}

// --- Helpers: the block cache ----------------------------------------------

// The bytes of slot idx, checked once per run; valid until the next read
// or change. `scattered`: through the cache (unless the file was read
// whole into memory), else through the map.
template <class R>
const uint8_t* RecordFile<R>::Impl::Slot(uint32_t idx, const char* op, bool scattered) {
  // Reads in record order, and any read once the file is held whole in memory, go through the map.
  // Other reads use a direct-mapped cache of kCacheBlocks blocks, placed by block number modulo
  // kCacheBlocks and allocated on first use.
  if (!scattered || !snapshot_.empty()) {
    CheckSlot(idx, op);
    return SlotPtr(idx);
  }
  if (idx >= slots_mapped_) [[unlikely]]
    Fatal(op, "FILE DAMAGED AT RECORD " + std::to_string(idx + 1));
  const uint64_t block = idx / kBlockSlots;
  if (!cache_) cache_ = std::make_unique<CachedBlock[]>(kCacheBlocks);
  CachedBlock& c = cache_[block % kCacheBlocks];
  if (c.block != block) FillBlock(c, block);
  const uint8_t* s = c.bytes + (idx % kBlockSlots) * kSlotSize;
  // Each slot is verified on its first read only.
  if (!TestBit(verified_, idx)) [[unlikely]] {
    VerifyImage(s, idx, op);
  }
  return s;
}

template <class R>
void RecordFile<R>::Impl::FillBlock(CachedBlock& c, uint64_t block) {
  // The cache entry holds no block while it is being filled.
  c.block = UINT64_MAX;
  const uint64_t first = block * kBlockSlots;
  // The last block may be short: with three slots mapped past its start, only three are read.
  const uint64_t n = std::min<uint64_t>(kBlockSlots, slots_mapped_ - first);
  size_t got = 0;
  const int e = Step(Codec::kDataName, false, [&] {
    return file_->ReadAt(kHeaderPage + first * kSlotSize, c.bytes, n * kSlotSize, &got);
  });
  // As a read through the map that meets a cut or unreadable file.
  if (e != 0 || got < n * kSlotSize) {
    // Poisoning the file also stops Close from writing.
    poisoned_ = true;
    FileCutShort(Codec::kDataName);
  }
  c.block = block;
}

// --- Helpers: the run of checked slots -------------------------------------

template <class R>
void RecordFile<R>::Impl::ReadInRun(uint64_t idx, const char* op, R* buffer) {
  budget_.CountRead();
  const uint8_t* s = SlotPtr(idx);
  if (s[4] != kLive) [[unlikely]]
    NotInFile(op, static_cast<uint32_t>(idx + 1));
  Codec::Decode(s + kSlotHeader, buffer);
  current_ = static_cast<uint32_t>(idx + 1);
  rnext_ = static_cast<int64_t>(idx) + 2;
  rprev_ = static_cast<int64_t>(idx);
}

// The run from slot idx, just read in record order, onwards in the
// direction of travel: at most kRunWords bitmap words are looked at, so
// a first pass over slots not yet checked pays a constant per record.
template <class R>
void RecordFile<R>::Impl::FindRun(uint32_t idx, bool forward) {
  EndRun();
  const uint32_t chunk = budget_.last_chunk();
  // Runs are built only in record order, and only within the chunk the budget last counted.
  if (key_order_ || (idx >> kChunkShift) != chunk) return;
  const uint64_t chunk_lo = static_cast<uint64_t>(chunk) << kChunkShift;
  const uint64_t chunk_hi = std::min<uint64_t>(
      {chunk_lo + (1ull << kChunkShift), high_water_, slots_mapped_});
  if (idx >= chunk_hi) return;
  uint64_t lo = idx, hi = idx + 1;
  if (forward) {
    // Up to the first slot that is not both live and checked.
    const uint64_t limit = std::min<uint64_t>(chunk_hi, (((idx >> 6) + kRunWords) << 6));
    while (hi < limit) {
      const uint64_t w = hi >> 6;
      // bad has a bit for each slot at or above hi that is not both live and verified, and its
      // lowest bit ends the run. With hi 70, the mask keeps bits 6 and up of word 1.
      const uint64_t bad = ~(live_[w] & verified_[w]) & (~0ull << (hi & 63));
      if (bad != 0) {
        hi = std::min<uint64_t>(limit, (w << 6) + __builtin_ctzll(bad));
        break;
      }
      hi = std::min<uint64_t>(limit, (w + 1) << 6);
    }
  } else {
    // Down to the first such slot below.
    const uint64_t limit =
        std::max<uint64_t>(chunk_lo, idx >= (kRunWords << 6) ? ((idx >> 6) - kRunWords + 1) << 6 : 0);
    while (lo > limit) {
      const uint64_t w = (lo - 1) >> 6;
      const int top = static_cast<int>((lo - 1) & 63);
      // below keeps bits 0 to top, and the highest bad bit sets lo just above it. With lo 70 and a
      // bad bit 3, clz is 60 and lo becomes 68, one above slot 67.
      const uint64_t below = top == 63 ? ~0ull : (2ull << top) - 1;
      const uint64_t bad = ~(live_[w] & verified_[w]) & below;
      if (bad != 0) {
        lo = std::max<uint64_t>(limit, (w << 6) + 64 - __builtin_clzll(bad));
        break;
      }
      lo = std::max<uint64_t>(limit, w << 6);
    }
  }
  run_lo_ = lo;
  run_hi_ = hi;
}

// ---------------------------------------------------------------------------
// The public face.

template <class R>
RecordFile<R>::RecordFile(FileSystem& fs, ErrorState& errors, std::string dir)
    : impl_(std::make_unique<Impl>(fs, errors, std::move(dir))) {}

// Defaulted here, where Impl is complete, as unique_ptr's deleter needs.
template <class R>
RecordFile<R>::~RecordFile() = default;

// Every call below forwards to impl_, passing buffer_ wherever a record is read, written or used
// for its key.
template <class R>
bool RecordFile<R>::Open() { return impl_->Open(); }
template <class R>
bool RecordFile<R>::Create() { return impl_->Create(); }
template <class R>
bool RecordFile<R>::Build() { return impl_->Build(); }
template <class R>
void RecordFile<R>::Close() { impl_->Close(); }
template <class R>
bool RecordFile<R>::OpenForReading() { return impl_->OpenForReading(); }
template <class R>
bool RecordFile<R>::OpenToRead() { return impl_->OpenToRead(); }
template <class R>
const FileSurvey& RecordFile<R>::Survey() const { return impl_->survey(); }
template <class R>
KeyState RecordFile<R>::CheckKeyFile() { return impl_->CheckKeyFile(); }
template <class R>
bool RecordFile<R>::SaveRepairedCopy(std::string* name) {
  return impl_->SaveRepairedCopy(name);
}
template <class R>
void RecordFile<R>::SetRecordOrder() { impl_->SetRecordOrder(); }
template <class R>
void RecordFile<R>::SetKeyOrder() { impl_->SetKeyOrder(); }
// Seeks with the key fields now in buffer_, which SeekDay fills before calling.
template <class R>
void RecordFile<R>::SetKeyAt() { impl_->SetKeyAt(buffer_); }
template <class R>
void RecordFile<R>::SetKeyAt(uint32_t pointer) { impl_->SetKeyAt(buffer_, pointer); }
template <class R>
bool RecordFile<R>::Next() { return impl_->Next(&buffer_); }
template <class R>
bool RecordFile<R>::Previous() { return impl_->Previous(&buffer_); }
template <class R>
bool RecordFile<R>::Eof() { return impl_->Eof(); }
template <class R>
bool RecordFile<R>::Bof() { return impl_->Bof(); }
template <class R>
void RecordFile<R>::Skip(int n) { impl_->Skip(n); }
template <class R>
uint32_t RecordFile<R>::Pointer() const { return impl_->Pointer(); }
template <class R>
bool RecordFile<R>::GetByKey() { return impl_->GetByKey(&buffer_); }
template <class R>
bool RecordFile<R>::Get(uint32_t pointer) { return impl_->Get(pointer, &buffer_); }
template <class R>
bool RecordFile<R>::Add() { return impl_->Add(buffer_); }
template <class R>
bool RecordFile<R>::Put() { return impl_->Put(buffer_); }
template <class R>
bool RecordFile<R>::Delete() { return impl_->Delete(); }
template <class R>
bool RecordFile<R>::Duplicate() { return impl_->Duplicate(buffer_); }
template <class R>
bool RecordFile<R>::AddBatch(const std::vector<R>& records) {
  return impl_->AddBatch(records);
}
template <class R>
void RecordFile<R>::ClearRecord(int how) {
  // Clears the error state first, as the Impl operations do.
  impl_->err().Clear();
  billhour::ClearRecord(buffer_, how);
}
template <class R>
const char* RecordFile<R>::FileName() { return RecordCodec<R>::kDataName; }
template <class R>
const char* RecordFile<R>::KeyFileName() { return RecordCodec<R>::kKeyName; }
template <class R>
uint32_t RecordFile<R>::RecordCount() const { return impl_->RecordCount(); }
template <class R>
bool RecordFile<R>::IsOpen() const { return impl_->IsOpen(); }
template <class R>
uint32_t RecordFile<R>::Extent() const { return impl_->Extent(); }
template <class R>
size_t RecordFile<R>::IndexMemoryBytes() const { return impl_->IndexMemoryBytes(); }
template <class R>
bool RecordFile<R>::MonthTotal(int month, double* total, uint32_t* last) const {
  return impl_->MonthTotal(month, total, last);
}
template <class R>
bool RecordFile<R>::KeyRangeTotal(const R& low, const R& high, double* total,
                                  uint32_t* last) const {
  return impl_->KeyRangeTotal(low, high, total, last);
}
// Both hints ignore their value and only clear the error state.
template <class R>
void RecordFile<R>::BufferHint(double) { impl_->err().Clear(); }
template <class R>
void RecordFile<R>::CacheHint(double) { impl_->err().Clear(); }
template <class R>
void RecordFile<R>::ReleaseHint() { impl_->ReleaseHint(); }

// The members are defined in this file, so the two record types in use are instantiated here.
template class RecordFile<LogRecord>;
template class RecordFile<ClientRecord>;

}  // namespace billhour
