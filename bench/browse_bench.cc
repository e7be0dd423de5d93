// The list screens and their reports on imported data, against SQLite.
//
// Data: N activity entries (default 1,000,000) spread evenly over the
// century 1900-1999 (about 830 a month) for 200 clients, stored in random
// order as an import of a CSV leaves them (--date-order: in date order).
// Today is pinned to 10 Dec 1999. SQLite holds the same rows twice: a rowid
// table with an index on (date, upper id) and, its best layout for these
// jobs, a WITHOUT ROWID table clustered on (date, upper id, n).
//
// Every run opens the files afresh, so the first pass after opening pays
// what opening leaves to it (the slot checksums); the page cache is warm.
// A run does every job four ways, the order rotating from run to run:
// BillHour; BillHour reading and testing every entry (the engine before
// reading was bounded by the range); SQLite indexed; SQLite clustered.
// Each figure is the median over the runs, in milliseconds, with the ratio
// BillHour / the faster SQLite layout (below 1: BillHour is faster).
//
// BillHour runs the real screens through a scripted terminal, timed from
// key wait to key wait. SQLite does the same job with prepared statements:
// opening a view is the sum of its selection plus its first page; Ctrl-PgDn
// the last page (descending order, LIMIT 17); PgDn / Down past the end the
// 17 / 1 rows after the last row, bounded by the range; PgUp / Up past the
// start likewise backwards; the month filter is a registered function of
// the day number; a report is every row of the range in key order.
//
// Usage: browse_bench [--n N] [--runs R] [--date-order] [--dir DIR] [--keep]
//   --keep leaves the folder (LOG.DAT, CLIENT.DAT, bench.db) for trying
//   the program on it.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "browse/browses.h"
#include "data/clock.h"
#include "bench/sqlite_side.h"
#include "data/file_system.h"
#include "data/storage.h"
#include "print/printer.h"
#include "reports/reports.h"
#include "shell/context.h"
#include "shell/keys.h"
#include "shell/screen.h"
#include "testing/fixed_clock.h"
#include "testing/scripted_terminal.h"

