// Record storage against SQLite, side by side, on the real disk.
//
//   storage_bench [--n N] [--singles M] [--dir DIR]
//
// N activity entries (default 1,000,000) spread evenly over a century of
// dates and 200 clients, added in date order as a work log grows (a second
// copy is loaded in random order for the key-order read). SQLite holds the
// same rows in a table with an index on (date, upper id), WAL journal with
// synchronous FULL, prepared statements, and computes the month filter with
// a registered function on the stored day number. Every read figure is the
// best of three warm runs. Prints one table; ratio = SQLite / engine for
// times (higher is better for the engine), engine / SQLite for rates.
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

#include "data/file_system.h"
#include "data/storage.h"
#include "data/values.h"

namespace billhour {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double Best3(const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  return best;
}

void Die(const std::string& what) {
  fprintf(stderr, "storage_bench: %s\n", what.c_str());
  exit(1);
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    Die(std::string(what) + ": " + sqlite3_errmsg(db));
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

void MonthFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_int(ctx, MonthOf(sqlite3_value_int(argv[0])));
}

sqlite3* OpenDb(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Die("sqlite open");
  Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;",
                     nullptr, nullptr, nullptr),
        db, "pragma");
  sqlite3_create_function(db, "month_of", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                          nullptr, MonthFn, nullptr, nullptr);
  return db;
}

void CreateTable(sqlite3* db) {
  Check(sqlite3_exec(db,
                     "CREATE TABLE log(n INTEGER PRIMARY KEY, date INTEGER, id TEXT,"
                     " uid TEXT, hours INTEGER, rate INTEGER, amount INTEGER,"
                     " activity TEXT);"
                     "CREATE INDEX log_key ON log(date, uid);",
                     nullptr, nullptr, nullptr),
        db, "create");
}

struct Insert {
  sqlite3* db;
  sqlite3_stmt* st = nullptr;
  explicit Insert(sqlite3* d) : db(d) {
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO log(date,id,uid,hours,rate,amount,activity)"
                             " VALUES(?,?,?,?,?,?,?)",
                             -1, &st, nullptr),
          db, "prepare insert");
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
    sqlite3_prepare_v2(db,
                       "SELECT date,id,hours,rate,amount,activity FROM log"
                       " ORDER BY date, uid",
                       -1, &st, nullptr);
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

void Row(const char* what, double engine, double sqlite, const char* unit,
         bool higher_is_better = false) {
  const double ratio = higher_is_better ? engine / sqlite : sqlite / engine;
  printf("%-44s %12.3f %12.3f %-9s %7.1fx\n", what, engine, sqlite, unit, ratio);
}

