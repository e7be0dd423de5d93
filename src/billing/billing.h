// The `statement` and `summary` commands: what a consultant bills from.
//
//   billhour statement --client ID [--from D] [--to D] [--number TEXT]
//                      [--date D] [--format txt|csv|json|pdf] [--out FILE]
//                      [--paper letter|a4]
//   billhour summary [--by client|month|week|day|client,month] [--from D]
//                    [--to D] [--client ID] [--format table|csv|json]
//                    [--chart FILE.svg|FILE.png|FILE.pdf]
//
// Dates and client ids are read as `export` reads them and select the same
// entries. Both only read: they open the files as `export` does, beside a
// running program and without its lock, and write nothing in the data
// folder. A damaged record stops them before any output. Output goes to
// standard output, or with --out to that file (replaced whole); a PDF is
// not written to a terminal.
//
// Exit codes: 0 done; 1 an unknown client, no BillHour files, or a chart
// with more bars than it can draw; 2 usage error; 3 an I/O fault or a
// damaged record.
#ifndef BILLHOUR_BILLING_BILLING_H_
#define BILLHOUR_BILLING_BILLING_H_

#include <string>
#include <vector>

#include "transfer/transfer.h"

namespace billhour {

// Lines for `billhour --help`.
inline constexpr char kBillingUsage[] =
    "Statements and summaries (read only):\n"
    "  billhour statement --client ID [--from D] [--to D] [--number TEXT]\n"
    "                     [--date D] [--format txt|csv|json|pdf]\n"
    "                     [--out FILE] [--paper letter|a4]\n"
    "      One client's entries in date order (date, hours, activity,\n"
    "      amount) with the totals, headed by your name and address (from\n"
    "      BILLHOUR.CFG in the data folder), the client's address and the\n"
    "      statement's number and date (default today). Text by default;\n"
    "      PDF needs --out FILE or a redirection; its paper is --paper,\n"
    "      else PAPERSIZE or /etc/papersize, else letter.\n"
    "  billhour summary [--by client|month|week|day|client,month]\n"
    "                   [--from D] [--to D] [--client ID]\n"
    "                   [--format table|csv|json] [--chart FILE]\n"
    "      Hours, entries and amount per group with a total row; the table\n"
    "      draws a bar per row. Weeks are ISO weeks (Monday to Sunday).\n"
    "      --chart writes the bars as an SVG, PNG or PDF file (by its\n"
    "      extension).\n"
    "  Dates D are MM/DD/YY (19yy), MM/DD/YYYY or YYYY-MM-DD; no --from or\n"
    "  --to means every entry, as for export.\n";

// `billhour statement ...` / `billhour summary ...`: the words after the
// program name. Returns the exit code.
int RunBilling(const std::vector<std::string>& args,
               const TransferEnvironment& env);

// The same with the real files, clock and standard streams; `dir` is the
// data folder. Installs the handlers of a command.
int RunBillingCommand(const std::vector<std::string>& args,
                      const std::string& dir);

}  // namespace billhour

#endif  // BILLHOUR_BILLING_BILLING_H_
