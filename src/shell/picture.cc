/*
 * Formats numbers and dates into fixed-width text by picture templates and reads typed text back.
 * A template marks digit positions with '#' and may hold a leading '$', a ',' and a '.'.
 * Formatting rounds the magnitude to the picture's places and fills the '#' positions from the
 * right. The whole template becomes '*' when the integer part needs more digits than it has, and
 * no sign is ever shown. Editing text turns asterisks into zero and moves '$' to the left end;
 * ReadScaled reads text position by position against the template.
 */
#include "shell/picture.h"

#include <algorithm>
#include <cmath>

#include "data/values.h"

namespace billhour {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Asterisks(PictureKind kind) {
  return std::string(TemplateOf(kind).size(), '*');
}

// Formats a magnitude already rounded to the picture's places.
std::string FormatMagnitude(PictureKind kind, uint64_t magnitude) {
  const std::string_view tmpl = TemplateOf(kind);
  const int places = PlacesOf(kind);
  // Example for kTotal, magnitude 512 (5.12): integer part 5 and digits "512" go into positions 8,
  // 7 and 5. The comma at 2 is blanked and '$' lands at 4, giving "    $5.12"; 123456 gives
  // "$1,234.56".
  const uint64_t scale = static_cast<uint64_t>(Pow10(places));
  const uint64_t integer_part = magnitude / scale;

  std::string digits =
      integer_part == 0 ? std::string() : std::to_string(integer_part);
  if (static_cast<int>(digits.size()) > IntegerDigitsOf(kind))
    return Asterisks(kind);
  // A value below 1 still shows the digit 0 left of the point.
  if (digits.empty()) digits.push_back('0');
  std::string fraction = std::to_string(magnitude % scale);
  if (places > 0) {
    // Pads the fraction to `places` digits: magnitude 5 at two places gives "005", shown as "
    // $0.05". With 0 places the fraction is not appended.
    digits += std::string(places - fraction.size(), '0') + fraction;
  }

  std::string out(tmpl);
  for (char& c : out)
    if (c == '#') c = ' ';
  // Digits from the right into the digit positions, skipping the others.
  int leftmost = -1;
  int next = static_cast<int>(digits.size()) - 1;
  for (int i = static_cast<int>(out.size()) - 1; i >= 0 && next >= 0; --i) {
    if (tmpl[i] != '#') continue;
    out[i] = digits[next--];
    leftmost = i;
  }
  for (int i = 0; i < leftmost; ++i) {
    // Zip codes keep their leading zeros: 1234 shows as "01234".
    if (kind == PictureKind::kZip && tmpl[i] == '#') out[i] = '0';
    // A separator with no digit to its left is not shown.
    if (tmpl[i] == ',') out[i] = ' ';
  }
  if (tmpl.front() == '$') {
    for (int i = 0; i < leftmost; ++i) out[i] = ' ';
    // leftmost is at least 1 here: position 0 holds the '$', and digits always has a digit.
    out[leftmost - 1] = '$';
  }
  return out;
}

uint64_t Magnitude(int64_t v) {
  // Negating in unsigned arithmetic is defined even for INT64_MIN, which gives 2^63.
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// Moves a floating currency sign to the field's left end.
std::string CurrencyAtLeft(PictureKind kind, std::string s) {
  if (TemplateOf(kind).front() != '$') return s;
  std::replace(s.begin(), s.end(), '$', ' ');
  // "    $5.12" becomes "$    5.12".
  s[0] = '$';
  return s;
}

bool AllAsterisks(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '*'; });
}

}  // namespace

Picture PictureOf(PictureKind kind) {
  switch (kind) {
    case PictureKind::kDate: return kDatePicture;
    case PictureKind::kAmount: return kAmountPicture;
    case PictureKind::kTotal: return kTotalPicture;
    case PictureKind::kHours: return kHoursPicture;
    case PictureKind::kRate: return kRatePicture;
    case PictureKind::kZip: return kZipPicture;
    case PictureKind::kText: break;
  }
  return TextPicture(0);
}

std::string_view TemplateOf(PictureKind kind) {
  switch (kind) {
    case PictureKind::kDate: return "##/##/##";
    case PictureKind::kAmount: return "$####.##";
    case PictureKind::kTotal: return "$#,###.##";
    case PictureKind::kHours: return "##.#";
    case PictureKind::kRate: return "$##.##";
    case PictureKind::kZip: return "#####";
    case PictureKind::kText: break;
  }
  return "";
}

bool IsNumeric(PictureKind kind) {
  return kind != PictureKind::kText && kind != PictureKind::kDate;
}

int IntegerDigitsOf(PictureKind kind) {
  switch (kind) {
    case PictureKind::kAmount:
    case PictureKind::kTotal: return 4;
    case PictureKind::kHours:
    case PictureKind::kRate: return 2;
    case PictureKind::kZip: return 5;
    default: return 0;
  }
}

int PlacesOf(PictureKind kind) {
  switch (kind) {
    case PictureKind::kAmount:
    case PictureKind::kTotal:
    case PictureKind::kRate: return 2;
    case PictureKind::kHours: return 1;
    default: return 0;
  }
}

std::string FormatDate(int32_t day) {
  std::string out = "  /  /  ";
  if (!IsValidDay(day)) return out;
  const CivilDate c = CivilFromDay(day);
  // For month 3, day 7, year 1994, n is 30794, giving " 3/07/94": the month has no leading zero,
  // while day and year keep theirs.
  const int n = c.month * 10000 + c.day * 100 + c.year % 100;
  const std::string digits = std::to_string(n);
  int next = static_cast<int>(digits.size()) - 1;
  for (int i = 7; i >= 0 && next >= 0; --i)
    if (out[i] != '/') out[i] = digits[next--];
  return out;
}

