// Import of activity entries and clients from CSV.
//
// The first record is a header naming the columns, in any order (names
// compared without regard to case); the columns are those the export
// writes, and `client_name` is read over. Entries need `date`, `client_id`
// and `hours`; clients need `id`. A column left out takes its blank or 0
// value. Lines are counted from 1, the header being line 1; a record that
// spans lines counts as the line it starts on.
//
// Every row is checked before anything is written, and every fault is
// reported with its line: a date that is no date, hours outside the hours
// picture's range (0 to 99.9, one decimal), an amount outside 0 to
// 9999999.99 (two decimals), a rate outside the rate picture's range
// (0 to 99.99), a zip outside 0 to 99999, a number that is no number, a
// text too long for its field or holding a character a field cannot hold,
// a row with the wrong number of fields, a client id that is already on
// file or repeats an earlier row.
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
// back through the amount field; a client not on file gives 0. The fields
// no form sets (LOG:RATE, CLI:PHONE) are 0.
#ifndef BILLHOUR_TRANSFER_IMPORTER_H_
#define BILLHOUR_TRANSFER_IMPORTER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/storage.h"

namespace billhour {

struct ImportProblem {
  int line = 0;
  std::string message;
};

struct ImportOptions {
  // A four-digit year keeps its century instead of being read as 19yy.
  bool keep_century = false;
  // Texts as they are: the apostrophe an export puts before a text that a
  // spreadsheet would run as a formula is kept (transfer/fields.h).
  bool raw = false;
};

struct EntryImport {
  std::vector<LogRecord> records;
  std::vector<int> lines;           // the line of each record
  std::vector<uint8_t> has_amount;  // the file gave the amount
  std::vector<ImportProblem> problems;
};

struct ClientImport {
  std::vector<ClientRecord> records;
  std::vector<int> lines;
  std::vector<ImportProblem> problems;
};

// Reads and checks the rows; needs no file. Records are kept only for rows
// without a fault.
void ReadEntries(std::string_view csv, const ImportOptions& options,
                 EntryImport* out);
void ReadClients(std::string_view csv, const ImportOptions& options,
                 ClientImport* out);

// Computes the amounts the file did not give from the clients on file
// (`client` null: no client file, every such amount 0).
void PriceEntries(ClientFile* client, EntryImport* entries);

// Adds a problem for every client id already on file.
void CheckClientsAgainstFile(ClientFile* client, ClientImport* clients);

// The amount the entry form computes for `hours` at a client rate.
Amount EntryFormAmount(Hours hours, ClientRate rate);

}  // namespace billhour

#endif  // BILLHOUR_TRANSFER_IMPORTER_H_
