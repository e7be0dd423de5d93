// I/O faults while writing: every call of each change fails in turn (error,
// short write, torn write; full disk, read-only medium, device error). A
// change either completes or fails with the fault's own code, leaving the
// buffer, the file in memory and the file on disk as they were.
#include <errno.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "data/record_codec.h"
#include "data/storage.h"
#include "testing/mem_fs.h"

namespace billhour {
namespace {

using State = std::map<uint32_t, std::string>;

std::string Bytes(const LogRecord& r) {
  uint8_t buf[128] = {};
  RecordCodec<LogRecord>::Encode(r, buf);
  return std::string(reinterpret_cast<char*>(buf), RecordCodec<LogRecord>::kPayloadSize);
}

LogRecord Entry(int32_t date, const char* id, int n) {
  LogRecord r;
  r.date = date;
  r.id = id;
  r.activity = "entry " + std::to_string(n);
  r.amount = Amount::FromScaled(n);
  return r;
}

// Both orders of an open file, as (record number -> bytes) plus key order.
std::pair<State, std::vector<uint32_t>> ReadBack(LogFile& f) {
  State s;
  std::vector<uint32_t> keys;
  f.SetRecordOrder();
  while (!f.Eof()) {
    EXPECT_TRUE(f.Next());
    s[f.Pointer()] = Bytes(f.buffer());
  }
  f.SetKeyOrder();
  while (!f.Eof()) {
    EXPECT_TRUE(f.Next());
    keys.push_back(f.Pointer());
  }
  return {s, keys};
}

std::pair<State, std::vector<uint32_t>> Reopened(MemFileSystem& fs) {
  ErrorState errors;
  LogFile f(fs, errors, "f");
  if (!f.Open()) {
    EXPECT_EQ(errors.code, 46) << errors.text;
    EXPECT_TRUE(f.Build()) << errors.text;
  }
  return ReadBack(f);
}

// The base: a file with a few entries, closed cleanly.
std::unique_ptr<MemFileSystem> Base() {
  auto fs = std::make_unique<MemFileSystem>();
  ErrorState errors;
  LogFile f(*fs, errors, "f");
  EXPECT_TRUE(f.Create());
  for (int i = 1; i <= 5; ++i) {
    f.buffer() = Entry(10 + i, "A", i);
    EXPECT_TRUE(f.Add());
  }
  return fs;
}

struct Change {
  const char* name;
  std::function<bool(LogFile&)> run;
};

const Change kChanges[] = {
    {"ADD", [](LogFile& f) { f.buffer() = Entry(3, "Z", 99); return f.Add(); }},
    {"PUT",
     [](LogFile& f) {
       if (!f.Get(2)) return false;
       f.buffer() = Entry(1, "Q", 98);
       return f.Put();
     }},
    {"DELETE", [](LogFile& f) { return f.Get(4) && f.Delete(); }},
    {"BATCH",
     [](LogFile& f) {
       std::vector<LogRecord> b = {Entry(7, "B", 70), Entry(8, "C", 80)};
       return f.AddBatch(b);
     }},
};

struct FaultCase {
  MemFileSystem::Fault::Kind kind;
  int err;
  int code;
  const char* text;
} kFaults[] = {
    {MemFileSystem::Fault::kFail, ENOSPC, err::kDiskFull, "DISK FULL"},
    {MemFileSystem::Fault::kFail, EDQUOT, err::kDiskFull, "DISK FULL"},
    {MemFileSystem::Fault::kFail, EROFS, err::kReadOnly, "READ ONLY"},
    {MemFileSystem::Fault::kFail, EIO, err::kWriteFault, "WRITE FAULT"},
    {MemFileSystem::Fault::kTornWrite, EIO, err::kWriteFault, "WRITE FAULT"},
    {MemFileSystem::Fault::kTornWrite, ENOSPC, err::kDiskFull, "DISK FULL"},
    {MemFileSystem::Fault::kShortWrite, 0, 0, ""},
};

TEST(StorageFaultTest, EveryCallOfEveryChangeFails) {
  int failures_seen = 0;
  for (const Change& change : kChanges) {
    for (bool first_change : {true, false}) {
      // How many calls the change makes when nothing fails; the state
      // before and after it.
      auto probe = Base();
      ErrorState errors;
      std::pair<State, std::vector<uint32_t>> before, after;
      uint64_t calls = 0;
      {
        LogFile f(*probe, errors, "f");
        ASSERT_TRUE(f.Open());
        if (!first_change) {
          f.buffer() = Entry(2, "W", 50);
          ASSERT_TRUE(f.Add());
        }
        before = ReadBack(f);
        const uint64_t c0 = probe->calls();
        ASSERT_TRUE(change.run(f));
        calls = probe->calls() - c0;
        after = ReadBack(f);
      }
      ASSERT_GT(calls, 0u);
      for (uint64_t n = 1; n <= calls; ++n) {
        for (const FaultCase& fc : kFaults) {
          SCOPED_TRACE(std::string(change.name) + (first_change ? " first" : "") +
                       " call " + std::to_string(n) + " " + fc.text +
                       " kind " + std::to_string(fc.kind));
          auto fs = Base();
          ErrorState e;
          LogFile f(*fs, e, "f");
          ASSERT_TRUE(f.Open());
          if (!first_change) {
            f.buffer() = Entry(2, "W", 50);
            ASSERT_TRUE(f.Add());
          }
          ASSERT_TRUE(f.Get(1));
          const LogRecord buffer_before = f.buffer();
          MemFileSystem::Fault fault;
          fault.kind = fc.kind;
          fault.err = fc.err ? fc.err : EIO;
          fault.at_call = fs->calls() + n;
          fs->InjectFault(fault);
          const bool ok = change.run(f);
          fs->ClearFault();
          if (fc.kind == MemFileSystem::Fault::kShortWrite) {
            // Short writes are written on; nothing fails.
            EXPECT_TRUE(ok) << e.text;
            EXPECT_EQ(ReadBack(f), after);
            auto crashed = fs->CrashImage(MemFileSystem::CrashMode::kDropUnsynced);
            EXPECT_EQ(Reopened(*crashed).first, after.first);
            continue;
          }
          if (ok) {
            // A fault in a call the change could do without (growing the
            // file ahead) does not fail it.
            EXPECT_EQ(ReadBack(f), after);
            continue;
          }
          ++failures_seen;
          EXPECT_EQ(e.code, fc.code);
          EXPECT_EQ(e.text, fc.text);
          // The buffer holds what the change was given.
          if (change.name[0] == 'P') EXPECT_EQ(Bytes(f.buffer()), Bytes(Entry(1, "Q", 98)));
          if (change.name[0] == 'D') EXPECT_EQ(Bytes(f.buffer()), Bytes(Entry(14, "A", 4)));
          (void)buffer_before;
          // Nothing changed: in memory, after a power cut, after a clean
          // close and reopen.
          EXPECT_EQ(ReadBack(f), before);
          for (auto mode : {MemFileSystem::CrashMode::kDropUnsynced,
                            MemFileSystem::CrashMode::kKeepAll}) {
            auto crashed = fs->CrashImage(mode);
            EXPECT_EQ(Reopened(*crashed), before);
          }
          f.Close();
          EXPECT_EQ(e.code, 0) << e.text;
          EXPECT_EQ(Reopened(*fs), before);
        }
      }
    }
  }
  EXPECT_GT(failures_seen, 50);
}

TEST(StorageFaultTest, RetryFromTheFaultHandler) {
  auto fs = Base();
  ErrorState e;
  LogFile f(*fs, e, "f");
  ASSERT_TRUE(f.Open());
  std::vector<std::string> asked;
  SetIoFaultHandler([&](const std::string& file, bool write, int err) {
    asked.push_back(file + (write ? " write " : " read ") + std::to_string(err));
    return IoFaultAnswer::kRetry;
  });
  MemFileSystem::Fault fault;
  fault.err = ENOSPC;
  fault.at_call = fs->calls() + 2;
  fs->InjectFault(fault);
  f.buffer() = Entry(1, "R", 1);
  EXPECT_TRUE(f.Add()) << e.text;
  SetIoFaultHandler(nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"LOG.DAT write " + std::to_string(ENOSPC)}));
  EXPECT_EQ(ReadBack(f).first.size(), 6u);
}

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(StorageFaultTest, AbortOrADeadDiskEndsTheProgram) {
  SetFatalHandler([](const std::string& m) { throw FatalError(m); });
  struct Case {
    bool sticky;
    IoFaultAnswer answer;
    const char* message;
  } kCases[] = {
      {false, IoFaultAnswer::kAbort, "ADD LOG.DAT: WRITE FAULT"},
      {true, IoFaultAnswer::kFail, "ADD LOG.DAT: WRITE FAULT, AND THE CHANGE COULD NOT BE UNDONE"},
  };
  for (const Case& c : kCases) {
    auto fs = Base();
    ErrorState e;
    std::pair<State, std::vector<uint32_t>> before;
    {
      LogFile f(*fs, e, "f");
      ASSERT_TRUE(f.Open());
      before = ReadBack(f);
      SetIoFaultHandler([&](const std::string&, bool, int) { return c.answer; });
      MemFileSystem::Fault fault;
      fault.err = EIO;
      fault.sticky = c.sticky;
      fault.at_call = fs->calls() + 3;  // the slot write after the redo sync
      fs->InjectFault(fault);
      f.buffer() = Entry(1, "R", 1);
      try {
        f.Add();
        ADD_FAILURE() << "no fatal end";
      } catch (const FatalError& ex) {
        EXPECT_EQ(std::string(ex.what()), c.message);
      }
      SetIoFaultHandler(nullptr);
    }
    fs->ClearFault();
    // After a power cut the file holds the old state or the new entry.
    auto crashed = fs->CrashImage(MemFileSystem::CrashMode::kDropUnsynced);
    auto got = Reopened(*crashed).first;
    EXPECT_TRUE(got.size() == before.first.size() || got.size() == before.first.size() + 1);
  }
  SetFatalHandler(nullptr);
}

