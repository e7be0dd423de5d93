// The record file engine: errors, the header and the key file, and the
// summary beside the key (storage_impl.h).
#include "data/storage_impl.h"

namespace billhour {

// --- Helpers: errors -------------------------------------------------------

template <class R>
bool RecordFile<R>::Impl::FailWrite(const char* op, int e) {
  const int code = CodeForErrno(e, true);
  Fail(code);
  if (abort_requested_) {
    abort_requested_ = false;
    Fatal(op, ErrorText(code), false);
  }
  return false;
}

// `damage`: false for an I/O fault that ends the program.
template <class R>
void RecordFile<R>::Impl::Fatal(const char* op, const std::string& what,
                        bool damage) {
  // Nothing more is written to a file found damaged, not even at close.
  poisoned_ = true;
  if (damage) NoteDamage();
  StorageFatal(std::string(op) + " " + Codec::kDataName + ": " + what);
}

template <class R>
int RecordFile<R>::Impl::WriteAll(File* f, uint64_t off, const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t w = 0;
    if (int e = f->WriteAt(off, p, n, &w)) return e;
    if (w == 0) return EIO;
    off += w;
    p += w;
    n -= w;
  }
  return 0;
}

// --- Helpers: files --------------------------------------------------------

// A format 1 file gets its extent written once it is known good (after a
// key that matches or a full BUILD): the slots made durable, the old redo
// entries cleared (their changes are in place), then a header of the
// current format. Nothing is written to a file opened read only.
template <class R>
int RecordFile<R>::Impl::UpgradeFormat() {
  if (hdr_.version != 1 || read_only_code_ != 0) return 0;
  int e = Step(Codec::kDataName, true, [&] { return file_->Sync(); });
  static const uint8_t kZero[kRedoSize] = {};
  for (int i = 0; e == 0 && i < 2; ++i)
    e = Step(Codec::kDataName, true, [&] {
      return WriteAll(file_.get(), kRedoOffset[i], kZero, kRedoSize);
    });
  extent_ = high_water_;
  Header h = hdr_;
  h.version = kVersion;
  if (e == 0) e = WriteHeader(h);
  if (e != 0) return CodeForErrno(e, true);
  last_redo_ = -1;
  return 0;
}

// Why a key file cannot be used (see KeyState); kCurrent when it can.
// The file is mapped (read when it cannot be) and stays so while `k`
// holds it.
template <class R>
KeyState RecordFile<R>::Impl::ReadKeyFile(KeyImage* k) {
  std::unique_ptr<File> f;
  int e = fs_.Open(KeyPath(), OpenMode::kRead, &f);
  k->open_errno = e;
  if (e == ENOENT) return KeyState::kMissing;
  if (e != 0) return KeyState::kUnreadable;
  uint64_t size = 0;
  if (f->Size(&size) != 0 || size < kKeyFileMinSize || size > kKeyFileMaxSize)
    return KeyState::kDamaged;
  const uint8_t* data = nullptr;
  uint64_t mapped = 0;
  if (f->Map(&data, &mapped) == 0 && mapped == size) {
    f->Advise(0, size, MapAdvice::kPopulate);
    k->mapped = data;
    k->mapped_size = size;
    k->file = std::move(f);
  } else {
    f->Unmap();
    k->bytes.resize(size);
    size_t got = 0;
    e = Step(Codec::kKeyName, false,
             [&] { return f->ReadAt(0, k->bytes.data(), size, &got); });
    if (e != 0) return KeyState::kUnreadable;
    if (got != size) return KeyState::kDamaged;
  }
  if (IsOlderKeyFormat(k->data(), k->size())) return KeyState::kStale;
  if (!ParseKeyFile(Codec::kKind, Codec::kUnique, k)) return KeyState::kDamaged;
  // A sound snapshot of another state of the data: after a crash, or
  // while the program has the file open.
  if (k->file_id != hdr_.file_id || k->generation != hdr_.generation ||
      hdr_.clean != 1)
    return KeyState::kStale;
  return KeyState::kCurrent;
}

