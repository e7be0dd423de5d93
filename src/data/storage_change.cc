// The record file engine: changes (ADD, PUT, DELETE, a batch add), the
// change protocol with its redo entries, and the recovery that replays
// them when a data file is opened (storage_impl.h).
#include "data/storage_impl.h"

namespace billhour {

// --- Writing ---------------------------------------------------------------

template <class R>
bool RecordFile<R>::Impl::Add(const R& buffer) {
  ClearError();
  if (!open_) return Fail(err::kNotOpen);
  uint64_t k;
  const bool keyed = Codec::KeyOf(buffer, &k);
  if (Codec::kUnique && keyed && index_.FindKey(k).valid())
    return Fail(err::kDuplicateKey);
  if (high_water_ >= kMaxSlots) return Fail(err::kDiskFull);
  const uint32_t idx = high_water_;
  if (idx < slots_mapped_ && !AllZero(SlotPtr(idx), kSlotSize))
    Fatal("ADD", "FILE DAMAGED AT RECORD " + std::to_string(idx + 1));
  uint8_t image[kSlotSize];
  MakeImage(image, kLive, idx, &buffer);
  if (!Commit("ADD", idx, image)) return false;
  high_water_ = idx + 1;
  GrowBitmaps(high_water_);
  SetBit(live_, idx);
  SetBit(verified_, idx);
  ++live_count_;
  SetSummary(idx, image);
  if (keyed) index_.Insert(KeyEntry{k, idx + 1});
  current_ = idx + 1;
  return true;
}

template <class R>
bool RecordFile<R>::Impl::Put(const R& buffer) {
  ClearError();
  if (!open_) return Fail(err::kNotOpen);
  if (current_ == 0) return Fail(err::kRecordNotAvailable);
  const uint32_t idx = current_ - 1;
  uint64_t k;
  const bool keyed = Codec::KeyOf(buffer, &k);
  if (Codec::kUnique && keyed) {
    for (OrderedIndex::Pos p = index_.FindKey(k);
         p.valid() && index_.At(p).key == k; p = index_.Next(p)) {
      if (index_.At(p).recno != current_) return Fail(err::kDuplicateKey);
    }
  }
  uint64_t old_k;
  const bool old_keyed =
      Codec::KeyOfPayload(Slot(idx, "PUT", true) + kSlotHeader, &old_k);
  uint8_t image[kSlotSize];
  MakeImage(image, kLive, idx, &buffer);
  if (!Commit("PUT", idx, image)) return false;
  SetSummary(idx, image);
  if (old_keyed != keyed || old_k != k) {
    if (old_keyed) index_.Erase(KeyEntry{old_k, current_});
    if (keyed) index_.Insert(KeyEntry{k, current_});
  }
  return true;
}

template <class R>
bool RecordFile<R>::Impl::Delete() {
  ClearError();
  if (!open_) return Fail(err::kNotOpen);
  if (current_ == 0) return Fail(err::kRecordNotAvailable);
  const uint32_t idx = current_ - 1;
  uint64_t old_k;
  const bool old_keyed =
      Codec::KeyOfPayload(Slot(idx, "DELETE", true) + kSlotHeader, &old_k);
  uint8_t image[kSlotSize];
  MakeImage(image, kDeleted, idx, nullptr);
  if (!Commit("DELETE", idx, image)) return false;
  SetSummary(idx, nullptr);
  if (old_keyed) index_.Erase(KeyEntry{old_k, current_});
  EndRun();
  ClearBit(live_, idx);
  --live_count_;
  current_ = 0;
  return true;
}

template <class R>
bool RecordFile<R>::Impl::AddBatch(const std::vector<R>& records) {
  ClearError();
  if (!open_) return Fail(err::kNotOpen);
  if (records.empty()) return true;
  if (read_only_code_ != 0) return Fail(read_only_code_);
  EndRun();
  const size_t n = records.size();
  if (n > kMaxSlots - high_water_) return Fail(err::kDiskFull);
  const uint32_t first = high_water_;
  std::vector<KeyEntry> pairs;
  pairs.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t k;
    if (Codec::KeyOf(records[i], &k))
      pairs.push_back(KeyEntry{k, static_cast<uint32_t>(first + i + 1)});
  }
  SortPairs(pairs);
  if (Codec::kUnique) {
    for (size_t i = 0; i < pairs.size(); ++i) {
      if ((i > 0 && pairs[i].key == pairs[i - 1].key) ||
          index_.FindKey(pairs[i].key).valid())
        return Fail(err::kDuplicateKey);
    }
  }
  const uint64_t begin = kHeaderPage + first * kSlotSize;
  if (first < slots_mapped_ &&
      !AllZero(SlotPtr(first),
               std::min<uint64_t>(n, slots_mapped_ - first) * kSlotSize))
    Fatal("ADD", "FILE DAMAGED AT RECORD " + std::to_string(first + 1));
  // Mark the batch: until the mark is cleared, opening discards it.
  Header marked = hdr_;
  marked.clean = 0;
  marked.batch_start = first;
  marked.batch_count = static_cast<uint32_t>(n);
  int e = WriteHeader(marked);
  if (e != 0) return FailWrite("ADD", e);
  dirty_marked_ = true;
  e = EnsureSlots(static_cast<uint64_t>(first) + n);
  struct DropOnReturn {
    Impl* self;
    ~DropOnReturn() { self->DropCached(); }
  } drop{this};
  size_t written = 0;  // slots written so far
  const size_t kChunk = 4096;
  std::vector<uint8_t> buf;
  while (e == 0 && written < n) {
    const size_t m = std::min(kChunk, n - written);
    buf.assign(m * kSlotSize, 0);
    for (size_t i = 0; i < m; ++i)
      MakeImage(buf.data() + i * kSlotSize, kLive,
                static_cast<uint32_t>(first + written + i), &records[written + i]);
    e = Step(Codec::kDataName, true, [&] {
      return WriteAll(file_.get(), begin + written * kSlotSize, buf.data(),
                      buf.size());
    });
    written += m;
  }
  if (e == 0) e = Step(Codec::kDataName, true, [&] { return file_->Sync(); });
  if (e == 0) {
    Header done = marked;
    done.batch_count = 0;
    done.batch_start = 0;
    done.extent = first + static_cast<uint32_t>(n);
    e = WriteHeader(done);
  }
  if (e != 0) {
    // Undo: zero what may have been written, then clear the mark.
    resync_needed_ = true;
    std::vector<uint8_t> zero(std::min(n, kChunk) * kSlotSize, 0);
    int u = 0;
    for (size_t off = 0; u == 0 && off < written; off += kChunk) {
      const size_t m = std::min(kChunk, written - off);
      u = Step(Codec::kDataName, true, [&] {
        return WriteAll(file_.get(), begin + off * kSlotSize, zero.data(),
                        m * kSlotSize);
      });
    }
    if (u == 0) u = Step(Codec::kDataName, true, [&] { return file_->Sync(); });
    if (u == 0) {
      Header undone = marked;
      undone.batch_count = 0;
      undone.batch_start = 0;
      u = WriteHeader(undone);
    }
    if (u != 0)
      Fatal("ADD", std::string(ErrorText(CodeForErrno(e, true))) +
                       ", AND THE BATCH COULD NOT BE UNDONE", false);
    return FailWrite("ADD", e);
  }
  resync_needed_ = false;
  high_water_ = first + static_cast<uint32_t>(n);
  GrowBitmaps(high_water_);
  for (size_t i = 0; i < n; ++i) {
    SetBit(live_, first + i);
    SetBit(verified_, first + i);
    if constexpr (Codec::kSummary) {
      int month;
      int64_t amount;
      Codec::SummaryOf(records[i], &month, &amount);
      SetSummaryOf(first + i, month, amount);
    }
  }
  live_count_ += static_cast<uint32_t>(n);
  if (pairs.size() * 16 > index_.size()) {
    std::vector<KeyEntry> merged, old;
    index_.CopyTo(&old);
    merged.resize(old.size() + pairs.size());
    std::merge(old.begin(), old.end(), pairs.begin(), pairs.end(),
               merged.begin(),
               [](const KeyEntry& a, const KeyEntry& b) { return Less(a, b); });
    index_.Assign(merged.data(), merged.size());
  } else {
    for (const KeyEntry& p : pairs) index_.Insert(p);
  }
  current_ = first + static_cast<uint32_t>(n);
  return true;
}