std::string FormatNumber(PictureKind kind, double value) {
  if (!IsNumeric(kind)) return std::string();
  if (!std::isfinite(value)) return Asterisks(kind);
  return FormatMagnitude(kind, Magnitude(RoundToScaled(value, PlacesOf(kind))));
}

std::string FormatScaled(PictureKind kind, int64_t scaled, int places) {
  if (!IsNumeric(kind)) return std::string();
  uint64_t m = Magnitude(scaled);
  const int target = PlacesOf(kind);
  if (places > target) {
    const int dropped = places - target;
    // Dropping more than 18 digits formats as zero.
    if (dropped > 18) return FormatMagnitude(kind, 0);
    const uint64_t div = static_cast<uint64_t>(Pow10(dropped));
    const uint64_t rest = m % div;
    m /= div;
    // Rounds half up on the magnitude. Scaled 12345 at 3 places for kAmount drops one digit with
    // rest 5, so 1234 becomes 1235, shown "  $12.35".
    if (rest >= div / 2) ++m;  // first dropped digit 5 or more
  } else if (places < target) {
    const uint64_t mul = static_cast<uint64_t>(Pow10(target - places));
    // Far beyond any picture's digits: asterisks without overflowing.
    if (m > static_cast<uint64_t>(Pow10(15))) return Asterisks(kind);
    m *= mul;
  }
  return FormatMagnitude(kind, m);
}

std::string FormatText(std::string_view s, int width) {
  if (width <= 0) return std::string();
  std::string out(s.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string Format(const Picture& picture, double value) {
  switch (picture.kind) {
    // A text picture formats no number; the value is ignored and the field is blank.
    case PictureKind::kText: return FormatText("", picture.width);
    case PictureKind::kDate:
      return FormatDate(std::isfinite(value) && std::fabs(value) < 1e9
                            ? static_cast<int32_t>(value)
                            : 0);
    default: return FormatNumber(picture.kind, value);
  }
}

int64_t ReadScaled(PictureKind kind, std::string_view text) {
  const std::string_view tmpl = TemplateOf(kind);
  const int places = PlacesOf(kind);
  // Characters pair with template positions by index; text beyond the template is ignored.
  const size_t n = std::min(tmpl.size(), text.size());
  bool negative = false;
  bool after_point = false;
  int64_t integer_part = 0;
  int64_t fraction = 0;
  int fraction_digits = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    switch (tmpl[i]) {
      case '#': {
        int d;
        if (IsDigit(c)) {
          d = c - '0';
        } else if (c == ' ') {
          d = 0;
        } else {
          // '-' or '(' in a digit or comma position makes the value negative; any other character
          // is skipped.
          if (c == '-' || c == '(') negative = true;
          break;
        }
        if (after_point) {
          // Fraction digits beyond the picture's places are ignored.
          if (fraction_digits < places) {
            fraction = fraction * 10 + d;
            ++fraction_digits;
          }
        } else {
          integer_part = integer_part * 10 + d;
        }
        break;
      }
      // The template decides where the point is. "  $12.35" read as kAmount gives integer 12 and
      // fraction 35, so 1235.
      case '.': after_point = true; break;
      case ',':
        if (c == '-' || c == '(') negative = true;
        break;
      default: break;
    }
  }
  // Missing fraction digits count as zeros: "1" in the first of two places means 10.
  for (; fraction_digits < places; ++fraction_digits) fraction *= 10;
  const int64_t v = integer_part * Pow10(places) + fraction;
  return negative ? -v : v;
}

double ReadNumber(PictureKind kind, std::string_view text) {
  return static_cast<double>(ReadScaled(kind, text)) /
         static_cast<double>(Pow10(PlacesOf(kind)));
}

int32_t ReadDate(std::string_view text) {
  int groups[3] = {0, 0, 0};
  int count = 0;
  bool in_group = false;
  for (char c : text) {
    if (!IsDigit(c)) {
      in_group = false;
      continue;
    }
    if (!in_group) {
      if (count == 3) break;
      in_group = true;
      ++count;
    }
    int& g = groups[count - 1];
    // Clamping keeps a long digit run from overflowing int.
    g = std::min(g * 10 + (c - '0'), 1000000);
  }
  // The groups are month, day, year, the order FormatDate writes. A missing group stays 0, and a
  // fourth group ends the scan.
  return DayFromCivil(groups[2], groups[0], groups[1]);
}

std::string EditingText(const Picture& picture, double value) {
  if (picture.kind == PictureKind::kText || picture.kind == PictureKind::kDate)
    return Format(picture, value);
  std::string s = FormatNumber(picture.kind, value);
  // A value too wide for the picture edits as zero rather than asterisks.
  if (AllAsterisks(s)) s = FormatNumber(picture.kind, 0);
  return CurrencyAtLeft(picture.kind, std::move(s));
}

std::string EditingTextScaled(const Picture& picture, int64_t scaled,
                              int places) {
  if (picture.kind == PictureKind::kText) return Format(picture, 0);
  if (picture.kind == PictureKind::kDate)
    return FormatDate(static_cast<int32_t>(scaled));
  std::string s = FormatScaled(picture.kind, scaled, places);
  if (AllAsterisks(s)) s = FormatNumber(picture.kind, 0);
  return CurrencyAtLeft(picture.kind, std::move(s));
}

int64_t AmountFromProduct(double product) {
  // Rounds to two places, those of the amount picture.
  return RoundToScaled(product, 2, 14);
}

}  // namespace billhour
