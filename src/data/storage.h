// Keyed record files: the operations the procedures rely on.
//
// Each file has one shared record buffer, a current sequence (record-number
// order or key order) with a position in it, a current record (the last one
// read or added; none after DELETE, a failed GET by key or GET(file, 0)),
// and writes to the shared ErrorState: every operation first clears it,
// and a failed operation changes neither the buffer nor the file.
//
// Record numbers are never 0 and stay the same for a record's life; the
// numbers of deleted records are not reused. Every ADD/PUT/DELETE is on
// disk when it returns.
//
// Files (details in storage.cc): the data file (LOG.DAT, CLIENT.DAT) is a
// header page with two checksummed header copies and two redo entries,
// then one checksummed 128-byte slot per record number; each change goes
// to a redo entry, fdatasync, then its slot, and opening replays the redo
// entries, so a crash leaves every change whole or absent. The key file
// (LOG.KEY, CLIENT.KEY) is a checksummed snapshot of the in-memory key
// written at a clean close; after a crash or when it is missing or
// damaged, OPEN answers 46 and BUILD rebuilds it from the data. A damaged
// data file is refused ("FILE DAMAGED") and never written; damage met by
// a later operation ends the program through StorageFatal. The file is
// locked while open: a second opener gets "FILE IN USE".
//
// Reading goes through a read-only map of the data file and an in-memory
// ordered index, so NEXT/PREVIOUS make no system call; a sequential pass
// over a large file gives back the memory of the pages behind it.
#ifndef BILLHOUR_DATA_STORAGE_H_
#define BILLHOUR_DATA_STORAGE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/records.h"

namespace billhour {

class FileSystem;  // data/file_system.h

// ERROR_CODE() / ERROR_TEXT() of the last storage operation.
struct ErrorState {
  int code = 0;
  std::string text;
  void Clear() {
    code = 0;
    text.clear();
  }
  void Set(int c, std::string t) {
    code = c;
    text = std::move(t);
  }
};

namespace err {
constexpr int kFileNotFound = 2;         // "FILE NOT FOUND"
constexpr int kAccessDenied = 5;         // "ACCESS DENIED"
constexpr int kRecordNotAvailable = 33;  // "RECORD NOT AVAILABLE"
constexpr int kRecordNotFound = 35;      // "RECORD NOT FOUND"
constexpr int kDuplicateKey = 40;        // "CREATES DUPLICATE KEY"
constexpr int kNotOpen = 37;             // "NOT OPEN"
constexpr int kKeyMustBeRebuilt = 46;    // "KEY FILE MUST BE REBUILT"
constexpr int kFileInUse = 52;           // "FILE IN USE"
constexpr int kFileExists = 54;          // "FILE EXISTS" (CREATE never overwrites)
constexpr int kDamaged = 90;             // "FILE DAMAGED"
constexpr int kDiskFull = 91;            // "DISK FULL"
constexpr int kReadOnly = 92;            // "READ ONLY"
constexpr int kWriteFault = 93;          // "WRITE FAULT"
constexpr int kReadFault = 94;           // "READ FAULT"
}  // namespace err

// The text that goes with a code ("" for 0).
const char* ErrorText(int code);

// Damage found inside a file during an operation is not an error code: the
// engine calls this handler with a message naming the operation and the
// error, and the handler does not return. The app installs one that
// restores the terminal, prints the message and exits with code 3.
using FatalHandler = std::function<void(const std::string& message)>;
void SetFatalHandler(FatalHandler handler);
[[noreturn]] void StorageFatal(const std::string& message);

// StorageFatal for damage found outside an operation's own checks (a
// mapped file cut short by another process).
[[noreturn]] void StorageDamaged(const std::string& message);
// StorageDamaged for a file that was cut short (or could not be read) while
// open, met by a read of the file named `name`.
[[noreturn]] void FileCutShort(const std::string& name);

// True once a data file was found damaged in this process (refused by
// OPEN or BUILD, or met by an operation), so that the program can point
// to `billhour check` when it ends.
bool DamageWasFound();

// What to do about an I/O fault on writing (disk form of the device-error
// window). The handler gets the file name, whether it was a write, and the
// fault's errno; kRetry tries the write again, kFail returns the fault to
// the operation as an error code. Default: kFail.
enum class IoFaultAnswer { kRetry, kFail, kAbort };
using IoFaultHandler =
    std::function<IoFaultAnswer(const std::string& file, bool write, int err)>;
void SetIoFaultHandler(IoFaultHandler handler);

// The state of a key file beside its data file.
enum class KeyState {
  kCurrent,     // made at the data file's last clean close, and matches it
  kStale,       // sound, but of another state of the data (after a crash, or
                // while the program has the file open): rebuilt at start
  kMissing,     // rebuilt at the next start
  kDamaged,     // fails its own checks: rebuilt at the next start
  kUnreadable,  // cannot be read (permissions, I/O error)
  kDisagrees,   // looks current but does not match the records
};

// A record number whose slot could not be read, and why: "CHECKSUM",
// "EMPTY" (all zero), "MISSING (FILE CUT SHORT)", "RECORD NUMBER",
// "STATE", "DUPLICATE KEY".
struct DamagedRecord {
  uint32_t recno = 0;
  std::string why;
};

// What OpenForReading found in the data file (all zero after an OpenToRead
// that took the shared lock: it reads only what it is asked for).
struct FileSurvey {
  bool header_damaged = false;  // record numbers then come from the slots
  uint32_t extent = 0;          // record numbers in use (live or deleted)
  uint32_t live = 0;
  uint32_t deleted = 0;
  std::vector<DamagedRecord> damaged;  // by record number
};

template <class R>
class RecordFile {
 public:
  // `dir` is the folder holding the data and key files.
  RecordFile(FileSystem& fs, ErrorState& errors, std::string dir = ".");
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  R& buffer() { return buffer_; }
  const R& buffer() const { return buffer_; }

