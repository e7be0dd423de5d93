// Journey: billing from the log. With the program open on the sample log,
// a second terminal's `billhour statement` and `billhour summary` read the
// log beside it and give one client's statement and the totals per
// client; the program goes on undisturbed.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/journey_support.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {
namespace {

TEST(JourneyBilling, StatementAndSummaryWhileTheProgramIsOpen) {
  JOURNEY_NEEDS_FAKETIME();
  TempDir dir;
  ASSERT_TRUE(SeedSampleLog(dir));
  std::ofstream(dir.File("BILLHOUR.CFG")) << "name = Jo Consultant\naddress = 1 High St\n";

  PtySession s;
  ASSERT_TRUE(StartBillhour(s, dir));
  const Grid home = Steady(s);

  // Dates typed with two digits read as 19yy, as the program stores them.
  PlainRun run = RunPlain({"statement", "--client", "ac", "--from", "12/01/26", "--to",
                           "12/31/26", "--number", "7", "--date", "2026-12-31"},
                          dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("Jo Consultant\n1 High St\n\nSTATEMENT\nNumber:  7\n"
                          "Date:    12/31/2026\n\nBill to:\nAcme Corp\n",
                          0),
            0u)
      << run.out;
  for (const char* line :
       {"12/01/1926    2.0  Kickoff meeting", "12/03/1926    0.5  Email",
        "12/10/1926    1.5  Design review"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  EXPECT_NE(run.out.find("Total         4.0  3 entries"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - 6), "41.01\n");

  run = RunPlain({"summary", "--by", "client", "--format", "csv"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "client_id,client_name,hours,entries,amount\r\n"
            "AC,Acme Corp,4.0,3,41.01\r\n"
            "BX,Bexley Ltd,6.5,3,130.00\r\n"
            "Total,,10.5,6,171.01\r\n");

  // The program never noticed.
  EXPECT_EQ(Steady(s), home);
  s.Esc();
  EXPECT_EQ(s.WaitExit(2000), 0) << s.ScreenText();
}

}  // namespace
}  // namespace billhour::e2e::journey
