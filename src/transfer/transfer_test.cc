// The export and import commands over real record files in temporary
// folders: selections, exact output, amounts, round trips, the refusal of
// bad rows and of locked files, and all-or-nothing under a kill -9.
#include "transfer/transfer.h"

#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/storage.h"
#include "gtest/gtest.h"
#include "testing/files.h"
#include "testing/fixed_clock.h"
#include "testing/temp_dir.h"
#include "transfer/importer.h"
#include "testing/captured.h"
#include "testing/sample_records.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

// Serial day number for a civil date through DayFromCivil, so tests can compare stored LogRecord
// dates directly; the tests use 0 for an undated entry, which exports with an empty date field and
// is what an import stores for an empty date.
int32_t Day(int y, int m, int d) { return DayFromCivil(y, m, d); }

// Every file of a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Keyed by file name, so two snapshots compare equal only when no file was added, removed or
  // changed by a single byte, whatever order the directory listing returns; tests take one before
  // a command and compare after to prove that nothing was written.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

// A folder of data files plus a way to run the commands in it.
class Folder {
 public:
  // The fixed clock's day is what --month compares against, so by default every folder's "current
  // month" is December.
  explicit Folder(int32_t today = Day(2026, 12, 10)) : clock_(today) {}

  const std::string& dir() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // Builds the environment from this folder's path, its PosixFileSystem and FixedClock, and the
  // three streams RunCaptured supplies; `input` is what the command sees on its input stream, used
  // when FILE is "-". The lambda captures `args` by reference and runs inside RunCaptured, so the
  // vector outlives it. The Outcome holds the exit code and the captured out and err texts.
  Outcome Run(std::vector<std::string> args, const std::string& input = "") {
    return RunCaptured(
        [&](FILE* in, FILE* out, FILE* err) {
          TransferEnvironment env;
          env.dir = dir();
          env.fs = &fs_;
          env.clock = &clock_;
          env.in = in;
          env.out = out;
          env.err = err;
          return RunTransfer(args, env);
        },
        input);
  }

  // Imports CSV text given as a file of the folder's neighbour (a new log
  // when the folder has none).
  Outcome Import(const std::string& kind, const std::string& csv,
                 std::vector<std::string> extra = {}) {
    // The CSV lies beside the folder (its path plus ".csv"), not in it, so Snapshot never sees it;
    // that is why the expected messages name it as f.dir() + ".csv". --create always goes first,
    // so an import into an empty folder starts a new log, and callers' flags follow it.
    const std::string path = dir() + ".csv";
    WriteFile(path, csv);
    std::vector<std::string> args = {"import", kind, path, "--create"};
    args.insert(args.end(), extra.begin(), extra.end());
    Outcome o = Run(args);
    // Removed after each run, so a later Import in the same folder writes its own text to the same
    // path.
    fs::remove(path);
    return o;
  }

  // Direct access through the storage engine (the files closed after).
  void AddClients(const std::vector<ClientRecord>& clients) {
    // Open an existing client file, or create it only when it is missing (kFileNotFound); any
    // other failure fails the test with the engine's error text. An ASSERT here returns only from
    // this helper, not from the test.
    ErrorState errors;
    ClientFile f(fs_, errors, dir());
    ASSERT_TRUE(f.Open() || (errors.code == err::kFileNotFound && f.Create()))
        << errors.text;
    // Each record is copied into the file's buffer before Add, so records are added in vector
    // order.
    for (const ClientRecord& c : clients) {
      f.buffer() = c;
      ASSERT_TRUE(f.Add()) << errors.text;
    }
  }
  // As AddClients, for the log file; an empty vector still leaves an empty LOG.DAT behind.
  void AddEntries(const std::vector<LogRecord>& entries) {
    ErrorState errors;
    LogFile f(fs_, errors, dir());
    ASSERT_TRUE(f.Open() || (errors.code == err::kFileNotFound && f.Create()))
        << errors.text;
    for (const LogRecord& r : entries) {
      f.buffer() = r;
      ASSERT_TRUE(f.Add()) << errors.text;
    }
  }
  // Reads the log back for checks. When Open reports kKeyMustBeRebuilt the key is built first; any
  // other failure yields an empty vector, which the tests see as zero entries. SetRecordOrder
  // walks records in the order they were added rather than key order, so got[i] matches the i-th
  // row imported and the last batch row is got.back().
  std::vector<LogRecord> EntriesInRecordOrder() {
    ErrorState errors;
    LogFile f(fs_, errors, dir());
    std::vector<LogRecord> out;
    if (!f.Open() && !(errors.code == err::kKeyMustBeRebuilt && f.Build()))
      return out;
    f.SetRecordOrder();
    while (!f.Eof() && f.Next()) out.push_back(f.buffer());
    return out;
  }

  // The same file-system object the commands use, so LockTest can open the data files itself and
  // hold them while commands run.
  PosixFileSystem& file_system() { return fs_; }

 private:
  TempDir dir_;
  PosixFileSystem fs_;
  FixedClock clock_;
};

// A small log as the program would have written it.
void FillSample(Folder& f) {
  // Three clients (one with a blank id) and seven entries covering undated, blank-client,
  // not-on-file and same-day cases; LockTest and CrashTest count on exactly these seven entries.
  f.AddClients({
      Client("AC", "Acme \x82lectrique, Inc.", 1025, 2134, "1 Main St",
             "Springfield", "IL"),
      Client("B", "Bolt \"Best\" Bros", 4000),
      Client("", "No id client", 500),
  });
  f.AddEntries({
      Entry(Day(1991, 1, 5), "AC", 15, 1538, "Design review"),
      Entry(Day(1926, 12, 1), "B", 20, 8000, "Old, but December"),
      Entry(Day(1991, 1, 5), "", 10, 0, "No client \xC4\xCD box"),
      Entry(0, "", 5, 0, "Undated and unkeyed"),
      Entry(Day(1990, 12, 31), "ZZ", 99, 0, "Client not on file"),
      Entry(0, "AC", 30, 3075, "Undated with client"),
      Entry(Day(1991, 1, 5), "AC", 5, 513, "Second on the same day"),
  });
}

