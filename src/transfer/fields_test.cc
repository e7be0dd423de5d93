// Field values out and in: CSV and JSON quoting, dates, exact decimals,
// code page 437 texts.
#include "transfer/fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/values.h"
#include "gtest/gtest.h"
#include "transfer/csv.h"

namespace billhour {
namespace {

// A field is quoted only for a comma, a double quote, an LF or a CR; a leading blank alone leaves
// it unquoted, and inner quotes are doubled.
TEST(CsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" leading blank", " leading blank"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCsvField(c.in, &out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(CsvTest, JsonStringsEscapeQuotesBackslashesAndControls) {
  std::string out;
  AppendJsonString("a\"b\\c\x01\xE2\x95\x90", &out);
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\u0001\xE2\x95\x90\"");
}

// Each record is a pair of its start line and its fields, copied into strings so that they outlive
// the local reader; error and error_line are written only when they are given.
std::vector<std::pair<int, std::vector<std::string>>> ReadAll(
    std::string_view text, std::string* error = nullptr,
    int* error_line = nullptr) {
  CsvReader reader(text);
  std::vector<std::pair<int, std::vector<std::string>>> records;
  std::vector<std::string_view> fields;
  int line = 0;
  // Next returns false both at the end and at an error; error() tells the two apart.
  while (reader.Next(&fields, &line))
    records.emplace_back(line,
                         std::vector<std::string>(fields.begin(), fields.end()));
  if (error) *error = reader.error();
  if (error_line) *error_line = reader.error_line();
  return records;
}

TEST(CsvTest, ReadsRecordsWithTheLineTheyStartOn) {
  // CR LF, LF and lone CR line ends; a quoted field over two lines; doubled
  // quotes; an empty line (no record); an empty last field; a BOM.
  const auto records = ReadAll(
      "\xEF\xBB\xBF"
      "a,b\r\n"
      "\"x\ny\",\"say \"\"hi\"\"\"\n"
      "\n"
      "3,\r"
      "last,\"\"");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].first, 1);
  EXPECT_EQ(records[0].second, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(records[1].first, 2);
  EXPECT_EQ(records[1].second,
            (std::vector<std::string>{"x\ny", "say \"hi\""}));
  EXPECT_EQ(records[2].first, 5);
  EXPECT_EQ(records[2].second, (std::vector<std::string>{"3", ""}));
  EXPECT_EQ(records[3].first, 6);
  EXPECT_EQ(records[3].second, (std::vector<std::string>{"last", ""}));
}

TEST(CsvTest, SyntaxErrorsStopTheReadingWithTheirLine) {
  std::string error;
  int line = 0;
  auto records = ReadAll("a,b\n1,2\n\"open,3\n4,5\n", &error, &line);
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(error, "a quoted field is never closed");
  EXPECT_EQ(line, 3);

  records = ReadAll("a,b\n\"x\"y,2\n", &error, &line);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(error, "text after the closing quote of a field");
  EXPECT_EQ(line, 2);
}

// The records of `text` read through a source that hands out at most
// `chunk` bytes a call.
std::vector<std::pair<int, std::vector<std::string>>> ReadInChunks(
    std::string_view text, size_t chunk, std::string* error,
    int* error_line) {
  size_t at = 0;
  // The source copies at most the smaller of the reader's room, the chunk size and what is left,
  // and returns 0 once `at` reaches the end.
  CsvReader reader([&](char* buf, size_t n) -> long {
    n = std::min({n, chunk, text.size() - at});
    std::memcpy(buf, text.data() + at, n);
    at += n;
    return static_cast<long>(n);
  });
  std::vector<std::pair<int, std::vector<std::string>>> records;
  std::vector<std::string_view> fields;
  int line = 0;
  while (reader.Next(&fields, &line))
    records.emplace_back(line,
                         std::vector<std::string>(fields.begin(), fields.end()));
  *error = reader.error();
  *error_line = reader.error_line();
  return records;
}

// Every input is read whole and then in chunks of 1 to 7 bytes; records, error and error line must
// all match, so no split point, such as between CR and LF, inside a doubled quote or inside the
// BOM, may change the result.
TEST(CsvTest, AStreamSplitAnywhereReadsAsTheWholeText) {
  const char* inputs[] = {
      "\xEF\xBB\xBF" "a,b\r\n\"x\ny\",\"say \"\"hi\"\"\"\n\n3,\r\rlast,\"\"",
      "a\r\n\r\n\r\nb\r",
      "\"\"\"\",\"\r\n\",\"\"\r\n,,\n",
      "a,b\n\"x\"y,2\n",
      "a,b\n1,2\n\"open,3\n4,5\n",
      "",
      "\xEF\xBB",
  };
  for (const char* input : inputs) {
    std::string whole_error;
    int whole_line = 0;
    const auto whole = ReadAll(input, &whole_error, &whole_line);
    for (size_t chunk = 1; chunk <= 7; ++chunk) {
      std::string error;
      int line = 0;
      EXPECT_EQ(ReadInChunks(input, chunk, &error, &line), whole)
          << ::testing::PrintToString(std::string(input)) << " chunk " << chunk;
      EXPECT_EQ(error, whole_error);
      EXPECT_EQ(line, whole_line);
    }
  }
}

TEST(CsvTest, ARecordLongerThanTheLimitStopsTheReadingWithItsLine) {
  std::string error;
  int line = 0;
  {
    CsvReader reader("a,b\n\n12345678,9\n", /*max_record=*/10);
    std::vector<std::string_view> fields;
    EXPECT_TRUE(reader.Next(&fields, &line));
    EXPECT_FALSE(reader.Next(&fields, &line));
    EXPECT_EQ(reader.error(),
              "a row longer than 10 bytes: no row that can be imported is "
              "this long");
    EXPECT_EQ(reader.error_line(), 3);
  }
  // An endless input without a line end is read only up to the limit and
  // one block.
  uint64_t handed_out = 0;
  CsvReader endless(
      [&](char* buf, size_t n) -> long {
        std::memset(buf, 0, n);
        handed_out += n;
        return static_cast<long>(n);
      },
      /*max_record=*/1000);
  std::vector<std::string_view> fields;
  EXPECT_FALSE(endless.Next(&fields, &line));
  EXPECT_EQ(endless.error_line(), 1);
  EXPECT_NE(endless.error().find("longer than 1000 bytes"), std::string::npos);
  EXPECT_LE(handed_out, 1000u + 64 * 1024);
}

TEST(FieldsTest, DatesAreWrittenWithTwoDigitMonthsOrInFull) {
  std::string s;
  AppendDate(DayFromCivil(1991, 1, 5), false, &s);
  EXPECT_EQ(s, "01/05/91");
  s.clear();
  AppendDate(DayFromCivil(1991, 1, 5), true, &s);
  EXPECT_EQ(s, "1991-01-05");
  s.clear();
  AppendDate(DayFromCivil(2026, 12, 10), false, &s);
  EXPECT_EQ(s, "12/10/26");
  // None of these day numbers is a valid date, so each writes nothing.
  for (int32_t day : {0, 3, 109212}) {
    s.clear();
    AppendDate(day, false, &s);
    EXPECT_EQ(s, "") << day;
  }
}

// A four-digit year is cut to 19yy unless keep_century is set, and refused dates carry the exact
// message the user sees.
TEST(FieldsTest, DatesAreReadAsTheDateFieldStoresThem) {
  struct Case {
    const char* text;
    bool keep_century;
    int32_t day;  // 0 with `why` for a refused date
    const char* why;
  } cases[] = {
      {"01/05/91", false, DayFromCivil(1991, 1, 5), ""},
      {"1/5/91", false, DayFromCivil(1991, 1, 5), ""},
      {" 12/10/26 ", false, DayFromCivil(1926, 12, 10), ""},
      {"1991-01-05", false, DayFromCivil(1991, 1, 5), ""},
      // A four-digit year is read as the field reads two digits: 19yy...
      {"2026-12-10", false, DayFromCivil(1926, 12, 10), ""},
      {"12/10/2026", false, DayFromCivil(1926, 12, 10), ""},
      // ... unless the century is to be kept.
      {"2026-12-10", true, DayFromCivil(2026, 12, 10), ""},
      {"12/10/26", true, DayFromCivil(1926, 12, 10), ""},
      {"02/29/96", false, DayFromCivil(1996, 2, 29), ""},
      {"", false, 0, ""},
      {"02/30/91", false, 0, "\"02/30/91\" is no such date"},
      {"13/01/91", false, 0, "\"13/01/91\" is no such date"},
      {"02/29/00", false, 0, "\"02/29/00\" is no such date"},
      {"2000-02-29", false, 0,
       "\"2000-02-29\" is read as 02/29/00, which is no date (years are "
       "read as 19yy)"},
      {"2000-02-29", true, DayFromCivil(2000, 2, 29), ""},
      {"2100-01-01", true, 0, "\"2100-01-01\" is no date between 1801 and "
                              "2099"},
      {"1/5", false, 0, "\"1/5\" is not a date (MM/DD/YY or YYYY-MM-DD)"},
      {"1/5/199", false, 0,
       "\"1/5/199\" is not a date (MM/DD/YY or YYYY-MM-DD)"},
      {"Jan 5 91", false, 0,
       "\"Jan 5 91\" is not a date (MM/DD/YY or YYYY-MM-DD)"},
      {"1991-1-5x", false, 0,
       "\"1991-1-5x\" is not a date (MM/DD/YY or YYYY-MM-DD)"},
  };
  for (const Case& c : cases) {
    // day starts at -1 so that a success which never writes day fails the comparison.
    int32_t day = -1;
    std::string why;
    const bool ok = ParseDate(c.text, c.keep_century, &day, &why);
    // A case expects success exactly when its `why` is empty.
    EXPECT_EQ(ok, *c.why == '\0') << c.text;
    if (ok) {
      EXPECT_EQ(day, c.day) << c.text;
    } else {
      EXPECT_EQ(why, c.why);
    }
  }
}

TEST(FieldsTest, DecimalsAreExact) {
  struct Case {
    const char* text;
    int places;
    NumberStatus status;
    int64_t scaled;
  } cases[] = {
      {"15.38", 2, NumberStatus::kOk, 1538},
      {"1.5", 2, NumberStatus::kOk, 150},
      {"1.50", 1, NumberStatus::kOk, 15},
      {" 2 ", 1, NumberStatus::kOk, 20},
      {".5", 1, NumberStatus::kOk, 5},
      {"7.", 2, NumberStatus::kOk, 700},
      {"007", 0, NumberStatus::kOk, 7},
      {"", 2, NumberStatus::kOk, 0},
      {"-1.5", 1, NumberStatus::kOk, -15},
      {"1.25", 1, NumberStatus::kTooManyPlaces, 0},
      {"1.2.3", 1, NumberStatus::kBad, 0},
      {".", 1, NumberStatus::kBad, 0},
      {"1e3", 1, NumberStatus::kBad, 0},
      {"1,000", 2, NumberStatus::kBad, 0},
      {"$5", 2, NumberStatus::kBad, 0},
      {"1234567890123456", 0, NumberStatus::kBad, 0},
  };
  for (const Case& c : cases) {
    // v starts at -99 so that a kOk that never writes the result is caught.
    int64_t v = -99;
    EXPECT_EQ(ParseScaled(c.text, c.places, &v), c.status) << c.text;
    if (c.status == NumberStatus::kOk) {
      EXPECT_EQ(v, c.scaled) << c.text;
    }
  }
  std::string s;
  AppendScaled(1538, 2, &s);
  AppendScaled(-5, 2, &s);
  AppendScaled(15, 1, &s);
  AppendScaled(0, 1, &s);
  // The four outputs are joined: "15.38", "-0.05", "1.5" and "0.0".
  EXPECT_EQ(s, "15.38-0.051.50.0");
}

TEST(FieldsTest, TextsGoBetweenCodePage437AndUtf8) {
  // Box rule, e acute, pound sign.
  const std::string stored = "\xC4\xCD \x82t\x9C   ";
  std::string utf8;
  AppendStoredText(stored, &utf8);
  EXPECT_EQ(utf8, "\xE2\x94\x80\xE2\x95\x90 \xC3\xA9t\xC2\xA3");
  std::string back, why;
  // Width 6 counts the six stored characters, not the UTF-8 bytes, and the trailing padding does
  // not come back.
  ASSERT_TRUE(TextFromUtf8(utf8, 6, &back, &why)) << why;
  EXPECT_EQ(back, "\xC4\xCD \x82t\x9C");

  // Trailing blanks are padding; the width counts characters, not bytes.
  EXPECT_TRUE(TextFromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9   ", 4, &back,
                           &why));
  EXPECT_EQ(back, "\x82\x82\x82\x82");
  EXPECT_FALSE(TextFromUtf8("abcde", 4, &back, &why));
  EXPECT_EQ(why, "is longer than 4 characters");
  EXPECT_FALSE(TextFromUtf8("a\tb", 10, &back, &why));
  EXPECT_EQ(why, "holds a control character (U+0009); texts are one line");
  EXPECT_FALSE(TextFromUtf8("\xE2\x82\xAC", 10, &back, &why));  // euro sign
  EXPECT_EQ(why, "holds a character that cannot be stored (U+20AC)");
  // A lead byte with its continuation byte missing.
  EXPECT_FALSE(TextFromUtf8("\xC3", 10, &back, &why));
  EXPECT_EQ(why, "is not UTF-8 text");
  EXPECT_FALSE(TextFromUtf8("\xC0\xAF", 10, &back, &why));  // overlong '/'
  EXPECT_EQ(why, "is not UTF-8 text");
}

// Each case is guarded and then unguarded, and must give back the original text, whatever
// apostrophes it starts with.
TEST(FieldsTest, FormulaLikeTextsAreGuardedAndEveryTextComesBackExactly) {
  struct Case {
    const char* text;
    const char* written;  // in the CSV
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"+1", "'+1"},
      {"-2 hours", "'-2 hours"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "'\rx"},
      {"=", "'="},
      // Texts that already start with apostrophes before a formula
      // character get one more, so that import can tell them apart.
      {"'=x", "''=x"},
      {"''-", "'''-"},
      // Everything else is written as it is, apostrophes included.
      {"", ""},
      {"'", "'"},
      {"''", "''"},
      {"'90s review", "'90s review"},
      {"'a=b", "'a=b"},
      {"a=b", "a=b"},
      {" =x", " =x"},
      {"Design review", "Design review"},
  };
  for (const Case& c : cases) {
    std::string written;
    AppendGuardedText(c.text, &written);
    EXPECT_EQ(written, c.written) << c.text;
    EXPECT_EQ(UnguardText(written), c.text) << c.text;
  }
  // A hand-made file: only an apostrophe before a formula character is
  // taken off.
  EXPECT_EQ(UnguardText("'=1+1"), "=1+1");
  EXPECT_EQ(UnguardText("'90s"), "'90s");
  EXPECT_EQ(UnguardText("-1"), "-1");
}

}  // namespace
}  // namespace billhour
