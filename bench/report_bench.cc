// The month report over a million activity entries, printed to each kind
// of printer target.
//
// Two logs of 1,000,000 entries each, added in random date order as an
// import leaves them:
//   spread      dates over ten years, so about one entry in twelve is in
//               this month (the run reads everything, prints ~83,000
//               lines). Printed to a raw file, a .txt and a .pdf, the three
//               alternated run by run (goals 0.3 / 0.5 / 1.5 s);
//   this month  every entry dated this month (1,000,000 detail lines, an
//               81 MB report: the printing path at its worst), to a raw
//               file (goal 1 s).
// Each figure is the median of the runs (best beside it), the first run
// after the log was written included.
//
// Usage: report_bench [entries] [runs]   (defaults 1000000 and 5)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/clock.h"
#include "data/file_system.h"
#include "data/storage.h"
#include "print/printer.h"
#include "print/printer_factory.h"
#include "reports/reports.h"
#include "shell/context.h"
#include "shell/screen.h"
#include "testing/scripted_terminal.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

struct Target {
  std::string path;
  std::unique_ptr<Printer> printer;
  std::vector<double> times;
  uintmax_t bytes = 0;

  double Median() const {
    std::vector<double> t = times;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
  double Best() const { return *std::min_element(times.begin(), times.end()); }
};

std::vector<Target> Run(const std::string& dir, int entries,
                        bool all_this_month, int runs) {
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
  Context ctx;
  ctx.log = &log;
  ctx.client = &client;
  ctx.errors = &errors;
  ctx.screen = &screen;
  ctx.clock = &clock;

  std::vector<Target> targets;
  for (const char* name : all_this_month
                              ? std::vector<const char*>{"BILLHOUR.PRN"}
                              : std::vector<const char*>{"BILLHOUR.PRN",
                                                         "report.txt",
                                                         "report.pdf"}) {
    Target t;
    t.path = dir + "/" + name;
    t.printer = MakePrinter(t.path.c_str());
    targets.push_back(std::move(t));
  }
  for (int run = 0; run < runs; ++run) {
    for (Target& t : targets) {
      fs::remove(t.path);
      ctx.printer = t.printer.get();
      auto t0 = std::chrono::steady_clock::now();
      PRN_MONTH(ctx);
      auto t1 = std::chrono::steady_clock::now();
      t.times.push_back(std::chrono::duration<double>(t1 - t0).count());
      t.bytes = fs::file_size(t.path);
    }
  }
  return targets;
}

}  // namespace
}  // namespace billhour

int main(int argc, char** argv) {
  using namespace billhour;
  const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char tmpl[] = "/tmp/billhour_report_bench_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  std::printf("month report over %d entries, median of %d runs\n", entries,
              runs);
  for (bool all : {false, true}) {
    const std::string dir = root + (all ? "/month" : "/spread");
    std::filesystem::create_directories(dir);
    std::printf("  %s\n", all ? "all in this month" : "spread over 10 years");
    for (const Target& t : Run(dir, entries, all, runs)) {
      const std::string name = std::filesystem::path(t.path).filename();
      const double goal = all                              ? 1.0
                          : name.ends_with(".txt")         ? 0.5
                          : name.ends_with(".pdf")         ? 1.5
                                                           : 0.3;
      std::printf("    %-13s median %.3f s  best %.3f s  %8.1f KB  goal %.1f s %s\n",
                  name.c_str(), t.Median(), t.Best(), t.bytes / 1e3, goal,
                  t.Median() <= goal ? "ok" : "OVER GOAL");
    }
    std::filesystem::remove_all(dir);
  }
  std::filesystem::remove_all(root);
  return 0;
}