// CRLF-ended header of an entries export; its column names are also the ones an entries import
// accepts.
const char kEntriesHeader[] = "date,client_id,client_name,hours,amount,activity\r\n";

// The expected order shows the key: date first (an undated entry with a client sorts before every
// date), then client id, with a blank id before "AC". Entries with the same key keep the order
// they were added, and an entry with neither date nor client comes last. Hours are stored in
// tenths (15 is 1.5) and amounts in cents (1538 is 15.38); a client not on file or a blank id
// gives an empty name. Quotes inside a quoted field are doubled.
TEST(ExportTest, EntriesInKeyOrderThenTheUnkeyedOnes) {
  Folder f;
  FillSample(f);
  Outcome o = f.Run({"export", "entries"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            std::string(kEntriesHeader) +
                ",AC,\"Acme \xC3\xA9lectrique, Inc.\",3.0,30.75,Undated with "
                "client\r\n"
                "12/01/26,B,\"Bolt \"\"Best\"\" Bros\",2.0,80.00,\"Old, but "
                "December\"\r\n"
                "12/31/90,ZZ,,9.9,0.00,Client not on file\r\n"
                "01/05/91,,,1.0,0.00,No client \xE2\x94\x80\xE2\x95\x90 box\r\n"
                "01/05/91,AC,\"Acme \xC3\xA9lectrique, Inc.\",1.5,15.38,Design "
                "review\r\n"
                "01/05/91,AC,\"Acme \xC3\xA9lectrique, Inc.\",0.5,5.13,Second "
                "on the same day\r\n"
                ",,,0.5,0.00,Undated and unkeyed\r\n");
}

// Clients come in id order with blank ids last; a zip of 0 is written as five digits "00000" and
// the rate in hundredths (1025 is 10.25).
TEST(ExportTest, ClientsInIdOrderThenTheBlankIds) {
  Folder f;
  FillSample(f);
  Outcome o = f.Run({"export", "clients"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "id,name,address,city,state,zip,rate\r\n"
            "AC,\"Acme \xC3\xA9lectrique, Inc.\",1 Main "
            "St,Springfield,IL,02134,10.25\r\n"
            "B,\"Bolt \"\"Best\"\" Bros\",,,,00000,40.00\r\n"
            ",No id client,,,,00000,5.00\r\n");
}

// JSON puts one object per line inside brackets, escapes quotes and backslashes, and writes hours
// and amounts as unquoted numbers; the second run checks that the --format=json spelling is
// accepted too.
TEST(ExportTest, JsonIsAnArrayOfObjects) {
  Folder f;
  f.AddClients({Client("AC", "Acme \"A\"", 1025)});
  f.AddEntries({Entry(Day(1991, 1, 5), "AC", 15, 1538, "Design\\review")});
  Outcome o = f.Run({"export", "entries", "--format", "json"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "[\n"
            "{\"date\":\"01/05/91\",\"client_id\":\"AC\",\"client_name\":"
            "\"Acme \\\"A\\\"\",\"hours\":1.5,\"amount\":15.38,\"activity\":"
            "\"Design\\\\review\"}\n"
            "]\n");
  o = f.Run({"export", "clients", "--format=json"});
  EXPECT_EQ(o.out,
            "[\n"
            "{\"id\":\"AC\",\"name\":\"Acme \\\"A\\\"\",\"address\":\"\","
            "\"city\":\"\",\"state\":\"\",\"zip\":\"00000\",\"rate\":10.25}\n"
            "]\n");

  // An empty log (a folder without one is refused: see ImportTest,
  // AFolderWithoutBillHourFilesIsRefused).
  Folder empty;
  // Creates an empty LOG.DAT so that the folder counts as a log's folder; the export then yields
  // an empty array instead of a refusal.
  empty.AddEntries({});
  const auto before = Snapshot(empty.dir());
  o = empty.Run({"export", "entries", "--format", "json"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "[]\n");
  // Export creates nothing.
  EXPECT_EQ(Snapshot(empty.dir()), before);
}

// The activity texts of the rows an export selects.
std::vector<std::string> Activities(const std::string& csv) {
  // Takes the text after the last comma of each row, which holds because none of the activities
  // used with it contains a comma; the first getline skips the header and the CR of each CRLF line
  // end is removed.
  std::vector<std::string> out;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line.substr(line.rfind(',') + 1));
  }
  return out;
}

// The clock is passed explicitly here because --month depends on it.
TEST(ExportTest, SelectsEntriesAsTheViewsDo) {
  Folder f(Day(2026, 12, 10));  // today: December
  f.AddEntries({
      Entry(Day(1991, 1, 4), "AC", 10, 0, "before"),
      Entry(Day(1991, 1, 5), "AC", 10, 0, "first day"),
      Entry(Day(1991, 1, 5), "b", 10, 0, "other client"),
      Entry(Day(1991, 1, 31), "ac", 10, 0, "last day lower case"),
      Entry(Day(1991, 2, 1), "AC", 10, 0, "after"),
      Entry(Day(1926, 12, 1), "AC", 10, 0, "december 1926"),
      Entry(Day(2025, 12, 3), "B", 10, 0, "december 2025"),
      Entry(0, "", 10, 0, "undated"),
  });
  // Each case lists flags and the activities expected in export order. --from and --to are
  // inclusive, and "1/31/91" shows a one-digit month is read; --client matches regardless of case
  // in either direction ("ac" finds "AC", "B" finds "b"), and an empty --client selects blank ids
  // only. A YYYY-MM-DD date keeps its century, so --from 2025-01-01 excludes every 19yy entry;
  // --to 01/04/91 takes the 1926 entry; a --from after --to selects nothing and still exits 0.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> activities;
  } cases[] = {
      {{"--from", "01/05/91", "--to", "1/31/91"},
       {"first day", "other client", "last day lower case"}},
      {{"--from", "01/05/91", "--to", "01/31/91", "--client", "ac"},
       {"first day", "last day lower case"}},
      {{"--client", "B"}, {"other client", "december 2025"}},
      {{"--client", ""}, {"undated"}},
      // Only the month counts, of any year; undated entries have month 0.
      {{"--month"}, {"december 1926", "december 2025"}},
      {{"--to", "01/04/91"}, {"december 1926", "before"}},
      {{"--from", "2025-01-01"}, {"december 2025"}},
      {{"--from", "02/02/91", "--to", "01/01/91"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"export", "entries"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = f.Run(args);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Activities(o.out), c.activities) << ::testing::PrintToString(c.args);
  }
}

// The 2025 entry is written "12/03/25", which an import would read back as 1925; the warning
// counts only entries outside 1900-1999 (here one) and disappears with --iso-dates, which writes
// full years.
TEST(ExportTest, WarnsWhenTwoDigitYearsLoseTheCentury) {
  Folder f;
  f.AddEntries({Entry(Day(2025, 12, 3), "B", 10, 0, "x"),
                Entry(Day(1991, 1, 5), "B", 10, 0, "y")});
  Outcome o = f.Run({"export", "entries"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("12/03/25,B"), std::string::npos);
  EXPECT_EQ(o.err,
            "billhour export: 1 entry dated outside 1900-1999 is written with "
            "a two-digit year and will be read back as 19yy; export with "
            "--iso-dates and import with --keep-century for an exact copy\n");
  o = f.Run({"export", "entries", "--iso-dates"});
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("1991-01-05,B"), std::string::npos);
  EXPECT_NE(o.out.find("2025-12-03,B"), std::string::npos);
}

// Unknown subcommands, bad or missing option values, options of the other subcommand, extra
// operands and --dir must all exit 2 with the usage text and create nothing in the folder.
TEST(TransferTest, UsageErrorsExitTwo) {
  Folder f;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"export"},
           {"export", "invoices"},
           {"export", "entries", "--format", "xml"},
           {"export", "entries", "--from"},
           {"export", "entries", "--from", "02/30/91"},
           {"export", "entries", "--client", "TOOLONG"},
           {"export", "clients", "--month"},
           {"export", "entries", "somefile"},
           {"import", "entries"},
           {"import", "entries", "a.csv", "b.csv"},
           {"import", "clients", "a.csv", "--keep-century"},
           {"export", "entries", "--dir", "elsewhere"},
           {"frobnicate"},
       }) {
    Outcome o = f.Run(args);
    EXPECT_EQ(o.code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(o.err.find("Usage:"), std::string::npos);
  }
  EXPECT_TRUE(Snapshot(f.dir()).empty());
  // An unreadable CSV is bad input, not a usage error: exit 1, and still no file is created in the
  // folder.
  Outcome o = f.Run({"import", "entries", f.File("missing.csv")});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("cannot read"), std::string::npos);
  EXPECT_TRUE(Snapshot(f.dir()).empty());
}

