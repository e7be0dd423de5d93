// Export of activity entries and clients as CSV or JSON.
//
// Entries come in LOG:CLIENT_KEY order (date, then client id), followed by
// the entries that have no key entry (date 0 and a blank client id) in
// record-number order, so that nothing stored is left out. Clients come in
// id order, followed by the clients with a blank id.
//
// CSV: a header row, then one row per record, RFC 4180 quoting, CR LF line
// ends, UTF-8. JSON: an array of objects with the same names, one object a
// line. Entry columns: date,client_id,client_name,hours,amount,activity;
// client columns: id,name,address,city,state,zip,rate. CSV texts that a
// spreadsheet would run as formulas get a leading apostrophe unless `raw`. Hours carry one
// decimal, amounts and rates two, written exactly; a zip is written with
// five digits as the client form shows it.
//
// Entries are selected by the views' selection (data/selection.h): a date
// range (one end given: open on the other, within the valid days, so an
// undated entry is in no range), a client id (--client compares without
// regard to case) and this month. No date condition takes every entry.
#ifndef BILLHOUR_TRANSFER_EXPORTER_H_
#define BILLHOUR_TRANSFER_EXPORTER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/clock.h"
#include "data/selection.h"
#include "data/storage.h"

namespace billhour {

enum class TransferFormat { kCsv, kJson };

struct ExportOptions {
  TransferFormat format = TransferFormat::kCsv;
  // Dates as YYYY-MM-DD with the full year instead of MM/DD/YY.
  bool iso_dates = false;
  // CSV texts as they are, without the apostrophe that keeps a spreadsheet
  // from reading some of them as formulas (transfer/fields.h). JSON texts
  // are always as they are.
  bool raw = false;
  EntrySelection selection;
};

// Takes the output in chunks; false when it could not be written.
using ExportSink = std::function<bool(std::string_view)>;

struct ExportResult {
  bool ok = true;             // false: the sink failed
  uint64_t rows = 0;
  // Entries written MM/DD/YY whose year is outside 1900..1999: their
  // century does not survive the export.
  uint64_t century_lost = 0;
};

// `client` may be null (no client file): every client name is then empty.
ExportResult ExportEntries(LogFile& log, ClientFile* client,
                           const ExportOptions& options, Clock& clock,
                           const ExportSink& sink);
ExportResult ExportClients(ClientFile& client, const ExportOptions& options,
                           const ExportSink& sink);

}  // namespace billhour

#endif  // BILLHOUR_TRANSFER_EXPORTER_H_
