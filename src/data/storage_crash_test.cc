// Crashes: a workload runs on the in-memory file layer, which takes crash
// images at every write and sync point (unsynced writes dropped, kept, or
// a random part of them torn). Each image must open (after BUILD when told
// 46) to exactly the records of the acknowledged operations, or of those
// plus the one in flight, with a key that equals one rebuilt from the data.
// A second test kills a real child process writing to a real disk.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/file_system.h"
#include "data/record_codec.h"
#include "data/storage.h"
#include "testing/mem_fs.h"
#include "testing/temp_dir.h"

namespace billhour {
namespace {

using State = std::map<uint32_t, std::string>;  // record number -> payload

template <class R>
std::string Bytes(const R& r) {
  uint8_t buf[128] = {};
  RecordCodec<R>::Encode(r, buf);
  return std::string(reinterpret_cast<char*>(buf), RecordCodec<R>::kPayloadSize);
}

LogRecord MakeRecord(std::mt19937& rng, LogRecord*) {
  LogRecord r;
  r.date = static_cast<int32_t>(rng() % 40);
  const char* ids[] = {"", "A", "b", "C", "dd"};
  r.id = ids[rng() % 5];
  r.amount = Amount::FromScaled(rng() % 1000000);
  r.activity = "entry " + std::to_string(rng());
  return r;
}
ClientRecord MakeRecord(std::mt19937& rng, ClientRecord*) {
  ClientRecord c;
  c.id = std::to_string(rng() % 5000);
  c.name = "client " + std::to_string(rng());
  return c;
}

// Opens whatever a crash left and reads it back; fails the test when the
// files cannot be opened or the key disagrees with the data.
template <class R>
State Recover(MemFileSystem& fs, const std::string& where) {
  ErrorState errors;
  RecordFile<R> f(fs, errors, "c");
  State out;
  if (!f.Open()) {
    if (errors.code == err::kFileNotFound) return out;
    EXPECT_EQ(errors.code, 46) << where << " " << errors.text;
    if (!f.Build()) {
      ADD_FAILURE() << where << " BUILD: " << errors.text;
      return out;
    }
  }
  f.SetRecordOrder();
  std::vector<std::pair<std::pair<uint64_t, uint32_t>, uint32_t>> want_key;
  while (!f.Eof()) {
    EXPECT_TRUE(f.Next()) << where;
    out[f.Pointer()] = Bytes(f.buffer());
    uint64_t k;
    if (RecordCodec<R>::KeyOf(f.buffer(), &k))
      want_key.push_back({{k, f.Pointer()}, f.Pointer()});
  }
  std::sort(want_key.begin(), want_key.end());
  std::vector<uint32_t> want, got;
  for (auto& w : want_key) want.push_back(w.second);
  f.SetKeyOrder();
  while (!f.Eof()) {
    EXPECT_TRUE(f.Next()) << where;
    got.push_back(f.Pointer());
  }
  EXPECT_EQ(got, want) << where << ": key differs from the data";
  EXPECT_EQ(f.RecordCount(), out.size()) << where;
  return out;
}

template <class R>
void RunCrashWorkload(int ops, uint32_t seed) {
  MemFileSystem fs;
  ErrorState errors;
  std::mt19937 rng(seed);
  State acked, in_flight;
  std::string op_name;
  int op_index = 0;
  int images = 0;
  fs.SetCrashPointHook([&](uint64_t call) {
    for (auto mode : {MemFileSystem::CrashMode::kDropUnsynced,
                      MemFileSystem::CrashMode::kKeepAll,
                      MemFileSystem::CrashMode::kRandom}) {
      auto image = fs.CrashImage(mode, static_cast<uint32_t>(call));
      const std::string where = std::string(RecordFile<R>::FileName()) +
                                " op " + std::to_string(op_index) + " " +
                                op_name + " call " + std::to_string(call) +
                                " mode " + std::to_string(static_cast<int>(mode));
      State got = Recover<R>(*image, where);
      ++images;
      EXPECT_TRUE(got == acked || got == in_flight)
          << where << ": " << got.size() << " records, acknowledged "
          << acked.size() << ", with the one in flight " << in_flight.size();
      if (::testing::Test::HasFailure()) throw std::runtime_error("stop");
    }
  });
  try {
    RecordFile<R> f(fs, errors, "c");
    op_name = "CREATE";
    ASSERT_TRUE(f.Create());
    uint32_t next = 1;
    for (op_index = 1; op_index <= ops; ++op_index) {
      in_flight = acked;
      const int op = static_cast<int>(rng() % 100);
      if (op < 55 || acked.empty()) {
        op_name = "ADD";
        f.buffer() = MakeRecord(rng, static_cast<R*>(nullptr));
        if (f.Duplicate()) continue;
        in_flight[next] = Bytes(f.buffer());
        ASSERT_TRUE(f.Add()) << errors.text;
        ASSERT_EQ(f.Pointer(), next);
        ++next;
      } else if (op < 75) {
        op_name = "PUT";
        auto it = acked.begin();
        std::advance(it, rng() % acked.size());
        ASSERT_TRUE(f.Get(it->first));
        R r = MakeRecord(rng, static_cast<R*>(nullptr));
        f.buffer() = r;
        if (f.Duplicate()) continue;
        in_flight[it->first] = Bytes(r);
        ASSERT_TRUE(f.Put()) << errors.text;
      } else if (op < 88) {
        op_name = "DELETE";
        auto it = acked.begin();
        std::advance(it, rng() % acked.size());
        ASSERT_TRUE(f.Get(it->first));
        in_flight.erase(it->first);
        ASSERT_TRUE(f.Delete()) << errors.text;
      } else if (op < 94) {
        op_name = "BATCH";
        std::vector<R> batch;
        for (int i = 0; i < 6; ++i) {
          batch.push_back(MakeRecord(rng, static_cast<R*>(nullptr)));
          if (RecordCodec<R>::kUnique) batch.back().id = std::to_string(100000 + next + i).substr(2);
        }
        State trial = in_flight;
        for (size_t i = 0; i < batch.size(); ++i) trial[next + i] = Bytes(batch[i]);
        in_flight = trial;
        if (!f.AddBatch(batch)) {
          ASSERT_EQ(errors.code, 40);
          continue;
        }
        next += static_cast<uint32_t>(batch.size());
      } else {
        op_name = "CLOSE+OPEN";
        f.Close();
        ASSERT_EQ(errors.code, 0);
        if (!f.Open()) {
          ASSERT_EQ(errors.code, 46);
          ASSERT_TRUE(f.Build());
        }
      }
      acked = in_flight;
    }
    op_name = "CLOSE";
    f.Close();
  } catch (const std::runtime_error&) {
  }
  fs.SetCrashPointHook(nullptr);
  EXPECT_GT(images, ops * 3);
}

// The simulator itself: a random crash image can hold part of a sector of
// one write, and an older unsynced write landing after a newer one.
TEST(StorageCrashTest, CrashImagesTearInsideSectorsAndReorderWrites) {
  MemFileSystem fs;
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.Open("c/x", OpenMode::kCreate, &f), 0);
  const std::string zero(512, '\0'), a(128, 'a'), b(128, 'b');
  size_t n;
  ASSERT_EQ(f->WriteAt(0, zero.data(), 512, &n), 0);
  ASSERT_EQ(f->Sync(), 0);
  ASSERT_EQ(f->WriteAt(0, a.data(), 128, &n), 0);
  ASSERT_EQ(f->WriteAt(0, b.data(), 128, &n), 0);
  bool part = false, older_last = false;
  for (uint32_t seed = 0; seed < 400; ++seed) {
    const std::string d =
        fs.CrashImage(MemFileSystem::CrashMode::kRandom, seed)->Contents("c/x").substr(0, 128);
    const size_t zeros = static_cast<size_t>(std::count(d.begin(), d.end(), '\0'));
    part = part || (zeros > 0 && zeros < 128);
    older_last = older_last || d == a;
  }
  EXPECT_TRUE(part) << "no write torn inside a sector";
  EXPECT_TRUE(older_last) << "writes never reordered";
}

TEST(StorageCrashTest, EveryWriteAndSyncPointOfAWorkload) {
  RunCrashWorkload<LogRecord>(1000, 11);
}

TEST(StorageCrashTest, ClientFileWithUniqueKeys) {
  RunCrashWorkload<ClientRecord>(250, 12);
}

// --- A real process killed while it writes -------------------------------

// The child adds entries and reports each acknowledged one (its number
// and its serial) through a pipe, until it is killed.
[[noreturn]] void ChildWriter(const std::string& dir, int fd, uint32_t start) {
  PosixFileSystem fs;
  ErrorState errors;
  LogFile f(fs, errors, dir);
  if (!f.Open()) {
    if (errors.code == err::kFileNotFound) {
      if (!f.Create()) _exit(2);
    } else if (errors.code != 46 || !f.Build()) {
      _exit(3);
    }
  }
  for (uint32_t serial = start;; ++serial) {
    f.buffer() = LogRecord();
    f.buffer().date = static_cast<int32_t>(serial % 1000);
    f.buffer().id = "K";
    f.buffer().activity = "serial " + std::to_string(serial);
    f.buffer().amount = Amount::FromScaled(serial);
    if (serial % 7 == 0) {
      std::vector<LogRecord> batch(5, f.buffer());
      if (!f.AddBatch(batch)) _exit(4);
      for (int i = 4; i >= 0; --i) {
        uint32_t msg[2] = {f.Pointer() - static_cast<uint32_t>(i), serial};
        if (write(fd, msg, sizeof msg) != sizeof msg) _exit(5);
      }
      continue;
    }
    if (!f.Add()) _exit(4);
    uint32_t msg[2] = {f.Pointer(), serial};
    if (write(fd, msg, sizeof msg) != sizeof msg) _exit(5);
  }
}

TEST(StorageCrashTest, KillNineWhileWriting) {
  TempDir tmp(TempDir::DiskParent());
  const std::string dir = tmp.path();
  std::map<uint32_t, uint32_t> acked;  // record number -> serial
  std::mt19937 rng(5);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  uint32_t serial = 1;
  int rounds = 0;
  while (std::chrono::steady_clock::now() < until || rounds < 3) {
    ++rounds;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      ChildWriter(dir, fds[1], serial);
    }
    close(fds[1]);
    usleep(2000 + rng() % 40000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited " << WEXITSTATUS(status);
    uint32_t msg[2];
    while (read(fds[0], msg, sizeof msg) == sizeof msg) {
      acked[msg[0]] = msg[1];
      serial = std::max(serial, msg[1] + 1);
    }
    close(fds[0]);
    serial += 10;  // an unacknowledged entry may carry the next serial
    // Every acknowledged entry is there, whole; at most the one in flight
    // (or its batch) is there besides.
    PosixFileSystem fs;
    ErrorState errors;
    LogFile f(fs, errors, dir);
    if (!f.Open()) {
      // Killed before it had made the file at all: nothing was acknowledged.
      if (errors.code == err::kFileNotFound && acked.empty()) continue;
      ASSERT_EQ(errors.code, 46) << errors.text;
      ASSERT_TRUE(f.Build()) << errors.text;
    }
    std::map<uint32_t, uint32_t> found;
    f.SetRecordOrder();
    while (!f.Eof()) {
      ASSERT_TRUE(f.Next());
      const std::string a = f.buffer().activity.Trimmed();
      ASSERT_EQ(a.rfind("serial ", 0), 0u) << a;
      const uint32_t s = static_cast<uint32_t>(std::stoul(a.substr(7)));
      ASSERT_EQ(f.buffer().amount.scaled(), static_cast<int64_t>(s));
      found[f.Pointer()] = s;
    }
    size_t extra = 0;
    for (const auto& [n, s] : found) {
      auto it = acked.find(n);
      if (it == acked.end()) {
        ++extra;
        acked[n] = s;  // survived: it counts from now on
      } else {
        ASSERT_EQ(it->second, s) << "record " << n;
      }
    }
    for (const auto& [n, s] : acked) ASSERT_TRUE(found.count(n)) << "lost record " << n;
    EXPECT_LE(extra, 5u);
  }
  EXPECT_GT(acked.size(), 0u);
}

}  // namespace
}  // namespace billhour
