// The four list screens, each a table engine run with its own parameters.
//
//   MO_LOG       the home screen: this month's activity entries (any year),
//                month-to-date total; F2 ABOUT, F3 MENU, F4 PRN_MONTH.
//   SHOW_DATES   entries of all clients from MEM:FROM_DATE to MEM:TO_DATE
//                (both included), range total; F4 PRN_DATES.
//   SHOW_CLIENT  entries of one client (MEM:CLIENT_ID) in that range, total;
//                F4 PRN_CLIENT, F1 LU_ID (keeping the client file).
//   LU_ID        the client list in id order; with MEM:REQUEST = 4 a pick
//                returns MEM:REQUEST = 0 and the client in the CLI buffer.
//
// The activity browses add, change and delete through UD_LOG, the client
// list through ADD_CLIENT. Every procedure keeps its own state between
// calls (the engine's row buffer, pending total mark); the ranges and the
// client id live in the MEM:* work variables so that the reports print the
// same selection.
#ifndef BILLHOUR_BROWSE_BROWSES_H_
#define BILLHOUR_BROWSE_BROWSES_H_

#include <string>

#include "data/records.h"
#include "shell/context.h"

namespace billhour {

// Registers "MO_LOG", "LU_ID", "SHOW_DATES" and "SHOW_CLIENT".
void RegisterBrowses(Context& ctx);

// An activity row as the three activity browses paint it over the table
// width (columns 3 to 78): date from column 4, client id from 13, hours
// from 18, the first 45 characters of the activity from 23, the amount from
// 70.
std::string ActivityRowText(const LogRecord& r);

}  // namespace billhour

#endif  // BILLHOUR_BROWSE_BROWSES_H_
