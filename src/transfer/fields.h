// Field values as export writes them and import reads them.
//
// Texts are stored as code page 437 bytes, blank padded; outside they are
// UTF-8 without the padding. Import takes only the characters a user can
// type into a field (printable ASCII and the glyphs of bytes 128..255), so
// an imported text never carries a printer control byte.
//
// Decimals are written exactly from their scaled integers ("15.38", never
// floating-point noise) and read exactly: a number with more decimals than
// the field keeps is refused unless the extra digits are zeros.
//
// Texts in CSV are kept safe for spreadsheets: a text that a spreadsheet
// would take for a formula (it begins with =, +, -, @, a tab or a carriage
// return) is written with a leading apostrophe, which spreadsheets read as
// "this cell is text" and do not show. So that import undoes exactly that,
// a text that begins with one or more apostrophes and then one of those
// characters gets one more apostrophe too, and import takes one apostrophe
// off exactly those texts (apostrophes, then one of the characters). Every
// other text, one starting with an apostrophe included, goes both ways as
// it is, so an export imports back unchanged whatever its texts hold.
//
// Dates are written MM/DD/YY (two-digit month) or, on request, YYYY-MM-DD;
// a day number that is not a valid date is written empty. Import reads
// MM/DD/YY, MM/DD/YYYY and YYYY-MM-DD and stores what the entry form stores
// for the same date typed with a two-digit year (19yy), unless asked to
// keep the century.
#ifndef BILLHOUR_TRANSFER_FIELDS_H_
#define BILLHOUR_TRANSFER_FIELDS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace billhour {

// Appends the stored text without its trailing blanks, as UTF-8.
void AppendStoredText(std::string_view stored, std::string* out);

// The stored (code page 437) form of a UTF-8 text; trailing blanks are
// padding and do not count against `width`. False with a reason when the
// text is not UTF-8, holds a character a field cannot hold, or is longer.
bool TextFromUtf8(std::string_view utf8, size_t width, std::string* stored,
                  std::string* why);

// Appends `text` with the apostrophe that keeps a spreadsheet from reading
// it as a formula, when it needs one.
void AppendGuardedText(std::string_view text, std::string* out);
// `field` without the apostrophe that AppendGuardedText would have added.
std::string_view UnguardText(std::string_view field);

// "-12.50" for scaled -1250 with 2 places.
void AppendScaled(int64_t scaled, int places, std::string* out);

enum class NumberStatus { kOk, kBad, kTooManyPlaces };
// Reads an optionally signed decimal (blanks around it allowed) into
// value x 10^places. An empty text is 0.
NumberStatus ParseScaled(std::string_view text, int places, int64_t* scaled);

// "01/05/91" or "1991-01-05"; empty for a day number that is no date.
void AppendDate(int32_t day, bool iso, std::string* out);

// Reads an import date. Empty is day 0 (no date). False with a reason for a
// text that is no date, or a date the field cannot hold.
bool ParseDate(std::string_view text, bool keep_century, int32_t* day,
               std::string* why);

}  // namespace billhour

#endif  // BILLHOUR_TRANSFER_FIELDS_H_
