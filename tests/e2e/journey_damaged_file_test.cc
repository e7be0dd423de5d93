// Journey: a damaged log. The program stops on the damage and, once the
// terminal is restored, points to `billhour check`; check lists the damaged
// record, repair keeps every readable one, and the program starts again.
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/journey_support.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {
namespace {

// 40 entries of this month and their client, imported.
void MakeLog(const TempDir& dir) {
  ASSERT_TRUE(Import(dir, "clients", "id,name,rate\nAC,Acme Corp,10.00\n"));
  std::string csv = "date,client_id,hours,activity\n";
  for (int i = 1; i <= 40; ++i)
    csv += "12/" + std::to_string(1 + i % 9) + "/26,AC,1.0,entry " + std::to_string(i) + "\n";
  ASSERT_TRUE(Import(dir, "entries", csv));
}

// What the program wrote after it gave the terminal back.
std::string AfterRestore(const PtySession& s) {
  const std::string& out = s.output();
  const size_t leave = out.rfind("\x1b[?1049l");
  return leave == std::string::npos ? "" : out.substr(leave);
}

TEST(JourneyDamagedFile, StopPointsToCheckAndRepairBringsTheLogBack) {
  JOURNEY_NEEDS_FAKETIME();
  struct Case {
    const char* what;
    bool cut;             // cut off record 40; else one bit of record 20
    const char* screen;   // on the Program Stop box, or "" when it ends
    int exit_code;
    const char* message;  // after the restore
    const char* listed;   // by check
  } kCases[] = {
      {"cut by one record", true, "Cannot Open LOG.DAT - Error: FILE DAMAGED", 0, "",
       "LOG.DAT: record 40 DAMAGED (MISSING (FILE CUT SHORT))"},
      {"one bit flipped", false, "", 3, "LOG.DAT: FILE DAMAGED AT RECORD 20 (CHECKSUM)",
       "LOG.DAT: record 20 DAMAGED (CHECKSUM)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeLog(dir);
    std::string data = dir.Read("LOG.DAT");
    if (c.cut) {
      // (The file is grown ahead in steps: cut into its 40 records.)
      ASSERT_EQ(truncate(dir.File("LOG.DAT").c_str(), 4096 + 39 * 128), 0);
    } else {
      data[4096 + 19 * 128 + 40] ^= 4;
      std::ofstream(dir.File("LOG.DAT"), std::ios::binary | std::ios::trunc) << data;
    }
    {
      PtySession s;
      ASSERT_TRUE(s.Start(BillhourOptions(dir)));
      if (*c.screen != '\0') {
        ASSERT_TRUE(s.WaitFor([&] { return s.ScreenText().find(c.screen) != std::string::npos; }))
            << s.ScreenText();
        s.Esc();
      }
      EXPECT_EQ(s.WaitExit(3000), c.exit_code) << s.ScreenText();
      const std::string after = AfterRestore(s);
      EXPECT_NE(after.find(c.message), std::string::npos) << after;
      EXPECT_NE(after.find("'billhour check' lists the damaged records"), std::string::npos)
          << after;
    }
    PlainRun check = RunPlain({"check"}, dir.path());
    EXPECT_EQ(check.exit_code, 3) << check.err;
    EXPECT_NE(check.out.find(c.listed), std::string::npos) << check.out;
    PlainRun repair = RunPlain({"repair"}, dir.path());
    EXPECT_EQ(repair.exit_code, 0) << repair.err;
    EXPECT_NE(repair.out.find("39 entries kept at their record numbers"), std::string::npos)
        << repair.out;
    EXPECT_EQ(RunPlain({"check"}, dir.path()).exit_code, 0);
    PtySession s;
    ASSERT_TRUE(StartBillhour(s, dir));
    s.Esc();
    EXPECT_EQ(s.WaitExit(3000), 0);
  }
}

}  // namespace
}  // namespace billhour::e2e::journey
