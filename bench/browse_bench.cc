// The list screens over a million activity entries.
//
// LOG.DAT holds 1,000,000 entries spread evenly over the century 1900-1999
// (about 27 a day) for 200 clients, plus a client ZED whose 20 entries are
// spread over the whole file; today is pinned to 10 Dec 1999, so one entry
// in twelve is in this month. Files are written once with AddBatch, closed
// (key snapshot written) and then opened again for every run: the cache is
// warm.
//
// Figures (each the best and the median of the runs):
//   home start      opening both files, the total pass and the first page
//                   drawn, up to the first key wait (goal <= 150 ms);
//   home keys       Down (scroll), PgDn, Ctrl-PgDn, Ctrl-PgUp, and the
//                   rebuild after an add (form time excluded) (<= 50 ms);
//   range keys      the first month of the file as the range: the start
//                   (total pass + fill), Ctrl-PgDn, then PgDn and Down past
//                   the end of the range (goal <= 50 ms per key);
//   client start    a client+range view over the whole century for ZED.
//
// Usage: browse_bench [entries] [runs]    (defaults 1000000, 5)
// With BROWSE_BENCH_SHUFFLED=1 the entries are stored in random order
// (record order unrelated to key order).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browse/browses.h"
#include "data/clock.h"
#include "data/file_system.h"
#include "data/storage.h"
#include "shell/context.h"
#include "shell/keys.h"
#include "shell/screen.h"
#include "shell/scripted_terminal.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Notes the time of every key wait.
class TimingTerminal : public ScriptedTerminal {
 public:
  int ReadKey() override {
    waits.push_back(Clock::now());
    return ScriptedTerminal::ReadKey();
  }
  std::vector<Clock::time_point> waits;
};

// Worked out when first asked, not during static initialisation (the
// calendar's own constants may not be set up yet then).
int32_t Today() { return DayFromCivil(1999, 12, 10); }
int32_t FirstDay() { return DayFromCivil(1900, 1, 1); }
int32_t LastDay() { return DayFromCivil(1999, 12, 31); }

void Build(const std::string& dir, int entries, bool shuffled) {
  PosixFileSystem files;
  ErrorState errors;
  LogFile log(files, errors, dir);
  ClientFile client(files, errors, dir);
  if (!log.Create() || !client.Create()) {
    std::fprintf(stderr, "cannot create files in %s: %s\n", dir.c_str(),
                 errors.text.c_str());
    std::exit(1);
  }
  std::vector<ClientRecord> clients;
  for (int i = 0; i < 200; ++i) {
    ClientRecord c;
    char id[8];
    std::snprintf(id, sizeof id, "C%03d", i);
    c.id.Assign(id);
    c.name.Assign(std::string("Client number ") + id);
    c.rate = ClientRate::FromScaled(7500);
    clients.push_back(c);
  }
  ClientRecord zed;
  zed.id.Assign("ZED");
  zed.name.Assign("Zed the rare client");
  clients.push_back(zed);
  if (!client.AddBatch(clients)) std::exit(1);

  std::vector<LogRecord> batch(entries);
  const double span = LastDay() - FirstDay() + 1;
  const int zed_every = entries / 20;
  for (int i = 0; i < entries; ++i) {
    LogRecord& r = batch[i];
    r.date = FirstDay() + static_cast<int32_t>(span * i / entries);
    if (zed_every > 0 && i % zed_every == zed_every / 2)
      r.id.Assign("ZED");
    else
      r.id.Assign(clients[i % 200].id.view());
    r.hours = Hours::FromScaled(10 + i % 50);
    r.amount = Amount::FromScaled(7500 + i % 10000);
    r.activity.Assign("Work item " + std::to_string(i));
  }
  if (shuffled) {
    uint64_t seed = 42;
    for (int i = entries - 1; i > 0; --i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      std::swap(batch[i], batch[(seed >> 33) % (i + 1)]);
    }
  }
  if (!log.AddBatch(batch)) {
    std::fprintf(stderr, "AddBatch: %s\n", errors.text.c_str());
    std::exit(1);
  }
  log.Close();
  if (errors.code != 0) {
    std::fprintf(stderr, "close LOG: %s\n", errors.text.c_str());
    std::exit(1);
  }
  client.Close();
  if (errors.code != 0) {
    std::fprintf(stderr, "close CLIENT: %s\n", errors.text.c_str());
    std::exit(1);
  }
}

// One run of a screen from opening the files: the times of its key waits.
struct Session {
  PosixFileSystem files;
  ErrorState errors;
  FixedClock clock{Today()};
  TimingTerminal term;
  ScreenLayer screen{&term};
  std::unique_ptr<LogFile> log;
  std::unique_ptr<ClientFile> client;
  Context ctx;
  Clock::time_point start;
  Clock::time_point form_return;