TEST(StorageFaultTest, FaultsWhileOpeningCreatingAndClosing) {
  // CREATE: a fault anywhere leaves either no file or a usable one.
  for (uint64_t n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    MemFileSystem fs;
    ErrorState e;
    MemFileSystem::Fault fault;
    fault.err = ENOSPC;
    fault.at_call = n;
    fs.InjectFault(fault);
    LogFile f(fs, e, "f");
    const bool ok = f.Create();
    fs.ClearFault();
    if (!ok) EXPECT_EQ(e.text, "DISK FULL");
    f.Close();
    LogFile g(fs, e, "f");
    if (!g.Open()) {
      EXPECT_TRUE(e.code == 2 || e.code == 46) << e.text;
      if (e.code == 2) EXPECT_TRUE(g.Create()) << e.text;
      if (e.code == 46) EXPECT_TRUE(g.Build()) << e.text;
    }
    g.buffer() = Entry(1, "A", 1);
    EXPECT_TRUE(g.Add());
  }
  // CLOSE: a fault while the key is written leaves a file that opens
  // (after a rebuild) with all its records.
  for (uint64_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    auto fs = Base();
    ErrorState e;
    {
      LogFile f(*fs, e, "f");
      ASSERT_TRUE(f.Open());
      f.buffer() = Entry(1, "B", 6);
      ASSERT_TRUE(f.Add());
      MemFileSystem::Fault fault;
      fault.err = EIO;
      fault.at_call = fs->calls() + n;
      fs->InjectFault(fault);
      f.Close();
      fs->ClearFault();
    }
    EXPECT_EQ(Reopened(*fs).first.size(), 6u);
  }
  // A read fault while opening.
  auto fs = Base();
  fs->SetReadError("f/LOG.DAT", EIO);
  ErrorState e;
  LogFile f(*fs, e, "f");
  EXPECT_FALSE(f.Open());
  EXPECT_EQ(e.code, err::kReadFault);
  EXPECT_EQ(e.text, "READ FAULT");
}

}  // namespace
}  // namespace billhour

