/*
 * Keeps each file as a shared Node with its current bytes, its last synced bytes and a log of
 * unsynced writes and size changes. The folder is kept the same way: a live name map, a synced
 * name map and a log of name changes since the last SyncDir. MemFile handles work on a Node and
 * report counted calls to the owning MemFileSystem. Count numbers the call and picks any injected
 * fault, and MaybeCrash runs once the change is in memory, or just before a sync takes hold.
 * TakeImage rebuilds a fresh file system from the synced state plus a chosen part of both logs.
 */
#include "testing/mem_fs.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

namespace billhour {

// One file's state, shared by every name linked to it and every open handle; data changes at once,
// durable only at Sync, and pending replays the difference on top of durable.
struct MemFileSystem::Node {
  // An Op with resize -1 is a write of bytes at offset; one with resize 0 or more sets the size
  // and ignores offset and bytes.
  struct Op {
    uint64_t offset;
    std::vector<uint8_t> bytes;  // a write
    int64_t resize = -1;         // or a size change
  };
  std::vector<uint8_t> data;     // what reads see
  std::vector<uint8_t> durable;  // what a crash keeps for sure
  std::vector<Op> pending;       // unsynced changes, in order
  // Summed over all handles on this node; a handle holds at most one of the two kinds and gives it
  // back in its destructor.
  int locks = 0;         // exclusive holders (0 or 1)
  int shared_locks = 0;  // shared holders
  // Makes creating and read-write opens fail with EACCES; read_error makes every ReadAt fail with
  // that errno, 0 meaning none.
  bool deny_write = false;
  int read_error = 0;
};

// Only writes, syncs and allocations go through the file system's call count, so reads, sizes,
// locks and maps are never counted or faulted; writable is fixed when the handle is opened.
class MemFile : public File {
 public:
  MemFile(MemFileSystem* fs, std::shared_ptr<MemFileSystem::Node> node,
          bool writable)
      : fs_(fs), node_(std::move(node)), writable_(writable) {}
  ~MemFile() override {
    if (locked_) --node_->locks;
    if (shared_) --node_->shared_locks;
  }

  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (node_->read_error) return node_->read_error;
    const auto& d = node_->data;
    // Reads come from data, so unsynced writes are visible; a read at or past the end succeeds
    // with got 0. Example: size 10, offset 8, n 5 gives got 2.
    if (offset >= d.size()) return 0;
    *got = std::min<uint64_t>(n, d.size() - offset);
    std::memcpy(buf, d.data() + offset, *got);
    return 0;
  }

  int WriteAt(uint64_t offset, const void* buf, size_t n,
              size_t* written) override {
    *written = 0;
    // Refused before counting, so a write on a read-only handle uses up no call number.
    if (!writable_) return EBADF;
    auto fault = fs_->Count(true);
    size_t len = n;
    int ret = 0;
    // A short write applies the first half and reports it written with success; a torn write
    // applies the same half but reports 0 written and the error. Example: n 7 applies 3 bytes
    // either way, while kFail applies nothing.
    if (fault) {
      switch (fault->kind) {
        case MemFileSystem::Fault::kFail:
          return fault->err;
        case MemFileSystem::Fault::kShortWrite:
          len = n / 2;
          break;
        case MemFileSystem::Fault::kTornWrite:
          len = n / 2;
          ret = fault->err;
          break;
      }
    }
    Apply(offset, static_cast<const uint8_t*>(buf), len);
    // The crash point follows Apply, so an image frozen at this call includes the write, as the
    // crash mode decides.
    fs_->MaybeCrash(false);
    *written = ret == 0 ? len : 0;
    return ret;
  }

  int Sync() override {
    if (!writable_) return EBADF;
    if (auto fault = fs_->Count()) return fault->err;
    // The crash point comes before durable is updated, so an image frozen at a sync still lacks
    // what this sync would have made durable.
    fs_->MaybeCrash(true);
    node_->durable = node_->data;
    node_->pending.clear();
    return 0;
  }

  int Size(uint64_t* size) override {
    *size = node_->data.size();
    return 0;
  }

  int Allocate(uint64_t offset, uint64_t len) override {
    if (!writable_) return EBADF;
    if (auto fault = fs_->Count()) return fault->err;
    // Only grows a file: a range already inside it logs no size change, though the call is still
    // counted.
    if (offset + len > node_->data.size()) {
      node_->data.resize(offset + len, 0);
      node_->pending.push_back({0, {}, static_cast<int64_t>(offset + len)});
    }
    fs_->MaybeCrash(false);
    return 0;
  }