// --- Opening: recovery and replay of the redo entries ----------------------

// Opens and locks the data file, reads its header and brings it back to
// its last committed state. Returns an error code.
//
// The extent (slots in use) is the header's, or that of a newer redo
// entry: every change's redo entry carries the extent once it is made,
// and the newest entry is never overwritten before the next change is
// durable, so a crash cannot lose it. A file shorter than its extent, or
// a slot inside it that is empty or invalid, is damage. A format 1 file
// has no extent on record: it is taken from the key or the slots, and
// written at the first open that may write (UpgradeFormat).
template <class R>
int RecordFile<R>::Impl::OpenData(bool shared) {
  const std::string path = DataPath();
  read_only_code_ = 0;
  extent_ = -1;
  std::unique_ptr<File> f;
  int e = 0;
  if (shared) {
    e = fs_.Open(path, OpenMode::kRead, &f);
    read_only_code_ = err::kReadOnly;
  } else {
    e = fs_.Open(path, OpenMode::kReadWrite, &f);
    if (e == EACCES || e == EPERM || e == EROFS) {
      const int rw = e;
      e = fs_.Open(path, OpenMode::kRead, &f);
      if (e == 0) read_only_code_ = rw == EROFS ? err::kReadOnly : err::kAccessDenied;
    }
  }
  if (e != 0) return CodeForErrno(e, false);
  if (int le = shared ? f->TryLockShared() : f->TryLock()) return CodeForErrno(le, false);
  uint64_t size = 0;
  if (int se = f->Size(&size)) return CodeForErrno(se, false);
  // The file only ever grows by whole slots; a part slot means it was cut.
  if (size < kHeaderPage || (size - kHeaderPage) % kSlotSize != 0)
    return err::kDamaged;
  uint8_t page[kHeaderPage];
  size_t got = 0;
  e = Step(Codec::kDataName, false,
           [&] { return f->ReadAt(0, page, kHeaderPage, &got); });
  if (e != 0) return CodeForErrno(e, false);
  if (got != kHeaderPage) return err::kDamaged;
  Header h;
  int pick = 0;
  if (!PickHeader(page, &h, &pick) || !UsableHeader(h, Codec::kKind)) return err::kDamaged;
  std::vector<std::pair<int, RedoEntry>> redo;
  if (!ReadRedo(page, h.version, Codec::kKind, &redo)) return err::kDamaged;
  file_ = std::move(f);
  hdr_ = h;
  hdr_copy_ = pick;
  dirty_marked_ = h.clean == 0;
  last_redo_ = redo.empty() ? -1 : redo.back().first;
  next_seq_ = redo.empty() ? 1 : redo.back().second.seq + 1;
  resync_needed_ = false;
  if (!redo.empty()) {
    last_slot_ = redo.back().second.slot;
    std::memcpy(last_image_, redo.back().second.image, kSlotSize);
  }
  if (int me = RemapErrno()) return CodeForErrno(me, false);
  auto redone = [&](uint64_t i) {
    for (const auto& x : redo)
      if (x.second.slot == i) return true;
    return false;
  };
  if (h.version != 1) {
    uint64_t extent = h.extent;
    for (const auto& x : redo) extent = std::max<uint64_t>(extent, x.second.extent);
    // Slots past the end of the file: only the one a crash left in a redo
    // entry before its in-place write.
    for (uint64_t i = slots_mapped_; i < extent; ++i)
      if (!redone(i)) return err::kDamaged;
    extent_ = static_cast<int64_t>(extent);
  }
  // What recovery has to write.
  // Only the newest entry of a slot tells what the slot must hold: an
  // older one of the same slot (an add, then its delete) is superseded.
  bool needs = false;
  for (size_t i = 0; i < redo.size(); ++i) {
    const RedoEntry& x = redo[i].second;
    bool superseded = false;
    for (size_t j = i + 1; j < redo.size(); ++j)
      superseded = superseded || redo[j].second.slot == x.slot;
    if (superseded) continue;
    if (x.slot >= slots_mapped_ ||
        std::memcmp(SlotPtr(x.slot), x.image, kSlotSize) != 0)
      needs = true;
  }
  const uint64_t batch_end =
      std::min<uint64_t>(static_cast<uint64_t>(h.batch_start) + h.batch_count,
                         slots_mapped_);
  if (h.batch_count > 0) needs = true;
  // A batch is marked at the extent and its slots lie past it: a mark that
  // reaches into the extent would have recovery zero committed records.
  if (h.batch_count > 0 && extent_ >= 0 && h.batch_start < extent_) return err::kDamaged;
  recovered_ = needs;
  if (!needs) return 0;
  if (read_only_code_ != 0) return read_only_code_;
  // Recovery writes; a file damaged beyond what a crash leaves behind is
  // refused before anything is written to it.
  for (uint64_t i = 0; i < slots_mapped_; ++i) {
    if (h.batch_count > 0 && i >= h.batch_start && i < batch_end) continue;
    if (redone(i)) continue;
    const uint8_t* s = SlotPtr(i);
    const bool empty = s[4] == 0 && AllZero(s, kSlotSize);
    if (extent_ >= 0 && (static_cast<int64_t>(i) < extent_) == empty)
      return err::kDamaged;  // empty inside the extent, used outside it
    if (empty) continue;
    if (SlotProblem(s, static_cast<uint32_t>(i + 1)) != nullptr)
      return err::kDamaged;
  }
  if (!dirty_marked_) {
    Header nc = hdr_;
    nc.clean = 0;
    if (int we = WriteHeader(nc)) return CodeForErrno(we, true);
    dirty_marked_ = true;
  }
  for (const auto& r : redo) {
    const RedoEntry& x = r.second;
    if (int ge = EnsureSlots(static_cast<uint64_t>(x.slot) + 1))
      return CodeForErrno(ge, true);
    if (std::memcmp(SlotPtr(x.slot), x.image, kSlotSize) == 0) continue;
    e = Step(Codec::kDataName, true, [&] {
      return WriteAll(file_.get(), kHeaderPage + x.slot * kSlotSize, x.image,
                      kSlotSize);
    });
    if (e != 0) return CodeForErrno(e, true);
  }
  if (h.batch_count > 0 && h.batch_start < batch_end) {
    std::vector<uint8_t> zero((batch_end - h.batch_start) * kSlotSize, 0);
    e = Step(Codec::kDataName, true, [&] {
      return WriteAll(file_.get(), kHeaderPage + h.batch_start * kSlotSize,
                      zero.data(), zero.size());
    });
    if (e != 0) return CodeForErrno(e, true);
  }
  e = Step(Codec::kDataName, true, [&] { return file_->Sync(); });
  if (e != 0) return CodeForErrno(e, true);
  if (h.batch_count > 0) {
    Header cleared = hdr_;
    cleared.batch_start = 0;
    cleared.batch_count = 0;
    if (int we = WriteHeader(cleared)) return CodeForErrno(we, true);
  }
  return 0;
}

