// The paper a PDF is drawn on, from the option or the system's setting.
#include "print/paper.h"

#include "gtest/gtest.h"

namespace billhour {
namespace {

TEST(PaperTest, FromTheSettingsInTheirOrder) {
  struct Case {
    const char* papersize;  // nullptr: not set
    const char* file;
    Paper paper;
  } cases[] = {
      {nullptr, "", Paper::kLetter},
      {nullptr, "a4\n", Paper::kA4},
      {nullptr, "# the system's paper\n\n  A4  \n", Paper::kA4},
      {nullptr, "letter\n", Paper::kLetter},
      {nullptr, "legal\n", Paper::kLetter},
      {"a4", "letter\n", Paper::kA4},
      {"Letter", "a4\n", Paper::kLetter},
      {"", "a4\n", Paper::kA4},        // set but empty: as if unset
      {"b5", "a4\n", Paper::kLetter},  // a size we have not: Letter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaperFromSettings(c.papersize, c.file), c.paper)
        << (c.papersize ? c.papersize : "(unset)") << " / " << c.file;
  }
  Paper p = Paper::kLetter;
  EXPECT_TRUE(ParsePaper(" A4", &p));
  EXPECT_EQ(p, Paper::kA4);
  EXPECT_FALSE(ParsePaper("a5", &p));
  EXPECT_EQ(SheetOf(Paper::kA4).lines, 70);
  EXPECT_EQ(SheetOf(Paper::kLetter).lines, 66);
}

}  // namespace
}  // namespace billhour
