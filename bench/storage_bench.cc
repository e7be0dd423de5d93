// Record storage against SQLite, side by side, on the real disk.
//
//   storage_bench [--n N] [--singles M] [--runs R] [--date-order] [--dir DIR]
//
// N activity entries (default 1,000,000; 4,000,000 for the large case)
// spread evenly over a century of dates and 200 clients, stored in random
// order as an import of a CSV leaves them (--date-order: in date order, as
// a log typed day by day grows). SQLite holds the same rows twice: a rowid
// table with an index on (date, upper id), and, its best layout for
// key-order work, a WITHOUT ROWID table clustered on (date, upper id, n);
// WAL journal with synchronous FULL, prepared statements, the month filter
// through a registered function on the stored day number.
//
// Read figures are medians of R runs (default 5) that alternate the engine
// and the two SQLite tables, the first of them rotating from run to run.
// The first pass after opening (the engine verifies each slot's checksum
// the first time it reads it) is reported beside the warm passes. Ratio =
// the faster SQLite / engine for times (above 1: the engine is faster),
// engine / SQLite for rates.
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/sqlite_side.h"
#include "data/file_system.h"
#include "data/storage.h"
#include "data/values.h"

namespace billhour {
namespace {

using bench::Check;
using bench::OpenDb;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Medians of `runs` timed runs of each job, alternating them run by run
// with the first rotating.
std::vector<double> Alternate(int runs,
                              const std::vector<std::function<void()>>& jobs) {
  std::vector<std::vector<double>> times(jobs.size());
  for (int r = 0; r < runs; ++r) {
    for (size_t k = 0; k < jobs.size(); ++k) {
      const size_t j = (static_cast<size_t>(r) + k) % jobs.size();
      auto t0 = Clock::now();
      jobs[j]();
      times[j].push_back(Seconds(t0, Clock::now()));
    }
  }
  std::vector<double> medians;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    medians.push_back(t[t.size() / 2]);
  }
  return medians;
}

void Die(const std::string& what) {
  fprintf(stderr, "storage_bench: %s\n", what.c_str());
  exit(1);
}

std::string ClientId(int c) {
  char buf[8];
  snprintf(buf, sizeof buf, "%c%03d", c % 2 ? 'c' : 'C', c);
  return buf;
}

const int32_t kFirstDay = DayFromCivil(1950, 1, 1);
const int32_t kCentury = DayFromCivil(2050, 1, 1) - kFirstDay;

LogRecord Entry(uint64_t i, uint64_t n, std::mt19937& rng) {
  LogRecord r;
  r.date = kFirstDay + static_cast<int32_t>(i * kCentury / n);
  r.id = ClientId(static_cast<int>((i * 7919) % 200));
  r.hours = Hours::FromScaled(1 + rng() % 120);
  const int64_t rate = 2500 + (i % 200) * 25;
  r.amount = Amount::FromScaled((r.hours.scaled() * rate + 5) / 10);
  r.activity = "Work item " + std::to_string(i) + " for the client, billed";
  return r;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// --- SQLite side -----------------------------------------------------------

// `log`: rowid table with an index on the key; `clu`: WITHOUT ROWID,
// clustered on the key and the row number.
void CreateTable(sqlite3* db) {
  Check(sqlite3_exec(db,
                     "CREATE TABLE log(n INTEGER PRIMARY KEY, date INTEGER, id TEXT,"
                     " uid TEXT, hours INTEGER, rate INTEGER, amount INTEGER,"
                     " activity TEXT);"
                     "CREATE INDEX log_key ON log(date, uid);"
                     "CREATE TABLE clu(n INTEGER, date INTEGER, id TEXT,"
                     " uid TEXT, hours INTEGER, rate INTEGER, amount INTEGER,"
                     " activity TEXT, PRIMARY KEY(date, uid, n)) WITHOUT ROWID;",
                     nullptr, nullptr, nullptr),
        db, "create");
}

struct Insert {
  sqlite3* db;
  sqlite3_stmt* st = nullptr;
  int64_t n = 0;
  explicit Insert(sqlite3* d, const char* table = "log") : db(d) {
    const std::string sql = std::string("INSERT INTO ") + table +
                            "(date,id,uid,hours,rate,amount,activity,n)"
                            " VALUES(?,?,?,?,?,?,?,?)";
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db,
          "prepare insert");
  }
  ~Insert() { sqlite3_finalize(st); }
  void Run(const LogRecord& r) {
    const std::string id = r.id.str();
    const std::string uid = Upper(id);
    sqlite3_bind_int(st, 1, r.date);
    sqlite3_bind_text(st, 2, id.c_str(), 4, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, uid.c_str(), 4, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, r.hours.scaled());
    sqlite3_bind_int64(st, 5, r.rate.scaled());
    sqlite3_bind_int64(st, 6, r.amount.scaled());
    sqlite3_bind_text(st, 7, r.activity.data(), 55, SQLITE_STATIC);
    sqlite3_bind_int64(st, 8, ++n);
    Check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
};

// Reads a row into a record, as the engine's NEXT fills the buffer.
void RowToRecord(sqlite3_stmt* st, LogRecord* r) {
  r->date = sqlite3_column_int(st, 0);
  r->id = std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                           static_cast<size_t>(sqlite3_column_bytes(st, 1)));
  r->hours = Hours::FromScaled(sqlite3_column_int64(st, 2));
  r->rate = LogRate::FromScaled(sqlite3_column_int64(st, 3));
  r->amount = Amount::FromScaled(sqlite3_column_int64(st, 4));
  r->activity = std::string_view(
      reinterpret_cast<const char*>(sqlite3_column_text(st, 5)),
      static_cast<size_t>(sqlite3_column_bytes(st, 5)));
}

long ReadVmHWM() {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
  if (f) fclose(f);
  return kb;
}

// --- The child that measures memory -------------------------------------

// kind: "engine", or the SQLite table to read ("log" or "clu").
int RssChild(const std::string& kind, const std::string& where) {
  int64_t sum = 0;
  uint64_t n = 0;
  if (kind == "engine") {
    PosixFileSystem fs;
    ErrorState errors;
    LogFile log(fs, errors, where);
    ClientFile cli(fs, errors, where);
    if (!log.Open() || !cli.Open()) Die("child open: " + errors.text);
    log.SetKeyOrder();
    while (!log.Eof()) {
      log.Next();
      sum += log.buffer().amount.scaled();
      ++n;
    }
  } else {
    sqlite3* db = OpenDb(where);
    sqlite3_stmt* st;
    const std::string sql = "SELECT date,id,hours,rate,amount,activity FROM " +
                            kind + " ORDER BY date, uid, n";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    LogRecord r;
    while (sqlite3_step(st) == SQLITE_ROW) {
      RowToRecord(st, &r);
      sum += r.amount.scaled();
      ++n;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  printf("%ld %llu %lld\n", ReadVmHWM(), static_cast<unsigned long long>(n),
         static_cast<long long>(sum));
  return 0;
}

long RunRssChild(const std::string& kind, const std::string& where) {
  char exe[4096];
  ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len <= 0) Die("readlink");
  exe[len] = 0;
  std::string cmd = std::string(exe) + " --rss-child " + kind + " '" + where + "'";
  FILE* p = popen(cmd.c_str(), "r");
  long kb = 0;
  unsigned long long n = 0;
  long long sum = 0;
  if (!p || fscanf(p, "%ld %llu %lld", &kb, &n, &sum) != 3) Die("rss child");
  pclose(p);
  return kb;
}

// --- The table ----------------------------------------------------------------

// Times: the faster SQLite table over the engine; rates: the engine over the
// faster SQLite table.
void Row(const char* what, double engine, double idx, double clu,
         const char* unit, bool higher_is_better = false) {
  const double ratio = higher_is_better ? engine / std::max(idx, clu)
                                        : std::min(idx, clu) / engine;
  printf("%-46s %11.3f %11.3f %11.3f %-7s %7.2fx\n", what, engine, idx, clu,
         unit, ratio);
}

// Reads a whole ordered statement, as the engine's NEXT fills the buffer.
int64_t ReadAll(sqlite3_stmt* st) {
  LogRecord row;
  int64_t sum = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    RowToRecord(st, &row);
    sum += row.amount.scaled();
  }
  sqlite3_reset(st);
  return sum;
}

int64_t ReadKeyOrder(LogFile& f) {
  int64_t sum = 0;
  f.SetKeyOrder();
  while (!f.Eof()) {
    f.Next();
    sum += f.buffer().amount.scaled();
  }
  return sum;
}

int Main(int argc, char** argv) {
  uint64_t n = 1000000;
  uint64_t singles = 10000;
  int runs = 5;
  bool date_order = false;
  std::string base = std::filesystem::exists("/var/tmp") ? "/var/tmp" : "/tmp";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rss-child" && i + 2 < argc) return RssChild(argv[i + 1], argv[i + 2]);
    if (a == "--n" && i + 1 < argc) n = std::stoull(argv[++i]);
    else if (a == "--singles" && i + 1 < argc) singles = std::stoull(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
    else if (a == "--date-order") date_order = true;
    else if (a == "--dir" && i + 1 < argc) base = argv[++i];
    else
      Die("usage: storage_bench [--n N] [--singles M] [--runs R] [--date-order] "
          "[--dir DIR]");
  }
  singles = std::min(singles, n);
  std::string root = base + "/billhour-bench-XXXXXX";
  if (!mkdtemp(root.data())) Die("mkdtemp");
  const std::string eng = root + "/engine", one = root + "/single",
                    db_path = root + "/bench.db", db_one = root + "/single.db";
  for (const auto& d : {eng, one}) std::filesystem::create_directory(d);

  printf("storage_bench: %llu entries in %s order, %llu durable single adds, "
         "%d runs, files in %s\n",
         static_cast<unsigned long long>(n), date_order ? "date" : "random",
         static_cast<unsigned long long>(singles), runs, root.c_str());
  printf("%-46s %11s %11s %11s %-7s %8s\n", "median of the runs", "engine",
         "SQLite idx", "SQLite clu", "unit", "ratio");

  std::mt19937 rng(1);
  std::vector<LogRecord> entries;
  entries.reserve(n);
  for (uint64_t i = 0; i < n; ++i) entries.push_back(Entry(i, n, rng));
  if (!date_order) std::shuffle(entries.begin(), entries.end(), std::mt19937(3));

  PosixFileSystem fs;
  ErrorState errors;

  // Durable single adds (one run each: they grow the files).
  double e_single = 0, s_single = 0, c_single = 0;
  {
    LogFile f(fs, errors, one);
    if (!f.Create()) Die("create: " + errors.text);
    auto t0 = Clock::now();
    for (uint64_t i = 0; i < singles; ++i) {
      f.buffer() = entries[i * (n / singles)];
      if (!f.Add()) Die("add: " + errors.text);
    }
    e_single = static_cast<double>(singles) / Seconds(t0, Clock::now());
  }
  {
    sqlite3* db = OpenDb(db_one);
    CreateTable(db);
    for (const char* table : {"log", "clu"}) {
      Insert ins(db, table);
      auto t0 = Clock::now();
      for (uint64_t i = 0; i < singles; ++i) ins.Run(entries[i * (n / singles)]);
      (std::string(table) == "log" ? s_single : c_single) =
          static_cast<double>(singles) / Seconds(t0, Clock::now());
    }
    sqlite3_close(db);
  }
  Row("durable single adds", e_single, s_single, c_single, "adds/s", true);

  // Bulk load (one run each).
  double e_bulk;
  {
    LogFile log(fs, errors, eng);
    ClientFile cli(fs, errors, eng);
    if (!log.Create() || !cli.Create()) Die("create: " + errors.text);
    std::vector<ClientRecord> clients(200);
    for (int c = 0; c < 200; ++c) {
      clients[c].id = ClientId(c);
      clients[c].name = "Client " + std::to_string(c);
      clients[c].rate = ClientRate::FromScaled(2500 + c * 25);
    }
    if (!cli.AddBatch(clients)) Die("clients: " + errors.text);
    auto t0 = Clock::now();
    if (!log.AddBatch(entries)) Die("batch: " + errors.text);
    e_bulk = Seconds(t0, Clock::now());
  }
  sqlite3* db = OpenDb(db_path);
  CreateTable(db);
  double s_bulk[2];
  for (int t = 0; t < 2; ++t) {
    auto t0 = Clock::now();
    Insert ins(db, t == 0 ? "log" : "clu");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (const LogRecord& r : entries) ins.Run(r);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    s_bulk[t] = Seconds(t0, Clock::now());
  }
  Check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db, "analyze");
  sqlite3_close(db);
  Row("bulk load, one commit", e_bulk, s_bulk[0], s_bulk[1], "s");

