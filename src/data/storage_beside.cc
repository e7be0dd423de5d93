// The record file engine: reading a data file beside a running program
// (a snapshot of the file and its survey), checking the key file and
// saving a repaired copy (storage_impl.h).
#include "data/storage_impl.h"

namespace billhour {

// --- Reading beside a running program --------------------------------------

template <class R>
bool RecordFile<R>::Impl::OpenForReading() {
  BeginOpen();
  survey_ = FileSurvey();
  if (int code = LoadSnapshot()) {
    return Refuse(code);
  }
  key_current_ = true;
  return Opened();
}

template <class R>
bool RecordFile<R>::Impl::OpenToRead() {
  BeginOpen();
  survey_ = FileSurvey();
  // Under the shared lock nothing changes the file; a file that needs
  // recovery (a program ended by a crash) is left to the whole-file read,
  // which never writes.
  int code = OpenData(/*shared=*/true);
  if (code == 0) code = LoadKey();
  if (code == 0 || (code == err::kKeyMustBeRebuilt && Build())) {
    return Opened();
  }
  CloseAll();
  if (code == err::kFileNotFound) return Fail(code);
  return OpenForReading();
}

template <class R>
KeyState RecordFile<R>::Impl::CheckKeyFile() {
  ClearError();
  KeyImage k;
  const KeyState state = ReadKeyFile(&k);
  if (state != KeyState::kCurrent) return state;
  std::vector<KeyEntry> pairs;
  index_.CopyTo(&pairs);
  const size_t words = (static_cast<size_t>(high_water_) + 63) / 64;
  if (k.hw != high_water_ || k.entries != pairs.size() ||
      (!pairs.empty() &&
       std::memcmp(pairs.data(), k.pairs(), pairs.size() * sizeof(KeyEntry)) != 0) ||
      (words > 0 && std::memcmp(k.live.data(), live_.data(), words * 8) != 0))
    return KeyState::kDisagrees;
  if (Codec::kSummary &&
      (!k.has_summary || k.amounts != amounts_ || k.months != months_))
    return KeyState::kDisagrees;
  return KeyState::kCurrent;
}

template <class R>
bool RecordFile<R>::Impl::SaveRepairedCopy(std::string* name) {
  ClearError();
  name->clear();
  if (!open_ || snapshot_.empty()) return Fail(err::kNotOpen);
  std::string tmp;
  std::unique_ptr<File> f;
  int e = Step(Codec::kDataName, true,
               [&] { return CreateTemp(fs_, DataPath() + ".repair", &tmp, &f); });
  if (e != 0) return Fail(CodeForErrno(e, true));
  Header h;
  h.version = kVersion;
  h.kind = Codec::kKind;
  h.hseq = 1;
  h.generation = 1;
  h.file_id = NewFileId();
  h.clean = 1;
  h.extent = high_water_;
  std::vector<uint8_t> buf(kHeaderPage, 0);
  h.Encode(buf.data() + kHeaderCopyOffset[0]);
  e = Step(Codec::kDataName, true,
           [&] { return WriteAll(f.get(), 0, buf.data(), buf.size()); });
  const uint64_t kChunk = 8192;
  for (uint64_t at = 0; e == 0 && at < high_water_; at += kChunk) {
    const uint64_t n = std::min<uint64_t>(kChunk, high_water_ - at);
    buf.assign(n * kSlotSize, 0);
    for (uint64_t i = 0; i < n; ++i) {
      uint8_t* s = buf.data() + i * kSlotSize;
      if (TestBit(verified_, at + i)) {
        std::memcpy(s, SlotPtr(at + i), kSlotSize);
      } else {
        MakeImage(s, kDeleted, static_cast<uint32_t>(at + i), nullptr);
      }
    }
    e = Step(Codec::kDataName, true, [&] {
      return WriteAll(f.get(), kHeaderPage + at * kSlotSize, buf.data(), buf.size());
    });
  }
  if (e == 0) e = Step(Codec::kDataName, true, [&] { return f->Sync(); });
  f.reset();
  if (e != 0) {
    fs_.Remove(tmp);
    return Fail(CodeForErrno(e, true));
  }
  *name = tmp;
  return true;
}

// --- Helpers: the snapshot of the file -------------------------------------

// Reads the whole data file into snapshot_ for OpenForReading and serves
// reads from it as from a map. Returns an error code.
template <class R>
int RecordFile<R>::Impl::LoadSnapshot() {
  ResetContents();
  read_only_code_ = err::kReadOnly;
  extent_ = -1;
  std::unique_ptr<File> f;
  if (int e = fs_.Open(DataPath(), OpenMode::kRead, &f)) return CodeForErrno(e, false);
  File* const file = f.get();  // also once it is file_
  auto read = [&](uint64_t off, uint8_t* p, size_t n, size_t* got) {
    return Step(Codec::kDataName, false, [&] { return file->ReadAt(off, p, n, got); });
  };
  // Header and redo entries from one read of the header page, so that
  // they agree; a copy being written fails its checksum and the other
  // counts, and the read is tried again when neither does.
  uint8_t page[kHeaderPage] = {};
  Header h;
  int pick = 0;
  bool header_ok = false;
  for (int t = 0; t < kReadTries && !header_ok; ++t) {
    size_t got = 0;
    if (int e = read(0, page, kHeaderPage, &got)) return CodeForErrno(e, false);
    if (got < kHeaderPage) break;
    header_ok = PickHeader(page, &h, &pick) && UsableHeader(h, Codec::kKind);
    if (!header_ok) PauseForWriter();
  }
  std::vector<std::pair<int, RedoEntry>> redo;
  if (header_ok && !ReadRedo(page, h.version, Codec::kKind, &redo)) {
    survey_.header_damaged = true;
    redo.clear();
  }
  survey_.header_damaged = survey_.header_damaged || !header_ok;
  if (header_ok) hdr_ = h;
  uint64_t size = 0;
  if (int e = f->Size(&size)) return CodeForErrno(e, false);
  uint64_t in_file = size < kHeaderPage ? 0 : (size - kHeaderPage) / kSlotSize;
  in_file = std::min<uint64_t>(in_file, kMaxSlots);
  snapshot_.assign(kHeaderPage + in_file * kSlotSize, 0);
  std::memcpy(snapshot_.data(), page, kHeaderPage);
  for (uint64_t off = 0; off < in_file * kSlotSize;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(1 << 20, in_file * kSlotSize - off));
    size_t got = 0;
    if (int e = read(kHeaderPage + off, snapshot_.data() + kHeaderPage + off, n, &got))
      return CodeForErrno(e, false);
    if (got < n) break;  // cut meanwhile: what is missing stays zero
    off += n;
  }
  uint64_t extent = 0;
  if (header_ok && h.version != 1) {
    extent = h.extent;
    for (const auto& x : redo) extent = std::max<uint64_t>(extent, x.second.extent);
  } else {
    for (extent = in_file; extent > 0; --extent)
      if (!AllZero(snapshot_.data() + kHeaderPage + (extent - 1) * kSlotSize, kSlotSize))
        break;
  }
  if (extent > in_file) snapshot_.resize(kHeaderPage + extent * kSlotSize, 0);
  map_ = snapshot_.data();
  slots_mapped_ = extent;
  file_ = std::move(f);
  budget_.Resize(slots_mapped_);

