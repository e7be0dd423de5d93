// What the benchmarks give SQLite alike: a connection in WAL mode with
// synchronous FULL (as durable as the engine's commits), the month filter
// as a registered function of the stored day number, and errors that end
// the benchmark.
#ifndef BILLHOUR_BENCH_SQLITE_SIDE_H_
#define BILLHOUR_BENCH_SQLITE_SIDE_H_

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/values.h"

namespace billhour::bench {

inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

inline void MonthFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_int(ctx, MonthOf(sqlite3_value_int(argv[0])));
}

inline sqlite3* OpenDb(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Check(SQLITE_ERROR, db, "open");
  Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;",
                     nullptr, nullptr, nullptr),
        db, "pragma");
  sqlite3_create_function(db, "month_of", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                          nullptr, MonthFn, nullptr, nullptr);
  return db;
}

}  // namespace billhour::bench

#endif  // BILLHOUR_BENCH_SQLITE_SIDE_H_
