// The record file engine (the bytes of the data file: data_format.h).
//
// Slots are never reused: a deleted record keeps its slot as a tombstone,
// so a record number that a browse remembers can never come to name
// another record. A work log rarely deletes, and a tombstone costs 128
// bytes.
//
// A change (ADD, PUT, DELETE) writes the new slot image into the redo
// entry that does not hold the last acknowledged change, fdatasyncs, then
// writes the slot in place without a sync; the next change's fdatasync
// makes that in-place write durable before its redo entry can be reused.
// Opening replays the valid redo entries (oldest first), so a change is
// on disk once the call returns, and a crash leaves each change whole or
// absent. A failed change writes its redo entry invalid again (and the
// old slot image back) before it returns its error.
//
// A batch add writes its slots past the last used one after marking the
// batch in the header; the header write that clears the mark is its
// commit, and opening zeroes the slots of a batch still marked.
//
// Key file (LOG.KEY, CLIENT.KEY), derived: a snapshot of the in-memory
// index (sorted pairs of key value and record number), the live-record
// bitmap and the slot count, with the data file's identity, generation
// and a crc32c. Written at a clean close (temporary file, fsync, rename,
// folder fsync, then the header's generation + 1 and clean flag). Before
// the first change of a run the header is marked not clean, so after a
// crash the key is rebuilt rather than trusted. OPEN loads the key only
// when the header is clean and the generations and checksum match;
// otherwise it answers 46 and the caller runs BUILD.
//
// Damage is never repaired or overwritten: OPEN and BUILD fail with
// "FILE DAMAGED", and damage met by a later operation (a slot that fails
// its checksum, a key entry that does not match its slot) ends the
// program through StorageFatal.
//
// Reading goes through a read-only map of the data file, whose memory is
// kept within a budget (map_budget.h). The key file: key_file.h.
#include "data/storage.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "data/bitmap.h"
#include "data/crc32c.h"
#include "data/data_format.h"
#include "data/file_system.h"
#include "data/key_file.h"
#include "data/map_budget.h"
#include "data/storage_internal.h"
#include "data/ordered_index.h"
#include "data/record_codec.h"

