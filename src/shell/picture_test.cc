/*
 * Tests the picture routines that turn values into fixed-width screen text and read such text
 * back. The table tests check FormatNumber and FormatScaled for each numeric kind: width,
 * rounding, dropped sign and asterisk overflow. FormatDate and ReadDate are checked between day
 * numbers and two-digit-year text. Further tests cover the lenient parsing in ReadNumber and
 * ReadScaled, the edit buffers from EditingText, the rounding of an hours-times-rate product to
 * cents in AmountFromProduct, and whether each picture constant agrees with its kind's template.
 */
#include "shell/picture.h"

#include <cmath>
#include <limits>

#include "data/values.h"
#include "gtest/gtest.h"

namespace billhour {
namespace {

// One row per value, one column per numeric picture; nullptr means the
// picture is not exercised for that value.
struct NumberCase {
  // The value fed to every picture; the other fields are the exact strings expected from each
  // kind.
  double value;
  const char* amount;
  const char* total;
  const char* hours;
  const char* rate;
  const char* zip;
};

// The table pins several rules. The sign is dropped, so -12.5 shows as $12.50. Rounding happens
// before the fit check, so 99.95 hours becomes 100.0 and overflows the four-column hours picture,
// while 99.949 stays 99.9. Zip has no decimal places, so 9999.99 shows as 10000 and 0.5 rounds
// half away to 00001. Only total inserts a thousands comma.
constexpr NumberCase kNumberCases[] = {
    {0, "   $0.00", "    $0.00", " 0.0", " $0.00", "00000"},
    {-0.0, "   $0.00", "    $0.00", " 0.0", " $0.00", "00000"},
    {0.05, "   $0.05", "    $0.05", " 0.1", " $0.05", nullptr},
    {2.25, "   $2.25", "    $2.25", " 2.3", " $2.25", nullptr},
    {12.5, "  $12.50", "   $12.50", "12.5", "$12.50", nullptr},
    {-12.5, "  $12.50", "   $12.50", "12.5", "$12.50", nullptr},
    {99.95, "  $99.95", "   $99.95", "****", "$99.95", nullptr},
    {100, " $100.00", "  $100.00", "****", "******", "00100"},
    {123.45, " $123.45", "  $123.45", "****", "******", nullptr},
    {1234.56, "$1234.56", "$1,234.56", "****", "******", nullptr},
    {9999.995, "********", "*********", "****", "******", nullptr},
    {2134, "$2134.00", "$2,134.00", "****", "******", "02134"},
    {123456, "********", "*********", "****", "******", "*****"},
    // Around the edges of each picture.
    {9999.99, "$9999.99", "$9,999.99", "****", "******", "10000"},
    {99.94, "  $99.94", "   $99.94", "99.9", "$99.94", nullptr},
    {99.949, "  $99.95", "   $99.95", "99.9", "$99.95", nullptr},
    {99.95 - 0.1, "  $99.85", "   $99.85", "99.9", "$99.85", nullptr},
    {0.005, "   $0.01", "    $0.01", " 0.0", " $0.01", "00000"},
    {0.004, "   $0.00", "    $0.00", " 0.0", " $0.00", "00000"},
    {0.5, "   $0.50", "    $0.50", " 0.5", " $0.50", "00001"},
    {0.4, "   $0.40", "    $0.40", " 0.4", " $0.40", "00000"},
    {99999, "********", "*********", "****", "******", "99999"},
    {99999.5, "********", "*********", "****", "******", "*****"},
    {1000, "$1000.00", "$1,000.00", "****", "******", "01000"},
    {-1234.56, "$1234.56", "$1,234.56", "****", "******", nullptr},
};

// Every value is checked against the four money and hours kinds, and against zip only where a
// string is given. The trace names the value when any one of them fails.
TEST(PictureTest, NumericFormatTable) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    EXPECT_EQ(FormatNumber(PictureKind::kAmount, c.value), c.amount);
    EXPECT_EQ(FormatNumber(PictureKind::kTotal, c.value), c.total);
    EXPECT_EQ(FormatNumber(PictureKind::kHours, c.value), c.hours);
    EXPECT_EQ(FormatNumber(PictureKind::kRate, c.value), c.rate);
    if (c.zip != nullptr) {
      EXPECT_EQ(FormatNumber(PictureKind::kZip, c.value), c.zip);
    }
  }
}

