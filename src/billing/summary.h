// A summary: hours, number of entries and amount per group of entries,
// with a total row.
//
// Groups: per client (id order; entries with no client id form the group
// "(none)"), per month, per ISO week (Monday to Sunday, weeks of the ISO
// year: "2026-W01"), per day, or per client and month. Time groups come in
// date order; entries without a date form the group "(no date)", first.
// The entries are those `export entries` selects with the same options.
//
// Formats: a table for the terminal (UTF-8) with a bar per row as long as
// the row's share of the largest amount (hours when no amount is above 0),
// drawn in eighths of a column with the Unicode block characters; CSV (a
// header row, a row per group, then a row whose first column says Total);
// JSON (one object with the groups and the total).
#ifndef BILLHOUR_BILLING_SUMMARY_H_
#define BILLHOUR_BILLING_SUMMARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "data/clock.h"
#include "data/storage.h"
#include "data/selection.h"

namespace billhour {

enum class Grouping { kClient, kMonth, kWeek, kDay, kClientMonth };

// "client", "month", "week", "day", "client,month".
const char* GroupingName(Grouping g);
// The same in words for titles: "client and month".
std::string GroupingWords(Grouping g);
bool ParseGrouping(std::string_view text, Grouping* g);

struct SummaryGroup {
  Text<4> client;           // upper-cased; for the client groupings
  std::string client_name;  // UTF-8, from the client file
  // Month: year * 100 + month; week: ISO year * 100 + week; day: the day
  // number. 0: no date.
  int32_t period = 0;
  int64_t hours = 0;   // tenths
  uint64_t entries = 0;
  int64_t amount = 0;  // cents
};

struct Summary {
  Grouping by = Grouping::kClient;
  EntrySelection selection;
  std::vector<SummaryGroup> groups;
  SummaryGroup total;
};

// Reads the selected entries once and sums them per group. Client names
// come from `client` (may be null).
void CollectSummary(LogFile& log, ClientFile* client, Clock& clock,
                    Summary* summary);

bool HasClientColumn(Grouping g);
bool HasPeriodColumn(Grouping g);
// The group's period as the table and CSV write it ("2026-01",
// "2026-W02", "2026-01-05", "(no date)").
std::string PeriodLabel(Grouping g, int32_t period);
// The client id as written ("(none)" for no id).
std::string ClientLabel(const SummaryGroup& group);

// The value a bar shows: the amount, or the hours when no group's amount
// is above 0. Sets *amounts to which one.
std::vector<double> BarValues(const Summary& s, bool* amounts);

std::string SummaryAsTable(const Summary& s);
std::string SummaryAsCsv(const Summary& s);
std::string SummaryAsJson(const Summary& s);

// A bar of `value` / `largest` of `width` columns, in eighth blocks; a
// value above 0 shows at least one eighth.
std::string Bar(double value, double largest, int width);

}  // namespace billhour

#endif  // BILLHOUR_BILLING_SUMMARY_H_
