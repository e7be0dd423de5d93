/*
 * Checks the day-number conversions against known dates, rejected inputs and a full round trip
 * over the valid range. It then checks decimal rounding from doubles, including how the
 * significant-digit count decides halves, and finally Text padding, cutting and comparison.
 */
#include "data/values.h"

#include <gtest/gtest.h>

namespace billhour {
namespace {

// Days 36221 and 36222 are neighbours across the end of February 1900, which has no 29th, while
// 72746 is the leap day of 2000.
TEST(DayNumberTest, KnownDays) {
  struct Case {
    int32_t day;
    int year, month, dom;
  } kCases[] = {
      {4, 1801, 1, 1},       {36221, 1900, 2, 28}, {36222, 1900, 3, 1},
      {69035, 1990, 1, 1},   {109211, 2099, 12, 31}, {72687, 2000, 1, 1},
      {72746, 2000, 2, 29},  {72747, 2000, 3, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.day);
    EXPECT_TRUE(IsValidDay(c.day));
    CivilDate d = CivilFromDay(c.day);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.dom);
    EXPECT_EQ(DayFromCivil(c.year, c.month, c.dom), c.day);
    EXPECT_EQ(MonthOf(c.day), c.month);
  }
}

TEST(DayNumberTest, InvalidDays) {
  // -1 and the largest int32 test MonthOf's bounds check before it indexes its table; 0 and 3 lie
  // inside the table but below kFirstValidDay.
  for (int32_t day : {0, 3, 109212, -1, 2147483647}) {
    EXPECT_FALSE(IsValidDay(day)) << day;
    EXPECT_EQ(MonthOf(day), 0) << day;
  }
  struct Case {
    int y, m, d;
  } kBad[] = {{1800, 12, 31}, {2100, 1, 1}, {1900, 2, 29}, {2001, 2, 29},
              {1990, 13, 1},  {1990, 0, 1}, {1990, 4, 31}, {1990, 1, 0}};
  for (const Case& c : kBad)
    EXPECT_EQ(DayFromCivil(c.y, c.m, c.d), 0) << c.y << "-" << c.m << "-" << c.d;
}

// Runs two past each end so that both the table's bounds check and its zero entries for days 0 to
// 3 are exercised.
TEST(DayNumberTest, MonthOfEveryDayNumber) {
  for (int32_t day = -2; day <= kLastValidDay + 2; ++day)
    ASSERT_EQ(MonthOf(day), IsValidDay(day) ? CivilFromDay(day).month : 0) << day;
}

TEST(DayNumberTest, EveryDayRoundTrips) {
  int32_t prev_month = 0;
  for (int32_t day = kFirstValidDay; day <= kLastValidDay; ++day) {
    CivilDate c = CivilFromDay(day);
    ASSERT_EQ(DayFromCivil(c.year, c.month, c.day), day);
    // A first of the month must start a new month; prev_month starts at 0, so the first day, 1 Jan
    // 1801, passes.
    if (c.day == 1) ASSERT_NE(c.month, prev_month);
    prev_month = c.month;
  }
}

TEST(DayNumberTest, TwoDigitYearsAre19yy) {
  EXPECT_EQ(DayFromCivil(90, 1, 1), 69035);
  EXPECT_EQ(DayFromCivil(0, 3, 1), 36222);
  EXPECT_EQ(DayFromCivil(99, 12, 31), DayFromCivil(1999, 12, 31));
}

TEST(DecimalTest, FromDoubleRounds) {
  struct Case {
    double v;
    int64_t amount;  // scaled by 100
  } kCases[] = {
      {1.5 * 10.25, 1538},     // 15.375 -> 15.38
      {2.5 * 10.25, 2563},     // 25.625 -> 25.63
      {0.1 * 3.35, 34},        // 0.335 held as 0.33499.. -> 0.34
      {9999.995, 1000000},     // 9999.99499.. reads 9999.995 -> 10000.00
      {-1.5 * 10.25, -1538},   // halves away from zero
      {0.0, 0},
      {1.004999, 100},
      {123456.785, 12345679},
      {0.005, 1},
      {0.0049999, 0},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(Amount::FromDouble(c.v).scaled(), c.amount) << c.v;
  EXPECT_EQ(Hours::FromDouble(7.25).scaled(), 73);
  EXPECT_EQ(Hours::FromDouble(7.249999).scaled(), 72);
}

TEST(DecimalTest, SignificantDigitsDecideHalves) {
  // The amount is rounded from the product's 14-significant-digit text;
  // FromDouble reads 15 digits.
  EXPECT_EQ(RoundToScaled(3.4499999999999997, 2, 14), 345);
  EXPECT_EQ(Amount::FromDouble(3.4499999999999997).scaled(), 345);
  // At 14 significant digits this value is written as 1.2500000000000e-01, giving 13, while 15
  // digits keep the 4 in the third decimal, giving 12.
  EXPECT_EQ(RoundToScaled(0.124999999999999, 2, 14), 13);
  EXPECT_EQ(Amount::FromDouble(0.124999999999999).scaled(), 12);
  EXPECT_EQ(RoundToScaled(0.12499999999999, 2, 14), 12);
  // Only the first dropped digit counts: 1.23456744499990e+06 keeps the nine digits 123456744, and
  // the next digit is 4, so the trailing 49 does not carry upward.
  EXPECT_EQ(RoundToScaled(1234567.4449999, 2), 123456744);
}

TEST(DecimalTest, LimitsAndScale) {
  // kMaxScaled is 10^(P+Q) - 1: nine nines for Amount's 7+2 digits, five for Hours and seven for
  // ClientRate.
  EXPECT_EQ(Amount::Highest().scaled(), 999999999);
  EXPECT_EQ(Amount::Lowest().scaled(), -999999999);
  EXPECT_EQ(Hours::Highest().scaled(), 99999);
  EXPECT_EQ(ClientRate::Highest().scaled(), 9999999);
  EXPECT_DOUBLE_EQ(Amount::FromScaled(1538).ToDouble(), 15.38);
}

TEST(TextTest, PadCutCompare) {
  Text<4> t("ab");
  EXPECT_EQ(t.view(), "ab  ");
  EXPECT_EQ(t.Trimmed(), "ab");
  EXPECT_TRUE(t.Equals("ab"));
  EXPECT_TRUE(t.Equals("ab    "));
  EXPECT_FALSE(t.Equals("abc"));
  EXPECT_EQ(t.Upper().view(), "AB  ");
  Text<4> cut("abcdef");
  EXPECT_EQ(cut.view(), "abcd");
  Text<4> blank;
  EXPECT_TRUE(blank.IsBlank());
  EXPECT_TRUE(blank.Equals(""));
  EXPECT_EQ(Text<4>("x1") , Text<4>("x1  "));
  Text<6> upper("a-z{9");
  EXPECT_EQ(upper.Upper().view(), "A-Z{9 ");
}

}  // namespace
}  // namespace billhour
