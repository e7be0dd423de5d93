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
#ifndef BILLHOUR_DATA_STORAGE_IMPL_H_
#define BILLHOUR_DATA_STORAGE_IMPL_H_

// The class of the engine, private to its files: storage.cc (opening,
// closing and the cursor), storage_change.cc (changes, their redo entries
// and recovery), storage_beside.cc (reading beside a running program) and
// storage_io.cc (errors, the header and the key file, the summary).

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

inline uint64_t NewFileId() {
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

  bool Open();
  bool Create();
  bool Build();
  void Close();

  // --- Reading beside a running program --------------------------------------

  bool OpenForReading();
  bool OpenToRead();

  const FileSurvey& survey() const { return survey_; }

  KeyState CheckKeyFile();
  bool SaveRepairedCopy(std::string* name);

  // --- Positioning and reading ---------------------------------------------

  void SetRecordOrder();
  void SetKeyOrder();
  void SetKeyAt(const R& buffer);
  void SetKeyAt(const R& buffer, uint32_t pointer);
  bool Next(R* buffer);
  [[gnu::noinline]] bool NextSlow(R* buffer);
  [[gnu::noinline]] bool NextByKey(R* buffer);
  bool Previous(R* buffer);
  [[gnu::noinline]] bool PreviousSlow(R* buffer);

  bool Eof() {
    ClearError();
    if (InRun(static_cast<uint64_t>(rnext_ - 1))) [[likely]]
      return false;
    return EofSlow();
  }

  [[gnu::noinline]] bool EofSlow();
  bool Bof();
  void Skip(int n);

  uint32_t Pointer() const { return current_; }

  bool GetByKey(R* buffer);
  bool Get(uint32_t pointer, R* buffer);
  bool Duplicate(const R& buffer);

  // --- Writing ---------------------------------------------------------------

  bool Add(const R& buffer);
  bool Put(const R& buffer);
  bool Delete();
  bool AddBatch(const std::vector<R>& records);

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
  // The start of every way of opening: whatever was open is closed.
  void BeginOpen() {
    ClearError();
    if (open_) CloseQuiet();
    poisoned_ = false;
  }
  // The ends of every way of opening: refused with the files closed, or
  // open at the start of the file.
  bool Refuse(int code) {
    CloseAll();
    return Fail(code);
  }
  bool Opened() {
    open_ = true;
    Reset();
    return true;
  }

  bool FailWrite(const char* op, int e);
  [[noreturn]] void Fatal(const char* op, const std::string& what,
                          bool damage = true);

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

  static int WriteAll(File* f, uint64_t off, const uint8_t* p, size_t n);

  // --- Helpers: files -------------------------------------------------------

  std::string DataPath() const { return JoinPath(dir_, Codec::kDataName); }
  std::string KeyPath() const { return JoinPath(dir_, Codec::kKeyName); }

  // `shared`: for OpenToRead, read only, under the shared lock.
  int OpenData(bool shared = false);
  int LoadSnapshot();

  static void PauseForWriter() {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }

  int UpgradeFormat();

  struct KeyImage : KeyFileImage {
    int open_errno = 0;
    std::unique_ptr<File> file;  // holds the map
  };

  KeyState ReadKeyFile(KeyImage* k);
  int LoadKey();
  int WriteKeyFile(uint64_t gen);
  int WriteHeader(const Header& h);
  bool Commit(const char* op, uint32_t idx, const uint8_t* image);

  void MakeImage(uint8_t* s, uint8_t state, uint32_t idx, const R* r) {
    std::memset(s, 0, kSlotSize);
    if (r != nullptr) Codec::Encode(*r, s + kSlotHeader);
    SealSlot(s, state, idx + 1, static_cast<uint32_t>(next_seq_));
  }

  int EnsureSlots(uint64_t slots);
  int RemapErrno();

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

  void CloseAll();
  void ResetContents();
  void Reset();
  void GrowBitmaps(uint64_t slots);

  // --- Helpers: the summary beside the key (key_file.h) ---------------------

  void SetSummary(uint64_t idx, const uint8_t* slot);
  void SetSummaryOf(uint64_t idx, int month, int64_t amount);

 public:
  bool MonthTotal(int month, double* total, uint32_t* last) const;
  bool KeyRangeTotal(const R& low, const R& high, double* total,
                     uint32_t* last) const;

 private:

  // --- Helpers: reading ------------------------------------------------------

  int64_t NextLive(int64_t from) const;

  [[gnu::noinline]] int64_t NextLiveAfterGap(int64_t from) const {
    int64_t i = NextSetBit(live_, static_cast<uint64_t>(from - 1), high_water_);
    return i < 0 ? 0 : i + 1;
  }

  int64_t PrevLive(int64_t from) const;

  void Rehint() {
    if (hint_version_ == index_.version()) return;
    hint_next_ = index_.LowerBound(next_lb_);
    hint_prev_ = index_.LastAtOrBelow(prev_ub_);
    hint_version_ = index_.version();
  }

  void MoveTo(OrderedIndex::Pos p);
  void StepTo(OrderedIndex::Pos p, const char* op, R* buffer);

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

  [[gnu::noinline]] void VerifyImage(const uint8_t* s, uint32_t idx, const char* op);
  void ReadRecord(uint32_t recno, const char* op, R* buffer, bool scattered = false);

  [[gnu::noinline, noreturn]] void NotInFile(const char* op, uint32_t recno) {
    Fatal(op, "RECORD " + std::to_string(recno) + " IS NOT IN THE FILE");
  }

  void ReadKeyed(const KeyEntry& e, const char* op, R* buffer, bool scattered = true);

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

  const uint8_t* Slot(uint32_t idx, const char* op, bool scattered);
  [[gnu::noinline]] void FillBlock(CachedBlock& c, uint64_t block);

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

  void ReadInRun(uint64_t idx, const char* op, R* buffer);
  void FindRun(uint32_t idx, bool forward);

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

}  // namespace billhour

#endif  // BILLHOUR_DATA_STORAGE_IMPL_H_