// --- The change protocol ---------------------------------------------------

// Writes a new header into the copy that does not hold the current one.
// It records the extent known now, unless `h` names a larger one (the
// commit of a batch).
template <class R>
int RecordFile<R>::Impl::WriteHeader(const Header& h) {
  Header next = h;
  next.hseq = hdr_.hseq + 1;
  next.extent = std::max<int64_t>({h.extent, high_water_, extent_});
  uint8_t buf[kHeaderCopySize];
  next.Encode(buf);
  const int target = 1 - hdr_copy_;
  int e = Step(Codec::kDataName, true, [&] {
    if (int w = WriteAll(file_.get(), kHeaderCopyOffset[target], buf, next.Size()))
      return w;
    return file_->Sync();
  });
  if (e != 0) return e;
  hdr_ = next;
  hdr_copy_ = target;
  return 0;
}

// The change protocol: redo entry, fdatasync, slot in place.
template <class R>
bool RecordFile<R>::Impl::Commit(const char* op, uint32_t idx, const uint8_t* image) {
  EndRun();
  if (read_only_code_ != 0) return Fail(read_only_code_);
  if (!dirty_marked_) {
    Header nc = hdr_;
    nc.clean = 0;
    if (int e = WriteHeader(nc)) return FailWrite(op, e);
    dirty_marked_ = true;
  }
  key_current_ = false;
  if (int e = EnsureSlots(static_cast<uint64_t>(idx) + 1)) return FailWrite(op, e);
  // Whatever happens below, the slot's block is read afresh.
  struct DropOnReturn {
    Impl* self;
    ~DropOnReturn() { self->DropCached(); }
  } drop{this};
  uint8_t old[kSlotSize];
  std::memcpy(old, SlotPtr(idx), kSlotSize);
  const int target = last_redo_ == 0 ? 1 : 0;
  uint8_t entry[kRedoSize];
  RedoEntry::Encode(entry, next_seq_, idx, Codec::kKind,
                    std::max(high_water_, idx + 1), image);
  int e = Step(Codec::kDataName, true, [&] {
    // After a failed sync the last change's in-place write may be lost
    // from the cache: write it again before its redo entry can go.
    if (resync_needed_ && last_redo_ >= 0) {
      if (int w = WriteAll(file_.get(), kHeaderPage + last_slot_ * kSlotSize,
                           last_image_, kSlotSize))
        return w;
    }
    if (int w = WriteAll(file_.get(), kRedoOffset[target], entry, kRedoSize))
      return w;
    return file_->Sync();
  });
  bool in_place = false;
  if (e == 0) {
    in_place = true;
    e = Step(Codec::kDataName, true, [&] {
      return WriteAll(file_.get(), kHeaderPage + idx * kSlotSize, image,
                      kSlotSize);
    });
  }
  if (e != 0) {
    // Undo: the old slot back, the redo entry invalid, both durable.
    static const uint8_t kZero[kRedoSize] = {};
    int u = 0;
    if (in_place)
      u = Step(Codec::kDataName, true, [&] {
        return WriteAll(file_.get(), kHeaderPage + idx * kSlotSize, old,
                        kSlotSize);
      });
    if (u == 0)
      u = Step(Codec::kDataName, true, [&] {
        if (int w = WriteAll(file_.get(), kRedoOffset[target], kZero, kRedoSize))
          return w;
        return file_->Sync();
      });
    if (u != 0)
      Fatal(op, std::string(ErrorText(CodeForErrno(e, true))) +
                    ", AND THE CHANGE COULD NOT BE UNDONE", false);
    return FailWrite(op, e);
  }
  last_redo_ = target;
  last_slot_ = idx;
  std::memcpy(last_image_, image, kSlotSize);
  ++next_seq_;
  resync_needed_ = false;
  return true;
}

