/*
 * Converts field values between their stored forms and the text that export writes and import
 * reads: texts between code page 437 bytes and UTF-8, scaled integers to and from exact decimals,
 * day numbers to and from MM/DD/YY or YYYY-MM-DD, and the apostrophe guard for formula-like CSV
 * texts. The unnamed helpers do the character-level scanning. TrimBlanks and ReadDigits feed the
 * number and date parsers, and DecodeUtf8 feeds TextFromUtf8. ApostrophesThenFormula is the one
 * test behind both AppendGuardedText and UnguardText, which keeps the guard and its removal exact
 * inverses. No state is kept between calls.
 */
#include "transfer/fields.h"

#include <cstdio>

#include "data/values.h"
#include "shell/cp437.h"

namespace billhour {
namespace {

// Only spaces and tabs are trimmed; any other byte, such as a CR, stays and later fails the digit
// or number checks.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits at s[*i]; false when there are none or more.
bool ReadDigits(std::string_view s, size_t* i, int min_digits, int max_digits,
                int* value, int* count) {
  // The limit is checked only after the extra digit has been taken, so on failure *i is already
  // past it and the caller gives up on the whole text. Example: "1991" with max 4 gives value 1991
  // and count 4, while "19912" fails at its fifth digit.
  int v = 0, n = 0;
  while (*i < s.size() && IsDigit(s[*i])) {
    v = v * 10 + (s[*i] - '0');
    ++n;
    ++*i;
    if (n > max_digits) return false;
  }
  if (n < min_digits) return false;
  *value = v;
  *count = n;
  return true;
}

// Decodes one UTF-8 sequence at s[*i]; -1 when it is not valid UTF-8.
int32_t DecodeUtf8(std::string_view s, size_t* i) {
  // Callers call this only with *i inside s. Lead bytes 0x80..0xC1 and 0xF5..0xFF return -1 at
  // once, so a two-byte form needs no overlong check. On any failure *i is left where it was.
  const auto b0 = static_cast<unsigned char>(s[*i]);
  int len;
  int32_t cp;
  if (b0 < 0x80) {
    ++*i;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return -1;
  }
  // A sequence cut off by the end of the text is invalid.
  if (*i + len > s.size()) return -1;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[*i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return -1;
  *i += len;
  return cp;
}

bool IsFormulaStart(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' ||
         c == '\r';
}

// Whether `s` is apostrophes (at least `min_apostrophes`) followed by a
// character that starts a formula.
bool ApostrophesThenFormula(std::string_view s, size_t min_apostrophes) {
  // With min_apostrophes 0 a text with no apostrophes qualifies too. Example: "''-" stops at i=2,
  // and s[2] is '-', so it is true.
  size_t i = 0;
  while (i < s.size() && s[i] == '\'') ++i;
  return i >= min_apostrophes && i < s.size() && IsFormulaStart(s[i]);
}

}  // namespace

void AppendGuardedText(std::string_view text, std::string* out) {
  // "'=x" becomes "''=x", but "'90s" is unchanged because a '9' follows its apostrophe.
  if (ApostrophesThenFormula(text, 0)) out->push_back('\'');
  out->append(text);
}

std::string_view UnguardText(std::string_view field) {
  // A minimum of one apostrophe means a plain "-1" is never touched, and "''=x" loses exactly one
  // apostrophe to give "'=x".
  if (ApostrophesThenFormula(field, 1)) field.remove_prefix(1);
  return field;
}

// Only trailing spaces are padding; a trailing tab byte would be converted like any other.
void AppendStoredText(std::string_view stored, std::string* out) {
  size_t n = stored.size();
  while (n > 0 && stored[n - 1] == ' ') --n;
  size_t i = 0;
  while (i < n) {
    // A run of printable ASCII goes across as it is.
    size_t j = i;
    while (j < n && static_cast<unsigned char>(stored[j]) >= 0x20 &&
           static_cast<unsigned char>(stored[j]) < 0x7F)
      ++j;
    out->append(stored.data() + i, j - i);
    // Each byte outside printable ASCII (controls, 0x7F and 0x80..0xFF) is converted on its own,
    // and j++ consumes it.
    if (j < n) out->append(Cp437Utf8(static_cast<unsigned char>(stored[j++])));
    i = j;
  }
}

bool TextFromUtf8(std::string_view utf8, size_t width, std::string* stored,
                  std::string* why) {
  // A failed call can leave a partly filled *stored, so callers must use it only after true.
  stored->clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // Printable ASCII maps to the same byte, so it needs no decoding.
    if (b >= 0x20 && b < 0x7F) {
      stored->push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const int32_t cp = DecodeUtf8(utf8, &i);
    if (cp < 0) {
      *why = "is not UTF-8 text";
      return false;
    }
    // A tab (U+0009) also has no mapping here, which is why it is refused with the
    // control-character message.
    const int byte = UnicodeToCp437(static_cast<char32_t>(cp));
    if (byte < 0) {
      char buf[64];
      if (cp < 0x20 || cp == 0x7F) {
        std::snprintf(buf, sizeof buf,
                      "holds a control character (U+%04X); texts are one "
                      "line",
                      static_cast<unsigned>(cp));
      } else {
        std::snprintf(buf, sizeof buf,
                      "holds a character that cannot be stored (U+%04X)",
                      static_cast<unsigned>(cp));
      }
      *why = buf;
      return false;
    }
    stored->push_back(static_cast<char>(byte));
  }
  // The width check comes after trimming and counts stored bytes, one per character. Example: four
  // two-byte UTF-8 characters followed by three spaces fit a width of 4.
  size_t n = stored->size();
  while (n > 0 && (*stored)[n - 1] == ' ') --n;
  stored->resize(n);
  if (n > width) {
    *why = "is longer than " + std::to_string(width) + " characters";
    return false;
  }
  return true;
}

void AppendScaled(int64_t scaled, int places, std::string* out) {
  // The magnitude is taken in unsigned arithmetic, so negating the smallest int64 does not
  // overflow.
  uint64_t m = scaled < 0 ? 0 - static_cast<uint64_t>(scaled)
                          : static_cast<uint64_t>(scaled);
  if (scaled < 0) out->push_back('-');
  // Digits from the right: the places, the point, then at least one
  // integer digit.
  char buf[32];
  char* p = buf + sizeof buf;
  // Example: -5 with 2 places writes "5", then "0", then the point, and the loop below adds "0",
  // which gives "-0.05".
  for (int k = 0; k < places; ++k) {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  if (places > 0) *--p = '.';
  // A do-while gives at least one integer digit, so 0 with 1 place is "0.0".
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m > 0);
  out->append(p, static_cast<size_t>(buf + sizeof buf - p));
}

NumberStatus ParseScaled(std::string_view text, int places, int64_t* scaled) {
  std::string_view s = TrimBlanks(text);
  if (s.empty()) {
    *scaled = 0;
    return NumberStatus::kOk;
  }
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int64_t value = 0;
  int int_digits = 0, kept_places = 0;
  bool point = false, any_digit = false, extra_nonzero = false;
  for (char c : s) {
    if (c == '.') {
      if (point) return NumberStatus::kBad;
      point = true;
      continue;
    }
    if (!IsDigit(c)) return NumberStatus::kBad;
    any_digit = true;
    if (!point) {
      // Leading zeros are dropped before counting, so "007" with 0 places is 7 and does not use up
      // the 15-digit limit.
      if (value == 0 && c == '0') continue;  // leading zeros
      // Sixteen integer digits, as in "1234567890123456", are refused as kBad.
      if (++int_digits > 15) return NumberStatus::kBad;
      value = value * 10 + (c - '0');
    } else if (kept_places < places) {
      value = value * 10 + (c - '0');
      ++kept_places;
    } else if (c != '0') {
      extra_nonzero = true;
    }
  }
  // A bare "." or a lone sign has no digit.
  if (!any_digit) return NumberStatus::kBad;
  if (extra_nonzero) return NumberStatus::kTooManyPlaces;
  // Missing places are filled with zeros: "1.5" with 2 places is 15 and becomes 150, and "7."
  // becomes 700.
  for (int k = kept_places; k < places; ++k) value *= 10;
  *scaled = negative ? -value : value;
  return NumberStatus::kOk;
}

void AppendDate(int32_t day, bool iso, std::string* out) {
  // A day that is not valid appends nothing, so the field is written empty.
  if (!IsValidDay(day)) return;
  const CivilDate d = CivilFromDay(day);
  // two() writes the last two decimal digits of v, so the ISO form builds the year from the
  // century and the year within it.
  auto two = [](int v, char* p) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  char buf[10];
  if (iso) {
    two(d.year / 100, buf);
    two(d.year % 100, buf + 2);
    buf[4] = '-';
    two(d.month, buf + 5);
    buf[7] = '-';
    two(d.day, buf + 8);
    out->append(buf, 10);
  } else {
    two(d.month, buf);
    buf[2] = '/';
    two(d.day, buf + 3);
    buf[5] = '/';
    // Only the year within the century is written, so the century is lost in this form.
    two(d.year % 100, buf + 6);
    out->append(buf, 8);
  }
}

bool ParseDate(std::string_view text, bool keep_century, int32_t* day,
               std::string* why) {
  const std::string_view s = TrimBlanks(text);
  if (s.empty()) {
    *day = 0;
    return true;
  }
  int year = 0, month = 0, dom = 0, year_digits = 0, count = 0;
  size_t i = 0;
  bool shape_ok = false;
  // Four digits followed by a dash select the ISO branch; every other text is tried as a slash
  // date, where a three-digit year such as "1/5/199" is refused.
  if (s.size() >= 5 && IsDigit(s[0]) && IsDigit(s[1]) && IsDigit(s[2]) &&
      IsDigit(s[3]) && s[4] == '-') {
    // YYYY-MM-DD
    shape_ok = ReadDigits(s, &i, 4, 4, &year, &year_digits) &&
               i < s.size() && s[i++] == '-' &&
               ReadDigits(s, &i, 1, 2, &month, &count) && i < s.size() &&
               s[i++] == '-' && ReadDigits(s, &i, 1, 2, &dom, &count) &&
               i == s.size();
  } else {
    // MM/DD/YY or MM/DD/YYYY
    shape_ok = ReadDigits(s, &i, 1, 2, &month, &count) && i < s.size() &&
               s[i++] == '/' && ReadDigits(s, &i, 1, 2, &dom, &count) &&
               i < s.size() && s[i++] == '/' &&
               ReadDigits(s, &i, 2, 4, &year, &year_digits) &&
               year_digits != 3 && i == s.size();
  }
  auto quoted = [&] {
    std::string r(1, '"');
    r.append(s);
    r.push_back('"');
    return r;
  };
  if (!shape_ok) {
    *why = quoted() + " is not a date (MM/DD/YY or YYYY-MM-DD)";
    return false;
  }
  // DayFromCivil returning 0 is treated as no date; "2100-01-01" is refused this way, and so is
  // "0091-01-05", whose year reads as 91.
  if (year_digits == 4 && keep_century) {
    *day = year >= 100 ? DayFromCivil(year, month, dom) : 0;
    if (*day == 0) {
      *why = quoted() + " is no date between 1801 and 2099";
      return false;
    }
    return true;
  }
  // As the date field reads a two-digit year: 19yy.
  *day = DayFromCivil(year % 100, month, dom);
  if (*day == 0) {
    // The special message is for a full-year date that exists but has no 19yy counterpart:
    // "2000-02-29" exists, but 02/29/00 read as 1900 does not.
    if (year_digits == 4 && year >= 100 && DayFromCivil(year, month, dom)) {
      char buf[96];
      std::snprintf(buf, sizeof buf,
                    " is read as %02d/%02d/%02d, which is no date (years "
                    "are read as 19yy)",
                    month, dom, year % 100);
      *why = quoted() + buf;
    } else {
      *why = quoted() + " is no such date";
    }
    return false;
  }
  return true;
}

}  // namespace billhour