// Loads the key snapshot; returns 0, 46 or another code.
template <class R>
int RecordFile<R>::Impl::LoadKey() {
  if (recovered_ || hdr_.clean != 1) return err::kKeyMustBeRebuilt;
  KeyImage k;
  const KeyState state = ReadKeyFile(&k);
  if (k.open_errno == EACCES || k.open_errno == EPERM) return err::kAccessDenied;
  if (state != KeyState::kCurrent) return err::kKeyMustBeRebuilt;
  if (extent_ < 0) {
    // Format 1: the key of a clean close knows how many slots were in use;
    // a file that no longer holds them was cut.
    if (k.hw > slots_mapped_) return err::kDamaged;
  } else if (k.hw != extent_) {
    return err::kKeyMustBeRebuilt;
  }
  if (Codec::kSummary && !k.has_summary) return err::kKeyMustBeRebuilt;
  ResetContents();
  if (k.file) {
    // What follows the pairs is copied out already: its memory goes back
    // before the index takes its own.
    const uint64_t tail =
        static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(k.pairs() + k.entries) - k.data());
    k.file->Advise(tail, k.size() - tail, MapAdvice::kDrop);
  }
  index_.Assign(k.pairs(), k.entries);
  k.bytes.clear();
  k.bytes.shrink_to_fit();
  k.file.reset();
  k.mapped = nullptr;
  live_ = std::move(k.live);
  verified_.assign(live_.size(), 0);
  if (Codec::kSummary) {
    amounts_ = std::move(k.amounts);
    months_ = std::move(k.months);
    for (uint8_t m : months_)
      if (m & kWideAmount) ++wide_[m & ~kWideAmount];
  }
  high_water_ = k.hw;
  live_count_ = k.live_count;
  key_current_ = true;
  return 0;
}

template <class R>
int RecordFile<R>::Impl::WriteKeyFile(uint64_t gen) {
  std::vector<KeyEntry> pairs;
  index_.CopyTo(&pairs);
  GrowBitmaps(high_water_);
  const std::vector<uint8_t> buf = EncodeKeyFile(
      Codec::kKind, gen, hdr_.file_id, high_water_, live_count_, pairs, live_,
      Codec::kSummary ? &amounts_ : nullptr, Codec::kSummary ? &months_ : nullptr);
  std::string tmp;
  std::unique_ptr<File> f;
  int e = Step(Codec::kKeyName, true,
               [&] { return CreateTemp(fs_, KeyPath() + ".tmp", &tmp, &f); });
  if (e == 0)
    e = Step(Codec::kKeyName, true, [&] {
      if (int w = WriteAll(f.get(), 0, buf.data(), buf.size())) return w;
      return f->Sync();
    });
  f.reset();
  if (e == 0) e = Step(Codec::kKeyName, true, [&] { return fs_.Rename(tmp, KeyPath()); });
  if (e != 0) {
    if (!tmp.empty()) fs_.Remove(tmp);
    return e;
  }
  return Step(Codec::kKeyName, true, [&] { return fs_.SyncDir(dir_); });
}

template <class R>
void RecordFile<R>::Impl::CloseAll() {
  EndRun();
  DropCached();
  if (file_) file_->Unmap();
  file_.reset();
  map_ = nullptr;
  slots_mapped_ = 0;
  snapshot_.clear();
  snapshot_.shrink_to_fit();
  open_ = false;
  ResetContents();
  budget_.Clear();
}

template <class R>
void RecordFile<R>::Impl::ResetContents() {
  EndRun();
  index_.Clear();
  live_.clear();
  verified_.clear();
  amounts_.clear();
  months_.clear();
  std::fill(std::begin(wide_), std::end(wide_), 0u);
  high_water_ = 0;
  live_count_ = 0;
  current_ = 0;
  key_current_ = false;
  GrowBitmaps(0);
}

