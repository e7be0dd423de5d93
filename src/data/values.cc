#include "data/values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace billhour {
namespace {

// Days from 1 Mar 0000 (proleptic Gregorian) for a civil date; the classic
// era-based conversion.
constexpr int64_t DaysFromCivilEpoch(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Constant-initialised, so day numbers are right even in other files'
// static initialisers.
constexpr int64_t kEpoch = DaysFromCivilEpoch(1800, 12, 28);

}  // namespace

bool IsValidDay(int32_t day) {
  return day >= kFirstValidDay && day <= kLastValidDay;
}

int32_t DayFromCivil(int year, int month, int day) {
  if (year >= 0 && year < 100) year += 1900;
  if (year < 1801 || year > 2099) return 0;
  if (month < 1 || month > 12) return 0;
  if (day < 1 || day > DaysInMonth(year, month)) return 0;
  return static_cast<int32_t>(DaysFromCivilEpoch(year, month, day) - kEpoch);
}

CivilDate CivilFromDay(int32_t day) {
  int64_t z = day + kEpoch;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  CivilDate c;
  c.year = static_cast<int>(y + (m <= 2));
  c.month = static_cast<int>(m);
  c.day = static_cast<int>(d);
  return c;
}

int MonthOf(int32_t day) {
  // The month filters ask for every record they read: a table of the month
  // of every valid day number (110 KB) makes that a single load.
  struct MonthTable {
    uint8_t month[kLastValidDay + 1];
    MonthTable() {
      for (int32_t d = 0; d <= kLastValidDay; ++d)
        month[d] = IsValidDay(d) ? static_cast<uint8_t>(CivilFromDay(d).month) : 0;
    }
  };
  static const MonthTable table;
  return day >= 0 && day <= kLastValidDay ? table.month[day] : 0;
}

int64_t RoundToScaled(double v, int places, int significant_digits) {
  if (!std::isfinite(v)) return 0;
  // Write the value with the given significant digits, then round the
  // decimal digits themselves so that what is rounded is what one reads.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", significant_digits - 1, std::fabs(v));
  // buf: d.ddddde[+-]xx
  const char* e = std::strchr(buf, 'e');
  int exp10 = std::atoi(e + 1);
  std::string digits;
  for (const char* p = buf; p < e; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  // value = 0.digits * 10^(exp10 + 1)
  int point = exp10 + 1;  // digits before the decimal point
  int keep = point + places;  // digits kept
  if (keep < 0) return 0;
  int64_t scaled = 0;
  for (int i = 0; i < keep; ++i) {
    int dg = i < static_cast<int>(digits.size()) ? digits[i] - '0' : 0;
    if (scaled > (INT64_MAX - 9) / 10) return v < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
    scaled = scaled * 10 + dg;
  }
  if (keep < static_cast<int>(digits.size()) && digits[keep] >= '5') ++scaled;
  return v < 0 ? -scaled : scaled;
}

int CentreOffset(int width, int length) { return length >= width ? 0 : (width - length + 1) / 2; }

std::string Centred(std::string_view text, int width) {
  if (width <= 0) return std::string();
  text = text.substr(0, static_cast<size_t>(width));
  std::string out(static_cast<size_t>(CentreOffset(width, static_cast<int>(text.size()))), ' ');
  out.append(text);
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

}  // namespace billhour