namespace billhour {
namespace {

using bench::Check;
using bench::OpenDb;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Converts a steady_clock span to fractional milliseconds, so the key-wait gaps of a Session and
// the SQLite timings come out in the same unit.
double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Prints the reason and ends the process with status 1; std::exit runs no destructors of local
// objects, so a folder already made by Main stays behind.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "browse_bench: %s\n", what.c_str());
  std::exit(1);
}

// Worked out when first asked, not during static initialisation.
int32_t Day(int y, int m, int d) { return DayFromCivil(y, m, d); }
// The pinned today handed to every Session's FixedClock, so the screens' sense of the current
// month is the same on every run.
int32_t Today() { return Day(1999, 12, 10); }
// First and last day of the generated dates, both inclusive: span in Entries is LastDay - FirstDay
// + 1 = 36524 days, since 1900 is not a leap year and 1904 to 1996 give 24 leap days.
int32_t FirstDay() { return Day(1900, 1, 1); }
int32_t LastDay() { return Day(1999, 12, 31); }

// Four characters for c from 0 to 999, e.g. 7 gives "C007"; BuildDb binds ids with a length of 4
// and relies on that width.
std::string ClientId(int c) {
  char id[8];
  std::snprintf(id, sizeof id, "C%03d", c);
  return id;
}

// Dates rise with i before any shuffling: date = FirstDay + floor(span * i / n). With n =
// 1,000,000 each day gets 27 or 28 entries (1e6 / 36524 is about 27.4), and i = 500,000 lands
// 18262 days after 1 Jan 1900.
std::vector<LogRecord> Entries(int n, bool date_order) {
  std::vector<LogRecord> batch(static_cast<size_t>(n));
  const double span = LastDay() - FirstDay() + 1;
  for (int i = 0; i < n; ++i) {
    LogRecord& r = batch[static_cast<size_t>(i)];
    // span is a double, so span * i is worked out in floating point; for i = n - 1 the quotient
    // stays below span, so no date passes LastDay.
    r.date = FirstDay() + static_cast<int32_t>(span * i / n);
    r.id.Assign(ClientId((i * 7919) % 200));
    r.hours = Hours::FromScaled(10 + i % 50);
    r.amount = Amount::FromScaled(7500 + i % 10000);
    r.activity.Assign("Work item " + std::to_string(i));
  }
  // Shuffling after the fields are set keeps each entry's values and moves only its position. The
  // fixed seed gives the same order on every invocation with the same standard library, and both
  // stores receive this one vector.
  if (!date_order) std::shuffle(batch.begin(), batch.end(), std::mt19937(42));
  return batch;
}

// Makes fresh LOG and CLIENT files in dir: 200 clients C000 to C199, all at the same rate, then
// the whole batch in one AddBatch. Any failure ends the process with the text collected in the
// shared ErrorState.
void BuildFiles(const std::string& dir, const std::vector<LogRecord>& batch) {
  PosixFileSystem files;
  ErrorState errors;
  LogFile log(files, errors, dir);
  ClientFile client(files, errors, dir);
  if (!log.Create() || !client.Create()) Die("create: " + errors.text);
  std::vector<ClientRecord> clients(200);
  for (int i = 0; i < 200; ++i) {
    clients[i].id.Assign(ClientId(i));
    clients[i].name.Assign("Client number " + ClientId(i));
    clients[i].rate = ClientRate::FromScaled(7500);
  }
  if (!client.AddBatch(clients)) Die("clients: " + errors.text);
  if (!log.AddBatch(batch)) Die("entries: " + errors.text);
  log.Close();
  client.Close();
  // Checked after both Close calls, so an error reported only while closing still stops the bench.
  if (errors.code != 0) Die("close: " + errors.text);
}

// --- SQLite ---------------------------------------------------------------------

void BuildDb(const std::string& path, const std::vector<LogRecord>& batch) {
  // n is the 1-based position in batch, so both tables keep the insertion order; in the clustered
  // key n separates rows that share a date and an upper-cased id.
  sqlite3* db = OpenDb(path);
  Check(sqlite3_exec(
            db,
            "CREATE TABLE indexed(n INTEGER PRIMARY KEY, date INTEGER, id TEXT,"
            " uid TEXT, hours INTEGER, amount INTEGER, activity TEXT);"
            "CREATE INDEX indexed_key ON indexed(date, uid);"
            "CREATE TABLE clustered(n INTEGER, date INTEGER, id TEXT,"
            " uid TEXT, hours INTEGER, amount INTEGER, activity TEXT,"
            " PRIMARY KEY(date, uid, n)) WITHOUT ROWID;",
            nullptr, nullptr, nullptr),
        db, "create");
  // One prepared insert per table, reused for every row inside one transaction; ANALYZE afterwards
  // gives the query planner statistics for choosing between the index and a scan.
  for (const char* table : {"indexed", "clustered"}) {
    sqlite3_stmt* st;
    const std::string sql = std::string("INSERT INTO ") + table +
                            "(n,date,id,uid,hours,amount,activity)"
                            " VALUES(?,?,?,?,?,?,?)";
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "insert");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    int64_t n = 0;
    for (const LogRecord& r : batch) {
      const std::string id = r.id.str();
      sqlite3_bind_int64(st, 1, ++n);
      sqlite3_bind_int(st, 2, r.date);
      // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because id is a local string
      // destroyed at the end of each iteration.
      sqlite3_bind_text(st, 3, id.c_str(), 4, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, r.id.Upper().data(), 4, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 5, r.hours.scaled());
      sqlite3_bind_int64(st, 6, r.amount.scaled());
      // SQLITE_STATIC does not copy; the bytes belong to the record in batch, which outlives the
      // step that reads them.
      sqlite3_bind_text(st, 7, r.activity.data(), 55, SQLITE_STATIC);
      Check(sqlite3_step(st), db, "insert");
      // Reset makes the statement runnable again; the next row's binds replace every parameter.
      sqlite3_reset(st);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_finalize(st);
  }
  Check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db, "analyze");
  sqlite3_close(db);
}

