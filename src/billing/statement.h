// A statement: one client's entries over a period, as a document that can
// be sent.
//
// Its head holds the consultant's block (consultant.h), the word STATEMENT
// with the number and date given, the client's name and address block and
// the period; then one line per entry in date order (date, hours, activity,
// amount as stored on the entry) and the totals of hours and amount. The
// entries are those `export entries --client ID --from D --to D` writes.
//
// Formats: text (UTF-8 lines of at most 80 columns; an activity too long
// for its column goes on in the lines below), CSV (a header row, one row
// per entry, then a row whose date column says Total), JSON (one object
// with the head, the entries and the totals) and a page image for the
// PDF printer (print/).
#ifndef BILLHOUR_BILLING_STATEMENT_H_
#define BILLHOUR_BILLING_STATEMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "billing/consultant.h"
#include "data/clock.h"
#include "data/storage.h"
#include "data/selection.h"

namespace billhour {

struct StatementLine {
  int32_t date = 0;
  int64_t hours = 0;   // tenths
  int64_t amount = 0;  // cents
  std::string activity;  // UTF-8, no trailing blanks
};

struct Statement {
  Consultant consultant;
  ClientRecord client;
  std::string number;  // may be empty
  int32_t date = 0;    // the statement's date
  EntrySelection selection;
  std::vector<StatementLine> lines;
  int64_t total_hours = 0;
  int64_t total_amount = 0;
};

// Reads the entries of `statement->selection` (client set) from `log` in
// date order into the lines and totals. Seeks to the first date of the
// period, so a month costs its own entries, not the file.
void CollectStatement(LogFile& log, Clock& clock, Statement* statement);

// The statement as text lines (UTF-8, no line ends) of at most `width`
// columns, where the values leave room for the activity.
struct StatementText {
  std::vector<std::string> head;      // consultant ... period, then a blank
  std::vector<std::string> columns;   // the column titles and rule
  std::vector<std::string> body;      // the entries' lines
  std::vector<size_t> entry_starts;   // index in body where an entry begins
  std::vector<std::string> totals;    // rule and totals
};
StatementText LayOutStatement(const Statement& s, size_t width = 80);

std::string StatementAsText(const Statement& s);
std::string StatementAsCsv(const Statement& s);
std::string StatementAsJson(const Statement& s);

// The statement cut into pages of `page_lines` lines each (top and bottom
// margins included), every page after the first headed by the statement's
// number, client and page and by the column titles. Each page is a list of
// UTF-8 lines.
std::vector<std::vector<std::string>> PaginateStatement(const Statement& s,
                                                        int page_lines,
                                                        size_t width);

}  // namespace billhour

#endif  // BILLHOUR_BILLING_STATEMENT_H_