namespace billhour {
namespace {

// The disk fault handler is told the file that failed and the real cause:
// writing the key at close names the key file, not the data file.
TEST(FaultNamesTest, HandlerGetsTheFileThatFailedAndItsErrno) {
  struct Case {
    const char* what;
    uint64_t call_after_add;  // the failing call, counted after the add
    int err;
    const char* file;
  } kCases[] = {
      {"the data file's sync at close", 1, EIO, "LOG.DAT"},
      {"creating the key's temporary file", 2, EACCES, "LOG.KEY"},
      {"writing the key", 3, ENOSPC, "LOG.KEY"},
      {"renaming the key into place", 5, EROFS, "LOG.KEY"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    MemFileSystem fs;
    ErrorState errors;
    std::vector<std::tuple<std::string, bool, int>> seen;
    SetIoFaultHandler([&](const std::string& file, bool write, int e) {
      seen.emplace_back(file, write, e);
      return IoFaultAnswer::kFail;
    });
    {
      LogFile f(fs, errors, "d");
      ASSERT_TRUE(f.Create());
      f.buffer().date = 3;
      ASSERT_TRUE(f.Add());
      fs.InjectFault({MemFileSystem::Fault::kFail, fs.calls() + c.call_after_add, c.err});
      f.Close();
    }
    SetIoFaultHandler(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<0>(seen[0]), c.file);
    EXPECT_TRUE(std::get<1>(seen[0]));
    EXPECT_EQ(std::get<2>(seen[0]), c.err);
  }
}

}  // namespace
}  // namespace billhour