  int TryLock() override {
    if (locked_) return 0;
    // Fails while anyone holds the node locked either way, this handle's own shared lock included;
    // asking again while holding the exclusive lock succeeds without a second count.
    if (node_->locks > 0 || node_->shared_locks > 0) return EWOULDBLOCK;
    ++node_->locks;
    locked_ = true;
    return 0;
  }

  int TryLockShared() override {
    // Holding the exclusive lock counts as holding the shared one, so no second lock is taken.
    if (shared_ || locked_) return 0;
    if (node_->locks > 0) return EWOULDBLOCK;
    ++node_->shared_locks;
    shared_ = true;
    return 0;
  }

  // The pointer is into data's storage, which any later write, allocation or truncation that
  // resizes the vector may move.
  int Map(const uint8_t** data, uint64_t* size) override {
    *data = node_->data.data();
    *size = node_->data.size();
    return 0;
  }
  void Unmap() override {}
  void Advise(uint64_t, uint64_t, MapAdvice) override {}

 private:
  void Apply(uint64_t offset, const uint8_t* p, size_t len) {
    if (len == 0) return;
    auto& d = node_->data;
    // Grows data with zeros when the write reaches past the end, then logs its own copy of the
    // bytes for TakeImage to replay.
    if (offset + len > d.size()) d.resize(offset + len, 0);
    std::memcpy(d.data() + offset, p, len);
    node_->pending.push_back({offset, std::vector<uint8_t>(p, p + len), -1});
  }

  MemFileSystem* fs_;
  std::shared_ptr<MemFileSystem::Node> node_;
  bool writable_;
  bool locked_ = false;
  bool shared_ = false;
};

MemFileSystem::MemFileSystem() = default;
MemFileSystem::~MemFileSystem() = default;

std::optional<MemFileSystem::Fault> MemFileSystem::Count(bool is_write) {
  // Every counted call bumps calls_, whether or not a fault is set, so numbering stays the same
  // with faults on or off.
  ++calls_;
  if (!fault_) return std::nullopt;
  // A short write is a fault of writes only.
  if (!is_write && fault_->kind == Fault::kShortWrite) return std::nullopt;
  // A fault hits call at_call exactly, or every later call too when sticky. Example: at_call 3,
  // not sticky, with calls 1 write, 2 sync, 3 rename, fails only the rename.
  if (calls_ == fault_->at_call || (fault_->sticky && calls_ > fault_->at_call))
    return fault_;
  return std::nullopt;
}

void MemFileSystem::MaybeCrash(bool is_sync) {
  (void)is_sync;
  if (hook_) {
    auto hook = std::move(hook_);  // no hook inside the hook
    hook(calls_);
    hook_ = std::move(hook);
  }
  // Freezes the image only when the current call number equals crash_at_ and none is held;
  // crash_at_ 0 never matches because calls start at 1.
  if (crash_at_ != 0 && calls_ == crash_at_ && !image_)
    image_ = TakeImage(crash_mode_, crash_seed_);
}

// Only creating opens are counted and can fault; kRead and kReadWrite opens neither count nor
// reach a crash point.
int MemFileSystem::Open(const std::string& path, OpenMode mode,
                        std::unique_ptr<File>* file) {
  auto it = names_.find(path);
  // Checks run as EEXIST for kCreateNew on an existing name, then EROFS, then EACCES, then an
  // injected fault.
  if (mode == OpenMode::kCreateNew && it != names_.end()) return EEXIST;
  if (mode == OpenMode::kCreate || mode == OpenMode::kCreateNew) {
    if (read_only_) return EROFS;
    if (it != names_.end() && it->second->deny_write) return EACCES;
    if (auto fault = Count()) return fault->err;
    std::shared_ptr<Node> node;
    if (it == names_.end()) {
      node = std::make_shared<Node>();
      names_[path] = node;
      // A new node gets a name change but no data op; before SyncDir an image holds it only if the
      // kept prefix of dir_ops_ reaches this entry.
      dir_ops_.push_back({DirOp::kSet, path, node});
    } else {
      node = it->second;
      node->data.clear();
      // Reopening for creating truncates the node in place, keeping its other names and handles,
      // and logs a size-0 change so an image can replay the truncation.
      node->pending.push_back({0, {}, 0});
    }
    MaybeCrash(false);
    *file = std::make_unique<MemFile>(this, node, true);
    return 0;
  }
  if (it == names_.end()) return ENOENT;
  if (mode == OpenMode::kReadWrite) {
    if (read_only_) return EROFS;
    if (it->second->deny_write) return EACCES;
  }
  *file = std::make_unique<MemFile>(this, it->second, mode != OpenMode::kRead);
  return 0;
}

