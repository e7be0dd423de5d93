// Journey: keeping the log. The first start in an empty folder, the first
// entry with a new client made on the way through the client lookup and
// the client form, deleting it again, and the month total across a restart.
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/journey_support.h"
#include "tests/e2e/keys.h"
#include "tests/e2e/pty_session.h"

namespace billhour::e2e::journey {
namespace {

// The entry form's message line: 30 columns from row 10, column 26.
constexpr int kFormMessageRow = 10;
constexpr int kFormMessageCol = 26;

std::string Centred30(std::string_view text) {
  std::string s((30 - text.size() + 1) / 2, ' ');
  s += text;
  s.resize(30, ' ');
  return s;
}

::testing::AssertionResult FormSays(PtySession& s, std::string_view message) {
  if (s.WaitForText(kFormMessageRow, kFormMessageCol, Centred30(message))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the entry form does not say \"" << message << "\":\n"
                                       << s.ScreenText();
}

// Types one entry into the open entry form, for a client on file, and
// waits for the form to close.
void TypeEntry(PtySession& s, const std::string& date_digits, const std::string& id,
               const std::string& hours, const std::string& activity) {
  s.Keys(date_digits + keys::kEnter + id + keys::kEnter + hours + keys::kEnter + activity +
         keys::kEnter);
  ASSERT_TRUE(s.WaitFor([&] { return s.TextAt(11, 9, 9) != "DATE    :"; })) << s.ScreenText();
}

TEST(JourneyKeepLog, FirstStartOpensTheAddFormAndOneEscEndsIt) {
  JOURNEY_NEEDS_FAKETIME();
  TempDir dir;
  PtySession s;
  ASSERT_TRUE(StartBillhour(s, dir));
  ASSERT_TRUE(FormSays(s, "Record will be Added"));
  EXPECT_TRUE(FileExists(dir.File("LOG.DAT")));
  EXPECT_TRUE(FileExists(dir.File("CLIENT.DAT")));
  // A new entry: date blank but for its slashes, 0.0 hours, no rate, no amount.
  EXPECT_EQ(s.TextAt(11, 9, 17), "DATE    :  /  /  ");
  EXPECT_EQ(s.TextAt(12, 9, 13), "ID      :    ");
  EXPECT_EQ(s.TextAt(13, 9, 13), "HOURS   : 0.0");
  EXPECT_EQ(s.TextAt(14, 9, 15), "RATE    : $0.00");
  EXPECT_EQ(s.TextAt(15, 9, 17), "AMOUNT  :   $0.00");
  // Over the empty home screen.
  EXPECT_EQ(s.TextAt(23, 4, 19), "Month to date TOTAL");
  EXPECT_EQ(s.TextAt(23, 69, 9), "    $0.00");

  // Esc in the untouched date field goes back to the start field, which
  // leaves the form; the month is still empty, so the home screen is left
  // and the program ends.
  s.Esc();
  EXPECT_EQ(s.WaitExit(2000), 0) << s.ScreenText();
  EXPECT_TRUE(s.ModesRestored());
}

TEST(JourneyKeepLog, FirstEntryWithANewClientThenDeleteIt) {
  JOURNEY_NEEDS_FAKETIME();
  TempDir dir;
  PtySession s;
  ASSERT_TRUE(StartBillhour(s, dir));
  ASSERT_TRUE(FormSays(s, "Record will be Added"));

  // The date field is in insert mode: the digits come in from the right.
  s.Keys("1210");
  ASSERT_TRUE(s.WaitForText(11, 18, "00/12/10")) << s.ScreenText();
  s.Keys("26");
  ASSERT_TRUE(s.WaitForText(11, 18, "12/10/26")) << s.ScreenText();
  s.Keys(keys::kEnter);

  // An id not on file, typed in lower case, with an empty client file: the
  // lookup opens and, having nothing to list, its client form at once.
  s.Keys("ac");
  ASSERT_TRUE(s.WaitForText(12, 18, "AC  ")) << s.ScreenText();
  s.Keys(keys::kEnter);
  ASSERT_TRUE(s.WaitForText(10, 21, "ID     :")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(9, 26, Centred30("Record will be Added"))) << s.ScreenText();
  EXPECT_EQ(s.TextAt(15, 21, 13), "ZIP    :00000");
  EXPECT_EQ(s.TextAt(16, 21, 14), "RATE   : $0.00");
  s.Keys(std::string("ac") + keys::kEnter + "Acme Corp" + keys::kEnter + "1 Main St" +
         keys::kEnter + "Springfield" + keys::kEnter + "il" + keys::kEnter + "2134" +
         keys::kEnter);
  ASSERT_TRUE(s.WaitForText(15, 29, "02134")) << s.ScreenText();
  EXPECT_EQ(s.TextAt(10, 29, 4), "AC  ");
  EXPECT_EQ(s.TextAt(14, 29, 2), "IL");
  s.Keys(std::string("10.25") + keys::kEnter);

  // The client is added and listed, under the bar.
  ASSERT_TRUE(s.WaitForText(7, 35, "Client Lookup")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(9, 25, "Acme Corp")) << s.ScreenText();
  EXPECT_EQ(s.FgAt(9, 25), Pc(kLightGrey));
  EXPECT_EQ(s.BgAt(9, 25), Pc(kBlue));
  EXPECT_EQ(s.TextAt(10, 25, 32), std::string(32, ' '));

  // Enter picks it: the form takes the id and the rate.
  s.Keys(keys::kEnter);
  ASSERT_TRUE(s.WaitForText(14, 18, "$10.25")) << s.ScreenText();
  EXPECT_EQ(s.TextAt(12, 18, 4), "AC  ");
  ASSERT_TRUE(FormSays(s, "Record will be Added"));

  s.Keys(std::string("1.5") + keys::kEnter);
  ASSERT_TRUE(s.WaitForText(15, 18, "  $15.38")) << s.ScreenText();  // 1.5 x 10.25
  EXPECT_EQ(s.TextAt(13, 18, 4), " 1.5");
  s.Keys(std::string("Design review") + keys::kEnter);

  // Enter on the activity adds the entry: the home screen lists it.
  ASSERT_TRUE(s.WaitForText(5, 3, ActivityRow("12/10/26", "AC", " 1.5", "Design review",
                                              "  $15.38")))
      << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(23, 69, "   $15.38")) << s.ScreenText();
  ASSERT_TRUE(WaitForBar(s, 5)) << s.ScreenText();
  s.Settle(80);
  EXPECT_EQ(s.TextAt(6, 3, 76), std::string(76, ' '));
  // The bar: blue on green across the table's width.
  for (int c = 3; c <= 78; ++c) {
    EXPECT_EQ(s.FgAt(5, c), Pc(kBlue)) << "column " << c;
    EXPECT_EQ(s.BgAt(5, c), Pc(kGreen)) << "column " << c;
  }
  EXPECT_EQ(s.FgAt(23, 72), Pc(kYellow));
  EXPECT_EQ(s.BgAt(23, 72), Pc(kBlue));

  // Del and Enter delete the only entry; the month is empty again, so the
  // add form opens at once.
  s.Keys(keys::kDel);
  ASSERT_TRUE(FormSays(s, "Press Enter to Delete"));
  EXPECT_EQ(s.TextAt(11, 18, 8), "12/10/26");
  EXPECT_EQ(s.TextAt(15, 18, 8), "  $15.38");
  s.Keys(keys::kEnter);
  ASSERT_TRUE(FormSays(s, "Record will be Added"));
  EXPECT_EQ(s.TextAt(11, 18, 8), "  /  /  ");
  EXPECT_EQ(s.TextAt(5, 3, 76), std::string(76, ' '));
  EXPECT_EQ(s.TextAt(23, 69, 9), "    $0.00");
  s.Esc();
  EXPECT_EQ(s.WaitExit(2000), 0) << s.ScreenText();
  EXPECT_TRUE(s.ModesRestored());

  // On file (CSV lines end in CR LF): the client, with everything typed;
  // no entry.
  PlainRun clients = RunPlain({"export", "clients"}, dir.path());
  EXPECT_EQ(clients.out,
            "id,name,address,city,state,zip,rate\r\n"
            "AC,Acme Corp,1 Main St,Springfield,IL,02134,10.25\r\n");
  PlainRun entries = RunPlain({"export", "entries"}, dir.path());
  EXPECT_EQ(entries.out, "date,client_id,client_name,hours,amount,activity\r\n");
}

TEST(JourneyKeepLog, MonthTotalAfterARestartIsTheSum) {
  JOURNEY_NEEDS_FAKETIME();
  TempDir dir;
  ASSERT_TRUE(Import(dir, "clients", "id,name,rate\nAC,Acme Corp,10.25\n"));
  {
    PtySession s;
    ASSERT_TRUE(StartBillhour(s, dir));
    ASSERT_TRUE(FormSays(s, "Record will be Added"));
    TypeEntry(s, "121026", "ac", "1.5", "Design review");
    ASSERT_TRUE(s.WaitForText(23, 69, "   $15.38")) << s.ScreenText();
    s.Keys(keys::kIns);
    ASSERT_TRUE(FormSays(s, "Record will be Added"));
    TypeEntry(s, "120326", "ac", "2.5", "Kickoff meeting");  // 2.5 x 10.25 = 25.625
    // Listed by date; the bar on the new entry; the total counts both.
    ASSERT_TRUE(s.WaitForText(5, 3, ActivityRow("12/03/26", "AC", " 2.5", "Kickoff meeting",
                                                "  $25.63")))
        << s.ScreenText();
    EXPECT_TRUE(s.WaitForText(6, 3, ActivityRow("12/10/26", "AC", " 1.5", "Design review",
                                                "  $15.38")))
        << s.ScreenText();
    EXPECT_TRUE(s.WaitForText(23, 69, "   $41.01")) << s.ScreenText();
    s.Esc();
    EXPECT_EQ(s.WaitExit(2000), 0);
  }

  PtySession s;
  ASSERT_TRUE(StartBillhour(s, dir));
  ASSERT_TRUE(s.WaitForText(23, 69, "   $41.01")) << s.ScreenText();
  ASSERT_TRUE(s.WaitForText(6, 3, ActivityRow("12/10/26", "AC", " 1.5", "Design review",
                                              "  $15.38")))
      << s.ScreenText();
  EXPECT_EQ(s.TextAt(5, 3, 76),
            ActivityRow("12/03/26", "AC", " 2.5", "Kickoff meeting", "  $25.63"));
  ASSERT_TRUE(WaitForBar(s, 5)) << s.ScreenText();
  s.Settle(80);
  // The bar on the first row, blue on green; the other row light green on
  // blue; light grey on blue beside the table.
  for (int c = 3; c <= 78; ++c) {
    EXPECT_EQ(s.FgAt(5, c), Pc(kBlue)) << "column " << c;
    EXPECT_EQ(s.BgAt(5, c), Pc(kGreen)) << "column " << c;
    EXPECT_EQ(s.FgAt(6, c), Pc(kLightGreen)) << "column " << c;
    EXPECT_EQ(s.BgAt(6, c), Pc(kBlue)) << "column " << c;
  }
  for (int c : {1, 2, 79, 80}) {
    EXPECT_EQ(s.FgAt(6, c), Pc(kLightGrey)) << "column " << c;
    EXPECT_EQ(s.BgAt(6, c), Pc(kBlue)) << "column " << c;
  }
  EXPECT_EQ(s.TextAt(23, 4, 19), "Month to date TOTAL");
  s.Esc();
  EXPECT_EQ(s.WaitExit(2000), 0);
  EXPECT_TRUE(s.ModesRestored());
}

}  // namespace
}  // namespace billhour::e2e::journey