// A row's key as the pages move by it.
struct RowKey {
  int64_t date = 0;
  std::string uid;
  int64_t n = 0;
};

// One connection to one of the two tables, statements prepared on opening.
class SqlView {
 public:
  // Prepares every statement on construction, so timings that start after the view is built leave
  // connection setup and preparation out. asc and desc name the same columns, so last_ with LIMIT
  // 17 returns the final page in reverse order.
  SqlView(const std::string& path, const std::string& table) {
    db_ = OpenDb(path);
    const std::string cols = "SELECT n,date,uid,hours,amount,activity FROM " + table;
    const std::string asc = " ORDER BY date,uid,n";
    const std::string desc = " ORDER BY date DESC,uid DESC,n DESC";
    // total() gives 0.0 rather than NULL when no row matches, so Sum reads a number either way.
    sum_range_ = Prepare("SELECT total(amount) FROM " + table +
                         " WHERE date BETWEEN ?1 AND ?2");
    first_ = Prepare(cols + " WHERE date BETWEEN ?1 AND ?2" + asc + " LIMIT 17");
    last_ = Prepare(cols + " WHERE date BETWEEN ?1 AND ?2" + desc + " LIMIT 17");
    // The row-value comparison is lexicographic over (date, uid, n), giving rows strictly after
    // the bound key; date <= ?4 keeps the move inside the range, and ?5 is the row count, 17 for a
    // page or 1 for a line.
    after_ = Prepare(cols + " WHERE (date,uid,n) > (?1,?2,?3) AND date <= ?4" +
                     asc + " LIMIT ?5");
    // Mirror of after_: rows strictly before the key, no earlier than ?4, nearest first through
    // the descending order.
    before_ = Prepare(cols + " WHERE (date,uid,n) < (?1,?2,?3) AND date >= ?4" +
                      desc + " LIMIT ?5");
    // Compares the id column, not uid, with ?3, so the client must be given in its stored case, as
    // RunSqlite passes "C100".
    sum_client_ = Prepare("SELECT total(amount) FROM " + table +
                          " WHERE date BETWEEN ?1 AND ?2 AND id = ?3");
    first_client_ = Prepare(cols + " WHERE date BETWEEN ?1 AND ?2 AND id = ?3" +
                            asc + " LIMIT 17");
    last_client_ = Prepare(cols + " WHERE date BETWEEN ?1 AND ?2 AND id = ?3" +
                           desc + " LIMIT 17");
    // The filter applies a function to each row's date, so the plain index on date cannot narrow
    // the rows it reads.
    sum_month_ = Prepare("SELECT total(amount) FROM " + table +
                         " WHERE month_of(date) = ?1");
    first_month_ = Prepare(cols + " WHERE month_of(date) = ?1" + asc + " LIMIT 17");
    last_month_ = Prepare(cols + " WHERE month_of(date) = ?1" + desc + " LIMIT 17");
    // No LIMIT: the report steps every row of the range in key order.
    report_ = Prepare("SELECT date,id,hours,amount,activity FROM " + table +
                      " WHERE date BETWEEN ?1 AND ?2" + asc);
  }
  // Finalizes every statement Prepare recorded before closing, since sqlite3_close refuses to
  // close a connection that still has unfinalized statements.
  ~SqlView() {
    for (sqlite3_stmt* st : all_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  // Binds, steps once and reads column 0 as a double; returns 0 when no row comes back. The reset
  // lets the same statement be used again, as the home recount does.
  double Sum(sqlite3_stmt* st, std::initializer_list<int64_t> ints,
             const char* id = nullptr) {
    Bind(st, ints, id);
    double total = 0;
    if (sqlite3_step(st) == SQLITE_ROW) total = sqlite3_column_double(st, 0);
    sqlite3_reset(st);
    return total;
  }
  // Steps a page query (all its rows, or only the first).
  void Page(sqlite3_stmt* st, std::initializer_list<int64_t> ints,
            const char* id = nullptr) {
    Bind(st, ints, id);
    // Reading amount and the byte length of activity makes SQLite decode each row's values rather
    // than only locate it; sink_ keeps the reads observable.
    while (sqlite3_step(st) == SQLITE_ROW)
      sink_ += sqlite3_column_int64(st, 4) + sqlite3_column_bytes(st, 5);
    sqlite3_reset(st);
  }
  // Returns the key of the first row the statement yields: with last_ the highest row of the
  // range, with first_ the lowest. If there is none, the key stays (0, "", 0).
  RowKey FirstRow(sqlite3_stmt* st, std::initializer_list<int64_t> ints) {
    Bind(st, ints, nullptr);
    RowKey key;
    if (sqlite3_step(st) == SQLITE_ROW) {
      key.n = sqlite3_column_int64(st, 0);
      key.date = sqlite3_column_int64(st, 1);
      key.uid.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                     static_cast<size_t>(sqlite3_column_bytes(st, 2)));
    }
    sqlite3_reset(st);
    return key;
  }
  // Binds ?1 to ?5 by hand because the key's uid is text in the middle of the integer parameters,
  // which Bind cannot place.
  void Move(sqlite3_stmt* st, const RowKey& from, int64_t bound, int rows) {
    sqlite3_bind_int64(st, 1, from.date);
    sqlite3_bind_text(st, 2, from.uid.c_str(), static_cast<int>(from.uid.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, from.n);
    sqlite3_bind_int64(st, 4, bound);
    sqlite3_bind_int64(st, 5, rows);
    // An empty list and no id make Bind bind nothing, so the five values bound above stand when
    // Page steps.
    Page(st, {});
  }
  // Steps the whole range and counts the rows; RunSqlite treats a count of 0 as a failed setup and
  // stops.
  int64_t Report(int32_t from, int32_t to) {
    Bind(report_, {from, to}, nullptr);
    int64_t rows = 0;
    while (sqlite3_step(report_) == SQLITE_ROW) {
      sink_ += sqlite3_column_int64(report_, 3) +
               sqlite3_column_bytes(report_, 4) + sqlite3_column_bytes(report_, 1);
      ++rows;
    }
    sqlite3_reset(report_);
    return rows;
  }

  // Public so RunSqlite can pick which prepared statement each step of a job uses.
  sqlite3_stmt *sum_range_, *first_, *last_, *after_, *before_, *sum_client_,
      *first_client_, *last_client_, *sum_month_, *first_month_, *last_month_,
      *report_;
  // Running total of values read from the rows.
  int64_t sink_ = 0;

  // Binds ints to ?1, ?2, ... in order and the id, when given, to the next number:
  // Sum(sum_client_, {from, to}, "C100") sets ?1 = from, ?2 = to, ?3 = "C100".
  static void Bind(sqlite3_stmt* st, std::initializer_list<int64_t> ints,
                   const char* id) {
    int i = 1;
    for (int64_t v : ints) sqlite3_bind_int64(st, i++, v);
    if (id != nullptr) sqlite3_bind_text(st, i, id, -1, SQLITE_TRANSIENT);
  }

 private:
  // Check receives the SQL text to report with a failed prepare; every statement is kept in all_
  // for the destructor.
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), db_,
          sql.c_str());
    all_.push_back(st);
    return st;
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> all_;
};