int MemFileSystem::Rename(const std::string& from, const std::string& to) {
  if (read_only_) return EROFS;
  auto it = names_.find(from);
  if (it == names_.end()) return ENOENT;
  if (auto fault = Count()) return fault->err;
  auto node = it->second;
  names_.erase(it);
  names_[to] = node;
  // Logged as an erase then a set, so an image keeping a prefix of the log may hold the old name,
  // neither name, or the new one.
  dir_ops_.push_back({DirOp::kErase, from, nullptr});
  dir_ops_.push_back({DirOp::kSet, to, node});
  MaybeCrash(false);
  return 0;
}

int MemFileSystem::Link(const std::string& from, const std::string& to) {
  if (read_only_) return EROFS;
  auto it = names_.find(from);
  if (it == names_.end()) return ENOENT;
  if (names_.count(to)) return EEXIST;
  if (auto fault = Count()) return fault->err;
  // Both names share one Node, so writes through either show in both and TakeImage copies it once.
  names_[to] = it->second;
  dir_ops_.push_back({DirOp::kSet, to, it->second});
  MaybeCrash(false);
  return 0;
}

int MemFileSystem::Remove(const std::string& path) {
  if (read_only_) return EROFS;
  auto it = names_.find(path);
  if (it == names_.end()) return ENOENT;
  if (auto fault = Count()) return fault->err;
  // Drops only the name; open handles keep the Node alive through their shared_ptr and can still
  // use it.
  names_.erase(it);
  dir_ops_.push_back({DirOp::kErase, path, nullptr});
  MaybeCrash(false);
  return 0;
}

// The path is ignored: with one folder, any SyncDir makes every name change durable; it is counted
// and can fault even when read-only.
int MemFileSystem::SyncDir(const std::string&) {
  if (auto fault = Count()) return fault->err;
  MaybeCrash(true);
  durable_names_ = names_;
  dir_ops_.clear();
  return 0;
}

bool MemFileSystem::Exists(const std::string& path) const {
  return names_.count(path) != 0;
}

std::string MemFileSystem::Contents(const std::string& path) const {
  auto it = names_.find(path);
  // A missing name and an empty file both give an empty string.
  if (it == names_.end()) return {};
  const auto& d = it->second->data;
  return std::string(d.begin(), d.end());
}

// Writes the live and durable states directly, with no log entry and no call counted; an existing
// node is overwritten in place, keeping its other names.
void MemFileSystem::SetContents(const std::string& path,
                                const std::string& bytes) {
  auto& node = names_[path];
  if (!node) node = std::make_shared<Node>();
  node->data.assign(bytes.begin(), bytes.end());
  node->durable = node->data;
  node->pending.clear();
  durable_names_[path] = node;
}

std::vector<std::string> MemFileSystem::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, node] : names_) out.push_back(name);
  return out;
}

void MemFileSystem::SetDenyWrite(const std::string& path, bool on) {
  auto it = names_.find(path);
  if (it != names_.end()) it->second->deny_write = on;
}

void MemFileSystem::SetReadError(const std::string& path, int err) {
  auto it = names_.find(path);
  if (it != names_.end()) it->second->read_error = err;
}

void MemFileSystem::CrashAtCall(uint64_t n, CrashMode mode, uint32_t seed) {
  crash_at_ = n;
  crash_mode_ = mode;
  crash_seed_ = seed;
  // A new crash point drops any image frozen earlier.
  image_.reset();
}

std::unique_ptr<MemFileSystem> MemFileSystem::CrashImage(CrashMode mode,
                                                         uint32_t seed) {
  // Moves the frozen image out, so a second call takes a fresh image of the current state with the
  // given mode and seed.
  if (image_) return std::move(image_);
  return TakeImage(mode, seed);
}