int Main(int argc, char** argv) {
  uint64_t n = 1000000;
  uint64_t singles = 10000;
  std::string base = std::filesystem::exists("/var/tmp") ? "/var/tmp" : "/tmp";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rss-child" && i + 2 < argc) return RssChild(argv[i + 1], argv[i + 2]);
    if (a == "--n" && i + 1 < argc) n = std::stoull(argv[++i]);
    else if (a == "--singles" && i + 1 < argc) singles = std::stoull(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) base = argv[++i];
    else Die("usage: storage_bench [--n N] [--singles M] [--dir DIR]");
  }
  singles = std::min(singles, n);
  std::string root = base + "/billhour-bench-XXXXXX";
  if (!mkdtemp(root.data())) Die("mkdtemp");
  const std::string eng = root + "/engine", shuf = root + "/shuffled",
                    one = root + "/single", db_path = root + "/bench.db",
                    db_one = root + "/single.db";
  for (const auto& d : {eng, shuf, one}) std::filesystem::create_directory(d);

  printf("storage_bench: %llu entries, %llu durable single adds, files in %s\n",
         static_cast<unsigned long long>(n), static_cast<unsigned long long>(singles),
         root.c_str());
  printf("%-44s %12s %12s %-9s %8s\n", "", "engine", "SQLite", "unit", "ratio");

  std::mt19937 rng(1);
  std::vector<LogRecord> entries;
  entries.reserve(n);
  for (uint64_t i = 0; i < n; ++i) entries.push_back(Entry(i, n, rng));

  PosixFileSystem fs;
  ErrorState errors;

  // Durable single adds.
  double e_single, s_single;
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
    Insert ins(db);
    auto t0 = Clock::now();
    for (uint64_t i = 0; i < singles; ++i) ins.Run(entries[i * (n / singles)]);
    s_single = static_cast<double>(singles) / Seconds(t0, Clock::now());
    sqlite3_close(db);
  }
  Row("durable single adds", e_single, s_single, "adds/s", true);

  // Bulk load.
  LogFile log(fs, errors, eng);
  ClientFile cli(fs, errors, eng);
  if (!log.Create() || !cli.Create()) Die("create: " + errors.text);
  {
    std::vector<ClientRecord> clients(200);
    for (int c = 0; c < 200; ++c) {
      clients[c].id = ClientId(c);
      clients[c].name = "Client " + std::to_string(c);
      clients[c].rate = ClientRate::FromScaled(2500 + c * 25);
    }
    if (!cli.AddBatch(clients)) Die("clients: " + errors.text);
  }
  auto t0 = Clock::now();
  if (!log.AddBatch(entries)) Die("batch: " + errors.text);
  const double e_bulk = Seconds(t0, Clock::now());
  sqlite3* db = OpenDb(db_path);
  CreateTable(db);
  t0 = Clock::now();
  {
    Insert ins(db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (const LogRecord& r : entries) ins.Run(r);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  const double s_bulk = Seconds(t0, Clock::now());
  Row("bulk load, one commit", e_bulk, s_bulk, "s");

  // Key-order read.
  int64_t sink = 0;
  const double e_key = Best3([&] {
                         log.SetKeyOrder();
                         while (!log.Eof()) {
                           log.Next();
                           sink += log.buffer().amount.scaled();
                         }
                       }) /
                       static_cast<double>(n) * 1e9;
  sqlite3_stmt* ordered;
  sqlite3_prepare_v2(db,
                     "SELECT date,id,hours,rate,amount,activity FROM log ORDER BY date, uid",
                     -1, &ordered, nullptr);
  LogRecord row;
  const double s_key = Best3([&] {
                         while (sqlite3_step(ordered) == SQLITE_ROW) {
                           RowToRecord(ordered, &row);
                           sink += row.amount.scaled();
                         }
                         sqlite3_reset(ordered);
                       }) /
                       static_cast<double>(n) * 1e9;
  Row("key-order read, per record", e_key, s_key, "ns");

  // The same on a file loaded in random order.
  double e_key_shuffled;
  {
    std::vector<LogRecord> shuffled = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    LogFile s(fs, errors, shuf);
    if (!s.Create() || !s.AddBatch(shuffled)) Die("shuffled: " + errors.text);
    e_key_shuffled = Best3([&] {
                       s.SetKeyOrder();
                       while (!s.Eof()) {
                         s.Next();
                         sink += s.buffer().amount.scaled();
                       }
                     }) /
                     static_cast<double>(n) * 1e9;
  }
  Row("key-order read, file in random order", e_key_shuffled, s_key, "ns");

  // SET(key, key) + 17 NEXT at random places.
  const int seeks = 20000;
  std::vector<LogRecord> at(seeks);
  for (auto& r : at) r = entries[rng() % n];
  const double e_seek = Best3([&] {
                          for (const LogRecord& r : at) {
                            log.buffer() = r;
                            log.SetKeyAt();
                            for (int k = 0; k < 17 && !log.Eof(); ++k) {
                              log.Next();
                              sink += log.buffer().amount.scaled();
                            }
                          }
                        }) /
                        seeks * 1e6;
  sqlite3_stmt* seek;
  sqlite3_prepare_v2(db,
                     "SELECT date,id,hours,rate,amount,activity FROM log"
                     " WHERE (date, uid) >= (?, ?) ORDER BY date, uid LIMIT 17",
                     -1, &seek, nullptr);
  const double s_seek = Best3([&] {
                          for (const LogRecord& r : at) {
                            const std::string uid = Upper(r.id.str());
                            sqlite3_bind_int(seek, 1, r.date);
                            sqlite3_bind_text(seek, 2, uid.c_str(), 4, SQLITE_TRANSIENT);
                            while (sqlite3_step(seek) == SQLITE_ROW) {
                              RowToRecord(seek, &row);
                              sink += row.amount.scaled();
                            }
                            sqlite3_reset(seek);
                          }
                        }) /
                        seeks * 1e6;
  Row("SET(key,key) + 17 NEXT", e_seek, s_seek, "us");

  // Record-order scan with the month filter.
  const int month = 3;
  const double e_scan = Best3([&] {
                          int64_t total = 0;
                          log.SetRecordOrder();
                          while (!log.Eof()) {
                            log.Next();
                            if (MonthOf(log.buffer().date) == month)
                              total += log.buffer().amount.scaled();
                          }
                          sink += total;
                        }) *
                        1e3;
  sqlite3_stmt* scan;
  sqlite3_prepare_v2(db, "SELECT sum(amount) FROM log WHERE month_of(date) = ?", -1,
                     &scan, nullptr);
  const double s_scan = Best3([&] {
                          sqlite3_bind_int(scan, 1, month);
                          while (sqlite3_step(scan) == SQLITE_ROW)
                            sink += sqlite3_column_int64(scan, 0);
                          sqlite3_reset(scan);
                        }) *
                        1e3;
  Row("record-order scan, month filter", e_scan, s_scan, "ms");

  // BUILD vs CREATE INDEX.
  log.Close();
  std::filesystem::remove(eng + "/LOG.KEY");
  LogFile rebuilt(fs, errors, eng);
  if (rebuilt.Open() || errors.code != 46) Die("expected 46");
  t0 = Clock::now();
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
  Row("BUILD / CREATE INDEX", e_build, s_build, "s");

  // Opening: the key loaded vs SQLite's open and first row.
  const double e_open = Best3([&] {
                          LogFile f(fs, errors, eng);
                          if (!f.Open()) Die("open: " + errors.text);
                        }) *
                        1e3;
  sqlite3_finalize(ordered);
  sqlite3_finalize(seek);
  sqlite3_finalize(scan);
  sqlite3_close(db);
  const double s_open = Best3([&] {
                          sqlite3* d = OpenDb(db_path);
                          sqlite3_stmt* st;
                          sqlite3_prepare_v2(d, "SELECT * FROM log ORDER BY date, uid LIMIT 1",
                                             -1, &st, nullptr);
                          sqlite3_step(st);
                          sqlite3_finalize(st);
                          sqlite3_close(d);
                        }) *
                        1e3;
  Row("open (key file load / first row)", e_open, s_open, "ms");

  cli.Close();
  // Memory of a process that opens the files and reads them once in key
  // order.
  const double e_rss = static_cast<double>(RunRssChild("engine", eng)) / 1024.0;
  const double s_rss = static_cast<double>(RunRssChild("sqlite", db_path)) / 1024.0;
  Row("peak resident memory, open + key-order read", e_rss, s_rss, "MB");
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
