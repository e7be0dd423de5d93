// The month report over a million activity entries, printed to a file.
//
// Goal: one run in 1 s or less. Two logs of 1,000,000 entries each:
//   spread      dates over ten years, so about one entry in twelve is in
//               this month (the run reads everything, prints ~83,000 lines);
//   this month  every entry dated this month (1,000,000 detail lines, an
//               81 MB report: the printing path at its worst).
// Each run is timed three times; the best and the median are printed.
//
// Usage: report_bench [entries]   (default 1000000)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/clock.h"
#include "data/file_system.h"
#include "data/storage.h"
#include "print/printer_sink.h"
#include "reports/reports.h"
#include "shell/context.h"
#include "shell/screen.h"
#include "testing/scripted_terminal.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

struct Figures {
  double best_s;
  double median_s;
  uintmax_t report_bytes;
};

Figures Run(const std::string& dir, int entries, bool all_this_month) {
  PosixFileSystem files;
  ErrorState errors;
  LogFile log(files, errors, dir);
  ClientFile client(files, errors, dir);
  if (!log.Create() || !client.Create()) {
    std::fprintf(stderr, "cannot create files in %s: %s\n", dir.c_str(),
                 errors.text.c_str());
    std::exit(1);
  }
  SystemClock clock;
  const int32_t today = clock.Today();
  const CivilDate now = CivilFromDay(today);

  std::vector<ClientRecord> clients;
  for (int i = 0; i < 50; ++i) {
    ClientRecord c;
    char id[8];
    std::snprintf(id, sizeof id, "C%03d", i);
    c.id.Assign(id);
    c.name.Assign(std::string("Client number ") + id);
    c.rate = ClientRate::FromScaled(7500);
    clients.push_back(c);
  }
  if (!client.AddBatch(clients)) std::exit(1);

  std::vector<LogRecord> batch;
  batch.reserve(entries);
  uint64_t seed = 42;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(seed >> 33);
  };
  const int32_t first_of_month = DayFromCivil(now.year, now.month, 1);
  for (int i = 0; i < entries; ++i) {
    LogRecord r;
    if (all_this_month)
      r.date = first_of_month + static_cast<int32_t>(next() % 28);
    else
      r.date = today - static_cast<int32_t>(next() % 3650);
    r.id = clients[next() % clients.size()].id;
    r.hours = Hours::FromScaled(1 + next() % 120);
    r.amount = Amount::FromScaled(r.hours.scaled() * 750);
    r.activity.Assign("Work on the quarterly figures and a call about them");
    batch.push_back(r);
  }
  if (!log.AddBatch(batch)) {
    std::fprintf(stderr, "cannot add entries: %s\n", errors.text.c_str());
    std::exit(1);
  }
  batch.clear();
  batch.shrink_to_fit();

  ScriptedTerminal terminal;
  ScreenLayer screen(&terminal);
  const std::string out = dir + "/BILLHOUR.PRN";
  FilePrinter printer(out);
  Context ctx;
  ctx.log = &log;
  ctx.client = &client;
  ctx.errors = &errors;
  ctx.screen = &screen;
  ctx.printer = &printer;
  ctx.clock = &clock;

  std::vector<double> times;
  uintmax_t bytes = 0;
  for (int run = 0; run < 3; ++run) {
    fs::remove(out);
    auto t0 = std::chrono::steady_clock::now();
    PRN_MONTH(ctx);
    auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double>(t1 - t0).count());
    bytes = fs::file_size(out);
  }
  std::sort(times.begin(), times.end());
  return {times.front(), times[1], bytes};
}

}  // namespace
}  // namespace billhour

int main(int argc, char** argv) {
  using namespace billhour;
  int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
  char tmpl[] = "/tmp/billhour_report_bench_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  std::printf("month report over %d entries, printed to a file (goal <= 1 s)\n",
              entries);
  for (bool all : {false, true}) {
    const std::string dir = root + (all ? "/month" : "/spread");
    std::filesystem::create_directories(dir);
    Figures f = Run(dir, entries, all);
    std::printf("  %-22s best %.3f s  median %.3f s  report %.1f MB  %s\n",
                all ? "all in this month" : "spread over 10 years",
                f.best_s, f.median_s, f.report_bytes / 1e6,
                f.best_s <= 1.0 ? "ok" : "OVER GOAL");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::remove_all(root);
  return 0;
}