// FormatScaled takes an integer and a count of decimal places, so (25, 1) means 2.5. The checks
// show it matches FormatNumber on the same value.
TEST(PictureTest, ScaledFormatMatchesTheDoubleForm) {
  // Exact decimals as the records hold them: hours 4.1, rates 5.2 and 3.2,
  // amounts 7.2.
  EXPECT_EQ(FormatScaled(PictureKind::kHours, 25, 1), " 2.5");
  // 9999 at one place is 999.9, which needs five columns, one more than the hours picture has.
  EXPECT_EQ(FormatScaled(PictureKind::kHours, 9999, 1), "****");
  EXPECT_EQ(FormatScaled(PictureKind::kHours, 999, 1), "99.9");
  EXPECT_EQ(FormatScaled(PictureKind::kRate, 1025, 2), "$10.25");
  EXPECT_EQ(FormatScaled(PictureKind::kRate, 10000, 2), "******");
  EXPECT_EQ(FormatScaled(PictureKind::kAmount, 999999999, 2), "********");
  EXPECT_EQ(FormatScaled(PictureKind::kTotal, 123456, 2), "$1,234.56");
  EXPECT_EQ(FormatScaled(PictureKind::kTotal, -123456, 2), "$1,234.56");
  EXPECT_EQ(FormatScaled(PictureKind::kZip, 2134, 0), "02134");
  // Extra places round half away from zero; fewer places are padded.
  EXPECT_EQ(FormatScaled(PictureKind::kHours, 225, 2), " 2.3");
  EXPECT_EQ(FormatScaled(PictureKind::kHours, -225, 2), " 2.3");
  EXPECT_EQ(FormatScaled(PictureKind::kHours, 224, 2), " 2.2");
  // 9999995 at three places is 9999.995, which rounds to 10000.00 and no longer fits the
  // eight-column amount picture.
  EXPECT_EQ(FormatScaled(PictureKind::kAmount, 9999995, 3), "********");
  EXPECT_EQ(FormatScaled(PictureKind::kAmount, 15, 1), "   $1.50");
  // The int64 extremes still produce an all-asterisk field of the picture's width.
  EXPECT_EQ(FormatScaled(PictureKind::kAmount,
                         std::numeric_limits<int64_t>::min(), 2),
            "********");
  EXPECT_EQ(FormatScaled(PictureKind::kZip,
                         std::numeric_limits<int64_t>::max(), 0),
            "*****");
}

// Infinity, NaN and a finite value far too large all fill the picture with one asterisk per
// column.
TEST(PictureTest, NonFiniteValuesShowAsterisks) {
  EXPECT_EQ(FormatNumber(PictureKind::kAmount,
                         std::numeric_limits<double>::infinity()),
            "********");
  EXPECT_EQ(FormatNumber(PictureKind::kHours, std::nan("")), "****");
  EXPECT_EQ(FormatNumber(PictureKind::kTotal, 1e300), "*********");
}

// Each case goes through both FormatDate and the generic Format with kDatePicture, so the two
// paths must agree. Day numbers below 4 or above 109211 give the blank template. The month is
// padded with a blank and the day with a zero.
TEST(PictureTest, DateFormat) {
  struct Case {
    int32_t day;
    const char* text;
  } const kCases[] = {
      {69404, " 1/05/91"},  // 5 January 1991
      {DayFromCivil(1991, 12, 31), "12/31/91"},
      {72746, " 2/29/00"},  // 29 February 2000
      {82527, "12/10/26"},  // 10 December 2026
      {4, " 1/01/01"},      // 1 January 1801
      {109211, "12/31/99"},
      {0, "  /  /  "},
      {3, "  /  /  "},
      {109212, "  /  /  "},
      {-5, "  /  /  "},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FormatDate(c.day), c.text) << c.day;
    EXPECT_EQ(Format(kDatePicture, c.day), c.text) << c.day;
  }
  // This pins DayFromCivil to a literal, so the table rows that call it cannot pass just by
  // agreeing with a wrong conversion.
  EXPECT_EQ(DayFromCivil(1991, 12, 31), 69764);
}