  int64_t sink = 0;
  const double per_record = 1e9 / static_cast<double>(n);

  // The first key-order pass after opening: the engine opens its files
  // (key snapshot loaded) and reads every record once, verifying each
  // slot; SQLite opens and steps the ordered query.
  {
    auto first = Alternate(
        runs, {[&] {
                 LogFile f(fs, errors, eng);
                 if (!f.Open()) Die("open: " + errors.text);
                 sink += ReadKeyOrder(f);
               },
               [&] {
                 sqlite3* d = OpenDb(db_path);
                 sqlite3_stmt* st;
                 sqlite3_prepare_v2(d,
                                    "SELECT date,id,hours,rate,amount,activity "
                                    "FROM log ORDER BY date, uid, n",
                                    -1, &st, nullptr);
                 sink += ReadAll(st);
                 sqlite3_finalize(st);
                 sqlite3_close(d);
               },
               [&] {
                 sqlite3* d = OpenDb(db_path);
                 sqlite3_stmt* st;
                 sqlite3_prepare_v2(d,
                                    "SELECT date,id,hours,rate,amount,activity "
                                    "FROM clu ORDER BY date, uid, n",
                                    -1, &st, nullptr);
                 sink += ReadAll(st);
                 sqlite3_finalize(st);
                 sqlite3_close(d);
               }});
    Row("open + first key-order pass, per record", first[0] * per_record,
        first[1] * per_record, first[2] * per_record, "ns");
  }

