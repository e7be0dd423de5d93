// The pure pieces of the statement and the summary: numbers, ISO weeks,
// wrapping, bars and the settings file.
#include "billing/layout.h"

#include "billing/consultant.h"
#include "billing/summary.h"
#include "gtest/gtest.h"

namespace billhour {
namespace {

// The cases cover zero-padded fractions, negative fractions, the first comma at 1,000, very large
// totals, and INT64_MIN, whose magnitude only fits unsigned. With 0 places no decimal point
// appears.
TEST(LayoutTest, NumbersAreExactWithThousandsAndNeverAsterisks) {
  struct Case {
    int64_t scaled;
    int places;
    const char* text;
  } cases[] = {
      {0, 2, "0.00"},          {5, 2, "0.05"},
      {-5, 2, "-0.05"},        {99999, 2, "999.99"},
      {100000, 2, "1,000.00"}, {123456789, 2, "1,234,567.89"},
      {-1000000, 1, "-100,000.0"},
      {999999999LL * 1000000, 2, "9,999,999,990,000.00"},
      {INT64_MIN, 2, "-92,233,720,368,547,758.08"},
      {1234, 0, "1,234"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Grouped(c.scaled, c.places), c.text) << c.scaled;
}

// The cases include weeks whose Thursday falls in a neighbouring calendar year, years with 53
// weeks, and dates at both ends of the day range.
TEST(LayoutTest, IsoWeeks) {
  struct Case {
    int y, m, d;
    const char* week;
  } cases[] = {
      {2026, 1, 1, "2026-W01"},    // Thursday
      {2025, 12, 29, "2026-W01"},  // Monday of that week
      {2025, 12, 28, "2025-W52"},  // Sunday before
      {2027, 1, 1, "2026-W53"},    // Friday: the last week of 2026
      {2027, 1, 4, "2027-W01"},
      {2021, 1, 3, "2020-W53"},
      {2024, 12, 30, "2025-W01"},
      {1801, 1, 1, "1801-W01"},    // the first day: a Thursday
      {1900, 3, 1, "1900-W09"},
      {2099, 12, 31, "2099-W53"},  // Thursday
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsoWeekLabel(IsoWeekCode(DayFromCivil(c.y, c.m, c.d))), c.week)
        << c.y << "-" << c.m << "-" << c.d;
}

TEST(LayoutTest, WrapBreaksAtBlanksElseInsideAWord) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Wrap("", 10), V{""});
  EXPECT_EQ(Wrap("short", 10), V{"short"});
  // At width 9, "one two three" is too long, so the last blank within the width breaks after
  // "two".
  EXPECT_EQ(Wrap("one two three four", 9), (V{"one two", "three", "four"}));
  // The first six characters hold no blank, so the word is cut at 5 columns. The rest, "kl mn",
  // fits on one line.
  EXPECT_EQ(Wrap("abcdefghijkl mn", 5), (V{"abcde", "fghij", "kl mn"}));
  // Widths count characters, not bytes.
  EXPECT_EQ(Wrap("\u00e9t\u00e9 \u00e9t\u00e9", 3),
            (V{"\u00e9t\u00e9", "\u00e9t\u00e9"}));
  EXPECT_EQ(Pad("\u00e9", 3, true), "\u00e9  ");
}

// The bars are expected as full blocks for whole columns and an eighth-step block for the
// remainder. Any positive value shows at least one eighth, zero and negative values give nothing,
// and a bar never exceeds the width.
TEST(LayoutTest, BarsInEighthBlocks) {
  struct Case {
    double value, largest;
    int width;
    const char* bar;
  } cases[] = {
      {10, 10, 3, "\u2588\u2588\u2588"},
      {5, 10, 3, "\u2588\u258C"},          // 1.5 columns
      {1, 80, 1, "\u258F"},                // 0.1 eighth: at least one
      {0, 10, 3, ""},
      {-4, 10, 3, ""},
      {7, 8, 1, "\u2589"},                 // 7/8
      {20, 10, 2, "\u2588\u2588"},         // never longer than the width
  };
  for (const Case& c : cases)
    EXPECT_EQ(Bar(c.value, c.largest, c.width), c.bar) << c.value;
}

TEST(LayoutTest, AddressBlockLeavesOutEmptyParts) {
  ClientRecord c;
  c.id = "AB";
  EXPECT_EQ(AddressLines(c), std::vector<std::string>{"AB"});
  c.name = "Name";
  c.city = "Springfield";
  EXPECT_EQ(AddressLines(c), (std::vector<std::string>{"Name", "Springfield"}));
  // With no state, the zip follows the city after ", " with no extra blank.
  c.zip = 501;
  EXPECT_EQ(AddressLines(c),
            (std::vector<std::string>{"Name", "Springfield, 00501"}));
  c.state = "MA";
  c.address = "1 Road";
  EXPECT_EQ(AddressLines(c), (std::vector<std::string>{
                                 "Name", "1 Road", "Springfield, MA 00501"}));
}

TEST(ConsultantTest, SettingsLines) {
  std::vector<std::string> warnings;
  const Consultant c = ParseConsultant(
      "\xEF\xBB\xBF# comment\r\n\r\n name =  Jo Smith \r\naddress=1 A St\n"
      "address = Town\nemail=jo@x.org\nphone\nrate = 5\n",
      &warnings);
  EXPECT_EQ(c.name, "Jo Smith");
  EXPECT_EQ(c.address, (std::vector<std::string>{"1 A St", "Town"}));
  EXPECT_EQ(c.email, "jo@x.org");
  EXPECT_EQ(c.phone, "");
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "line 7: not a setting (key = value)",
                          "line 8: unknown setting \"rate\""}));
  EXPECT_EQ(c.Lines(), (std::vector<std::string>{"Jo Smith", "1 A St", "Town",
                                                 "Email jo@x.org"}));
  // Empty text gives a consultant whose empty() is true.
  EXPECT_TRUE(ParseConsultant("", &warnings).empty());
}

}  // namespace
}  // namespace billhour
