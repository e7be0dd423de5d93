// An in-memory file layer for tests: faults on demand and crash images.
//
// Every mutating call (open for creating, write, sync, allocate, rename,
// link, remove, folder sync) is counted from 1. A fault makes call N (or
// every call from N on) fail with an errno, write only part of its bytes
// and report it (short write), or write part and fail (torn write).
//
// Durability is modelled as on a real disk: file bytes and sizes become
// durable at the file's Sync(), names at SyncDir(). A crash image is the
// file system as it would come back after a power cut at some moment:
// durable state plus, depending on the mode, none, all, or a random subset
// of the unsynced writes, landing in any order between size changes, some
// of them torn (within a 512-byte sector, any part may arrive), and a
// prefix of the unsynced name changes. There is one folder; paths are
// compared as given.
#ifndef BILLHOUR_TESTING_MEM_FS_H_
#define BILLHOUR_TESTING_MEM_FS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/file_system.h"

namespace billhour {

class MemFileSystem : public FileSystem {
 public:
  struct Fault {
    enum Kind { kFail, kShortWrite, kTornWrite };
    Kind kind = kFail;
    uint64_t at_call = 1;  // counted from 1
    int err = 5;           // EIO
    bool sticky = false;   // every call from at_call on
  };
  enum class CrashMode {
    kDropUnsynced,  // only what was synced
    kKeepAll,       // everything written, as after a process kill
    kRandom,        // random unsynced writes, some torn
  };

  MemFileSystem();
  ~MemFileSystem() override;

  int Open(const std::string& path, OpenMode mode,
           std::unique_ptr<File>* file) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncDir(const std::string& dir) override;

  // Inspection and set-up (no counting, no faults, durable at once).
  bool Exists(const std::string& path) const;
  std::string Contents(const std::string& path) const;
  void SetContents(const std::string& path, const std::string& bytes);
  std::vector<std::string> Names() const;

  uint64_t calls() const { return calls_; }
  void InjectFault(const Fault& f) { fault_ = f; }
  void ClearFault() { fault_.reset(); }
  // Opening for writing fails with EROFS / EACCES.
  void SetReadOnly(bool on) { read_only_ = on; }
  void SetDenyWrite(const std::string& path, bool on);
  // Reads of this file fail with `err` (0: no longer).
  void SetReadError(const std::string& path, int err);

  // Freezes the crash image at call N: a write at N is part of the image
  // (whole, torn or dropped as the mode decides), a sync at N is not.
  void CrashAtCall(uint64_t n, CrashMode mode, uint32_t seed = 0);
  bool crashed() const { return image_ != nullptr; }
  // Called at every point where a crash could strike (after a write or
  // name change took effect in memory, before a sync takes effect), with
  // the call number; the hook may take crash images.
  void SetCrashPointHook(std::function<void(uint64_t)> hook) {
    hook_ = std::move(hook);
  }
  // The frozen image, or one taken now.
  std::unique_ptr<MemFileSystem> CrashImage(CrashMode mode = CrashMode::kDropUnsynced,
                                            uint32_t seed = 0);

  struct Node;

 private:
  friend class MemFile;
  // Counts a mutating call; returns the fault that applies to it, if any.
  std::optional<Fault> Count(bool is_write = false);
  void MaybeCrash(bool is_sync);
  std::unique_ptr<MemFileSystem> TakeImage(CrashMode mode, uint32_t seed) const;

  struct DirOp {
    enum Kind { kSet, kErase } kind;
    std::string name;
    std::shared_ptr<Node> node;
  };

  std::map<std::string, std::shared_ptr<Node>> names_;
  std::map<std::string, std::shared_ptr<Node>> durable_names_;
  std::vector<DirOp> dir_ops_;  // since the last SyncDir
  uint64_t calls_ = 0;
  std::optional<Fault> fault_;
  bool read_only_ = false;
  uint64_t crash_at_ = 0;
  CrashMode crash_mode_ = CrashMode::kDropUnsynced;
  uint32_t crash_seed_ = 0;
  std::unique_ptr<MemFileSystem> image_;
  std::function<void(uint64_t)> hook_;
};

}  // namespace billhour

#endif  // BILLHOUR_TESTING_MEM_FS_H_