  LogFile log(fs, errors, eng);
  if (!log.Open()) Die("open: " + errors.text);
  db = OpenDb(db_path);
  auto prepare = [&](const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, sql.c_str());
    return st;
  };
  const char* kTables[2] = {"log", "clu"};
  sqlite3_stmt *ordered[2], *seek[2], *scan[2];
  for (int t = 0; t < 2; ++t) {
    const std::string table = kTables[t];
    ordered[t] = prepare("SELECT date,id,hours,rate,amount,activity FROM " +
                         table + " ORDER BY date, uid, n");
    seek[t] = prepare("SELECT date,id,hours,rate,amount,activity FROM " + table +
                      " WHERE (date, uid) >= (?, ?) ORDER BY date, uid, n LIMIT 17");
    scan[t] = prepare("SELECT sum(amount) FROM " + table +
                      " WHERE month_of(date) = ?");
  }

  // Warm key-order passes.
  {
    sink += ReadKeyOrder(log);  // the first pass of this opening
    auto warm = Alternate(runs, {[&] { sink += ReadKeyOrder(log); },
                                 [&] { sink += ReadAll(ordered[0]); },
                                 [&] { sink += ReadAll(ordered[1]); }});
    Row("warm key-order pass, per record", warm[0] * per_record,
        warm[1] * per_record, warm[2] * per_record, "ns");
  }

  // SET(key, key) + 17 NEXT at random places.
  {
    const int seeks = 20000;
    std::vector<LogRecord> at(seeks);
    for (auto& r : at) r = entries[rng() % n];
    auto sql_seek = [&](sqlite3_stmt* st) {
      LogRecord row;
      for (const LogRecord& r : at) {
        const std::string uid = Upper(r.id.str());
        sqlite3_bind_int(st, 1, r.date);
        sqlite3_bind_text(st, 2, uid.c_str(), 4, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
          RowToRecord(st, &row);
          sink += row.amount.scaled();
        }
        sqlite3_reset(st);
      }
    };
    auto t = Alternate(runs, {[&] {
                                for (const LogRecord& r : at) {
                                  log.buffer() = r;
                                  log.SetKeyAt();
                                  for (int k = 0; k < 17 && !log.Eof(); ++k) {
                                    log.Next();
                                    sink += log.buffer().amount.scaled();
                                  }
                                }
                              },
                              [&] { sql_seek(seek[0]); },
                              [&] { sql_seek(seek[1]); }});
    Row("SET(key,key) + 17 NEXT", t[0] / seeks * 1e6, t[1] / seeks * 1e6,
        t[2] / seeks * 1e6, "us");
  }

  // Record-order scan with the month filter (the home screen's total).
  {
    const int month = 3;
    auto sql_scan = [&](sqlite3_stmt* st) {
      sqlite3_bind_int(st, 1, month);
      while (sqlite3_step(st) == SQLITE_ROW) sink += sqlite3_column_int64(st, 0);
      sqlite3_reset(st);
    };
    auto t = Alternate(runs, {[&] {
                                int64_t total = 0;
                                log.SetRecordOrder();
                                while (!log.Eof()) {
                                  log.Next();
                                  if (MonthOf(log.buffer().date) == month)
                                    total += log.buffer().amount.scaled();
                                }
                                sink += total;
                              },
                              [&] { sql_scan(scan[0]); },
                              [&] { sql_scan(scan[1]); }});
    Row("record-order scan, month filter", t[0] * 1e3, t[1] * 1e3, t[2] * 1e3,
        "ms");
  }
  for (int t = 0; t < 2; ++t) {
    sqlite3_finalize(ordered[t]);
    sqlite3_finalize(seek[t]);
    sqlite3_finalize(scan[t]);
  }

  // BUILD vs CREATE INDEX (one run: the clustered table has no index to
  // build, its order is its storage).
  log.Close();
  std::filesystem::remove(eng + "/LOG.KEY");
  LogFile rebuilt(fs, errors, eng);
  if (rebuilt.Open() || errors.code != 46) Die("expected 46");
  auto t0 = Clock::now();
  if (!rebuilt.Build()) Die("build: " + errors.text);
  const double e_build = Seconds(t0, Clock::now());
  const size_t index_bytes = rebuilt.IndexMemoryBytes();
  rebuilt.Close();
  Check(sqlite3_exec(db, "DROP INDEX log_key", nullptr, nullptr, nullptr), db, "drop");
  t0 = Clock::now();
  Check(sqlite3_exec(db, "CREATE INDEX log_key ON log(date, uid)", nullptr, nullptr,
                     nullptr),
        db, "index");
  const double s_build = Seconds(t0, Clock::now());
  sqlite3_close(db);
  Row("BUILD / CREATE INDEX", e_build, s_build, s_build, "s");

  // Opening: the key loaded vs SQLite's open and first row.
  {
    auto sql_open = [&](const char* table) {
      sqlite3* d = OpenDb(db_path);
      sqlite3_stmt* st;
      const std::string sql =
          std::string("SELECT * FROM ") + table + " ORDER BY date, uid, n LIMIT 1";
      sqlite3_prepare_v2(d, sql.c_str(), -1, &st, nullptr);
      sqlite3_step(st);
      sqlite3_finalize(st);
      sqlite3_close(d);
    };
    auto t = Alternate(runs, {[&] {
                                LogFile f(fs, errors, eng);
                                if (!f.Open()) Die("open: " + errors.text);
                              },
                              [&] { sql_open("log"); },
                              [&] { sql_open("clu"); }});
    Row("open (key file load / first row)", t[0] * 1e3, t[1] * 1e3, t[2] * 1e3,
        "ms");
  }

  // Memory of a process that opens the files and reads them once in key
  // order.
  const double e_rss = static_cast<double>(RunRssChild("engine", eng)) / 1024.0;
  const double s_rss = static_cast<double>(RunRssChild("log", db_path)) / 1024.0;
  const double c_rss = static_cast<double>(RunRssChild("clu", db_path)) / 1024.0;
  Row("peak resident memory, open + key-order read", e_rss, s_rss, c_rss, "MB");
  printf("index memory: %.1f MB (%.1f bytes a record); data file %.1f MB\n",
         static_cast<double>(index_bytes) / 1048576.0,
         static_cast<double>(index_bytes) / static_cast<double>(n),
         static_cast<double>(std::filesystem::file_size(eng + "/LOG.DAT")) / 1048576.0);
  if (sink == 42) printf(" ");
  std::filesystem::remove_all(root);
  return 0;
}

}  // namespace
}  // namespace billhour

int main(int argc, char** argv) { return billhour::Main(argc, argv); }