// Worked amounts: 1.5 h at 10.25 is 15.375, stored as 1538 cents; 0.5 h gives 5.125, stored as
// 513; 99.9 h at 99.99 is 9989.001, stored as 998900. The two clients not on file or blank get 0,
// and a given amount of 7.00 is kept as 700 whatever the rate.
TEST(ImportTest, AmountsAreComputedAsTheEntryFormComputesThem) {
  Folder f;
  f.AddClients({
      Client("A", "rate 10.25", 1025),
      Client("C", "rate 99.99", 9999),
      Client("BIG", "rate 100.00", 10000),  // shows asterisks: reads 0
  });
  Outcome o = f.Import("entries",
                       "hours,client_id,date,amount\n"
                       "1.5,A,01/05/91,\n"
                       "0.5,a,01/05/91,\n"
                       "99.9,C,01/05/91,\n"
                       "3,BIG,01/05/91,\n"
                       "3,ZZ,01/05/91,\n"
                       "3,,01/05/91,\n"
                       "1.5,A,01/05/91,7.00\n");
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Imported 7 entries into LOG.DAT\n");
  const std::vector<LogRecord> got = f.EntriesInRecordOrder();
  ASSERT_EQ(got.size(), 7u);
  const int64_t expected[] = {1538, 513, 998900, 0, 0, 0, 700};
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i].amount.scaled(), expected[i]) << i;
  // Ids are padded to four characters; the rate field of an imported entry stays 0, and a missing
  // activity becomes 55 spaces.
  EXPECT_EQ(got[1].id.str(), "A   ");  // upper-cased as the form does
  EXPECT_EQ(got[0].date, Day(1991, 1, 5));
  EXPECT_EQ(got[0].rate.scaled(), 0);
  EXPECT_EQ(got[0].activity.str(), std::string(55, ' '));
  // The amount of the form for the design's own examples.
  EXPECT_EQ(EntryFormAmount(Hours::FromScaled(15), ClientRate::FromScaled(1025))
                .scaled(),
            1538);
}

// MM/DD/YY, YYYY-MM-DD and MM/DD/YYYY all store 1926 for the year 26 or 2026 unless --keep-century
// is given; an empty date stores 0.
TEST(ImportTest, DatesAreStoredAsTheDateFieldStoresThem) {
  Folder f;
  Outcome o = f.Import("entries",
                       "date,client_id,hours\n"
                       "01/05/26,A,1\n"
                       "2026-01-05,A,1\n"
                       "01/05/2026,A,1\n"
                       ",A,1\n");
  ASSERT_EQ(o.code, 0) << o.err;
  std::vector<LogRecord> got = f.EntriesInRecordOrder();
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i].date, Day(1926, 1, 5)) << i;
  EXPECT_EQ(got[3].date, 0);

  Folder g;
  o = g.Import("entries", "date,client_id,hours\n2026-01-05,A,1\n",
               {"--keep-century"});
  ASSERT_EQ(o.code, 0) << o.err;
  got = g.EntriesInRecordOrder();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].date, Day(2026, 1, 5));
}

