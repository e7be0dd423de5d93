/*
 * Checks that fields keep a block's length, that held fields are cut or blank filled while bound
 * fields are formatted again on each render, and that the shared report blocks have their declared
 * sizes and detail layout.
 */
#include "reports/print_block.h"

#include <string>

#include "gtest/gtest.h"
#include "reports/report_engine.h"

namespace billhour {
namespace {

TEST(PrintBlockTest, FieldsKeepTheImageLength) {
  int calls = 0;
  std::string value = "ab";
  PrintBlock b;
  b.Bytes("[");
  size_t held = b.Held(4);
  b.Bytes("|");
  b.Bound(3, [&](char* out, size_t width) {
    ++calls;
    PutText(out, width, value);
  });
  b.Bytes("]");
  // One literal, four held, one literal, three bound, one literal: 1+4+1+3+1 = 10.
  EXPECT_EQ(b.size(), 10u);
  EXPECT_EQ(b.Render(), "[    |ab ]");
  // Held fields are cut or blank filled; bound ones formatted afresh.
  b.SetHeld(held, "longer than four");
  value = "wxyz";
  EXPECT_EQ(b.Render(), "[long|wxy]");
  b.SetHeld(held, "x");
  EXPECT_EQ(b.Render(), "[x   |wxy]");
  // The bound formatter ran once for each of the three renders.
  EXPECT_EQ(calls, 3);
}

TEST(PrintBlockTest, SharedBlocksHaveTheirFixedLengths) {
  LogRecord log;
  Total total;
  EXPECT_EQ(MakeDetailBlock(log).size(), kDetailBlockSize);
  EXPECT_EQ(MakeClientHeadingBlock().size(), kClientHeadingBlockSize);
  EXPECT_EQ(MakeClientTotalBlock(total).size(), kClientTotalBlockSize);
  EXPECT_EQ(MakeGrandTotalBlock(total).size(), kGrandTotalBlockSize);
}

TEST(PrintBlockTest, DetailLineFields) {
  LogRecord log;
  log.date = DayFromCivil(1991, 1, 5);
  log.hours = Hours::FromScaled(25);
  log.amount = Amount::FromScaled(-1250);  // never printed with a sign
  log.activity.Assign(std::string(60, 'x'));
  PrintBlock b = MakeDetailBlock(log);
  std::string line(b.Render());
  EXPECT_EQ(line.substr(0, 8), " 1/05/91");
  EXPECT_EQ(line.substr(9, 4), " 2.5");
  // The 60 activity characters are cut to the 55-byte slot.
  EXPECT_EQ(line.substr(14, 55), std::string(55, 'x'));
  EXPECT_EQ(line.substr(70, 8), "  $12.50");
  // Slots start at 0, 9, 14 and 70 with single blanks between, so the three closing bytes start at
  // 78.
  EXPECT_EQ(line.substr(78), "\r\n\r");
}

}  // namespace
}  // namespace billhour