template <class R>
void RecordFile<R>::Impl::Reset() {
  current_ = 0;
  key_order_ = false;
  EndRun();
  rnext_ = 1;
  rprev_ = INT64_MAX;
  next_lb_ = KeyBound::Lowest();
  prev_ub_ = KeyBound::Highest();
  hint_version_ = ~0ull;
  recovered_ = false;
}

template <class R>
void RecordFile<R>::Impl::GrowBitmaps(uint64_t slots) {
  const size_t words = static_cast<size_t>((slots + 63) / 64);
  if (live_.size() < words) live_.resize(words, 0);
  if (verified_.size() < words) verified_.resize(words, 0);
  if (Codec::kSummary && amounts_.size() < slots) {
    amounts_.resize(static_cast<size_t>(slots), 0);
    months_.resize(static_cast<size_t>(slots), 0);
  }
}

// --- Helpers: the summary beside the key -----------------------------------

// The summary of slot idx from its image (none: not a live record).
template <class R>
void RecordFile<R>::Impl::SetSummary(uint64_t idx, const uint8_t* slot) {
  if constexpr (Codec::kSummary) {
    int month = 0;
    int64_t amount = 0;
    if (slot != nullptr && slot[4] == kLive)
      Codec::SummaryOfPayload(slot + kSlotHeader, &month, &amount);
    SetSummaryOf(idx, month, amount);
  }
}

template <class R>
void RecordFile<R>::Impl::SetSummaryOf(uint64_t idx, int month, int64_t amount) {
  uint8_t m = static_cast<uint8_t>(month);
  int32_t a = static_cast<int32_t>(amount);
  if (a != amount) {
    m |= kWideAmount;
    a = 0;
  }
  const uint8_t old = months_[idx];
  if (old & kWideAmount) --wide_[old & ~kWideAmount];
  if (m & kWideAmount) ++wide_[month];
  months_[idx] = m;
  amounts_[idx] = a;
}

template <class R>
bool RecordFile<R>::Impl::MonthTotal(int month, double* total, uint32_t* last) const {
  if (!Codec::kSummary || !open_ || month < 1 || month > 12 || wide_[month] != 0)
    return false;
  const uint8_t* m = months_.data();
  const int32_t* a = amounts_.data();
  const uint8_t want = static_cast<uint8_t>(month);
  double t = 0;
  uint32_t l = 0;
  for (uint32_t i = 0; i < high_water_; ++i) {
    if (m[i] != want) [[likely]]
      continue;
    t += Amount::FromScaled(a[i]).ToDouble();
    l = i + 1;
  }
  *total = t;
  *last = l;
  return true;
}

template <class R>
bool RecordFile<R>::Impl::KeyRangeTotal(const R& low, const R& high, double* total,
                   uint32_t* last) const {
  if (!Codec::kSummary || !open_) return false;
  uint64_t lo, hi;
  Codec::KeyOf(low, &lo);
  Codec::KeyOf(high, &hi);
  std::vector<uint32_t> hits;
  if (lo <= hi) {
    for (OrderedIndex::Pos p = index_.LowerBound(KeyBound{lo, 0});
         p.valid() && index_.At(p).key <= hi; p = index_.Next(p)) {
      const uint32_t recno = index_.At(p).recno;
      if (months_[recno - 1] & kWideAmount) return false;
      hits.push_back(recno);
    }
  }
  std::sort(hits.begin(), hits.end());
  double t = 0;
  for (uint32_t recno : hits) t += Amount::FromScaled(amounts_[recno - 1]).ToDouble();
  *total = t;
  *last = hits.empty() ? 0 : hits.back();
  return true;
}

template class RecordFile<LogRecord>::Impl;
template class RecordFile<ClientRecord>::Impl;

}  // namespace billhour