// Export everything, import it into an empty folder, export again.
void ExpectRoundTrip(Folder& source, std::vector<std::string> export_extra,
                     std::vector<std::string> import_extra) {
  // Export flags are used for both exports so the two runs compare like with like; clients are
  // imported before entries so that client names and rates resolve in the copy as in the source.
  // Both CSV and JSON outputs must match.
  std::vector<std::string> e_args = {"export", "entries"};
  e_args.insert(e_args.end(), export_extra.begin(), export_extra.end());
  const Outcome entries = source.Run(e_args);
  const Outcome clients = source.Run({"export", "clients"});
  ASSERT_EQ(entries.code, 0) << entries.err;
  ASSERT_EQ(clients.code, 0) << clients.err;

  Folder copy;
  Outcome o = copy.Import("clients", clients.out);
  ASSERT_EQ(o.code, 0) << o.err;
  o = copy.Import("entries", entries.out, import_extra);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(copy.Run(e_args).out, entries.out);
  EXPECT_EQ(copy.Run({"export", "clients"}).out, clients.out);
  for (const char* format : {"json", "csv"}) {
    EXPECT_EQ(copy.Run({"export", "entries", "--format", format}).out,
              source.Run({"export", "entries", "--format", format}).out);
  }
}

// Edge values: a 32-character name, zip 99999, rate 99.99, 99.9 hours with amount 9989.00, a
// 55-character activity, and the first day of 1900.
TEST(RoundTripTest, ExportImportExportGivesTheSameOutput) {
  Folder f;
  FillSample(f);
  // Texts that need quoting and code page 437 glyphs, an activity of 55
  // characters, the largest values the pictures take.
  f.AddClients({Client("Z9", std::string(32, '\xDB').c_str(), 9999, 99999,
                       "Line \"one\", two", "\xC8\xCD\xBC", "NY")});
  f.AddEntries({
      Entry(Day(1999, 12, 31), "Z9", 999, 998900,
            std::string(55, 'x').c_str()),
      Entry(Day(1900, 1, 1), "Z9", 0, 0, "a, \"b\"\xB3"),
  });
  ExpectRoundTrip(f, {}, {});
}

// The 2025 and 1850 entries survive the trip only through --iso-dates on export and --keep-century
// on import.
TEST(RoundTripTest, DatesOutsideThe1900sNeedIsoDatesAndKeepCentury) {
  Folder f;
  f.AddEntries({Entry(Day(2025, 12, 3), "B", 10, 0, "x"),
                Entry(Day(1850, 6, 1), "B", 10, 0, "y"),
                Entry(Day(1991, 1, 5), "B", 10, 0, "z")});
  ExpectRoundTrip(f, {"--iso-dates"}, {"--keep-century"});
}

// Texts a spreadsheet would run as formulas, in every text column.
void FillFormulaLike(Folder& f) {
  // Every text column starts with =, @, + or -; the client "'=B" already begins with an
  // apostrophe, so export must add a second and import remove exactly one. The third entry's
  // activity is 55 characters, so its guarded form is 56: the round trip passes only if the
  // apostrophe is removed before the length check.
  f.AddClients({Client("=A", "@cmd", 1000, 0, "+1 Main St", "-Town", "=1"),
                Client("'=B", "'90s \"quoted\"", 2000)});
  f.AddEntries({
      Entry(Day(1991, 1, 5), "=A", 10, 1000, "=HYPERLINK(\"http://x\",\"y\")"),
      Entry(Day(1991, 1, 6), "'=B", 10, 2000, "'=already guarded"),
      Entry(Day(1991, 1, 7), "=A", 10, 1000, ("-" + std::string(54, 'x')).c_str()),
  });
}

