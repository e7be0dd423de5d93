// Export beside a running program: another process adds, changes and
// deletes entries through the storage engine while exports run in a loop.
// Every exported row must be one that existed, whole (all its fields from
// one version of the record), and the export must neither fail nor write.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/clock.h"
#include "data/storage.h"
#include "gtest/gtest.h"
#include "testing/fixed_clock.h"
#include "testing/temp_dir.h"
#include "transfer/transfer.h"
#include "testing/captured.h"

namespace billhour {
namespace {

// Version k of entry n: every field follows from (n, k).
LogRecord Version(uint32_t n, uint32_t k) {
  LogRecord r;
  r.date = DayFromCivil(1991, 1, 1) + static_cast<int32_t>(n % 28);
  r.id = "C1";
  r.hours = Hours::FromScaled(k % 999);
  r.amount = Amount::FromScaled(static_cast<int64_t>(n) * 1000 + k);
  r.activity = "n=" + std::to_string(n) + " k=" + std::to_string(k);
  return r;
}

// The writer: changes for `ms` milliseconds, then reports the highest
// version written of each entry on `fd` ("n k" lines).
[[noreturn]] void Writer(const std::string& dir, int fd, int ms) {
  PosixFileSystem fs;
  ErrorState errors;
  LogFile f(fs, errors, dir);
  if (!f.Open()) _exit(10);
  std::map<uint32_t, uint32_t> version;  // live entries
  std::map<uint32_t, uint32_t> highest;
  f.SetRecordOrder();
  while (!f.Eof() && f.Next()) version[f.Pointer()] = 0;
  highest = version;
  std::mt19937 rng(7);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 3 || version.empty()) {
      f.buffer() = Version(f.Extent() + 1, 0);
      if (!f.Add()) _exit(11);
      version[f.Pointer()] = 0;
      highest[f.Pointer()] = 0;
    } else {
      auto it = version.begin();
      std::advance(it, rng() % version.size());
      if (!f.Get(it->first)) _exit(12);
      if (op < 8) {
        f.buffer() = Version(it->first, ++it->second);
        if (!f.Put()) _exit(13);
        highest[it->first] = it->second;
      } else {
        if (!f.Delete()) _exit(14);
        version.erase(it);
      }
    }
  }
  f.Close();
  std::string report;
  for (const auto& [n, k] : highest)
    report += std::to_string(n) + " " + std::to_string(k) + "\n";
  if (write(fd, report.data(), report.size()) != static_cast<ssize_t>(report.size()))
    _exit(15);
  _exit(0);
}

TEST(ExportBesideProgramTest, EveryRowExistedWhole) {
  TempDir tmp;
  const std::string dir = tmp.path();
  PosixFileSystem fs;
  {
    ErrorState errors;
    LogFile f(fs, errors, dir);
    ASSERT_TRUE(f.Create());
    std::vector<LogRecord> first;
    for (uint32_t n = 1; n <= 300; ++n) first.push_back(Version(n, 0));
    ASSERT_TRUE(f.AddBatch(first));
  }
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(report[0]);
    Writer(dir, report[1], 2500);
  }
  close(report[1]);

  FixedClock clock(DayFromCivil(1991, 6, 1));
  struct Row {
    uint32_t n, k;
  };
  std::vector<Row> rows;
  int exports = 0;
  while (waitpid(writer, nullptr, WNOHANG) == 0 || exports == 0) {
    const Outcome exported = RunCaptured([&](FILE* in, FILE* out, FILE* err) {
      TransferEnvironment env;
      env.dir = dir;
      env.fs = &fs;
      env.clock = &clock;
      env.in = in;
      env.out = out;
      env.err = err;
      return RunTransfer({"export", "entries"}, env);
    });
    const std::string& text = exported.out;
    ++exports;
    ASSERT_EQ(exported.code, 0) << exported.err;
    ASSERT_EQ(exported.err, "");
    // date,client_id,client_name,hours,amount,activity; every field of a
    // row from one version (n, k).
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      unsigned n = 0, k = 0;
      const size_t act = line.rfind(',');
      ASSERT_EQ(std::sscanf(line.c_str() + act + 1, "n=%u k=%u", &n, &k), 2) << line;
      const LogRecord want = Version(n, k);
      char buf[160];
      std::snprintf(buf, sizeof buf, "01/%02d/91,C1,,%lld.%lld,%lld.%02lld,n=%u k=%u\r",
                    1 + static_cast<int>(n % 28),
                    static_cast<long long>(want.hours.scaled() / 10),
                    static_cast<long long>(want.hours.scaled() % 10),
                    static_cast<long long>(want.amount.scaled() / 100),
                    static_cast<long long>(want.amount.scaled() % 100), n, k);
      ASSERT_EQ(line, buf) << "a row not whole";
      rows.push_back({n, k});
    }
  }
  int status = 0;
  waitpid(writer, &status, 0);
  std::string text;
  char buf[4096];
  ssize_t got;
  while ((got = read(report[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
  close(report[0]);
  std::map<uint32_t, uint32_t> highest;
  std::istringstream in(text);
  uint32_t n, k;
  while (in >> n >> k) highest[n] = k;
  ASSERT_GT(highest.size(), 300u) << "the writer added nothing";
  for (const Row& r : rows) {
    auto it = highest.find(r.n);
    ASSERT_NE(it, highest.end()) << "entry " << r.n << " never existed";
    EXPECT_LE(r.k, it->second) << "entry " << r.n << " version " << r.k << " never existed";
  }
  EXPECT_GT(exports, 3);
  // Nothing of the export's own: the folder holds the program's files only.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name == "LOG.DAT" || name == "LOG.KEY") << name;
  }
}

}  // namespace
}  // namespace billhour
