// The three printed reports and their registration by name.
//
// PRN_MONTH   the entries whose month number is today's (any year), grouped
//             by client, with client totals and a grand total; title
//             "Activity log for this month to" and today's date.
// PRN_DATES   the entries with MEM:FROM_DATE <= LOG:DATE <= MEM:TO_DATE,
//             grouped by client, with client totals and a grand total.
// PRN_CLIENT  the entries of that range whose LOG:ID equals MEM:CLIENT_ID,
//             with one report total; the header names the client.
//
// Each reads LOG.DAT once in key order, prints as it goes (report_engine.h)
// and leaves the caller's LOG record in the buffer. The CLIENT buffer is
// left holding the client of the last entry the run read (cleared when
// that client is not on file).
#ifndef BILLHOUR_REPORTS_REPORTS_H_
#define BILLHOUR_REPORTS_REPORTS_H_

#include "reports/print_block.h"
#include "shell/context.h"

namespace billhour {

void PRN_MONTH(Context& ctx);
void PRN_DATES(Context& ctx);
void PRN_CLIENT(Context& ctx);

// Registers the three under their names for ctx.Call.
void RegisterReports(Context& ctx);

// Page header sizes, fixed by the layouts.
constexpr size_t kMonthHeaderSize = 125;
constexpr size_t kDatesHeaderSize = 140;
constexpr size_t kClientHeaderSize = 161;
constexpr size_t kReportTotalBlockSize = 166;

}  // namespace billhour

#endif  // BILLHOUR_REPORTS_REPORTS_H_