  // A slot that fails its checks may be one a running program is writing:
  // read it again, or take the change from its redo entry.
  const bool writer = header_ok && h.clean == 0;
  for (uint64_t i = 0; i < extent; ++i) {
    uint8_t* s = snapshot_.data() + kHeaderPage + i * kSlotSize;
    const uint32_t recno = static_cast<uint32_t>(i + 1);
    if (SlotProblem(s, recno) == nullptr) [[likely]]
      continue;
    bool fixed = false;
    for (int t = 0; !fixed && t < (writer ? kReadTries : 1); ++t) {
      if (t > 0) {
        PauseForWriter();
        size_t got = 0;
        if (read(0, page, kHeaderPage, &got) != 0 || got < kHeaderPage) break;
        if (!ReadRedo(page, h.version, Codec::kKind, &redo)) redo.clear();
      }
      for (const auto& x : redo) {
        if (x.second.slot == i) {
          std::memcpy(s, x.second.image, kSlotSize);
          fixed = true;
        }
      }
      uint8_t again[kSlotSize];
      size_t got = 0;
      if (!fixed && t > 0 && read(kHeaderPage + i * kSlotSize, again, kSlotSize, &got) == 0 &&
          got == kSlotSize && SlotProblem(again, recno) == nullptr) {
        std::memcpy(s, again, kSlotSize);
        fixed = true;
      }
    }
    if (fixed) continue;
    const char* why = i >= in_file                ? "MISSING (FILE CUT SHORT)"
                      : AllZero(s, kSlotSize)     ? "EMPTY"
                                                  : SlotProblem(s, recno);
    survey_.damaged.push_back({recno, why});
    std::memset(s, 0, kSlotSize);
  }

  // The key, in memory.
  verified_.assign((extent + 63) / 64, 0);
  live_.assign((extent + 63) / 64, 0);
  GrowBitmaps(extent);
  std::vector<KeyEntry> pairs;
  for (uint64_t i = 0; i < extent; ++i) {
    const uint8_t* s = SlotPtr(i);
    if (s[4] == 0) continue;  // damaged, left out
    SetBit(verified_, i);
    if (s[4] != kLive) {
      ++survey_.deleted;
      continue;
    }
    SetBit(live_, i);
    SetSummary(i, s);
    uint64_t k;
    if (Codec::KeyOfPayload(s + kSlotHeader, &k))
      pairs.push_back(KeyEntry{k, static_cast<uint32_t>(i + 1)});
  }
  SortPairs(pairs);
  if (Codec::kUnique) {
    // Two records with one id: the later one is damage.
    size_t out = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (out > 0 && pairs[out - 1].key == pairs[i].key) {
        const uint32_t r = pairs[i].recno;
        ClearBit(live_, r - 1);
        ClearBit(verified_, r - 1);
        survey_.damaged.push_back({r, "DUPLICATE KEY"});
        continue;
      }
      pairs[out++] = pairs[i];
    }
    pairs.resize(out);
    std::sort(survey_.damaged.begin(), survey_.damaged.end(),
              [](const DamagedRecord& a, const DamagedRecord& b) { return a.recno < b.recno; });
  }
  for (uint64_t w : live_) live_count_ += static_cast<uint32_t>(__builtin_popcountll(w));
  index_.Assign(pairs.data(), pairs.size());
  high_water_ = static_cast<uint32_t>(extent);
  survey_.extent = high_water_;
  survey_.live = live_count_;
  return 0;
}

template class RecordFile<LogRecord>::Impl;
template class RecordFile<ClientRecord>::Impl;

}  // namespace billhour