// "'90s" is not formula-like and gets no added apostrophe; text with commas or quotes is quoted
// after guarding. In the client export "''=B" sorts before "'=A" because the apostrophe byte is
// lower than '='.
TEST(ExportTest, FormulaLikeTextsAreWrittenAsTextUnlessRaw) {
  Folder f;
  FillFormulaLike(f);
  Outcome o = f.Run({"export", "entries"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, std::string(kEntriesHeader) +
                       "01/05/91,'=A,'@cmd,1.0,10.00,\"'=HYPERLINK(\"\"http://"
                       "x\"\",\"\"y\"\")\"\r\n"
                       "01/06/91,''=B,\"'90s \"\"quoted\"\"\",1.0,20.00,''="
                       "already guarded\r\n"
                       "01/07/91,'=A,'@cmd,1.0,10.00,'-" +
                       std::string(54, 'x') + "\r\n");
  o = f.Run({"export", "clients"});
  EXPECT_EQ(o.out,
            "id,name,address,city,state,zip,rate\r\n"
            "''=B,\"'90s \"\"quoted\"\"\",,,,00000,20.00\r\n"
            "'=A,'@cmd,'+1 Main St,'-Town,'=1,00000,10.00\r\n");
  o = f.Run({"export", "clients", "--raw"});
  EXPECT_EQ(o.out,
            "id,name,address,city,state,zip,rate\r\n"
            "'=B,\"'90s \"\"quoted\"\"\",,,,00000,20.00\r\n"
            "=A,@cmd,+1 Main St,-Town,=1,00000,10.00\r\n");
  // --raw removes only the guard; quoting of commas and quotes stays.
  o = f.Run({"export", "entries", "--raw", "--to", "01/05/91"});
  EXPECT_EQ(o.out, std::string(kEntriesHeader) +
                       "01/05/91,=A,@cmd,1.0,10.00,\"=HYPERLINK(\"\"http://"
                       "x\"\",\"\"y\"\")\"\r\n");
  // JSON is read by programs, not spreadsheets: always as stored.
  o = f.Run({"export", "clients", "--format", "json"});
  EXPECT_NE(o.out.find("\"id\":\"=A\",\"name\":\"@cmd\""), std::string::npos);
  EXPECT_NE(o.out.find("\"id\":\"'=B\""), std::string::npos);
}

// Plain round trip first, then raw export with raw import, which must reproduce both the raw and
// the guarded exports.
TEST(RoundTripTest, FormulaLikeTextsComeBackExactly) {
  Folder f;
  FillFormulaLike(f);
  ExpectRoundTrip(f, {}, {});

  // A raw export imports back exactly with a raw import; a plain import
  // of it takes the apostrophe off the text that looks guarded.
  const std::string raw_clients = f.Run({"export", "clients", "--raw"}).out;
  Folder copy;
  Outcome o = copy.Import("clients", raw_clients, {"--raw"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(copy.Run({"export", "clients", "--raw"}).out, raw_clients);
  EXPECT_EQ(copy.Run({"export", "clients"}).out,
            f.Run({"export", "clients"}).out);
  // A plain import of a raw export reads "'=B" as a guarded "=B" and stores it without the
  // apostrophe.
  Folder plain;
  o = plain.Import("clients", raw_clients);
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(plain.Run({"export", "clients", "--raw"}).out.find("\r\n=B,"),
            std::string::npos);
}

// One bad CSV row and the message expected for it after "path:line: ".
struct BadRow {
  const char* row;          // one CSV line after the header
  const char* message;      // what is reported for it
};

// Runs an import of a file whose every row is bad, in a folder with data,
// and checks the report and that not a byte changed.
void ExpectRefused(const std::string& kind, const std::string& header,
                   const std::vector<BadRow>& rows) {
  Folder f;
  FillSample(f);
  const auto before = Snapshot(f.dir());
  std::string csv = header + "\n";
  std::string expected_err;
  const std::string path = f.dir() + ".csv";
  int line = 2;
  for (const BadRow& r : rows) {
    csv += std::string(r.row) + "\n";
    expected_err += path + ":" + std::to_string(line) + ": " + r.message + "\n";
    ++line;
  }
  // A good row at the end is not imported either.
  csv += kind == "entries" ? "01/05/91,AC,,1.0,,fine\n"
                           : "OK,Fine,,,,,1.00\n";
  expected_err += "billhour import: " + std::to_string(rows.size()) +
                  " bad lines in " + path + "; nothing imported\n";
  Outcome o = f.Import(kind, csv);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, expected_err);
  EXPECT_EQ(Snapshot(f.dir()), before);
}

TEST(ImportTest, EveryBadEntryRowIsReportedAndNothingIsWritten) {
  ExpectRefused(
      "entries", "date,client_id,client_name,hours,amount,activity",
      {
          {"13/01/91,AC,,1.0,,x", "date \"13/01/91\" is no such date"},
          {"02/29/00,AC,,1.0,,x", "date \"02/29/00\" is no such date"},
          {"2000-02-29,AC,,1.0,,x",
           "date \"2000-02-29\" is read as 02/29/00, which is no date (years "
           "are read as 19yy)"},
          {"Jan 5,AC,,1.0,,x",
           "date \"Jan 5\" is not a date (MM/DD/YY or YYYY-MM-DD)"},
          {"01/05/91,AC,,100,,x", "hours \"100\" is outside 0 to 99.9"},
          {"01/05/91,AC,,-1,,x", "hours \"-1\" is outside 0 to 99.9"},
          {"01/05/91,AC,,1.25,,x", "hours \"1.25\" has more than one decimal"},
          {"01/05/91,AC,,one,,x", "hours \"one\" is not a number"},
          {"01/05/91,AC,,1,1.234,x",
           "amount \"1.234\" has more than 2 decimals"},
          {"01/05/91,AC,,1,10000000,x",
           "amount \"10000000\" is outside 0 to 9999999.99"},
          {"01/05/91,ACMEX,,1,,x", "client_id is longer than 4 characters"},
          {("01/05/91,AC,,1,," + std::string(56, 'a')).c_str(),
           "activity is longer than 55 characters"},
          {"01/05/91,AC,,1,,price \xE2\x82\xAC" "5",
           "activity holds a character that cannot be stored (U+20AC)"},
          {"01/05/91,AC,,1,x", "5 fields where the header has 6"},
      });
}

// Line numbers count physical lines: the quoted field spanning two lines is reported at the line
// where it starts, the blank line is counted but not reported, and both faults of the row that
// follows are named, still as one bad line. The folder is not created even with --create.
TEST(ImportTest, LineNumbersCountEveryLineAndAllFaultsOfARowAreNamed) {
  Folder f;
  const std::string path = f.dir() + ".csv";
  Outcome o = f.Import("entries",
                       "date,client_id,hours,activity\n"
                       "01/05/91,A,1,\"spans\n"
                       "two lines\"\n"
                       "\n"
                       "02/30/91,A,100,fine\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, path + ":2: activity holds a control character (U+000A); "
                          "texts are one line\n" +
                       path + ":5: date \"02/30/91\" is no such date\n" + path +
                       ":5: hours \"100\" is outside 0 to 99.9\n"
                       "billhour import: 2 bad lines in " +
                       path + "; nothing imported\n");
  EXPECT_TRUE(Snapshot(f.dir()).empty());  // not even created
}

// Limits: rate up to 99.99 with two decimals, zip five digits, state two characters, name 32; "ac"
// is upper-cased and so clashes with the existing "AC".
TEST(ImportTest, EveryBadClientRowIsReportedAndNothingIsWritten) {
  ExpectRefused("clients", "id,name,address,city,state,zip,rate",
                {
                    {"X1,,,,,,100", "rate \"100\" is outside 0 to 99.99"},
                    {"X2,,,,,,1.005", "rate \"1.005\" has more than 2 decimals"},
                    {"X3,,,,,123456,", "zip \"123456\" is outside 0 to 99999"},
                    {"X4,,,,,12a45,", "zip \"12a45\" is not a number"},
                    {"X5,,,,ILL,,", "state is longer than 2 characters"},
                    {("X6," + std::string(33, 'n') + ",,,,,").c_str(),
                     "name is longer than 32 characters"},
                    {"ac,,,,,,", "id \"AC\" is already on file"},
                });
}

// Ids repeated within the file clash regardless of case and are reported at the later line, naming
// the earlier one; blank ids are exempt.
TEST(ImportTest, DuplicateClientIdsInTheFileAreRefused) {
  Folder f;
  const std::string path = f.dir() + ".csv";
  Outcome o = f.Import("clients",
                       "id,name\n"
                       "ab,First\n"
                       ",Blank ids never clash\n"
                       ",Blank ids never clash\n"
                       "AB,Second\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, path + ":5: id \"AB\" repeats line 2\n"
                          "billhour import: 1 bad line in " +
                       path + "; nothing imported\n");
  EXPECT_TRUE(Snapshot(f.dir()).empty());
}

TEST(ImportTest, BadHeadersAreRefused) {
  struct Case {
    const char* csv;
    const char* message;
  } cases[] = {
      {"", "1: the file is empty: a header row is needed"},
      {"date,client,hours\n",
       "1: unknown column \"client\" (columns: date,client_id,client_name,"
       "hours,amount,activity)\n" /* and then: */},
      {"date,hours,hours,client_id\n", "1: column \"hours\" appears twice"},
      {"date,client_id\n", "1: column \"hours\" is missing"},
      {"date,client_id,hours\n\"01/05/91,A,1\n",
       "2: a quoted field is never closed"},
  };
  for (const Case& c : cases) {
    Folder f;
    Outcome o = f.Import("entries", c.csv);
    EXPECT_EQ(o.code, 1) << c.csv;
    EXPECT_NE(o.err.find(std::string(".csv:") + c.message), std::string::npos)
        << o.err;
    EXPECT_TRUE(Snapshot(f.dir()).empty());
  }
}

// Folders, devices and named pipes are refused for both kinds with exit 1 and nothing on standard
// output; the fifo is removed before the snapshot so the folder stays empty.
TEST(ImportTest, OnlyRegularFilesAndStandardInputAreRead) {
  Folder f;
  const std::string fifo = f.dir() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {".", "billhour import: . is a folder, not a CSV file; nothing "
            "imported\n"},
      {f.dir(), "billhour import: " + f.dir() +
                    " is a folder, not a CSV file; nothing imported\n"},
      {"/dev/zero", "billhour import: /dev/zero is not a regular file (a "
                    "device, a pipe or a socket); give a CSV file, or - to "
                    "read standard input; nothing imported\n"},
      // Opening it must not wait for a writer.
      {fifo, "billhour import: " + fifo +
                 " is not a regular file (a device, a pipe or a socket); "
                 "give a CSV file, or - to read standard input; nothing "
                 "imported\n"},
  };
  for (const Case& c : cases) {
    for (const char* kind : {"entries", "clients"}) {
      Outcome o = f.Run({"import", kind, c.path});
      EXPECT_EQ(o.code, 1) << c.path;
      EXPECT_EQ(o.err, c.message);
      EXPECT_EQ(o.out, "");
    }
  }
  fs::remove(fifo);
  EXPECT_TRUE(Snapshot(f.dir()).empty());
}

TEST(ImportTest, ALineLongerThanAnyRowIsRefusedWithItsLine) {
  Folder f;
  FillSample(f);
  const auto before = Snapshot(f.dir());
  const std::string path = f.dir() + ".csv";
  Outcome o = f.Import("entries", "date,client_id,hours,activity\n"
                                  "01/05/91,AC,1,fine\n\n" +
                                      std::string(100000, 'x') + "\n"
                                      "01/05/91,AC,1,fine\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, path + ":4: a row longer than 65536 bytes: no row that "
                          "can be imported is this long\n"
                          "billhour import: 1 bad line in " +
                       path + "; nothing imported\n");
  EXPECT_EQ(Snapshot(f.dir()), before);

  // Standard input that never ends a line (zero bytes) ends the same way,
  // after reading no more than the longest row allows.
  FILE* zeros = std::fopen("/dev/zero", "r");
  ASSERT_NE(zeros, nullptr);
  char* err_buf = nullptr;
  size_t err_len = 0;
  FILE* err = open_memstream(&err_buf, &err_len);
  PosixFileSystem file_system;
  FixedClock clock(Day(2026, 12, 10));
  TransferEnvironment env;
  env.dir = f.dir();
  env.fs = &file_system;
  env.clock = &clock;
  env.in = zeros;
  env.out = err;
  env.err = err;
  EXPECT_EQ(RunTransfer({"import", "clients", "-"}, env), 1);
  EXPECT_LT(std::ftell(zeros), 1 << 20);
  std::fclose(zeros);
  std::fclose(err);
  EXPECT_EQ(std::string(err_buf, err_len),
            "<stdin>:1: a row longer than 65536 bytes: no row that can be "
            "imported is this long\n"
            "billhour import: 1 bad line in <stdin>; nothing imported\n");
  std::free(err_buf);
  EXPECT_EQ(Snapshot(f.dir()), before);
}

// Good rows before a bad one are not written either, in a folder with
// data and in a new one (no duplicate row to stop the batch on its own).
TEST(ImportTest, GoodRowsBeforeABadRowLeaveNothingWritten) {
  struct Case {
    const char* kind;
    const char* csv;
    const char* message;
  } cases[] = {
      {"clients", "id,name,rate\nNEW,Good one,10\nNEW2,Good two,20\nBAD,,100\n",
       ":4: rate \"100\" is outside 0 to 99.99\n"},
      {"entries",
       "date,client_id,hours\n01/05/91,AC,1\n01/06/91,AC,2\n01/07/91,AC,x\n",
       ":4: hours \"x\" is not a number\n"},
  };
  // with_data false checks a new log: even with --create a refused import leaves the empty folder
  // empty.
  for (const Case& c : cases) {
    for (bool with_data : {true, false}) {
      Folder f;
      if (with_data) FillSample(f);
      const auto before = Snapshot(f.dir());
      const std::string path = f.dir() + ".csv";
      Outcome o = f.Import(c.kind, c.csv);
      EXPECT_EQ(o.code, 1) << c.kind;
      EXPECT_EQ(o.err, path + c.message + "billhour import: 1 bad line in " +
                           path + "; nothing imported\n");
      EXPECT_EQ(Snapshot(f.dir()), before) << c.kind << " " << with_data;
    }
  }
}

// A folder holding neither data file is refused by every command with exit 1; imports name
// --create as the remedy, and the entries CSV given as input does not matter.
TEST(ImportTest, AFolderWithoutBillHourFilesIsRefused) {
  Folder f;
  const std::string csv = f.dir() + ".csv";
  WriteFile(csv, "id\nAC\n");
  const std::string where = "no BillHour files (LOG.DAT, CLIENT.DAT) in " +
                            f.dir() + ": is this the folder that holds your "
                            "log? --dir or BILLHOUR_DIR names it";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"export", "entries"}, "billhour export: " + where + "\n"},
      {{"export", "clients", "--format", "json"},
       "billhour export: " + where + "\n"},
      {{"import", "clients", csv},
       "billhour import: " + where +
           "; to start a new log here, import with --create; nothing "
           "imported\n"},
      {{"import", "entries", "-"},
       "billhour import: " + where +
           "; to start a new log here, import with --create; nothing "
           "imported\n"},
  };
  for (const Case& c : cases) {
    Outcome o = f.Run(c.args, "date,client_id,hours\n01/05/91,AC,1\n");
    EXPECT_EQ(o.code, 1) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_TRUE(Snapshot(f.dir()).empty());

  // One of the files is enough to be a log's folder: an empty table.
  f.AddClients({});
  Outcome o = f.Run({"export", "entries"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, kEntriesHeader);
  // --create starts a new log; with the files there it changes nothing.
  Folder g;
  o = g.Run({"import", "clients", csv, "--create"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(Snapshot(g.dir()).size(), 4u);  // both files and their keys
  // Once the files exist, no --create is needed; the second import is refused only because "AC" is
  // already on file.
  o = g.Run({"import", "clients", csv});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("\"AC\" is already on file"), std::string::npos);
  fs::remove(csv);
}

TEST(ImportTest, EntriesForClientsNotOnFileAreImportedWithOneWarning) {
  Folder f;
  f.AddClients({Client("AC", "Acme", 1000)});
  struct Case {
    std::string rows;
    std::string warning;  // "" for none
  } cases[] = {
      {"01/05/91,AC,1,\n01/05/91,,1,\n", ""},
      {"01/05/91,AC,1,\n01/05/91,zz,1,\n",
       "billhour import: 1 entry names a client that is not on file (line "
       "3); imported all the same, with amount 0 where the file gives "
       "none\n"},
      {"01/05/91,ZZ,1,\n01/05/91,AC,1,\n01/05/91,Q1,1,5.00\n"
       "01/05/91,ZZ,1,\n01/05/91,ZZ,1,\n01/05/91,Q2,1,\n01/05/91,Q3,1,\n",
       "billhour import: 6 entries name a client that is not on file (lines "
       "2, 4, 5, 6, 7, ...); imported all the same, with amount 0 where the "
       "file gives none\n"},
  };
  // Entries accumulate across the cases (2, then 4, then 11); indexes 4 to 6 are the first three
  // rows of the third case.
  size_t total = 0;
  for (const Case& c : cases) {
    Outcome o = f.Import("entries", "date,client_id,hours,amount\n" + c.rows);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, c.warning);
    total += static_cast<size_t>(std::count(c.rows.begin(), c.rows.end(), '\n'));
    EXPECT_EQ(f.EntriesInRecordOrder().size(), total);
  }
  const std::vector<LogRecord> got = f.EntriesInRecordOrder();
  EXPECT_EQ(got[4].amount.scaled(), 0);      // ZZ, no amount given
  EXPECT_EQ(got[5].amount.scaled(), 1000);   // AC at 10.00
  EXPECT_EQ(got[6].amount.scaled(), 500);    // Q1, amount given
}

// Header names are matched without regard to case and surrounding spaces ("ID", " Name "), and a
// clients import creates LOG.DAT as well.
TEST(ImportTest, ImportsIntoAnEmptyFolderCreateBothFiles) {
  Folder f;
  Outcome o = f.Import("clients", "ID,Rate, Name \nab,10.25,Acme\n");
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Imported 1 client into CLIENT.DAT\n");
  const auto files = Snapshot(f.dir());
  EXPECT_TRUE(files.count("LOG.DAT"));
  EXPECT_TRUE(files.count("CLIENT.DAT"));
  o = f.Run({"export", "clients"});
  EXPECT_EQ(o.out,
            "id,name,address,city,state,zip,rate\r\nAB,Acme,,,,00000,10.25\r\n");
  // Header only: nothing to add, the files are there.
  Folder g;
  // A header with no rows imports 0 entries, exits 0 and still creates the log file.
  o = g.Import("entries", "date,client_id,hours\n");
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "Imported 0 entries into LOG.DAT\n");
  EXPECT_TRUE(Snapshot(g.dir()).count("LOG.DAT"));
}

