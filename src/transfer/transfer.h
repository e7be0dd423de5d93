// The `export` and `import` subcommands: activity entries and clients out
// to standard output as CSV or JSON, and in from CSV files.
//
// Both open the data files of the current folder through the storage
// engine, so they take the same locks as the program: while BillHour runs
// there they refuse, write nothing and exit 1. A missing key is rebuilt as
// at the program's start. Export never creates a file (a folder without
// them exports nothing); import creates both files empty when they are
// missing, as the program does at start.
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
    "Data in and out (current folder; refused while BillHour runs there):\n"
    "  billhour export entries [--format csv|json] [--from MM/DD/YY]\n"
    "                          [--to MM/DD/YY] [--client ID] [--month]\n"
    "                          [--iso-dates]\n"
    "  billhour export clients [--format csv|json]\n"
    "      Write the entries (date and client order) or the clients (id\n"
    "      order) to standard output; CSV with a header row by default.\n"
    "      --from/--to/--client/--month select entries as the views do;\n"
    "      --iso-dates writes YYYY-MM-DD with the full year.\n"
    "  billhour import entries FILE [--keep-century]\n"
    "  billhour import clients FILE\n"
    "      Add the rows of a CSV file whose header names the export's\n"
    "      columns (any order; FILE - is standard input). Dates MM/DD/YY or\n"
    "      YYYY-MM-DD are stored as the entry form stores them (19yy;\n"
    "      --keep-century keeps a four-digit year). Amounts not given are\n"
    "      computed from the client's rate. Every bad row is reported with\n"
    "      its line, and then nothing is imported.\n";

// `billhour export ...` / `billhour import ...`: argv[1] is "export" or
// "import". Runs in the current folder; returns the exit code.
int RunTransferCommand(int argc, char** argv);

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

// Opens a data file the way the program does at start (a key that must
// be rebuilt is rebuilt). kStop: refused or failed, the message (naming
// `command`, ending with `nothing_done`) printed and *exit_code set.
enum class Opened { kOpen, kMissing, kStop };
template <class R>
Opened OpenDataFile(RecordFile<R>& file, ErrorState& errors,
                    const TransferEnvironment& env, const char* command,
                    const char* nothing_done, int* exit_code);

}  // namespace billhour

#endif  // BILLHOUR_TRANSFER_TRANSFER_H_
