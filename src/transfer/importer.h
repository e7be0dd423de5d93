// Import of activity entries and clients from CSV.
//
// The first record is a header naming the columns, in any order (names
// compared without regard to case); the columns are those the export
// writes, and `client_name` is read over. Entries need `date`, `client_id`
// and `hours`; clients need `id`. A column left out takes its blank or 0
// value. Lines are counted from 1, the header being line 1; a record that
// spans lines counts as the line it starts on.
//
// The input is read once, as a stream (transfer/csv.h): each row is
// checked and turned into a record as it comes, and every fault is
// reported with its line at once: a date that is no date, hours outside the hours
// picture's range (0 to 99.9, one decimal), an amount outside 0 to
// 9999999.99 (two decimals), a rate outside the rate picture's range
// (0 to 99.99), a zip outside 0 to 99999, a number that is no number, a
// text too long for its field or holding a character a field cannot hold,
// a row with the wrong number of fields, a row longer than any valid one,
// a client id that is already on file or repeats an earlier row. From the
// first bad row on no record is kept (nothing will be written), so memory
// follows the records an import adds, never the size of its input.
//
// A text that an export guarded with an apostrophe against being read as
// a formula by a spreadsheet is stored without it (transfer/fields.h),
// unless the import is raw.
//
// Rows become records as the forms would store them: client ids and state
// codes in upper case; dates as the date field stores them (see
// transfer/fields.h); the amount, unless the file gives one, computed as
// the entry form computes it: the hours times the client's rate as the rate
// field reads it back (a rate of 100.00 or more reads 0), written with 14
// significant digits and kept to cents, halves away from zero, and read
// back through the amount field; a client not on file gives 0 (such
// entries are counted, as the entry form lets them be stored but the user
// should hear of them). The fields no form sets (LOG:RATE, CLI:PHONE) are 0.
#ifndef BILLHOUR_TRANSFER_IMPORTER_H_
#define BILLHOUR_TRANSFER_IMPORTER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/storage.h"
#include "transfer/csv.h"

namespace billhour {

// Takes one fault of the input: its line and what is wrong.
using ProblemFn = std::function<void(int line, const std::string& message)>;

struct ImportOptions {
  // A four-digit year keeps its century instead of being read as 19yy.
  bool keep_century = false;
  // Texts as they are: the apostrophe an export puts before a text that a
  // spreadsheet would run as a formula is kept (transfer/fields.h).
  bool raw = false;
  // Bytes in the whole input when known (0: not known); used only to size
  // the record vector close to what it will hold.
  uint64_t input_size = 0;
};

// The clients on file, as an import needs them: their ids (without regard
// to case) and the amounts the entry form computes at their rates.
class ClientsOnFile {
 public:
  // `file` null: no client file.
  explicit ClientsOnFile(ClientFile* file);
  bool Has(const Text<4>& id) const;
  // The amount the entry form gives `hours` for client `id`: 0 for a
  // client not on file.
  Amount AmountFor(const Text<4>& id, Hours hours);

 private:
  struct Rate {
    double read = 0;               // the rate as its field reads it back
    std::vector<int64_t> amounts;  // by hours in tenths; -1 not yet known
  };
  std::unordered_map<uint32_t, Rate> rates_;
};

// What an import read. `records` are the good rows while every row so far
// was good, and empty as soon as one was not.
template <class R>
struct ImportRows {
  std::vector<R> records;
  int bad_lines = 0;  // lines with at least one fault
  // Entries: good rows whose client id is not blank and not on file.
  uint64_t unknown_clients = 0;
  std::vector<int> unknown_client_lines;  // the first kUnknownLinesKept
  static constexpr size_t kUnknownLinesKept = 5;
};
using EntryImport = ImportRows<LogRecord>;
using ClientImport = ImportRows<ClientRecord>;

// Reads and checks every row of `csv`, reporting each fault to `problem`.
// Entries take their missing amounts from `clients`; clients already in
// `clients` are faults.
void ReadEntries(CsvReader& csv, const ImportOptions& options,
                 ClientsOnFile& clients, const ProblemFn& problem,
                 EntryImport* out);
void ReadClients(CsvReader& csv, const ImportOptions& options,
                 const ClientsOnFile& clients, const ProblemFn& problem,
                 ClientImport* out);

// The amount the entry form computes for `hours` at a client rate.
Amount EntryFormAmount(Hours hours, ClientRate rate);

}  // namespace billhour

#endif  // BILLHOUR_TRANSFER_IMPORTER_H_