  // Each returns true on success; the ErrorState says why not.
  bool Open();    // 2 no data file, 46 key missing/stale/damaged
  bool Create();  // empty data file and key, open
  bool Build();   // rebuild the key; afterwards as if Open succeeded
  void Close();   // writes the key snapshot; also done by the destructor

  // Opens for reading only, beside a program that may have the file open
  // and be changing it: takes no lock, never writes, never waits for or
  // slows the writer. The whole file is read into memory once (a record
  // read while it is being written is read again, or taken from its redo
  // entry), so every record is whole and as it was before or after any
  // change being made; the key is built in memory. A damaged record is left
  // out and listed in Survey(); the file opens unless it is missing (2) or
  // cannot be read. Changes fail with "READ ONLY".
  bool OpenForReading();
  // Opens for a command that reads only part of the file. When no program
  // has the file open, it is opened under a shared lock (a program or a
  // writing command that starts meanwhile waits for it to close): the key
  // is loaded as by Open, or built in memory when it cannot be used,
  // nothing is written, and only what is read is read, so damage shows
  // when a damaged record is met, as in the program (StorageFatal).
  // Otherwise as OpenForReading. Changes fail with "READ ONLY".
  bool OpenToRead();
  const FileSurvey& Survey() const;
  // After OpenForReading: the key file checked against the records read.
  KeyState CheckKeyFile();
  // After OpenForReading: writes a sound data file of the records read,
  // each at its record number (a damaged record's number is kept as a
  // deleted record), under a new unique name beside the file; *name gets
  // it. The caller puts it in place; the key is built when it is opened.
  bool SaveRepairedCopy(std::string* name);

  void SetRecordOrder();            // SET(file)
  void SetKeyOrder();               // SET(key)
  void SetKeyAt();                  // SET(key, key): at the buffer's key
  void SetKeyAt(uint32_t pointer);  // SET(key, key, pointer)
  bool Next();                      // 33 past the end
  bool Previous();
  bool Eof();  // look-ahead: the record just read is the last one
  bool Bof();
  void Skip(int n);
  uint32_t Pointer() const;  // current record number, 0 when none

  bool GetByKey();              // GET(file, key): 35 when none
  bool Get(uint32_t pointer);   // GET(file, pointer); 0 reads nothing
  bool Add();                   // 40 duplicate on a unique key
  bool Put();                   // 40, 33 when no current record
  bool Delete();                // 33 when no current record
  bool Duplicate();             // DUPLICATE(key)

  // Bulk load: adds all records with one durable commit at the end; a crash
  // before it returns leaves none of them. Stops at the first duplicate
  // (code 40) with nothing added.
  bool AddBatch(const std::vector<R>& records);

  // CLEAR_RECORD(record[, -1 | 1]).
  void ClearRecord(int how = 0);
  static const char* FileName();  // "LOG.DAT" / "CLIENT.DAT"
  static const char* KeyFileName();  // "LOG.KEY" / "CLIENT.KEY"
  uint32_t RecordCount() const;   // records stored
  uint32_t Extent() const;        // record numbers in use (live or deleted)
  bool IsOpen() const;
  // The month total without reading the data file: the sum of the
  // amounts (each taken as a double, scaled / 100, as Amount::ToDouble
  // gives it) of the live records whose date's month number (MonthOf) is
  // `month` (1..12), added in record-number order, exactly as a pass that
  // reads the file in record-number order adds them; *last gets the number
  // of the last such record (0 when none). Kept beside the key (saved with
  // the key file, rebuilt with the key, kept by every change). False when
  // the file cannot tell (not LOG.DAT, or an amount too wide to be kept):
  // the caller then reads the records.
  bool MonthTotal(int month, double* total, uint32_t* last) const;
  // The same for the live records whose key entries lie between the key
  // values of `low` and `high` (both included): their amounts added in
  // record-number order, and the last one's number. False as above.
  bool KeyRangeTotal(const R& low, const R& high, double* total,
                     uint32_t* last) const;
  // Bytes of memory held by the key index (for the benchmark).
  size_t IndexMemoryBytes() const;

  // Hints; they change no result.
  void BufferHint(double fraction);
  void CacheHint(double fraction);
  void ReleaseHint();

 private:
  class Impl;
  R buffer_;
  std::unique_ptr<Impl> impl_;
};

using LogFile = RecordFile<LogRecord>;
using ClientFile = RecordFile<ClientRecord>;

// CLEAR_RECORD for a buffer alone (0 cleared, -1 lowest, 1 highest).
void ClearRecord(LogRecord& r, int how = 0);
void ClearRecord(ClientRecord& r, int how = 0);

}  // namespace billhour

#endif  // BILLHOUR_DATA_STORAGE_H_