// With both keys deleted the import rebuilds them before adding; the new entry's amount is 2.0 h
// at 10.25, which gives 20.50, and its empty activity is written as an empty last field.
TEST(ImportTest, AMissingKeyIsRebuilt) {
  Folder f;
  FillSample(f);
  fs::remove(f.File("LOG.KEY"));
  fs::remove(f.File("CLIENT.KEY"));
  Outcome o = f.Import("entries", "date,client_id,hours\n01/06/91,AC,2\n");
  ASSERT_EQ(o.code, 0) << o.err;
  o = f.Run({"export", "entries", "--from", "01/06/91"});
  EXPECT_EQ(o.out, std::string(kEntriesHeader) +
                       "01/06/91,AC,\"Acme \xC3\xA9lectrique, Inc.\",2.0,20.50,"
                       "\r\n");
}

// "-" reads standard input; the second import's "q" is upper-cased, clashes with the "Q" on file,
// and is reported against "<stdin>".
TEST(ImportTest, StandardInputIsReadForADash) {
  Folder f;
  Outcome o = f.Run({"import", "clients", "-", "--create"}, "id\nQ\n");
  ASSERT_EQ(o.code, 0) << o.err;
  o = f.Run({"import", "clients", "-"}, "id\nq\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err,
            "<stdin>:2: id \"Q\" is already on file\n"
            "billhour import: 1 bad line in <stdin>; nothing imported\n");
}