std::unique_ptr<MemFileSystem> MemFileSystem::TakeImage(CrashMode mode,
                                                        uint32_t seed) const {
  // One generator seeded once drives every random choice in a fixed order: the number of name
  // changes kept, then, per node in name order, which ops arrive, their order and their tearing.
  // The same state and seed therefore give the same image.
  std::mt19937 rng(seed);
  auto image = std::make_unique<MemFileSystem>();
  // Names: the durable ones plus a prefix of the later changes.
  auto names = durable_names_;
  size_t keep = 0;
  if (mode == CrashMode::kKeepAll) keep = dir_ops_.size();
  // kDropUnsynced keeps no name changes, kKeepAll keeps all, kRandom keeps 0 up to all. Example: 3
  // logged changes give keep in 0..3.
  if (mode == CrashMode::kRandom) keep = rng() % (dir_ops_.size() + 1);
  for (size_t i = 0; i < keep; ++i) {
    const DirOp& op = dir_ops_[i];
    if (op.kind == DirOp::kSet)
      names[op.name] = op.node;
    else
      names.erase(op.name);
  }
  // Contents: one copy per node, shared by its names.
  std::map<const Node*, std::shared_ptr<Node>> copies;
  for (const auto& [name, node] : names) {
    // Keyed by the source node, so names linked to one node share one copy in the image.
    auto& copy = copies[node.get()];
    if (!copy) {
      copy = std::make_shared<Node>();
      std::vector<uint8_t> d = node->durable;
      // The unsynced changes that arrive. In random mode a subset, written
      // in any order between size changes (a disk cache reorders writes
      // until a flush), and some torn: of each 512-byte sector a write
      // covers, all, none, or only a part (a prefix or a suffix of any
      // length) arrives.
      std::vector<const Node::Op*> ops;
      for (const Node::Op& op : node->pending) {
        const bool apply = mode == CrashMode::kKeepAll ||
                           (mode == CrashMode::kRandom && rng() % 2 == 0);
        // Size changes are kept in every mode, kDropUnsynced included, so an unsynced truncation
        // or allocation still takes effect; only writes are dropped.
        if (apply || op.resize >= 0) ops.push_back(&op);
      }
      if (mode == CrashMode::kRandom) {
        // Shuffles each run of writes between size changes, then steps past the size change, which
        // stays in place. Example: W1 W2 R W3 may become W2 W1 R W3, but no write crosses R.
        for (size_t i = 0; i < ops.size();) {
          size_t j = i;
          while (j < ops.size() && ops[j]->resize < 0) ++j;
          std::shuffle(ops.begin() + static_cast<std::ptrdiff_t>(i),
                       ops.begin() + static_cast<std::ptrdiff_t>(j), rng);
          i = j + 1;
        }
      }
      for (const Node::Op* op_ptr : ops) {
        const Node::Op& op = *op_ptr;
        if (op.resize >= 0) {
          d.resize(static_cast<size_t>(op.resize), 0);
          continue;
        }
        // A kept write extends the file with zeros to its end even when a tear lets none of its
        // bytes arrive.
        if (op.offset + op.bytes.size() > d.size())
          d.resize(op.offset + op.bytes.size(), 0);
        // Whether a write is torn is decided once per write; where it tears is decided per sector
        // piece.
        const bool torn = mode == CrashMode::kRandom && rng() % 3 == 0;
        for (size_t at = 0; at < op.bytes.size();) {
          const uint64_t abs = op.offset + at;
          // Splits the write at the file's 512-byte boundaries. Example: offset 500 with 30 bytes
          // gives a 12-byte piece up to 512, then an 18-byte piece.
          size_t len = std::min<size_t>(op.bytes.size() - at, 512 - abs % 512);
          size_t from = 0, to = len;  // the part of this piece that arrives
          if (torn) {
            // cut ranges over 0..len, so a prefix or suffix may be empty or the whole piece.
            const size_t cut = rng() % (len + 1);
            switch (rng() % 4) {
              case 0: break;                 // all of it
              case 1: to = 0; break;         // none
              case 2: to = cut; break;       // a prefix
              default: from = cut; break;    // a suffix
            }
          }
          if (from < to)
            std::memcpy(d.data() + abs + from, op.bytes.data() + at + from, to - from);
          at += len;
        }
      }
      copy->data = d;
      copy->durable = d;
    }
    image->names_[name] = copy;
  }
  // Data and durable are equal and all names are durable, so the image starts with nothing
  // pending; its call count, faults, crash point and hook start fresh.
  image->durable_names_ = image->names_;
  return image;
}

}  // namespace billhour