// --- BillHour ---------------------------------------------------------------------

// Notes the time of every key wait.
class TimingTerminal : public ScriptedTerminal {
 public:
  // The time is taken before the base call, so wait i marks the moment the screen finished its
  // work and asked for key i; the gap up to wait i + 1 is the work key i caused.
  int ReadKey() override {
    waits.push_back(Clock::now());
    return ScriptedTerminal::ReadKey();
  }
  // With k scripted keys the list can reach k + 1 entries: the wait after the last key is noted
  // even if the base call then ends the script.
  std::vector<Clock::time_point> waits;
};

// Takes the report's bytes and counts them.
class CountingPrinter : public Printer {
 public:
  // Returns 0 from each call and keeps only a byte count, so a report's time includes no output
  // device.
  int BeginRun() override { return 0; }
  int Write(std::string_view bytes) override {
    count += bytes.size();
    return 0;
  }
  int EndRun() override { return 0; }
  size_t count = 0;
};

// The program from opening its files: the times of its key waits.
struct Session {
  // Members are built in declaration order: files and errors exist before log and client refer to
  // them, and term before screen takes its address.
  PosixFileSystem files;
  ErrorState errors;
  FixedClock clock{Today()};
  TimingTerminal term;
  ScreenLayer screen{&term};
  CountingPrinter printer;
  std::unique_ptr<LogFile> log;
  std::unique_ptr<ClientFile> client;
  Context ctx;
  Clock::time_point start;
  Clock::time_point opened;  // both files open