// The test process opens both files through the storage engine, playing a running program; imports
// must refuse with exit 1 and leave every byte unchanged.
TEST(LockTest, CommandsRefuseWhileTheFilesAreOpenElsewhere) {
  Folder f;
  FillSample(f);
  const auto before = Snapshot(f.dir());
  ErrorState errors;
  LogFile log(f.file_system(), errors, f.dir());
  ClientFile client(f.file_system(), errors, f.dir());
  ASSERT_TRUE(log.Open()) << errors.text;
  ASSERT_TRUE(client.Open()) << errors.text;

  Outcome o = f.Import("entries", "date,client_id,hours\n01/05/91,AC,1\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err,
            "billhour import: LOG.DAT is in use: BillHour (or another billhour "
            "command) is working in this folder; nothing imported\n");
  o = f.Import("clients", "id\nNEW\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(Snapshot(f.dir()), before);
  // Export only reads: it works beside the program and writes nothing.
  log.Close();
  client.Close();
  const std::string clients = f.Run({"export", "clients"}).out;
  const std::string entries = f.Run({"export", "entries"}).out;
  const auto closed = Snapshot(f.dir());
  ASSERT_TRUE(log.Open()) << errors.text;
  ASSERT_TRUE(client.Open()) << errors.text;
  o = f.Run({"export", "clients"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, clients);
  EXPECT_EQ(o.err, "");
  o = f.Run({"export", "entries"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, entries);
  EXPECT_EQ(Snapshot(f.dir()), closed);

  // Only the client file held: an entries import still refuses.
  log.Close();
  o = f.Import("entries", "date,client_id,hours\n01/05/91,AC,1\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("CLIENT.DAT is in use"), std::string::npos);
  client.Close();
  EXPECT_EQ(f.EntriesInRecordOrder().size(), 7u);
}

// A child imports a large file and is killed with SIGKILL at a random
// moment; opening the files afterwards finds either none of the batch or
// all of it, and the files stay usable.
TEST(CrashTest, AKilledImportLeavesAllOrNothing) {
  // Days cycle through 1 to 28 and hours through 0.5 to 99.5, so every row is valid.
  constexpr int kRows = 100000;
  std::string csv = "date,client_id,hours,activity\n";
  for (int i = 0; i < kRows; ++i)
    csv += "01/" + std::to_string(1 + i % 28) + "/91,AC," +
           std::to_string(i % 100) + ".5,batch row " + std::to_string(i) +
           "\n";

  // How long an import runs, to spread the kills over it.
  double full_ms;
  {
    // One uninterrupted import in a separate folder measures the run time; kill times are then
    // drawn from 0 to 110% of it, so some kills land after the import has finished.
    Folder f;
    FillSample(f);
    const auto t0 = std::chrono::steady_clock::now();
    Outcome o = f.Import("entries", csv);
    ASSERT_EQ(o.code, 0) << o.err;
    full_ms = std::chrono::duration<double, std::milli>(
                  std::chrono::steady_clock::now() - t0)
                  .count();
  }

  // A fixed seed gives the same sequence of draws on every run.
  std::mt19937 rng(20261210);
  std::uniform_real_distribution<double> when(0.0, full_ms * 1.1);
  int none = 0, all = 0;
  Folder f;
  FillSample(f);
  const std::string path = f.dir() + ".csv";
  WriteFile(path, csv);
  // Starts at the seven sample entries and grows by kRows each round in which the whole batch
  // landed, since later rounds import into the same folder.
  size_t expected = 7;
  for (int round = 0; round < 10; ++round) {
    // The child gets its own file system and clock, sends all output to /dev/null and leaves with
    // _exit, so none of the test framework's exit handling runs in it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PosixFileSystem child_fs;
      FixedClock clock(Day(2026, 12, 10));
      TransferEnvironment env;
      env.dir = f.dir();
      env.fs = &child_fs;
      env.clock = &clock;
      env.in = stdin;
      env.out = fopen("/dev/null", "w");
      env.err = env.out;
      _exit(RunTransfer({"import", "entries", path}, env));
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(static_cast<int64_t>(when(rng) * 1000)));
    // SIGKILL cannot be caught, so the import gets no chance to clean up; waitpid reaps the child
    // before the files are inspected.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    const std::vector<LogRecord> got = f.EntriesInRecordOrder();
    // Any count other than unchanged or grown by the whole batch fails; when the batch landed, its
    // last record must be the file's last row.
    ASSERT_TRUE(got.size() == expected || got.size() == expected + kRows)
        << "round " << round << ": " << got.size() << " records, expected "
        << expected << " or " << expected + kRows;
    if (got.size() == expected) {
      ++none;
    } else {
      ++all;
      EXPECT_EQ(got.back().activity.Trimmed(),
                "batch row " + std::to_string(kRows - 1));
      expected += kRows;
    }
    // The key agrees with the data: an export runs through it.
    Outcome o = f.Run({"export", "entries"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(static_cast<size_t>(std::count(o.out.begin(), o.out.end(), '\n')),
              expected + 1);
  }
  fs::remove(path);
  // The split between the two outcomes is only printed, not checked, so a run in which every kill
  // lands the same way still passes.
  std::printf("kills: %d left nothing, %d left the whole batch (import %.0f ms)\n",
              none, all, full_ms);
}

}  // namespace
}  // namespace billhour
