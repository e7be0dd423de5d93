// The `export` and `import` subcommands: activity entries and clients out
// to standard output as CSV or JSON, and in from CSV files.
//
// Both open the data files of the data folder through the storage
// engine. Import takes the same locks as the program: while BillHour runs
// there it refuses, writes nothing and exits 1; a missing key is rebuilt
// as at the program's start. Export only reads, beside a running program:
// it takes no lock, writes nothing and builds the key in memory; a damaged
// record is left out, reported on standard error, and the export ends
// with exit code 3. In a folder that holds neither LOG.DAT nor CLIENT.DAT
// both say so and exit 1 (it is most likely not the folder of the log);
// import starts a new log there only when asked (--create).
// Export never creates a file; import creates a missing data file empty,
// as the program does at start.
//
// Import checks every row first (transfer/importer.h); any fault is
// reported on standard error with its line and then nothing at all is
// written. A good file goes in as one batch: it is on disk when the command
// returns, and a crash part-way leaves the files without any of it.
//
// Exit codes: 0 done; 1 bad input (nothing written) or refused because the
// files are in use; 2 usage error; 3 an I/O fault or a damaged file.
#ifndef BILLHOUR_TRANSFER_TRANSFER_H_
#define BILLHOUR_TRANSFER_TRANSFER_H_

#include <cstdio>
#include <string>
#include <vector>

#include "data/clock.h"
#include "data/file_system.h"
#include "data/storage.h"

namespace billhour {

// Lines for `billhour --help`.
inline constexpr char kTransferUsage[] =
    "Data in and out (in the data folder; import is refused while BillHour\n"
    "runs there, export works beside it):\n"
    "  billhour export entries [--format csv|json] [--from MM/DD/YY]\n"
    "                          [--to MM/DD/YY] [--client ID] [--month]\n"
    "                          [--iso-dates] [--raw]\n"
    "  billhour export clients [--format csv|json] [--raw]\n"
    "      Write the entries (date and client order) or the clients (id\n"
    "      order) to standard output; CSV with a header row by default.\n"
    "      --from/--to/--client/--month select entries as the views do;\n"
    "      --iso-dates writes YYYY-MM-DD with the full year. A CSV text\n"
    "      that a spreadsheet would run as a formula (it begins with =, +,\n"
    "      -, @, a tab or a carriage return) is written after an\n"
    "      apostrophe, so spreadsheets show it as text; --raw writes every\n"
    "      text as it is.\n"
    "  billhour import entries FILE [--keep-century] [--raw] [--create]\n"
    "  billhour import clients FILE [--raw] [--create]\n"
    "      Add the rows of a CSV file whose header names the export's\n"
    "      columns, in any order. FILE is a regular file, or - for standard\n"
    "      input; it is read once, as a stream. Dates MM/DD/YY or\n"
    "      YYYY-MM-DD are stored as the entry form stores them (19yy;\n"
    "      --keep-century keeps a four-digit year). Amounts not given are\n"
    "      computed from the client's rate. The apostrophe an export puts\n"
    "      before a formula-like text is taken off again (--raw keeps it),\n"
    "      so an export imports back unchanged. Every bad row is reported\n"
    "      with its line, and then nothing is imported. Entries whose client\n"
    "      is not on file are imported and counted in one warning. In a\n"
    "      folder without BillHour files, --create starts a new log.\n";

// `billhour export ...` / `billhour import ...`: args[0] is "export" or
// "import"; the files are those of the data folder `dir`. Installs the
// handlers of a command and returns the exit code.
int RunTransferCommand(const std::vector<std::string>& args,
                       const std::string& dir);

// Where a command runs and what it talks to (tests give their own).
struct TransferEnvironment {
  std::string dir = ".";
  FileSystem* fs = nullptr;
  Clock* clock = nullptr;
  FILE* in = nullptr;  // for FILE "-"
  FILE* out = nullptr;
  FILE* err = nullptr;
};

// The same with the words after the program name ("export", "entries",
// ...). Installs no handlers.
int RunTransfer(const std::vector<std::string>& args,
                const TransferEnvironment& env);

// Shared with the other commands that read the files.

// --from/--to: as the date fields read a date (two-digit years are 19yy),
// or YYYY-MM-DD exactly. False when the text is no date.
bool ReadOptionDate(const std::string& text, int32_t* day);
// --client: the id as stored, upper-cased (ids match without regard to
// case). False with a reason when it cannot be a client id.
bool ReadOptionClient(const std::string& text, Text<4>* id, std::string* why);

// How opening a data file went. kStop: refused or failed, the message
// printed and the exit code set.
enum class Opened { kOpen, kMissing, kStop };

// Runs a command (`run`, as RunTransfer) on the real files, clock and
// standard streams of the data folder `dir`, with the handler that ends a
// command on damage found in a file (exit code 3).
int RunOnSystem(const std::vector<std::string>& args, const std::string& dir,
                int (*run)(const std::vector<std::string>& args,
                           const TransferEnvironment& env));

// Whether the data folder holds neither data file: then it is not the
// folder of a log, and a command says so rather than act on nothing.
bool NoDataFiles(const TransferEnvironment& env);
void SayNoDataFiles(const TransferEnvironment& env, const char* command,
                    const char* remedy);

// How a command that only reads opens the files: a read of the whole file
// (it finds every damaged record), or, for a command that reads only part
// of the log, the key loaded under a shared lock when no program has the
// files open (storage OpenToRead).
enum class ReadingOpen { kWholeFile, kPart };

// Opens a data file for a command that only reads: beside a running
// program, without its lock, writing nothing (storage OpenForReading).
// Each damaged record is reported (its line ending with `damaged_then`)
// and sets *damaged. kStop: the message printed and *exit_code set.
template <class R>
Opened OpenForReadingCommand(RecordFile<R>& file, ErrorState& errors,
                             const TransferEnvironment& env,
                             const char* command, const char* damaged_then,
                             bool* damaged, int* exit_code,
                             ReadingOpen how = ReadingOpen::kWholeFile);

}  // namespace billhour

#endif  // BILLHOUR_TRANSFER_TRANSFER_H_
