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
  double value;
  const char* amount;
  const char* total;
  const char* hours;
  const char* rate;
  const char* zip;
};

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

}  // namespace
}  // namespace billhour
