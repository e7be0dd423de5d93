#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "data/file_system.h"
#include "data/storage.h"

namespace billhour {
namespace {

// The views mapped now, for the SIGBUS handler: reading a page that the
// file no longer has (another process cut it while it was mapped) ends
// the program through the storage's fatal path, naming the file, instead
// of a bus error. Other SIGBUS go to the handler found before.
struct MappedView {
  const char* begin = nullptr;
  size_t len = 0;
  char name[64] = {};
};
constexpr int kMaxViews = 16;
MappedView g_views[kMaxViews];
struct sigaction g_previous_bus;

void OnBus(int sig, siginfo_t* info, void* context) {
  const char* at = static_cast<const char*>(info->si_addr);
  for (const MappedView& v : g_views) {
    if (v.begin != nullptr && at >= v.begin && at < v.begin + v.len)
      FileCutShort(v.name);
  }
  if (g_previous_bus.sa_flags & SA_SIGINFO) {
    if (g_previous_bus.sa_sigaction != nullptr) {
      g_previous_bus.sa_sigaction(sig, info, context);
      return;
    }
  } else if (g_previous_bus.sa_handler != SIG_DFL &&
             g_previous_bus.sa_handler != SIG_IGN) {
    g_previous_bus.sa_handler(sig);
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// Installed at each map, so that it also comes after handlers installed
// since (the terminal's), which it then passes other faults to.
void InstallBusHandler() {
  struct sigaction now{};
  sigaction(SIGBUS, nullptr, &now);
  if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnBus) return;
  struct sigaction sa{};
  sa.sa_sigaction = OnBus;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(SIGBUS, &sa, &g_previous_bus);
}

void SetView(const void* old_begin, const void* begin, size_t len,
             const std::string& name) {
  for (MappedView& v : g_views) {
    if (v.begin == old_begin) {
      v.begin = nullptr;
      v.len = len;
      std::snprintf(v.name, sizeof v.name, "%s", name.c_str());
      v.begin = static_cast<const char*>(begin);
      return;
    }
  }
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFile() override {
    Unmap();
    close(fd_);
  }

  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    while (*got < n) {
      ssize_t r = pread(fd_, static_cast<char*>(buf) + *got, n - *got,
                        static_cast<off_t>(offset + *got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    return 0;
  }

  int WriteAt(uint64_t offset, const void* buf, size_t n,
              size_t* written) override {
    *written = 0;
    for (;;) {
      ssize_t r = pwrite(fd_, buf, n, static_cast<off_t>(offset));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      *written = static_cast<size_t>(r);
      return 0;
    }
  }

  int Sync() override {
    for (;;) {
      if (fdatasync(fd_) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

  int Size(uint64_t* size) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  // Writes real zero blocks rather than reserving unwritten extents: a
  // later overwrite of an unwritten extent changes file metadata, which
  // would make every durable change pay a journal commit.
  int Allocate(uint64_t offset, uint64_t len) override {
    uint64_t size = 0;
    if (int e = Size(&size)) return e;
    static const char kZero[65536] = {};
    for (uint64_t at = std::max(offset, size); at < offset + len;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof kZero, offset + len - at));
      ssize_t w = pwrite(fd_, kZero, n, static_cast<off_t>(at));
      if (w < 0) {
        if (errno == EINTR) continue;
        int e = errno;
        // Give back a part-grown tail so the size stays whole slots.
        if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        }
        return e;
      }
      at += static_cast<uint64_t>(w);
    }
    return 0;
  }

  int TryLock() override {
    // A command that only reads holds the shared lock for a moment (see
    // TryLockShared): wait for it rather than say "in use". A program
    // holding the file keeps it longer than this, and gets the answer.
    for (int waited_ms = 0;; waited_ms += 5) {
      const int e = Flock(LOCK_EX);
      if (e != EWOULDBLOCK || waited_ms >= kLockWaitMs || !OnlyShared()) return e;
      usleep(5000);
    }
  }

  int TryLockShared() override { return Flock(LOCK_SH); }

  int Map(const uint8_t** data, uint64_t* size) override {
    uint64_t want = 0;
    if (int e = Size(&want)) return e;
    if (want == 0) {
      Unmap();
      *data = nullptr;
      *size = 0;
      return 0;
    }
    if (map_ != nullptr && want == map_size_) {
      *data = static_cast<const uint8_t*>(map_);
      *size = map_size_;
      return 0;
    }
    void* p;
    if (map_ != nullptr) {
      // Growing keeps the pages already mapped in place where it can.
      p = mremap(map_, map_size_, want, MREMAP_MAYMOVE);
    } else {
      p = mmap(nullptr, want, PROT_READ, MAP_SHARED, fd_, 0);
    }
    if (p == MAP_FAILED) return errno;
    InstallBusHandler();
    SetView(map_, p, want, name_);
    map_ = p;
    map_size_ = want;
    *data = static_cast<const uint8_t*>(map_);
    *size = map_size_;
    return 0;
  }

  void Unmap() override {
    if (map_ != nullptr) {
      SetView(map_, nullptr, 0, "");
      munmap(map_, map_size_);
    }
    map_ = nullptr;
    map_size_ = 0;
  }

  void Advise(uint64_t offset, uint64_t len, MapAdvice advice) override {
    if (map_ == nullptr || offset >= map_size_) return;
    const uint64_t page = 4096;
    uint64_t begin = offset & ~(page - 1);
    uint64_t end = offset + len > map_size_ ? map_size_ : offset + len;
    if (end <= begin) return;
    char* p = static_cast<char*>(map_) + begin;
    if (advice == MapAdvice::kDrop) {
      madvise(p, end - begin, MADV_DONTNEED);
    } else if (madvise(p, end - begin, MADV_POPULATE_READ) != 0) {
      madvise(p, end - begin, MADV_WILLNEED);
    }
  }

 private:
  static constexpr int kLockWaitMs = 1000;

  int Flock(int how) {
    for (;;) {
      if (flock(fd_, how | LOCK_NB) == 0) return 0;
      if (errno == EINTR) continue;
      return errno == EAGAIN ? EWOULDBLOCK : errno;
    }
  }

  // Whether the lock is held only shared: a shared lock can be had.
  bool OnlyShared() {
    const int probe = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) return false;
    const bool shared = flock(probe, LOCK_SH | LOCK_NB) == 0;
    close(probe);
    return shared;
  }
  int fd_;
  std::string name_;  // the file's name, for messages
  void* map_ = nullptr;
  uint64_t map_size_ = 0;
};

}  // namespace

int PosixFileSystem::Open(const std::string& path, OpenMode mode,
                          std::unique_ptr<File>* file) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::kCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case OpenMode::kCreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  int fd;
  do {
    fd = open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return EISDIR;
  }
  *file = std::make_unique<PosixFile>(fd, BaseName(path));
  return 0;
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::Link(const std::string& from, const std::string& to) {
  return link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::Remove(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::SyncDir(const std::string& dir) {
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int r = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // Some file systems cannot sync a folder; the rename is then as durable
  // as they make it.
  return r == EINVAL ? 0 : r;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace billhour
