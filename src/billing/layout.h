// Pieces of text that the statement and the summary share.
//
// Numbers are written exactly from their scaled integers with a comma
// between thousands ("12,345.60"), a minus sign when negative, and as many
// digits as they need: a total never turns into asterisks. Dates on paper
// are MM/DD/YYYY (the full year, since the log holds dates of two
// centuries); in CSV and JSON they are YYYY-MM-DD. Widths count characters
// (UTF-8 code points): every glyph the log can hold is one column wide.
#ifndef BILLHOUR_BILLING_LAYOUT_H_
#define BILLHOUR_BILLING_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

namespace billhour {

// "-1,234.5" for scaled -12345 with 1 place.
std::string Grouped(int64_t scaled, int places);
// "1,234" for 1234.
std::string GroupedCount(uint64_t n);

// "01/05/2026"; empty for a day number that is no date.
std::string PaperDate(int32_t day);
// "2026-01-05"; empty for a day number that is no date.
std::string IsoDate(int32_t day);

// The ISO 8601 week of a valid day: weeks run Monday to Sunday, and week 1
// of a year is the one holding its first Thursday (so 1 Jan 2027 is in
// week 53 of 2026). Coded as year * 100 + week.
int IsoWeekCode(int32_t day);
// "2026-W02" for 202602.
std::string IsoWeekLabel(int code);

// The selected period in words: "01/01/2026 to 01/31/2026", "from
// 01/01/2026", "up to 01/31/2026" or "all dates".
std::string PeriodText(bool has_from, int32_t from, bool has_to, int32_t to);

// A stored (code page 437) text as UTF-8 without its trailing blanks.
std::string StoredUtf8(std::string_view stored);

// A client's address block: name (the id when the name is blank), street,
// "City, ST 12345"; lines that would be empty are left out.
std::vector<std::string> AddressLines(const ClientRecord& c);
// The zip as the client form shows it (five digits); empty for 0.
std::string ZipText(int32_t zip);

// Characters (code points) in a UTF-8 text.
size_t Columns(std::string_view utf8);
// `s` padded with blanks to `width` columns, on the right (left = true) or
// on the left.
std::string Pad(std::string_view s, size_t width, bool left);
// The first `width` columns of `s`.
std::string Cut(std::string_view s, size_t width);
// Splits `s` into lines of at most `width` columns, at blanks where it can.
// An empty text gives one empty line.
std::vector<std::string> Wrap(std::string_view s, size_t width);

}  // namespace billhour

#endif  // BILLHOUR_BILLING_LAYOUT_H_
