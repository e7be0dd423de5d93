// The file layer under the record storage.
//
// Every call returns 0 or an errno value; nothing throws. Writes may be
// short (the caller writes the rest); Sync() is fdatasync: when it returns
// 0, every byte written to the file before it, and the file's size, survive
// a crash. Names (create, rename, link, remove) survive a crash only after
// SyncDir() on their folder.
//
// Map() gives a read-only view of the whole file as it is now, including
// writes made through WriteAt() afterwards; the view stays valid until the
// next Map(), Allocate() or Unmap() of that file, or its closing.
#ifndef BILLHOUR_DATA_FILE_SYSTEM_H_
#define BILLHOUR_DATA_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace billhour {

enum class OpenMode {
  kRead,         // existing file, reading only
  kReadWrite,    // existing file
  kCreate,       // new or emptied file, reading and writing
  kCreateNew,    // a new file only: EEXIST when the name exists, even as a
                 // symbolic link (which is never followed)
};

// What a view's pages are wanted for.
enum class MapAdvice {
  kDrop,      // not needed soon: give the memory back (data stays on disk)
  kPopulate,  // needed now: map it in one go
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes; *got < n only at the end of the file.
  virtual int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes up to n bytes; *written may be less than n.
  virtual int WriteAt(uint64_t offset, const void* buf, size_t n,
                      size_t* written) = 0;
  virtual int Sync() = 0;
  virtual int Size(uint64_t* size) = 0;
  // Reserves disk space for [offset, offset + len), growing the file with
  // zero bytes where it is shorter; a full disk shows here, not later.
  virtual int Allocate(uint64_t offset, uint64_t len) = 0;
  // Exclusive lock: EWOULDBLOCK when another open file holds it. A shared
  // holder (a command that only reads, for a moment) may be waited for
  // briefly; an exclusive one is not. Released when the file is closed.
  virtual int TryLock() = 0;
  // Shared lock without waiting: EWOULDBLOCK when another open file holds
  // the exclusive one. Released when the file is closed.
  virtual int TryLockShared() = 0;
  virtual int Map(const uint8_t** data, uint64_t* size) = 0;
  virtual void Unmap() = 0;
  virtual void Advise(uint64_t offset, uint64_t len, MapAdvice advice) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, OpenMode mode,
                   std::unique_ptr<File>* file) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // A second name for an existing file; EEXIST when `to` exists.
  virtual int Link(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int SyncDir(const std::string& dir) = 0;
};

// The real one: pread/pwrite/fdatasync/flock/mmap.
class PosixFileSystem : public FileSystem {
 public:
  int Open(const std::string& path, OpenMode mode,
           std::unique_ptr<File>* file) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncDir(const std::string& dir) override;
};

// Creates a new file named `base` plus a unique suffix (OpenMode::
// kCreateNew: never an existing name, never through a symbolic link);
// *name gets the name. 0 or an errno value.
int CreateTemp(FileSystem& fs, const std::string& base, std::string* name,
               std::unique_ptr<File>* file);

// Joins a folder and a file name ("." + "LOG.DAT" -> "./LOG.DAT").
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace billhour

#endif  // BILLHOUR_DATA_FILE_SYSTEM_H_