// --- Growing and mapping the file ------------------------------------------

// Makes the file hold at least `slots` slots, growing it in steps.
template <class R>
int RecordFile<R>::Impl::EnsureSlots(uint64_t slots) {
  if (slots <= slots_mapped_) return 0;
  uint64_t want = std::max<uint64_t>(slots, slots_mapped_ + std::max<uint64_t>(
                                                256, slots_mapped_ / 8));
  const uint64_t from = kHeaderPage + slots_mapped_ * kSlotSize;
  const uint64_t to = kHeaderPage + want * kSlotSize;
  int e = file_->Allocate(from, to - from);
  if (e != 0) {
    // Ask for just what is needed before giving up.
    const uint64_t need = kHeaderPage + slots * kSlotSize;
    e = Step(Codec::kDataName, true, [&] { return file_->Allocate(from, need - from); });
  }
  int me = RemapErrno();
  if (e == 0) e = me;
  if (e == 0 && slots > slots_mapped_) e = EIO;
  return e;
}

template <class R>
int RecordFile<R>::Impl::RemapErrno() {
  EndRun();
  DropCached();
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  if (int e = file_->Map(&data, &size)) return e;
  map_ = data;
  slots_mapped_ = size < kHeaderPage ? 0 : (size - kHeaderPage) / kSlotSize;
  if (slots_mapped_ > kMaxSlots) slots_mapped_ = kMaxSlots;
  budget_.Resize(slots_mapped_);
  return 0;
}

template class RecordFile<LogRecord>::Impl;
template class RecordFile<ClientRecord>::Impl;

}  // namespace billhour