  explicit Session(const std::string& dir) {
    start = Clock::now();
    log = std::make_unique<LogFile>(files, errors, dir);
    client = std::make_unique<ClientFile>(files, errors, dir);
    if (!log->Open()) {
      std::fprintf(stderr, "open LOG: %s\n", errors.text.c_str());
      std::exit(1);
    }
    if (!client->Open()) {
      std::fprintf(stderr, "open CLIENT: %s\n", errors.text.c_str());
      std::exit(1);
    }
    ctx.log = log.get();
    ctx.client = client.get();
    ctx.errors = &errors;
    ctx.screen = &screen;
    ctx.clock = &clock;
    RegisterBrowses(ctx);
    // The entry form adds one December entry and returns at once.
    ctx.Register("UD_LOG", [this](Context& c) {
      if (c.mem.request == 1) {
        LogRecord& r = c.log->buffer();
        r.date = DayFromCivil(1975, 12, 15);
        r.id.Assign("C100");
        r.amount = Amount::FromScaled(12345);
        r.activity.Assign("Added by the bench");
        // Each run adds one entry (five runs: 1,000,005 entries at most).
        if (c.log->Add()) c.mem.request = 0;
      }
      form_return = Clock::now();
    });
  }
  ~Session() {
    log->Close();
    if (errors.code != 0)
      std::fprintf(stderr, "close LOG: %s\n", errors.text.c_str());
  }

  void Run(const char* name) {
    try {
      ctx.Call(name);
    } catch (const ScriptExhausted&) {
    }
  }
  // Time from key wait i (the key was read there) to the next wait.
  double Key(size_t i) const { return Ms(term.waits.at(i + 1) - term.waits.at(i)); }
};

struct Series {
  std::vector<double> v;
  void Add(double x) { v.push_back(x); }
  double Best() const { return *std::min_element(v.begin(), v.end()); }
  double Median() const {
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
};

void Print(const char* what, const Series& s, double goal) {
  std::printf("  %-44s best %8.2f ms  median %8.2f ms  (goal <= %g ms)\n",
              what, s.Best(), s.Median(), goal);
}

int Main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const char* sh = std::getenv("BROWSE_BENCH_SHUFFLED");
  const bool shuffled = sh != nullptr && sh[0] == '1';
  char tmpl[] = "/tmp/billhour-browse-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;

  auto t0 = Clock::now();
  Build(dir, entries, shuffled);
  std::printf("browse_bench: %d entries (%s order), 201 clients, built in %.0f ms\n",
              entries, shuffled ? "shuffled" : "date", Ms(Clock::now() - t0));
  { Session warm(dir); warm.Run("MO_LOG"); }  // warm the cache

  std::map<std::string, Series> home, range, client;
  for (int run = 0; run < runs; ++run) {
    {
      Session s(dir);
      s.term.Push({key::kEnd, key::kDown, key::kPgDn, key::kCtrlPgDn,
                   key::kCtrlPgUp, key::kIns});
      s.Run("MO_LOG");
      home["start (open files, total pass, first page)"].Add(
          Ms(s.term.waits.at(0) - s.start));
      home["Down on line 17 (scroll)"].Add(s.Key(1));
      home["PgDn"].Add(s.Key(2));
      home["Ctrl-PgDn"].Add(s.Key(3));
      home["Ctrl-PgUp"].Add(s.Key(4));
      home["rebuild after an add (form excluded)"].Add(
          Ms(s.term.waits.at(6) - s.form_return));
    }
    {
      Session s(dir);
      s.ctx.mem.from_date = DayFromCivil(1900, 1, 1);
      s.ctx.mem.to_date = DayFromCivil(1900, 1, 31);
      // The fields read back two-digit years as 19yy: the century is
      // 1900-1999 so that a range passes through them unchanged.
      s.term.Push({key::kEnter, key::kEnter, key::kCtrlPgDn, key::kPgDn,
                   key::kDown, key::kCtrlPgUp, key::kEnd, key::kDown});
      s.Run("SHOW_DATES");
      range["start (to-date completed: total pass + fill)"].Add(s.Key(1));
      range["Ctrl-PgDn (backward from the end of the file)"].Add(s.Key(2));
      range["PgDn on the last page (past the end)"].Add(s.Key(3));
      range["Down on the last row (past the end)"].Add(s.Key(4));
      range["Down inside the range (scroll)"].Add(s.Key(7));
    }
    {
      Session s(dir);
      s.ctx.mem.from_date = DayFromCivil(1900, 1, 1);
      s.ctx.mem.to_date = DayFromCivil(1999, 12, 31);
      s.term.Push({key::kEnter, key::kEnter, 'Z', 'E', 'D', key::kEnter,
                   key::kPgDn, key::kCtrlPgUp});
      s.Run("SHOW_CLIENT");
      client["start (id completed: total pass + fill)"].Add(s.Key(5));
      client["PgDn"].Add(s.Key(6));
      client["Ctrl-PgUp"].Add(s.Key(7));
    }
  }
  std::printf("home screen (today 12/10/99, ~%d entries this month):\n",
              entries / 12);
  for (auto& [k, v] : home)
    Print(k.c_str(), v, k.rfind("start", 0) == 0 ? 150 : 50);
  std::printf("date range 1/01/00-1/31/00 (first month of the file):\n");
  for (auto& [k, v] : range) Print(k.c_str(), v, 50);
  std::printf("client ZED (20 entries over the file), range 1/01/00-12/31/99:\n");
  for (auto& [k, v] : client) Print(k.c_str(), v, 0);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

}  // namespace
}  // namespace billhour

int main(int argc, char** argv) { return billhour::Main(argc, argv); }