namespace billhour {

// ---------------------------------------------------------------------------
// On-disk layout (data_format.h) and what the engine adds.

namespace {

using namespace disk;  // NOLINT: the engine speaks the file's format

constexpr uint32_t kChunkShift = MapBudget::kChunkShift;
constexpr uint64_t kReadAhead = 32;  // slots a scan prefetches ahead
constexpr uint64_t kRunWords = 8;    // bitmap words a run is looked for in
// Reads of a slot or header a running program may be writing.
constexpr int kReadTries = 40;

uint64_t NewFileId() {
  std::random_device rd;
  uint64_t id = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  id ^= static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  return id == 0 ? 1 : id;
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine.

template <class R>
class RecordFile<R>::Impl {
 public:
  using Codec = RecordCodec<R>;

  Impl(FileSystem& fs, ErrorState& errors, std::string dir)
      : fs_(fs), errors_(errors), dir_(std::move(dir)) {}

  ~Impl() {
    ErrorState ignored;
    ErrorState* saved = err_;
    err_ = &ignored;
    Close();
    err_ = saved;
  }

  // --- Open, create, build, close -----------------------------------------

  bool Open() {
    ClearError();
    if (open_) CloseQuiet();
    poisoned_ = false;
    int code = OpenData();
    if (code == 0) code = LoadKey();
    if (code == 0) code = UpgradeFormat();
    if (code != 0) {
      CloseAll();
      return Fail(code);
    }
    open_ = true;
    Reset();
    return true;
  }

  bool Create() {
    ClearError();
    if (open_) CloseQuiet();
    poisoned_ = false;
    const std::string path = DataPath();
    {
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
    if (int le = f->TryLock()) {
      f.reset();
      fs_.Remove(tmp);
      return Fail(CodeForErrno(le, false));
    }
    Header h;
    h.version = kVersion;
    h.kind = Codec::kKind;
    h.hseq = 1;
    h.generation = 1;
    h.file_id = NewFileId();
    h.clean = 1;
    std::vector<uint8_t> page(kHeaderPage, 0);
    h.Encode(page.data() + kHeaderCopyOffset[0]);
    e = Step(Codec::kDataName, true, [&] {
      if (int w = WriteAll(f.get(), 0, page.data(), page.size())) return w;
      return f->Sync();
    });
    if (e == 0) e = Step(Codec::kDataName, true, [&] { return fs_.Link(tmp, path); });
    if (e != 0) {
      f.reset();
      fs_.Remove(tmp);
      return Fail(e == EEXIST ? err::kFileExists : CodeForErrno(e, true));
    }
    fs_.Remove(tmp);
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
    if (e == 0) e = WriteKeyFile(1);
    if (e != 0) {
      CloseAll();
      return Fail(CodeForErrno(e, true));
    }
    key_current_ = true;
    open_ = true;
    Reset();
    return true;
  }

  bool Build() {
    ClearError();
    if (!file_) {
      if (int code = OpenData()) {
        CloseAll();
        return Fail(code);
      }
    }
    ResetContents();
    const uint64_t slots = SlotsInMap();
    if (slots > kMaxSlots) {
      CloseAll();
      return Fail(err::kDamaged);
    }
    // Every slot inside the extent holds a record (live or deleted); the
    // space after it is empty. A format 1 file's extent ends at its last
    // slot in use.
    uint64_t extent = 0;
    if (extent_ >= 0) {
      extent = static_cast<uint64_t>(extent_);
      if (!AllZero(SlotPtr(extent), (slots - extent) * kSlotSize)) {
        CloseAll();
        return Fail(err::kDamaged);
      }
    } else {
      for (extent = slots; extent > 0; --extent) {
        const uint8_t* s = SlotPtr(extent - 1);
        if (s[4] != 0 || !AllZero(s, kSlotSize)) break;
      }
    }
    verified_.assign((extent + 63) / 64, 0);
    live_.assign((extent + 63) / 64, 0);
    GrowBitmaps(extent);
    std::vector<KeyEntry> pairs;
    pairs.reserve(extent);
    for (uint64_t i = 0; i < extent; ++i) {
      Touch(static_cast<uint32_t>(i));
      const uint8_t* s = SlotPtr(i);
      if (SlotProblem(s, static_cast<uint32_t>(i + 1)) != nullptr) {
        CloseAll();
        return Fail(err::kDamaged);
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
    if (Codec::kUnique) {
      for (size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i].key == pairs[i - 1].key) {
          CloseAll();
          return Fail(err::kDamaged);
        }
      }
    }
    index_.Assign(pairs.data(), pairs.size());
    if (int code = UpgradeFormat()) {
      CloseAll();
      return Fail(code);
    }
    key_current_ = false;
    open_ = true;
    Reset();
    return true;
  }

  void Close() {
    ClearError();
    if (!file_) return;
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

  // --- Reading beside a running program --------------------------------------

  bool OpenForReading() {
    ClearError();
    if (open_) CloseQuiet();
    poisoned_ = false;
    survey_ = FileSurvey();
    if (int code = LoadSnapshot()) {
      CloseAll();
      return Fail(code);
    }
    open_ = true;
    key_current_ = true;
    Reset();
    return true;
  }

  bool OpenToRead() {
    ClearError();
    if (open_) CloseQuiet();
    poisoned_ = false;
    survey_ = FileSurvey();
    // Under the shared lock nothing changes the file; a file that needs
    // recovery (a program ended by a crash) is left to the whole-file read,
    // which never writes.
    int code = OpenData(/*shared=*/true);
    if (code == 0) code = LoadKey();
    if (code == 0 || (code == err::kKeyMustBeRebuilt && Build())) {
      open_ = true;
      Reset();
      return true;
    }
    CloseAll();
    if (code == err::kFileNotFound) return Fail(code);
    return OpenForReading();
  }

  const FileSurvey& survey() const { return survey_; }

  KeyState CheckKeyFile() {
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

  bool SaveRepairedCopy(std::string* name) {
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

  // --- Positioning and reading ---------------------------------------------

  void SetRecordOrder() {
    ClearError();
    key_reads_ = 0;
    key_order_ = false;
    rnext_ = 1;
    rprev_ = INT64_MAX;
  }

  void SetKeyOrder() {
    ClearError();
    key_reads_ = 0;
    key_order_ = true;
    EndRun();
    next_lb_ = KeyBound::Lowest();
    prev_ub_ = KeyBound::Highest();
    hint_version_ = ~0ull;
  }

  void SetKeyAt(const R& buffer) {
    ClearError();
    key_reads_ = 0;
    key_order_ = true;
    EndRun();
    uint64_t k;
    Codec::KeyOf(buffer, &k);
    next_lb_ = KeyBound{k, 0};
    prev_ub_ = KeyBound{k, 0};
    // An entry with this very value: PREVIOUS reads it too.
    OrderedIndex::Pos p = index_.LowerBound(next_lb_);
    if (p.valid() && index_.At(p).key == k) prev_ub_ = KeyBound::At(index_.At(p));
    hint_version_ = ~0ull;
  }

  void SetKeyAt(const R& buffer, uint32_t pointer) {
    ClearError();
    key_reads_ = 0;
    key_order_ = true;
    EndRun();
    uint64_t k;
    Codec::KeyOf(buffer, &k);
    next_lb_ = KeyBound{k, pointer};
    prev_ub_ = KeyBound{k, pointer};
    hint_version_ = ~0ull;
  }

  bool Next(R* buffer) {
    ClearError();
    const uint64_t idx = static_cast<uint64_t>(rnext_ - 1);
    if (InRun(idx)) [[likely]] {
      PrefetchSlot(idx + kReadAhead);
      ReadInRun(idx, "NEXT", buffer);
      return true;
    }
    return NextSlow(buffer);
  }

  [[gnu::noinline]] bool NextSlow(R* buffer) {
    if (!open_) return Fail(err::kNotOpen);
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

  [[gnu::noinline]] bool NextByKey(R* buffer) {
    Rehint();
    const OrderedIndex::Pos p = hint_next_;
    if (!p.valid()) return Fail(err::kRecordNotAvailable);
    StepTo(p, "NEXT", buffer);
    return true;
  }

  bool Previous(R* buffer) {
    ClearError();
    const uint64_t idx = static_cast<uint64_t>(rprev_ - 1);
    if (InRun(idx)) [[likely]] {
      if (idx >= kReadAhead) PrefetchSlot(idx - kReadAhead);
      ReadInRun(idx, "PREVIOUS", buffer);
      return true;
    }
    return PreviousSlow(buffer);
  }

  [[gnu::noinline]] bool PreviousSlow(R* buffer) {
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

  bool Eof() {
    ClearError();
    if (InRun(static_cast<uint64_t>(rnext_ - 1))) [[likely]]
      return false;
    return EofSlow();
  }

  [[gnu::noinline]] bool EofSlow() {
    if (!open_) return true;
    if (key_order_) {
      Rehint();
      return !hint_next_.valid();
    }
    return NextLive(rnext_) <= 0;
  }

  bool Bof() {
    ClearError();
    if (InRun(static_cast<uint64_t>(rprev_ - 1))) return false;
    if (!open_) return true;
    if (key_order_) {
      Rehint();
      return !hint_prev_.valid();
    }
    return PrevLive(rprev_) <= 0;
  }

  void Skip(int n) {
    ClearError();
    if (!open_) return;
    for (; n > 0; --n) {
      if (key_order_) {
        Rehint();
        if (!hint_next_.valid()) {
          next_lb_ = prev_ub_ = KeyBound::Highest();
          hint_version_ = ~0ull;
          return;
        }
        MoveTo(hint_next_);
      } else {
        int64_t r = NextLive(rnext_);
        if (r <= 0) {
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

  uint32_t Pointer() const { return current_; }

  bool GetByKey(R* buffer) {
    ClearError();
    if (!open_) return Fail(err::kNotOpen);
    uint64_t k;
    OrderedIndex::Pos p;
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

  bool Get(uint32_t pointer, R* buffer) {
    ClearError();
    if (!open_) return Fail(err::kNotOpen);
    if (pointer == 0) {
      current_ = 0;
      return true;
    }
    if (pointer > high_water_ || !TestBit(live_, pointer - 1)) {
      current_ = 0;
      return Fail(err::kRecordNotFound);
    }
    ReadRecord(pointer, "GET", buffer, true);
    current_ = pointer;
    return true;
  }

  bool Duplicate(const R& buffer) {
    ClearError();
    if (!open_ || !Codec::kUnique) return false;
    uint64_t k;
    if (!Codec::KeyOf(buffer, &k)) return false;
    for (OrderedIndex::Pos p = index_.FindKey(k);
         p.valid() && index_.At(p).key == k; p = index_.Next(p)) {
      if (index_.At(p).recno != current_) return true;
    }
    return false;
  }

  // --- Writing ---------------------------------------------------------------

  bool Add(const R& buffer) {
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

  bool Put(const R& buffer) {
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

  bool Delete() {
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

  bool AddBatch(const std::vector<R>& records) {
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

  uint32_t RecordCount() const { return live_count_; }
  uint32_t Extent() const { return high_water_; }
  bool IsOpen() const { return open_; }
  size_t IndexMemoryBytes() const { return index_.MemoryBytes(); }

  void ReleaseHint() {
    ClearError();
    ShedAll();
  }

  ErrorState& err() { return *err_; }

  // Every operation starts with this; a clear state is left unwritten.
  void ClearError() {
    ErrorState& e = err();
    if (e.code != 0 || !e.text.empty()) [[unlikely]]
      e.Clear();
  }

 private:
  // --- Helpers: errors --------------------------------------------------------

  [[gnu::noinline]] bool Fail(int code) {
    if (code == err::kDamaged) NoteDamage();
    err().Set(code, ErrorText(code));
    return false;
  }

  bool FailWrite(const char* op, int e) {
    const int code = CodeForErrno(e, true);
    Fail(code);
    if (abort_requested_) {
      abort_requested_ = false;
      Fatal(op, ErrorText(code), false);
    }
    return false;
  }

  // `damage`: false for an I/O fault that ends the program.
  [[noreturn]] void Fatal(const char* op, const std::string& what,
                          bool damage = true) {
    // Nothing more is written to a file found damaged, not even at close.
    poisoned_ = true;
    if (damage) NoteDamage();
    StorageFatal(std::string(op) + " " + Codec::kDataName + ": " + what);
  }

  // Runs an I/O step, asking the fault handler what to do when it fails.
  // `file` is the name of the file the step works on, for the handler.
  template <class F>
  int Step(const char* file, bool write, F&& step) {
    for (;;) {
      int e = step();
      if (e == 0) return 0;
      if (write) resync_needed_ = true;
      IoFaultAnswer a = IoFaultAnswer::kFail;
      if (IoFaultSlot()) a = IoFaultSlot()(file, write, e);
      if (a == IoFaultAnswer::kRetry) continue;
      if (a == IoFaultAnswer::kAbort) abort_requested_ = true;
      return e;
    }
  }

  static int WriteAll(File* f, uint64_t off, const uint8_t* p, size_t n) {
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

  // --- Helpers: files -------------------------------------------------------

  std::string DataPath() const { return JoinPath(dir_, Codec::kDataName); }
  std::string KeyPath() const { return JoinPath(dir_, Codec::kKeyName); }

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
  // `shared`: for OpenToRead, read only under the shared lock.
  int OpenData(bool shared = false) {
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

  // Reads the whole data file into snapshot_ for OpenForReading and serves
  // reads from it as from a map. Returns an error code.
  int LoadSnapshot() {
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

  static void PauseForWriter() {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }

  // A format 1 file gets its extent written once it is known good (after a
  // key that matches or a full BUILD): the slots made durable, the old redo
  // entries cleared (their changes are in place), then a header of the
  // current format. Nothing is written to a file opened read only.
  int UpgradeFormat() {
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

  struct KeyImage : KeyFileImage {
    int open_errno = 0;
    std::unique_ptr<File> file;  // holds the map
  };

  // Why a key file cannot be used (see KeyState); kCurrent when it can.
  // The file is mapped (read when it cannot be) and stays so while `k`
  // holds it.
  KeyState ReadKeyFile(KeyImage* k) {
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
  int LoadKey() {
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

  int WriteKeyFile(uint64_t gen) {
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

  // Writes a new header into the copy that does not hold the current one.
  // It records the extent known now, unless `h` names a larger one (the
  // commit of a batch).
  int WriteHeader(const Header& h) {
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
  bool Commit(const char* op, uint32_t idx, const uint8_t* image) {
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

  void MakeImage(uint8_t* s, uint8_t state, uint32_t idx, const R* r) {
    std::memset(s, 0, kSlotSize);
    if (r != nullptr) Codec::Encode(*r, s + kSlotHeader);
    SealSlot(s, state, idx + 1, static_cast<uint32_t>(next_seq_));
  }

  // Makes the file hold at least `slots` slots, growing it in steps.
  int EnsureSlots(uint64_t slots) {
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

  int RemapErrno() {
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

  uint64_t SlotsInMap() const { return slots_mapped_; }
  // Asks for both cache lines of a slot a scan will read soon.
  void PrefetchSlot(uint64_t idx) const {
    if (idx >= slots_mapped_) return;
    const uint8_t* p = SlotPtr(idx);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
  }
  const uint8_t* SlotPtr(uint64_t idx) const {
    return map_ + kHeaderPage + idx * kSlotSize;
  }

  void CloseQuiet() {
    ErrorState saved = err();
    Close();
    err() = saved;
  }

  void CloseAll() {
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

  void ResetContents() {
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

  void Reset() {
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

  void GrowBitmaps(uint64_t slots) {
    const size_t words = static_cast<size_t>((slots + 63) / 64);
    if (live_.size() < words) live_.resize(words, 0);
    if (verified_.size() < words) verified_.resize(words, 0);
    if (Codec::kSummary && amounts_.size() < slots) {
      amounts_.resize(static_cast<size_t>(slots), 0);
      months_.resize(static_cast<size_t>(slots), 0);
    }
  }

  // --- Helpers: the summary beside the key (key_file.h) ---------------------

  // The summary of slot idx from its image (none: not a live record).
  void SetSummary(uint64_t idx, const uint8_t* slot) {
    if constexpr (Codec::kSummary) {
      int month = 0;
      int64_t amount = 0;
      if (slot != nullptr && slot[4] == kLive)
        Codec::SummaryOfPayload(slot + kSlotHeader, &month, &amount);
      SetSummaryOf(idx, month, amount);
    }
  }

  void SetSummaryOf(uint64_t idx, int month, int64_t amount) {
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

 public:
  bool MonthTotal(int month, double* total, uint32_t* last) const {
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

  bool KeyRangeTotal(const R& low, const R& high, double* total,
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

 private:

  // --- Helpers: reading ------------------------------------------------------

  int64_t NextLive(int64_t from) const {
    if (from < 1) from = 1;
    if (from > static_cast<int64_t>(high_water_)) return 0;
    if (TestBit(live_, static_cast<uint64_t>(from - 1))) [[likely]]
      return from;
    return NextLiveAfterGap(from);
  }

  [[gnu::noinline]] int64_t NextLiveAfterGap(int64_t from) const {
    int64_t i = NextSetBit(live_, static_cast<uint64_t>(from - 1), high_water_);
    return i < 0 ? 0 : i + 1;
  }

  int64_t PrevLive(int64_t from) const {
    if (from < 1) return 0;
    if (from > static_cast<int64_t>(high_water_)) from = high_water_;
    if (from > 0 && TestBit(live_, static_cast<uint64_t>(from - 1))) return from;
    int64_t i = PrevSetBit(live_, from - 1);
    return i < 0 ? 0 : i + 1;
  }

  void Rehint() {
    if (hint_version_ == index_.version()) return;
    hint_next_ = index_.LowerBound(next_lb_);
    hint_prev_ = index_.LastAtOrBelow(prev_ub_);
    hint_version_ = index_.version();
  }

  void MoveTo(OrderedIndex::Pos p) {
    const KeyEntry& e = index_.At(p);
    next_lb_ = KeyBound::After(e);
    prev_ub_ = KeyBound::Before(e);
    hint_next_ = index_.Next(p);
    hint_prev_ = index_.Prev(p);
  }

  void StepTo(OrderedIndex::Pos p, const char* op, R* buffer) {
    const KeyEntry e = index_.At(p);
    // A long run of reads in key order (a report, a search over much of the
    // key) reads through the map, as fast as memory, and gives its memory
    // back when it ends (ReleaseHint); a short one through the cache.
    ReadKeyed(e, op, buffer, ++key_reads_ < kLongKeyRun);
    current_ = e.recno;
    MoveTo(p);
  }

  // Checks a slot once per run (its checksum and number). The common case,
  // a slot already checked in the chunk last touched, is a bit test.
  void CheckSlot(uint32_t idx, const char* op) {
    Touch(idx);
    if (TestBit(verified_, idx)) [[likely]]
      return;
    VerifySlot(idx, op);
  }

  [[gnu::noinline]] void VerifySlot(uint32_t idx, const char* op) {
    if (idx >= slots_mapped_)
      Fatal(op, "FILE DAMAGED AT RECORD " + std::to_string(idx + 1));
    VerifyImage(SlotPtr(idx), idx, op);
  }

  [[gnu::noinline]] void VerifyImage(const uint8_t* s, uint32_t idx, const char* op) {
    const char* problem = SlotProblem(s, idx + 1);
    if (problem != nullptr && AllZero(s, kSlotSize)) problem = "EMPTY";
    if (problem != nullptr)
      Fatal(op, std::string("FILE DAMAGED AT RECORD ") + std::to_string(idx + 1) +
                    " (" + problem + ")");
    SetBit(verified_, idx);
  }

  // `scattered`: a read out of record order (see Slot).
  void ReadRecord(uint32_t recno, const char* op, R* buffer, bool scattered = false) {
    const uint32_t idx = recno - 1;
    const uint8_t* s = Slot(idx, op, scattered);
    if (s[4] != kLive) [[unlikely]]
      NotInFile(op, recno);
    Codec::Decode(s + kSlotHeader, buffer);
  }

  [[gnu::noinline, noreturn]] void NotInFile(const char* op, uint32_t recno) {
    Fatal(op, "RECORD " + std::to_string(recno) + " IS NOT IN THE FILE");
  }

  void ReadKeyed(const KeyEntry& e, const char* op, R* buffer, bool scattered = true) {
    const uint32_t idx = e.recno - 1;
    const uint8_t* s = Slot(idx, op, scattered);
    uint64_t k;
    if (s[4] != kLive || !Codec::KeyOfPayload(s + kSlotHeader, &k) || k != e.key)
        [[unlikely]]
      KeyMismatch(op, e.recno);
    Codec::Decode(s + kSlotHeader, buffer);
  }

  [[gnu::noinline, noreturn]] void KeyMismatch(const char* op, uint32_t recno) {
    Fatal(op, "KEY DOES NOT MATCH DATA AT RECORD " + std::to_string(recno));
  }

  // --- Helpers: the block cache ----------------------------------------------
  //
  // Reads in key order and by record number fall anywhere in a file that is
  // not in date order. They read 4 KB blocks with pread into a small cache
  // instead of through the map, so that they hold no memory of the file
  // beyond the cache whatever the order of the records; passes in record
  // order read through the map (map_budget.h). Every change drops the cache.

  static constexpr uint32_t kBlockSlots = 32;     // 4 KB
  static constexpr uint32_t kCacheBlocks = 64;    // 256 KB
  struct CachedBlock {
    uint64_t block = UINT64_MAX;
    uint8_t bytes[kBlockSlots * kSlotSize];
  };

  // The bytes of slot idx, checked once per run; valid until the next read
  // or change. `scattered`: through the cache (unless the file was read
  // whole into memory), else through the map.
  const uint8_t* Slot(uint32_t idx, const char* op, bool scattered) {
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
    if (!TestBit(verified_, idx)) [[unlikely]] {
      VerifyImage(s, idx, op);
    }
    return s;
  }

  [[gnu::noinline]] void FillBlock(CachedBlock& c, uint64_t block) {
    c.block = UINT64_MAX;
    const uint64_t first = block * kBlockSlots;
    const uint64_t n = std::min<uint64_t>(kBlockSlots, slots_mapped_ - first);
    size_t got = 0;
    const int e = Step(Codec::kDataName, false, [&] {
      return file_->ReadAt(kHeaderPage + first * kSlotSize, c.bytes, n * kSlotSize, &got);
    });
    // As a read through the map that meets a cut or unreadable file.
    if (e != 0 || got < n * kSlotSize) {
      poisoned_ = true;
      FileCutShort(Codec::kDataName);
    }
    c.block = block;
  }

  void DropCached() {
    if (!cache_) return;
    for (uint32_t i = 0; i < kCacheBlocks; ++i) cache_[i].block = UINT64_MAX;
  }

  // --- Helpers: the run of checked slots -------------------------------------
  //
  // Record-order NEXT, PREVIOUS, EOF and BOF step through [run_lo_, run_hi_)
  // without the checks of ReadRecord: every slot of it is below the high
  // water mark, live, checked this run and in the chunk last touched. The run
  // is found after each record-order read that takes the full path, and
  // ends with anything that could make that untrue: a change, a new map, a
  // chunk touched or given back, key order, closing.

  bool InRun(uint64_t idx) const { return idx - run_lo_ < run_hi_ - run_lo_; }

  void EndRun() { run_lo_ = run_hi_ = 0; }

  void ReadInRun(uint64_t idx, const char* op, R* buffer) {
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
  void FindRun(uint32_t idx, bool forward) {
    EndRun();
    const uint32_t chunk = budget_.last_chunk();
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

  // --- Helpers: memory of the map (map_budget.h) ---------------------------

  void Touch(uint32_t idx) {
    if (budget_.Touch(idx, file_.get())) [[unlikely]]
      EndRun();
  }

  void ShedAll() {
    EndRun();
    if (file_) budget_.ShedAll(file_.get());
  }

  FileSystem& fs_;
  ErrorState& errors_;
  ErrorState* err_ = &errors_;
  std::string dir_;

  std::unique_ptr<File> file_;
  bool open_ = false;
  int read_only_code_ = 0;
  const uint8_t* map_ = nullptr;
  uint64_t slots_mapped_ = 0;

  Header hdr_;
  int hdr_copy_ = 0;
  bool dirty_marked_ = false;  // the header on disk says not clean
  bool key_current_ = false;   // the key file matches memory
  bool recovered_ = false;
  int last_redo_ = -1;  // redo entry of the last acknowledged change
  uint64_t next_seq_ = 1;
  uint32_t last_slot_ = 0;
  uint8_t last_image_[kSlotSize] = {};
  bool resync_needed_ = false;
  bool abort_requested_ = false;
  bool poisoned_ = false;  // damage was met: write nothing more

  uint32_t high_water_ = 0;  // slots in use
  int64_t extent_ = -1;      // extent found at open; -1: format 1, not known
  uint32_t live_count_ = 0;
  std::vector<uint64_t> live_;
  std::vector<uint64_t> verified_;
  // The summary of every slot (LOG only): the month byte and the amount.
  std::vector<int32_t> amounts_;
  std::vector<uint8_t> months_;
  uint32_t wide_[13] = {};  // live records per month whose amount is not kept
  OrderedIndex index_;
  std::vector<uint8_t> snapshot_;  // OpenForReading: the file, read once
  FileSurvey survey_;

  bool key_order_ = false;
  int64_t rnext_ = 1, rprev_ = INT64_MAX;
  KeyBound next_lb_ = KeyBound::Lowest(), prev_ub_ = KeyBound::Highest();
  OrderedIndex::Pos hint_next_, hint_prev_;
  uint64_t hint_version_ = ~0ull;
  uint32_t current_ = 0;

  MapBudget budget_;
  uint64_t run_lo_ = 0, run_hi_ = 0;  // slots; see InRun
  std::unique_ptr<CachedBlock[]> cache_;  // see Slot
  static constexpr uint32_t kLongKeyRun = 4096;
  uint32_t key_reads_ = 0;  // reads in key order since the last positioning
};

// ---------------------------------------------------------------------------
// The public face.

template <class R>
RecordFile<R>::RecordFile(FileSystem& fs, ErrorState& errors, std::string dir)
    : impl_(std::make_unique<Impl>(fs, errors, std::move(dir))) {}

template <class R>
RecordFile<R>::~RecordFile() = default;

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
template <class R>
void RecordFile<R>::BufferHint(double) { impl_->err().Clear(); }
template <class R>
void RecordFile<R>::CacheHint(double) { impl_->err().Clear(); }
template <class R>
void RecordFile<R>::ReleaseHint() { impl_->ReleaseHint(); }

template class RecordFile<LogRecord>;
template class RecordFile<ClientRecord>;

}  // namespace billhour