// Each number group read is taken in turn as month, day and year, and empty groups are skipped.
// The two-digit year is read in the 1900s, and a missing year also means 1900. Any month or day
// that is impossible gives 0.
TEST(PictureTest, DateReadBack) {
  struct Case {
    const char* text;
    int32_t day;
  } const kCases[] = {
      {"12/10/26", 46002},  // 10 December 1926, never 2026
      {" 1/05/  ", DayFromCivil(1900, 1, 5)},
      {" 1/  /91", 0},  // groups 1 and 91: no day 91 in January
      {"02/30/91", 0},
      {"02/29/00", 0},  // 1900 is no leap year
      {"02/29/96", 71285},
      {" 1/05/91", 69404},
      {"12/31/99", DayFromCivil(1999, 12, 31)},
      {"13/01/91", 0},
      {"00/01/91", 0},
      {"  /  /  ", 0},
      {"", 0},
      {"1 /5 /91", 69404},  // blanks only separate groups
      {"01/01/00", DayFromCivil(1900, 1, 1)},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ReadDate(c.text), c.day) << '"' << c.text << '"';
  }
  // Round trips: text read in the 1900s formats back to the same text, and an invalid date reads
  // as 0, which formats as the blank template.
  EXPECT_EQ(FormatDate(ReadDate("12/10/26")), "12/10/26");
  EXPECT_EQ(FormatDate(ReadDate("02/30/91")), "  /  /  ");
}

// Reading matches characters by position. A blank or foreign character in a digit place counts as
// 0, so "1 . " in the hours picture is 10. '-' or '(' makes the value negative, and an asterisk
// field reads as 0.
TEST(PictureTest, NumericReadBack) {
  struct Case {
    PictureKind kind;
    const char* text;
    double value;
  } const kCases[] = {
      {PictureKind::kTotal, "*********", 0},
      {PictureKind::kTotal, "$1,234.56", 1234.56},
      {PictureKind::kTotal, "  $123.45", 123.45},
      {PictureKind::kAmount, "   $0.05", 0.05},
      {PictureKind::kAmount, "********", 0},
      {PictureKind::kHours, "02.5", 2.5},
      {PictureKind::kHours, " 2.5", 2.5},
      {PictureKind::kHours, "1 . ", 10},  // a blank digit is 0
      {PictureKind::kHours, "-2.5", -2.5},
      {PictureKind::kRate, "$ 2.50", 2.5},
      {PictureKind::kRate, " $2.50", 2.5},
      {PictureKind::kRate, "$(2.50", -2.5},
      {PictureKind::kRate, "$x2.5y", 2.5},  // other characters ignored
      {PictureKind::kTotal, "  -123.45", -123.45},  // '-' in the comma place
      {PictureKind::kZip, "02134", 2134},
      {PictureKind::kZip, "00000", 0},
      {PictureKind::kZip, "     ", 0},
      {PictureKind::kZip, "*****", 0},
      {PictureKind::kZip, "99999", 99999},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadNumber(c.kind, c.text), c.value);
  }
  // ReadScaled returns an integer in the picture's own decimal places: $1,234.56 is 123456 and
  // 99.9 hours is 999.
  EXPECT_EQ(ReadScaled(PictureKind::kTotal, "$1,234.56"), 123456);
  EXPECT_EQ(ReadScaled(PictureKind::kHours, "99.9"), 999);
}

// For every value that fits, reading back the formatted text must equal RoundToScaled at the
// kind's places, so formatting loses only that rounding. Overflowed text is skipped because
// asterisks read back as 0.
TEST(PictureTest, FormatThenReadBackKeepsTheRoundedValue) {
  const PictureKind kKinds[] = {PictureKind::kAmount, PictureKind::kTotal,
                                PictureKind::kHours, PictureKind::kRate,
                                PictureKind::kZip};
  const double kValues[] = {0, 0.05, 0.5, 2.25, 12.5, 99.9, 99.95, 123.45,
                            1234.56, 9999.99, 99999};
  for (PictureKind kind : kKinds) {
    for (double v : kValues) {
      const std::string text = FormatNumber(kind, v);
      if (text.find('*') != std::string::npos) continue;
      const int64_t scaled = RoundToScaled(v, PlacesOf(kind));
      EXPECT_EQ(ReadScaled(kind, text), scaled) << text;
    }
  }
}

