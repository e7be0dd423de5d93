// Display pictures: fixed-width formats that turn a value into text and such
// text back into a value.
//
// A numeric or date picture is a template of W positions: digit positions
// ('#'), the decimal point ('.'), literals ('/' in the date), a group
// separator (',', shown only with a digit to its left) and a currency sign
// ('$') that floats to just left of the first printed digit. The program's
// pictures:
//
//   date    ##/##/##   8   month without leading zero, day and year 2 digits
//   amount  $####.##   8
//   total   $#,###.##  9
//   hours   ##.#       4
//   rate    $##.##     6
//   zip     #####      5   digit positions left of the number show '0'
//   text    n positions, the string cut or blank-padded to n
//
// Invariants: a formatted text is exactly W characters; a number with more
// integer digits than its picture has (after rounding) shows W asterisks; no
// picture shows a sign, so a negative value prints like its absolute value;
// zero prints as the picture's zero (never as blanks), and an invalid day
// number as `  /  /  `. Numbers round half away from zero on their decimal
// digits as written with 15 significant digits, so 9999.995 (held in binary
// as 9999.99499...) rounds up like the decimal it stands for.
#ifndef BILLHOUR_SHELL_PICTURE_H_
#define BILLHOUR_SHELL_PICTURE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace billhour {

enum class PictureKind { kText, kDate, kAmount, kTotal, kHours, kRate, kZip };

struct Picture {
  PictureKind kind = PictureKind::kText;
  int width = 0;

  constexpr bool operator==(const Picture&) const = default;
};

inline constexpr Picture kDatePicture{PictureKind::kDate, 8};
inline constexpr Picture kAmountPicture{PictureKind::kAmount, 8};
inline constexpr Picture kTotalPicture{PictureKind::kTotal, 9};
inline constexpr Picture kHoursPicture{PictureKind::kHours, 4};
inline constexpr Picture kRatePicture{PictureKind::kRate, 6};
inline constexpr Picture kZipPicture{PictureKind::kZip, 5};
constexpr Picture TextPicture(int width) {
  return Picture{PictureKind::kText, width};
}
// The picture of a kind; for kText a width must be given (TextPicture).
Picture PictureOf(PictureKind kind);

// Template of a numeric or date kind ("$#,###.##"); empty for kText.
std::string_view TemplateOf(PictureKind kind);
bool IsNumeric(PictureKind kind);  // amount, total, hours, rate, zip
int IntegerDigitsOf(PictureKind kind);  // digit positions before the point
int PlacesOf(PictureKind kind);         // decimal places (0 for zip)

// The date picture: 8 characters; `  /  /  ` unless day is a valid day
// number (4..109211).
std::string FormatDate(int32_t day);

// The numeric pictures (kind amount, total, hours, rate or zip). A value
// that is not finite shows as asterisks.
std::string FormatNumber(PictureKind kind, double value);
// The same for an exact decimal held as `scaled` / 10^places (for example
// Decimal::scaled() with its kPlaces); extra places round half away from
// zero.
std::string FormatScaled(PictureKind kind, int64_t scaled, int places);

// The text picture: the first `width` characters of s, blank-padded.
std::string FormatText(std::string_view s, int width);

// Formats through any picture but text: a date picture takes the value as
// a day number; a text picture gives `width` blanks.
std::string Format(const Picture& picture, double value);

// Numeric read back: walks the picture's positions from the left; in a
// digit position a digit is taken and a blank counts as 0; the point
// position gives the decimal point; '-' or '(' in a digit or comma position
// makes the value negative; anything else ('$', ',', '*', other characters)
// is ignored, so a field of asterisks reads 0.
double ReadNumber(PictureKind kind, std::string_view text);
// The same, exactly: the value scaled by 10^PlacesOf(kind).
int64_t ReadScaled(PictureKind kind, std::string_view text);

// Date read back: the groups of digits are month, day, year (a missing
// group is 0); a year below 100 means 1900 plus it; a date that does not
// exist gives 0.
int32_t ReadDate(std::string_view text);

// The text an entry field shows when it becomes active: the value through
// the picture, but with the currency sign at the field's left end (the rate
// 2.5 shows `$ 2.50`), and the picture's zero when the value would show as
// asterisks. A date picture takes the value as a day number.
std::string EditingText(const Picture& picture, double value);
std::string EditingTextScaled(const Picture& picture, int64_t scaled,
                              int places);

// The amount of an activity entry from hours x rate computed in double: the
// product is written as decimal text with 14 significant digits and kept to
// two places, a dropped half rounding away from zero (so 1.5 x 10.25 =
// 15.38 and a product held as 3.4499999999999997 counts as 3.45). Returns
// the amount in hundredths; fitting it into the amount field is the
// caller's business.
int64_t AmountFromProduct(double product);

}  // namespace billhour

#endif  // BILLHOUR_SHELL_PICTURE_H_
