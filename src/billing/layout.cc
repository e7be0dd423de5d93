/*
 * Formatting helpers shared by the statement and the summary. Numbers are built from scaled
 * integers with comma groups, dates become paper or ISO text, and ISO week codes come from a
 * day-count calculation. A client record becomes an address block. UTF-8 text is measured, padded,
 * cut and wrapped by code points rather than bytes. Columns, BytesOf, Pad, Cut and Wrap all count
 * a column as one lead byte plus its continuation bytes, so widths stay consistent across them.
 */
#include "billing/layout.h"

#include <cstdio>

#include "transfer/fields.h"

namespace billhour {
namespace {

// Days from 1970-01-01 of a civil date, for any year (the ISO week of the
// last days of 2099 lies in a year the day numbers do not reach).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, so the leap day is the last day of a year. Subtracting 719468 makes
  // 1970-01-01 day 0. Trace for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and
  // 4*146097+135080-719468 = 0.
  y -= m <= 2;
  // Rounds toward minus infinity for negative years, so every era spans exactly 400 years of
  // 146097 days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year counted from 1 March. For 1 January, (153*10+2)/5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Byte length of the first `columns` code points of s.
size_t BytesOf(std::string_view s, size_t columns) {
  // Stops early at the end of the text, so a short text gives its full length. "été" with 2
  // columns gives 3 bytes.
  size_t i = 0;
  while (i < s.size() && columns > 0) {
    ++i;
    while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
    --columns;
  }
  return i;
}

}  // namespace

std::string Grouped(int64_t scaled, int places) {
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude does not fit in
  // int64_t.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(scaled)
                        : static_cast<uint64_t>(scaled);
  uint64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  std::string frac;
  if (places > 0) {
    frac = std::to_string(v % scale);
    // Left-pads the fraction with zeros: scaled 5 with 2 places gives "5", then "05", then ".05".
    frac.insert(0, static_cast<size_t>(places) - frac.size(), '0');
    frac.insert(0, 1, '.');
  }
  // With 0 places the scale is 1 and the fraction is empty, so no decimal point appears.
  std::string out = GroupedCount(v / scale) + frac;
  return negative ? "-" + out : out;
}

std::string GroupedCount(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the digits still to come are a multiple of three: "1234"
    // gets one before index 1.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string PaperDate(int32_t day) {
  if (!IsValidDay(day)) return "";
  const CivilDate d = CivilFromDay(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.month, d.day, d.year);
  return buf;
}

std::string IsoDate(int32_t day) {
  std::string out;
  AppendDate(day, /*iso=*/true, &out);
  return out;
}

int IsoWeekCode(int32_t day) {
  const CivilDate c = CivilFromDay(day);
  const int64_t days = DaysFromCivil(c.year, c.month, c.day);
  // 1970-01-01 was a Thursday: Monday = 0.
  const int monday_based = static_cast<int>(((days + 3) % 7 + 7) % 7);
  // The Thursday of the same Monday-to-Sunday week fixes the week's year under the ISO rule.
  const int64_t thursday = days - monday_based + 3;
  // The year of that Thursday is the week's year.
  int year = c.year;
  // That Thursday can fall in the calendar year before or after. For 2027-01-01, a Friday, it is
  // 2026-12-31, which gives 2026.
  if (thursday < DaysFromCivil(year, 1, 1)) --year;
  if (thursday >= DaysFromCivil(year + 1, 1, 1)) ++year;
  // Whole weeks from 1 January of the week's year to the Thursday, plus one.
  const int week =
      static_cast<int>((thursday - DaysFromCivil(year, 1, 1)) / 7) + 1;
  return year * 100 + week;
}

std::string IsoWeekLabel(int code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-W%02d", code / 100, code % 100);
  return buf;
}

std::string PeriodText(bool has_from, int32_t from, bool has_to, int32_t to) {
  if (has_from && has_to) return PaperDate(from) + " to " + PaperDate(to);
  if (has_from) return "from " + PaperDate(from);
  if (has_to) return "up to " + PaperDate(to);
  return "all dates";
}

std::string StoredUtf8(std::string_view stored) {
  std::string out;
  AppendStoredText(stored, &out);
  return out;
}

std::string ZipText(int32_t zip) {
  if (zip == 0) return "";
  char buf[16];
  // Zips from 1 to 99999 are padded to five digits, so 501 becomes "00501". Other values are
  // printed as plain integers.
  if (zip > 0 && zip <= 99999) {
    std::snprintf(buf, sizeof buf, "%05d", static_cast<int>(zip));
  } else {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(zip));
  }
  return buf;
}

std::vector<std::string> AddressLines(const ClientRecord& c) {
  std::vector<std::string> lines;
  std::string name = StoredUtf8(c.name.view());
  // The id stands in for a blank name, so the block always has a first line.
  lines.push_back(name.empty() ? StoredUtf8(c.id.view()) : name);
  const std::string street = StoredUtf8(c.address.view());
  if (!street.empty()) lines.push_back(street);
  std::string place = StoredUtf8(c.city.view());
  const std::string state = StoredUtf8(c.state.view());
  const std::string zip = ZipText(c.zip);
  std::string state_zip = state;
  // Separators are added only between non-empty parts: "Springfield, MA 00501", "Springfield,
  // 00501" or just "MA".
  if (!zip.empty()) state_zip += (state_zip.empty() ? "" : " ") + zip;
  if (!state_zip.empty()) place += (place.empty() ? "" : ", ") + state_zip;
  if (!place.empty()) lines.push_back(place);
  return lines;
}

size_t Columns(std::string_view utf8) {
  size_t n = 0;
  for (char ch : utf8)
    if (!IsContinuation(static_cast<unsigned char>(ch))) ++n;
  return n;
}

std::string Pad(std::string_view s, size_t width, bool left) {
  const size_t n = Columns(s);
  // Text that is already wide enough is returned as is, never shortened.
  if (n >= width) return std::string(s);
  const std::string blanks(width - n, ' ');
  return left ? std::string(s) + blanks : blanks + std::string(s);
}

std::string Cut(std::string_view s, size_t width) {
  return std::string(s.substr(0, BytesOf(s, width)));
}

std::vector<std::string> Wrap(std::string_view s, size_t width) {
  std::vector<std::string> lines;
  // A zero width is treated as 1 so that every pass consumes at least one column.
  if (width == 0) width = 1;
  while (Columns(s) > width) {
    const size_t limit = BytesOf(s, width);
    // The last blank within the width (or just after it) breaks the line.
    size_t cut = std::string_view::npos;
    // Scans down from index limit, which includes the blank just past the width. For "one two
    // three four" at width 9, s[7] is the blank found, giving "one two".
    for (size_t i = limit + 1; i-- > 0;)
      if (i < s.size() && s[i] == ' ') {
        cut = i;
        break;
      }
    // With no blank, or a blank only at index 0, the line is cut hard at the width: "abcdefghijkl
    // mn" at width 5 gives "abcde".
    if (cut == std::string_view::npos || cut == 0) {
      lines.emplace_back(s.substr(0, limit));
      s.remove_prefix(limit);
    } else {
      std::string_view line = s.substr(0, cut);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      lines.emplace_back(line);
      s.remove_prefix(cut);
    }
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  }
  if (!s.empty() || lines.empty()) lines.emplace_back(s);
  return lines;
}

}  // namespace billhour