// FormatText always returns exactly the given width, padding with blanks on the right or cutting
// the tail. Format with a text picture ignores the numeric value and gives blanks.
TEST(PictureTest, TextFormat) {
  EXPECT_EQ(FormatText("AB", 4), "AB  ");
  EXPECT_EQ(FormatText("ABCDEF", 4), "ABCD");
  EXPECT_EQ(FormatText("", 2), "  ");
  EXPECT_EQ(FormatText(std::string(55, 'x'), 45), std::string(45, 'x'));
  EXPECT_EQ(Format(TextPicture(3), 7), "   ");
}

// Edit buffers differ from display text. The currency sign stays at the left with blanks between
// it and the digits ("$  12.50"). A value that would overflow yields the zero edit text instead of
// asterisks, and the same holds for EditingTextScaled: 12345 at two places is 123.45, too wide for
// a rate.
TEST(PictureTest, EditingText) {
  struct Case {
    Picture picture;
    double value;
    const char* text;
  } const kCases[] = {
      {kRatePicture, 2.5, "$ 2.50"},
      {kRatePicture, 12.5, "$12.50"},
      {kRatePicture, 0, "$ 0.00"},
      {kRatePicture, 100, "$ 0.00"},  // asterisks: edit from zero
      {kHoursPicture, 0, " 0.0"},
      {kHoursPicture, 2.5, " 2.5"},
      {kHoursPicture, 150, " 0.0"},
      {kZipPicture, 2134, "02134"},
      {kZipPicture, 123456, "00000"},
      {kAmountPicture, 12.5, "$  12.50"},
      {kTotalPicture, 1234.56, "$1,234.56"},
      {kTotalPicture, 123.45, "$  123.45"},
      {kDatePicture, 69404, " 1/05/91"},
      {kDatePicture, 0, "  /  /  "},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(EditingText(c.picture, c.value), c.text) << c.value;
  }
  EXPECT_EQ(EditingTextScaled(kRatePicture, 250, 2), "$ 2.50");
  EXPECT_EQ(EditingTextScaled(kRatePicture, 12345, 2), "$ 0.00");
  EXPECT_EQ(EditingTextScaled(kHoursPicture, 25, 1), " 2.5");
}

// AmountFromProduct turns a double product into whole cents: 1.5 x 10.25 = 15.375 gives 1538. The
// 1.5 x 2.3 case still expects 345 even though the binary product lies just below 3.45.
TEST(PictureTest, AmountFromProduct) {
  struct Case {
    double hours;
    double rate;
    int64_t cents;
    const char* total;
  } const kCases[] = {
      {1.5, 10.25, 1538, "   $15.38"},
      {0.5, 10.25, 513, "    $5.13"},
      {99.9, 99.99, 998900, "$9,989.00"},
      {1.5, 2.3, 345, "    $3.45"},  // 3.4499999999999997 in binary
      {0, 10.25, 0, "    $0.00"},
      {2.5, 0, 0, "    $0.00"},
      {0.1, 0.05, 1, "    $0.01"},  // 0.005 rounds up
      {0.1, 0.04, 0, "    $0.00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.hours << " x " << c.rate);
    const int64_t cents = AmountFromProduct(c.hours * c.rate);
    EXPECT_EQ(cents, c.cents);
    EXPECT_EQ(FormatScaled(PictureKind::kTotal, cents, 2), c.total);
  }
  // This confirms the product really is below 3.45, so the case above exercises that binary
  // shortfall rather than an exact half.
  EXPECT_EQ(1.5 * 2.3, 3.4499999999999997);
}

// Each named picture's width must equal the length of its kind's template, and PictureOf must
// rebuild the same constant. A text picture's width is whatever is passed.
TEST(PictureTest, Pictures) {
  const Picture kAll[] = {kDatePicture, kAmountPicture, kTotalPicture,
                          kHoursPicture, kRatePicture, kZipPicture};
  for (const Picture& p : kAll) {
    EXPECT_EQ(static_cast<int>(TemplateOf(p.kind).size()), p.width);
    EXPECT_EQ(PictureOf(p.kind), p);
  }
  EXPECT_EQ(TextPicture(55).width, 55);
}

}  // namespace
}  // namespace billhour
