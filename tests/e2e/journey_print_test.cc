// Journey: printing the log. F4 on the home screen, in the date-range view
// and in the client view, each report compared byte for byte with the
// blocks of its layout, appended to the printer file in turn, and each view
// on the screen unchanged afterwards.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/journey_support.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {
namespace {

// The month report of the sample log on 10 December 2026: this month's
// entries of every year, in date order, a group per run of one client.
std::string MonthReport() {
  return kLeadIn + MonthHeader(kToday) +
         ClientHeading("Bexley Ltd") +
         DetailLine("12/15/25", " 2.5", "Last year's December", "  $50.00") +
         ClientTotal("   $50.00") +
         ClientHeading("Acme Corp") +
         DetailLine("12/01/26", " 2.0", "Kickoff meeting", "  $20.50") +
         ClientTotal("   $20.50") +
         ClientHeading("Bexley Ltd") +
         DetailLine("12/01/26", " 1.0", "Phone call", "  $20.00") +
         ClientTotal("   $20.00") +
         ClientHeading("Acme Corp") +
         DetailLine("12/03/26", " 0.5", "Email", "   $5.13") +
         DetailLine("12/10/26", " 1.5", "Design review", "  $15.38") +
         ClientTotal("   $20.51") +
         GrandTotal("  $111.01") + kClosing;
}

// December 1926, every client.
std::string DecemberReport() {
  return kLeadIn + DatesHeader("12/01/26", "12/31/26") +
         ClientHeading("Acme Corp") +
         DetailLine("12/01/26", " 2.0", "Kickoff meeting", "  $20.50") +
         ClientTotal("   $20.50") +
         ClientHeading("Bexley Ltd") +
         DetailLine("12/01/26", " 1.0", "Phone call", "  $20.00") +
         ClientTotal("   $20.00") +
         ClientHeading("Acme Corp") +
         DetailLine("12/03/26", " 0.5", "Email", "   $5.13") +
         DetailLine("12/10/26", " 1.5", "Design review", "  $15.38") +
         ClientTotal("   $20.51") +
         GrandTotal("   $61.01") + kClosing;
}

// December 1926, Acme Corp only: no client headings, one total.
std::string AcmeDecemberReport() {
  return kLeadIn + ClientHeader("12/01/26", "12/31/26", "Acme Corp") +
         DetailLine("12/01/26", " 2.0", "Kickoff meeting", "  $20.50") +
         DetailLine("12/03/26", " 0.5", "Email", "   $5.13") +
         DetailLine("12/10/26", " 1.5", "Design review", "  $15.38") +
         ReportTotal("   $41.01") + kClosing;
}

// Where the two byte strings first differ, both shown from a little before.
::testing::AssertionResult SameBytes(const std::string& want, const std::string& got) {
  if (want == got) return ::testing::AssertionSuccess();
  size_t at = std::mismatch(want.begin(), want.end(), got.begin(), got.end()).first - want.begin();
  size_t from = at > 40 ? at - 40 : 0;
  return ::testing::AssertionFailure()
         << "printed " << got.size() << " bytes, want " << want.size() << "; first difference at "
         << at << "\n want: " << Visible(want.substr(from, 120))
         << "\n got:  " << Visible(got.substr(from, 120)) << "\n whole output:\n"
         << Visible(got);
}

class JourneyPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    JOURNEY_NEEDS_FAKETIME();
    ASSERT_TRUE(SeedSampleLog(dir_));
  }

  void Start(std::vector<std::string> extra_env = {}) {
    ASSERT_TRUE(StartBillhour(s_, dir_, std::move(extra_env)));
    ASSERT_TRUE(s_.WaitForText(23, 69, "  $111.01")) << s_.ScreenText();
  }

  // F4 on the current view: waits until the printer file holds `want`
  // (the earlier runs' bytes and this one's), then for the view to stand
  // as it was.
  void PrintAndCompare(const std::string& file, const std::string& want) {
    ASSERT_TRUE(WaitForBar(s_, 5)) << s_.ScreenText();
    const Grid view = Steady(s_);
    s_.Keys(keys::kF4);
    s_.WaitFor([&] { return dir_.Read(file).size() >= want.size(); });
    EXPECT_TRUE(ScreenBecomes(s_, view));
    s_.Settle(80);
    EXPECT_TRUE(SameGrid(view, Take(s_)));
    EXPECT_TRUE(SameBytes(want, dir_.Read(file)));
  }

  TempDir dir_;
  PtySession s_;
};

TEST_F(JourneyPrint, EachViewPrintsItsSelection) {
  Start();
  std::string printed;

  // The home screen: the month report.
  printed += MonthReport();
  PrintAndCompare("printer.out", printed);

  // The date-range view: December 1926.
  s_.Keys(keys::kF3);
  s_.Keys(keys::kDown);
  s_.Keys(keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(3, 4, "Activity log for all clients from")) << s_.ScreenText();
  s_.Keys(std::string("120126") + keys::kEnter + "123126" + keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(23, 69, "   $61.01")) << s_.ScreenText();
  printed += DecemberReport();
  PrintAndCompare("printer.out", printed);

  // The client view, on the same range, for Acme Corp.
  TypeEsc(s_);
  TypeEsc(s_);
  TypeEsc(s_);
  ASSERT_TRUE(s_.WaitForText(12, 27, " Select Date Range ")) << s_.ScreenText();
  s_.Keys(keys::kDown);
  s_.Keys(keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(3, 4, "Activity from 12/01/26 to 12/31/26 for")) << s_.ScreenText();
  s_.Keys(std::string(keys::kEnter) + keys::kEnter + "ac" + keys::kEnter);
  ASSERT_TRUE(s_.WaitForText(23, 69, "   $41.01")) << s_.ScreenText();
  ASSERT_TRUE(s_.WaitForText(3, 48, "Acme Corp")) << s_.ScreenText();
  printed += AcmeDecemberReport();
  PrintAndCompare("printer.out", printed);

  // Home again: a second month report is appended after the others.
  for (int i = 0; i < 4; ++i) TypeEsc(s_);
  ASSERT_TRUE(s_.WaitForText(13, 27, " Select Client & Date Range")) << s_.ScreenText();
  s_.Keys(keys::kHome);
  s_.Keys(keys::kEnter);
  ASSERT_TRUE(s_.WaitFor([&] { return s_.TextAt(11, 27, 6) != " Quit "; })) << s_.ScreenText();
  printed += MonthReport();
  PrintAndCompare("printer.out", printed);

  s_.Esc();
  EXPECT_EQ(s_.WaitExit(), 0);
  EXPECT_TRUE(s_.ModesRestored());
}

TEST_F(JourneyPrint, WithoutAPrinterSettingReportsGoToBillhourPrn) {
  PtySession::Options o = BillhourOptions(dir_);
  std::erase_if(o.env, [](const std::string& e) { return e.rfind("BILLHOUR_PRINTER=", 0) == 0; });
  ASSERT_TRUE(s_.Start(o));
  ASSERT_TRUE(s_.WaitForText(23, 69, "  $111.01")) << s_.ScreenText();
  PrintAndCompare("BILLHOUR.PRN", MonthReport());
  s_.Esc();
  EXPECT_EQ(s_.WaitExit(), 0);
}

}  // namespace
}  // namespace billhour::e2e::journey