  // bounded goes straight to ctx.bounded_reading: true for the BillHour column, false for the
  // "before" column. start is taken before the files open, so First() includes opening.
  Session(const std::string& dir, bool bounded) {
    start = Clock::now();
    log = std::make_unique<LogFile>(files, errors, dir);
    client = std::make_unique<ClientFile>(files, errors, dir);
    if (!log->Open() || !client->Open()) Die("open: " + errors.text);
    opened = Clock::now();
    ctx.log = log.get();
    ctx.client = client.get();
    ctx.errors = &errors;
    ctx.screen = &screen;
    ctx.clock = &clock;
    ctx.printer = &printer;
    ctx.bounded_reading = bounded;
    RegisterBrowses(ctx);
    RegisterReports(ctx);
  }
  // A ScriptExhausted leaving the screen is caught, so a screen still waiting when the keys run
  // out returns here like one that returned.
  void Run(const char* name) {
    try {
      ctx.Call(name);
    } catch (const ScriptExhausted&) {
    }
  }
  // From before the two files opened to the first key wait: opening plus everything the screen did
  // before asking for a key.
  double First() const { return Ms(term.waits.at(0) - start); }
  // From key wait i (the key was read there) to the next wait.
  double Key(size_t i) const {
    // at() throws if the screen made fewer waits than the script expects, rather than reading past
    // the end.
    return Ms(term.waits.at(i + 1) - term.waits.at(i));
  }
};

// --- Figures ------------------------------------------------------------------------

enum Way { kBounded, kWholeFile, kIndexed, kClustered, kWays };
const char* const kWayNames[kWays] = {"BillHour", "before", "SQLite idx",
                                      "SQLite clu"};

struct Figure {
  std::string name;
  double goal = 0;
  std::vector<double> v[kWays];
  // Takes element size / 2 of the sorted copy, the upper middle for an even count: with 4 runs,
  // the third smallest. Returns 0 for a way with no values.
  double Median(int way) const {
    std::vector<double> s = v[way];
    if (s.empty()) return 0;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
};

// index_ maps a figure's name to its position in figures_, so rows print in the order of their
// first Add. Only the first Add sets the goal; run 0 starts with way (0 + 0) % 4 = kBounded, so
// BillHour's goals are the ones kept.
class Figures {
 public:
  void Add(const std::string& name, Way way, double ms, double goal = 0) {
    auto it = index_.find(name);
    if (it == index_.end()) {
      it = index_.emplace(name, figures_.size()).first;
      figures_.push_back(Figure{name, goal, {}});
    }
    figures_[it->second].v[way].push_back(ms);
  }
  void Print() const {
    std::printf("%-44s %9s %9s %10s %10s %7s %6s\n", "median, ms", kWayNames[0],
                kWayNames[1], kWayNames[2], kWayNames[3], "ratio", "goal");
    for (const Figure& f : figures_) {
      // The ratio compares BillHour with the smaller of the two SQLite medians; if that is 0 the
      // ratio prints as 0.
      const double sql = std::min(f.Median(kIndexed), f.Median(kClustered));
      std::printf("%-44s %9.3f %9.3f %10.3f %10.3f %7.2f", f.name.c_str(),
                  f.Median(kBounded), f.Median(kWholeFile), f.Median(kIndexed),
                  f.Median(kClustered), sql > 0 ? f.Median(kBounded) / sql : 0);
      if (f.goal > 0) std::printf(" %6g", f.goal);
      std::printf("\n");
    }
  }

 private:
  std::vector<Figure> figures_;
  std::map<std::string, size_t> index_;
};

// Figure names are map keys by content, so both RunBillHour and RunSqlite must pass these same
// strings to fill one row.
const char* kHomeStart = "home: start (open, month total, first page)";
const char* kHomeOpen = "home: of which opening the two files";
const char* kHomeRecount = "home: recount (second total pass)";
const char* kHomeEnd = "home: Ctrl-PgDn";
const char* kFirstOpen = "first month: open (total + first page)";
const char* kFirstEnd = "first month: Ctrl-PgDn";
const char* kFirstPgDn = "first month: PgDn past its end";
const char* kFirstDown = "first month: Down past its end";
const char* kLastOpen = "last month: open (total + first page)";
const char* kLastPgUp = "last month: PgUp past its start";
const char* kLastUp = "last month: Up past its start";
const char* kClientOpen = "client C100, first year: open";
const char* kClientEnd = "client C100, first year: Ctrl-PgDn";
const char* kReportFirst = "report, first month (open + print)";
const char* kReportLast = "report, last month (open + print)";

// Every job gets a fresh Session, so each figure includes the first pass after opening. The key
// index used for each figure follows from the keys pushed: Key(i) times the work after key i.
void RunBillHour(const std::string& dir, Way way, Figures& f) {
  const bool bounded = way == kBounded;
  {
    Session s(dir, bounded);
    // Three keys give waits 0 to 3: Key(0) times Ctrl-PgDn, Key(2) the Shift-Tab recorded as the
    // recount; the Ctrl-PgUp between them is not recorded.
    s.term.Push({key::kCtrlPgDn, key::kCtrlPgUp, key::kShiftTab});
    s.Run("MO_LOG");
    f.Add(kHomeStart, way, s.First(), 100);
    f.Add(kHomeOpen, way, Ms(s.opened - s.start));
    f.Add(kHomeEnd, way, s.Key(0), 10);
    f.Add(kHomeRecount, way, s.Key(2));
  }
  {
    Session s(dir, bounded);
    s.ctx.mem.from_date = Day(1900, 1, 1);
    s.ctx.mem.to_date = Day(1900, 1, 31);
    // Key(0), after the first Enter, is not recorded; Key(1) times the work after the second Enter
    // as opening the view, and Keys 2 to 4 the three moves.
    s.term.Push({key::kEnter, key::kEnter, key::kCtrlPgDn, key::kPgDn,
                 key::kDown});
    s.Run("SHOW_DATES");
    f.Add(kFirstOpen, way, s.Key(1), 10);
    f.Add(kFirstEnd, way, s.Key(2), 10);
    f.Add(kFirstPgDn, way, s.Key(3), 10);
    f.Add(kFirstDown, way, s.Key(4), 10);
  }
  {
    Session s(dir, bounded);
    s.ctx.mem.from_date = Day(1999, 12, 1);
    s.ctx.mem.to_date = Day(1999, 12, 31);
    s.term.Push({key::kEnter, key::kEnter, key::kPgUp, key::kUp});
    s.Run("SHOW_DATES");
    f.Add(kLastOpen, way, s.Key(1), 10);
    f.Add(kLastPgUp, way, s.Key(2), 10);
    f.Add(kLastUp, way, s.Key(3), 10);
  }
  {
    Session s(dir, bounded);
    s.ctx.mem.from_date = Day(1900, 1, 1);
    s.ctx.mem.to_date = Day(1900, 12, 31);
    // Puts C100 in the client buffer before the screen starts; of the three Enters only the third,
    // Key(2), is recorded, as the opening.
    s.client->buffer().id.Assign("C100");
    s.term.Push({key::kEnter, key::kEnter, key::kEnter, key::kCtrlPgDn});
    s.Run("SHOW_CLIENT");
    f.Add(kClientOpen, way, s.Key(2), 10);
    f.Add(kClientEnd, way, s.Key(3), 10);
  }
  for (const bool last : {false, true}) {
    Session s(dir, bounded);
    s.ctx.mem.from_date = last ? Day(1999, 12, 1) : Day(1900, 1, 1);
    s.ctx.mem.to_date = last ? Day(1999, 12, 31) : Day(1900, 1, 31);
    const auto t0 = Clock::now();
    // Called directly with no keys; the time runs from the call to its return, after the Session
    // has already opened the files.
    s.ctx.Call("PRN_DATES");
    f.Add(last ? kReportLast : kReportFirst, way, Ms(Clock::now() - t0), 20);
    // A printed total below 81 bytes is taken as a report with no entries and ends the bench.
    if (s.printer.count < 81) Die("report without entries");
  }
}

// Runs the same jobs under the same figure names. In the home block t0 is taken before the view is
// built, so the start includes connecting and preparing, as BillHour's start includes opening its
// files.
void RunSqlite(const std::string& db, Way way, Figures& f) {
  const char* table = way == kIndexed ? "indexed" : "clustered";
  {
    const auto t0 = Clock::now();
    SqlView v(db, table);
    const auto opened = Clock::now();
    v.Sum(v.sum_month_, {12});
    v.Page(v.first_month_, {12});
    f.Add(kHomeStart, way, Ms(Clock::now() - t0));
    f.Add(kHomeOpen, way, Ms(opened - t0));
    auto t1 = Clock::now();
    v.Page(v.last_month_, {12});
    f.Add(kHomeEnd, way, Ms(Clock::now() - t1));
    t1 = Clock::now();
    // Repeats the total and the first page on the same connection: the second pass over the same
    // month.
    v.Sum(v.sum_month_, {12});
    v.Page(v.first_month_, {12});
    f.Add(kHomeRecount, way, Ms(Clock::now() - t1));
  }
  {
    SqlView v(db, table);
    const int64_t from = Day(1900, 1, 1), to = Day(1900, 1, 31);
    auto t = Clock::now();
    v.Sum(v.sum_range_, {from, to});
    v.Page(v.first_, {from, to});
    f.Add(kFirstOpen, way, Ms(Clock::now() - t));
    t = Clock::now();
    v.Page(v.last_, {from, to});
    f.Add(kFirstEnd, way, Ms(Clock::now() - t));
    // The highest row of the range, where the last page ends.
    const RowKey end = v.FirstRow(v.last_, {from, to});
    t = Clock::now();
    // end is the highest row with a date in the range, and any row with an earlier date sorts
    // before it, so after_ bounded by to finds no rows: the figure is the cost of learning there
    // is nothing further.
    v.Move(v.after_, end, to, 17);
    f.Add(kFirstPgDn, way, Ms(Clock::now() - t));
    t = Clock::now();
    v.Move(v.after_, end, to, 1);
    f.Add(kFirstDown, way, Ms(Clock::now() - t));
  }
  {
    SqlView v(db, table);
    const int64_t from = Day(1999, 12, 1), to = Day(1999, 12, 31);
    auto t = Clock::now();
    v.Sum(v.sum_range_, {from, to});
    v.Page(v.first_, {from, to});
    f.Add(kLastOpen, way, Ms(Clock::now() - t));
    // The lowest row of the range; before_ bounded by from likewise returns no rows.
    const RowKey start = v.FirstRow(v.first_, {from, to});
    t = Clock::now();
    v.Move(v.before_, start, from, 17);
    f.Add(kLastPgUp, way, Ms(Clock::now() - t));
    t = Clock::now();
    v.Move(v.before_, start, from, 1);
    f.Add(kLastUp, way, Ms(Clock::now() - t));
  }
  {
    SqlView v(db, table);
    const int64_t from = Day(1900, 1, 1), to = Day(1900, 12, 31);
    auto t = Clock::now();
    v.Sum(v.sum_client_, {from, to}, "C100");
    v.Page(v.first_client_, {from, to}, "C100");
    f.Add(kClientOpen, way, Ms(Clock::now() - t));
    t = Clock::now();
    v.Page(v.last_client_, {from, to}, "C100");
    f.Add(kClientEnd, way, Ms(Clock::now() - t));
  }
  for (const bool last : {false, true}) {
    // The timer starts before the view is made, so connecting and preparing count here.
    const auto t = Clock::now();
    SqlView v(db, table);
    const int64_t rows = last ? v.Report(Day(1999, 12, 1), Day(1999, 12, 31))
                              : v.Report(Day(1900, 1, 1), Day(1900, 1, 31));
    f.Add(last ? kReportLast : kReportFirst, way, Ms(Clock::now() - t));
    if (rows == 0) Die("report query without rows");
  }
}

// Flags in any order; an unknown flag, or one missing its value, ends with the usage line. atoi
// turns a non-number into 0.
int Main(int argc, char** argv) {
  int n = 1000000;
  int runs = 5;
  bool date_order = false;
  bool keep = false;
  std::string base = fs::exists("/var/tmp") ? "/var/tmp" : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--n" && i + 1 < argc) {
      n = std::atoi(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--date-order") {
      date_order = true;
    } else if (a == "--dir" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else {
      Die("usage: browse_bench [--n N] [--runs R] [--date-order] [--dir DIR] "
          "[--keep]");
    }
  }
  // mkdtemp replaces the trailing XXXXXX in place in the string's buffer and returns null on
  // failure.
  std::string dir = base + "/billhour-browse-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) Die("mkdtemp");
  const std::string db = dir + "/bench.db";

  auto t0 = Clock::now();
  {
    // The batch lives only inside this block, so its memory is freed before the timed runs; the
    // file build time includes generating the entries.
    const std::vector<LogRecord> batch = Entries(n, date_order);
    BuildFiles(dir, batch);
    const double files_ms = Ms(Clock::now() - t0);
    t0 = Clock::now();
    BuildDb(db, batch);
    std::printf(
        "browse_bench: %d entries in %s order over 1900-1999, 200 clients, "
        "today 12/10/99; %d runs\nfiles in %s (BillHour built in %.0f ms, "
        "SQLite in %.0f ms)\n",
        n, date_order ? "date" : "random", runs, dir.c_str(), files_ms,
        Ms(Clock::now() - t0));
  }
  // A first pass of each to warm the page cache.
  {
    // Opens a bounded Session with no keys pushed, then reads every row of both tables once
    // through the month sum.
    Session warm(dir, true);
    warm.Run("MO_LOG");
    SqlView v(db, "indexed");
    v.Sum(v.sum_month_, {12});
    SqlView c(db, "clustered");
    c.Sum(c.sum_month_, {12});
  }
  Figures figures;
  for (int run = 0; run < runs; ++run) {
    for (int k = 0; k < kWays; ++k) {
      // way = (run + k) % 4 rotates the starting way: run 1 begins with kWholeFile, run 2 with
      // kIndexed, so over four runs each way takes each position once.
      const Way way = static_cast<Way>((run + k) % kWays);
      if (way == kBounded || way == kWholeFile) {
        RunBillHour(dir, way, figures);
      } else {
        RunSqlite(db, way, figures);
      }
    }
  }
  std::printf(
      "BillHour: bounded reading; before: reading and testing every entry; "
      "ratio: BillHour / faster SQLite\n");
  figures.Print();
  if (keep) {
    std::printf("kept %s\n", dir.c_str());
  } else {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing, so the bench still returns 0.
    fs::remove_all(dir, ec);
  }
  return 0;
}

}  // namespace
}  // namespace billhour

int main(int argc, char** argv) { return billhour::Main(argc, argv); }
