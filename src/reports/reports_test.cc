// The printed reports, byte for byte, over real record files in a
// temporary folder, with a capturing printer, a scripted keyboard and a
// fixed date.
#include "reports/reports.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/file_system.h"
#include "gtest/gtest.h"
#include "print/printer_factory.h"
#include "print/printer_sink.h"
#include "reports/report_engine.h"
#include "shell/device_error_window.h"
#include "shell/keys.h"
#include "shell/screen.h"
#include "testing/fake_printer.h"
#include "testing/files.h"
#include "testing/fixed_clock.h"
#include "testing/scripted_terminal.h"
#include "testing/temp_dir.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

// --- The blocks as the layouts give them ----------------------------------

std::string Pad(std::string_view s, size_t n) {
  // Cuts to n, then pads with blanks, e.g. Pad("Acme", 6) is "Acme  " and Pad of a 40-character
  // name to 32 keeps the first 32.
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}
// Both rules are 78 bytes, the width EndHeader and the total blocks repeat. The byte values are
// those the blocks use.
const std::string kDouble(78, '\xCD');
const std::string kSingle(78, '\xC4');
const std::string kLeadIn = "\r";
// The 0x0D that Close writes, then the one-byte closing block.
const std::string kClose = "\r\r";

// With an 8-character date this is 2 + 31 + 8 + 2 + 78 + 4 = 125 bytes, matching kMonthHeaderSize.
std::string MonthHeader(const std::string& date) {
  return "\n\rActivity log for this month to " + date + "\n\r" + kDouble +
         "\r\n\n\r";
}
std::string DatesHeader(const std::string& from, const std::string& to) {
  return "\n\rActivity log for all clients from " + from + " to " + to +
         "\n\r" + kDouble + "\r\n\n\r";
}
std::string ClientHeader(const std::string& from, const std::string& to,
                         const std::string& name) {
  return "\n\rActivity log from " + from + " to " + to + " for " +
         Pad(name, 32) + "\n\r" + kDouble + "\r\n\n\r";
}
// 32 + 2 + 78 + 3 = 115 bytes, which is kClientHeadingBlockSize.
std::string Heading(const std::string& name) {
  return Pad(name, 32) + "\n\r" + kSingle + "\r\n\r";
}
// Date 8, hours 4 and amount 8 wide: 8 + 1 + 4 + 1 + 55 + 1 + 8 + 3 = 81, which is
// kDetailBlockSize. Tests use that size to tell a detail write from the others.
std::string Detail(const std::string& date, const std::string& hours,
                   const std::string& activity, const std::string& amount) {
  return date + " " + hours + " " + Pad(activity, 55) + " " + amount +
         "\r\n\r";
}
// 78 + 2 + 69 + 9 + 4 = 162 bytes, which is kClientTotalBlockSize. The total field is 9 wide.
std::string ClientTotal(const std::string& total) {
  return kSingle + "\n\r" + std::string(69, ' ') + total + "\r\n\n\r";
}
// 78 + 2 + 69 + 9 + 6 = 164 bytes, which is kGrandTotalBlockSize, ending with the form feed.
std::string GrandTotal(const std::string& total) {
  return kDouble + "\n\r" + std::string(69, ' ') + total + "\r\n\n\r\f\r";
}
// The client report's own total block: 166 bytes, the same bytes PRN_CLIENT builds in total_block.
std::string ReportTotal(const std::string& total) {
  return "\n\r" + kDouble + "\n\r" + std::string(69, ' ') + total +
         "\r\n\n\r\f\r";
}

int32_t Day(int y, int m, int d) { return DayFromCivil(y, m, d); }

// --- Fixture ----------------------------------------------------------------

struct AbortCalled {};

// A second pair of files in a folder of its own, with its own printer, for
// tests that need several logs.
struct Scratch {
  // Copies the whole base context (screen, clock, mem and the registered procedures) and then
  // points only the files, error state and printer at its own. Each case of a table test thus
  // starts from empty files.
  explicit Scratch(const Context& base, FileSystem& fs)
      : log(fs, errors, dir.path()), client(fs, errors, dir.path()) {
    EXPECT_TRUE(log.Create());
    EXPECT_TRUE(client.Create());
    ctx = base;
    ctx.log = &log;
    ctx.client = &client;
    ctx.errors = &errors;
    ctx.printer = &printer;
  }
  void AddClient(const char* id, const char* name) {
    ClearRecord(client.buffer());
    client.buffer().id.Assign(id);
    client.buffer().name.Assign(name);
    EXPECT_TRUE(client.Add());
  }
  // Everything but the date and id stays cleared, so hours and amount are zero and the totals
  // print as $0.00.
  void AddEntry(int32_t date, const char* id) {
    ClearRecord(log.buffer());
    log.buffer().date = date;
    log.buffer().id.Assign(id);
    EXPECT_TRUE(log.Add());
  }
  // dir_ is declared before log and client, so the folder exists when their constructors take
  // dir.path().
  TempDir dir;
  ErrorState errors;
  LogFile log;
  ClientFile client;
  FakePrinter printer;
  Context ctx;
};

class ReportTest : public ::testing::Test {
 protected:
  // The clock stands at 2026-12-10, which gives every month header "12/10/26" and makes December
  // the current month.
  ReportTest()
      : log_(fs_, errors_, dir_.path()),
        client_(fs_, errors_, dir_.path()),
        screen_(&term_),
        clock_(Day(2026, 12, 10)) {
    EXPECT_TRUE(log_.Create());
    EXPECT_TRUE(client_.Create());
    ctx_.log = &log_;
    ctx_.client = &client_;
    ctx_.errors = &errors_;
    ctx_.screen = &screen_;
    ctx_.printer = &printer_;
    ctx_.clock = &clock_;
    RegisterReports(ctx_);
    // Abort in the device-error window throws AbortCalled instead of ending the process, so a test
    // can catch it.
    SetDeviceErrorAbort([] { throw AbortCalled{}; });
    // The calling browse's screen.
    ScreenDef browse;
    browse.base_attr = Attr(colour::kYellow, colour::kBlue);
    TextElement title;
    title.row = 1;
    title.col = 30;
    title.text = "Activity this month";
    browse.Add(title);
    // Opens one screen, so tests can check that a run leaves the grid unchanged and the depth at
    // 1.
    screen_.Open(browse);
  }
  ~ReportTest() override { SetDeviceErrorAbort(nullptr); }

  void AddClient(const std::string& id, const std::string& name) {
    ClientRecord& c = client_.buffer();
    ClearRecord(c);
    c.id.Assign(id);
    c.name.Assign(name);
    ASSERT_TRUE(client_.Add()) << errors_.text;
  }
  // hours in tenths, amount in cents.
  uint32_t AddEntry(int32_t date, const std::string& id, int64_t tenths,
                    int64_t cents, const std::string& activity) {
    LogRecord& r = log_.buffer();
    ClearRecord(r);
    r.date = date;
    r.id.Assign(id);
    r.hours = Hours::FromScaled(tenths);
    r.amount = Amount::FromScaled(cents);
    r.activity.Assign(activity);
    EXPECT_TRUE(log_.Add()) << errors_.text;
    return log_.Pointer();
  }

  // Runs the procedure through its registered name and returns everything the fake printer has
  // taken so far.
  std::string Print(const char* procedure) {
    ctx_.Call(procedure);
    return printer_.bytes();
  }

  TempDir dir_;
  PosixFileSystem fs_;
  ErrorState errors_;
  LogFile log_;
  ClientFile client_;
  ScriptedTerminal term_;
  ScreenLayer screen_;
  FixedClock clock_;
  FakePrinter printer_;
  Context ctx_;
};

// --- Month report -----------------------------------------------------------

TEST_F(ReportTest, MonthReportWithTwoClients) {
  AddClient("ACME", "Acme Widgets Inc.");
  AddClient("BETA", "Beta Consulting");
  AddEntry(Day(2026, 12, 2), "BETA", 10, 4000, "Phone call");
  AddEntry(Day(2026, 12, 1), "ACME", 25, 1250, "Design review");
  AddEntry(Day(2026, 11, 30), "ACME", 80, 99999, "November: not listed");
  AddEntry(Day(2026, 12, 1), "ACME", 15, 5000, "Coding");
  const Grid before = screen_.grid();

  // Entries were added out of key order. The listing comes out by date and then by id: ACME's two
  // 12/01 entries in the order they were added, then BETA. The November entry fails the month
  // test.
  std::string out = Print("PRN_MONTH");

  EXPECT_EQ(out,
            kLeadIn + MonthHeader("12/10/26") +
                Heading("Acme Widgets Inc.") +
                Detail("12/01/26", " 2.5", "Design review", "  $12.50") +
                Detail("12/01/26", " 1.5", "Coding", "  $50.00") +
                ClientTotal("   $62.50") + Heading("Beta Consulting") +
                Detail("12/02/26", " 1.0", "Phone call", "  $40.00") +
                ClientTotal("   $40.00") + GrandTotal("  $102.50") + kClose);
  // One printer run, lead-in included; nothing shown on the screen.
  EXPECT_EQ(printer_.runs_begun(), 1);
  EXPECT_EQ(printer_.runs_ended(), 1);
  EXPECT_TRUE(screen_.grid() == before);
  EXPECT_EQ(screen_.Depth(), 1);
}

// A, A, B, A in key order gives three groups, because a group breaks on each change of id and not
// on a new id. A's two groups get separate totals of 3.00 and 4.00.
TEST_F(ReportTest, EveryChangeOfClientInKeyOrderStartsAGroup) {
  AddClient("A", "Client A");
  AddClient("B", "Client B");
  AddEntry(Day(2026, 12, 1), "A", 10, 100, "a1");
  AddEntry(Day(2026, 12, 1), "A", 20, 200, "a2");
  AddEntry(Day(2026, 12, 2), "B", 30, 300, "b1");
  AddEntry(Day(2026, 12, 3), "A", 40, 400, "a3");

  EXPECT_EQ(Print("PRN_MONTH"),
            kLeadIn + MonthHeader("12/10/26") + Heading("Client A") +
                Detail("12/01/26", " 1.0", "a1", "   $1.00") +
                Detail("12/01/26", " 2.0", "a2", "   $2.00") +
                ClientTotal("    $3.00") + Heading("Client B") +
                Detail("12/02/26", " 3.0", "b1", "   $3.00") +
                ClientTotal("    $3.00") + Heading("Client A") +
                Detail("12/03/26", " 4.0", "a3", "   $4.00") +
                ClientTotal("    $4.00") + GrandTotal("   $10.00") + kClose);
}

// Only the month number counts. Both Decembers, 1926 and 2025, are listed, and both Novembers are
// not. The 1926 entry comes first by date and prints with a two-digit year as 12/01/26.
TEST_F(ReportTest, MonthReportListsTheMonthOfEveryYearInKeyOrder) {
  AddClient("OLD", "Old Client");
  AddEntry(Day(2025, 12, 3), "OLD", 10, 1000, "last year");
  AddEntry(Day(1926, 12, 1), "OLD", 10, 1000, "a century ago");
  AddEntry(Day(2026, 11, 10), "OLD", 10, 1000, "November");
  AddEntry(Day(1926, 11, 30), "OLD", 10, 1000, "November too");

  EXPECT_EQ(Print("PRN_MONTH"),
            kLeadIn + MonthHeader("12/10/26") + Heading("Old Client") +
                Detail("12/01/26", " 1.0", "a century ago", "  $10.00") +
                Detail("12/03/25", " 1.0", "last year", "  $10.00") +
                ClientTotal("   $20.00") + GrandTotal("   $20.00") + kClose);
}

TEST_F(ReportTest, MonthFilterTakesTodayAfreshForEveryEntry) {
  // The run passes midnight into January after the first line: the later
  // entries are tested against January; the title keeps the first date.
  AddEntry(Day(2026, 12, 31), "X", 10, 100, "december");
  AddEntry(Day(2027, 1, 1), "X", 10, 200, "january");
  clock_.Set(Day(2026, 12, 31));
  printer_.on_write = [&](std::string_view bytes) {
    // Only the 81-byte detail writes move the clock, so the header keeps 12/31/26. Setting January
    // again on later detail writes changes nothing.
    if (bytes.size() == kDetailBlockSize) clock_.Set(Day(2027, 1, 1));
  };

  // The heading is blank because no client X is on file. The January entry passes because the
  // month test reads the clock again for that entry.
  EXPECT_EQ(Print("PRN_MONTH"),
            kLeadIn + MonthHeader("12/31/26") + Heading("") +
                Detail("12/31/26", " 1.0", "december", "   $1.00") +
                Detail(" 1/01/27", " 1.0", "january", "   $2.00") +
                ClientTotal("    $3.00") + GrandTotal("    $3.00") + kClose);
}

// The empty selection: header, one heading named after the client of the
// last entry the search read (the last of the log in key order), two zero
// totals and the form feed.
TEST_F(ReportTest, EmptySelection) {
  struct Case {
    const char* what;
    bool with_entries;
    const char* last_id;
    const char* heading;
  } cases[] = {
      {"empty log", false, "", ""},
      {"last entry's client on file", true, "ZED", "Zed Last"},
      {"last entry's client not on file", true, "GONE", ""},
  };
  // A fresh Scratch per case, so entries of one case never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch x(ctx_, fs_);
    x.AddClient("ZED", "Zed Last");
    x.AddClient("AAA", "First");
    if (c.with_entries) {
      // November only; the last in key order is the latest date.
      x.AddEntry(Day(2026, 11, 20), "AAA");
      // The 11/29 entry is the latest date, so it is the last record the search reads whatever its
      // id. With GONE no client record matches, so the heading is blank.
      x.AddEntry(Day(2026, 11, 29), c.last_id);
      x.AddEntry(Day(2026, 11, 3), "AAA");
    }
    PRN_MONTH(x.ctx);
    EXPECT_EQ(x.printer.bytes(), kLeadIn + MonthHeader("12/10/26") +
                                   Heading(c.heading) +
                                   ClientTotal("    $0.00") +
                                   GrandTotal("    $0.00") + kClose);
  }
}

// --- Totals -----------------------------------------------------------------

TEST_F(ReportTest, TotalsOfTenThousandOrMorePrintAsAsterisksAndKeepCounting) {
  AddClient("A", "Client A");
  AddClient("B", "Client B");
  AddClient("C", "Client C");
  // A reaches exactly 10,000.00; B stays below; C passes 10,000.00 and
  // comes back under it (a credit), which shows the sum never stopped.
  AddEntry(Day(2026, 12, 1), "A", 10, 900000, "a1");
  AddEntry(Day(2026, 12, 1), "A", 10, 100000, "a2");
  AddEntry(Day(2026, 12, 2), "B", 10, 999999, "b1");
  AddEntry(Day(2026, 12, 3), "C", 10, 800000, "c1");
  AddEntry(Day(2026, 12, 3), "C", 10, 300000, "c2");
  AddEntry(Day(2026, 12, 4), "C", 10, -200000, "c3 credit");

  EXPECT_EQ(Print("PRN_MONTH"),
            kLeadIn + MonthHeader("12/10/26") + Heading("Client A") +
                Detail("12/01/26", " 1.0", "a1", "$9000.00") +
                Detail("12/01/26", " 1.0", "a2", "$1000.00") +
                ClientTotal("*********") + Heading("Client B") +
                Detail("12/02/26", " 1.0", "b1", "$9999.99") +
                ClientTotal("$9,999.99") + Heading("Client C") +
                Detail("12/03/26", " 1.0", "c1", "$8000.00") +
                Detail("12/03/26", " 1.0", "c2", "$3000.00") +
                Detail("12/04/26", " 1.0", "c3 credit", "$2000.00") +
                ClientTotal("$9,000.00") + GrandTotal("*********") + kClose);
}

TEST_F(ReportTest, TotalCountsPastTheAsterisks) {
  // The sum keeps exact cents past the printable limit: 999999 + 1 = 1000000 cents, then back to
  // 500000 after the credit.
  Total t;
  t.Add(Amount::FromScaled(999999));
  t.Add(Amount::FromScaled(1));
  EXPECT_EQ(t.cents(), 1000000);
  t.Add(Amount::FromScaled(-500000));
  EXPECT_EQ(t.cents(), 500000);
  Total big;
  // A thousand of the highest amount adds up to exactly 1000 * kMaxScaled, so a large total is not
  // capped.
  for (int i = 0; i < 1000; ++i) big.Add(Amount::Highest());
  EXPECT_EQ(big.cents(), 1000 * Amount::kMaxScaled);
}

// --- Date-range report ------------------------------------------------------

TEST_F(ReportTest, DateRangeIncludesBothEnds) {
  AddClient("ACME", "Acme");
  AddEntry(Day(1926, 11, 30), "ACME", 10, 100, "before");
  AddEntry(Day(1926, 12, 1), "ACME", 10, 200, "first day");
  AddEntry(Day(1926, 12, 31), "ACME", 10, 300, "last day");
  AddEntry(Day(1927, 1, 1), "ACME", 10, 400, "after");
  ctx_.mem.from_date = Day(1926, 12, 1);
  ctx_.mem.to_date = Day(1926, 12, 31);

  // Both ends are inclusive: the entries on 12/01 and 12/31 are listed and the days on either side
  // are not.
  EXPECT_EQ(Print("PRN_DATES"),
            kLeadIn + DatesHeader("12/01/26", "12/31/26") + Heading("Acme") +
                Detail("12/01/26", " 1.0", "first day", "   $2.00") +
                Detail("12/31/26", " 1.0", "last day", "   $3.00") +
                ClientTotal("    $5.00") + GrandTotal("    $5.00") + kClose);
}

// No date can lie in a range whose from date is after its to date. The search reads on to the end,
// so the heading names LAST, the client of the last record read.
TEST_F(ReportTest, DateRangeFromAfterToSelectsNothing) {
  AddClient("LAST", "Last Client");
  AddEntry(Day(1926, 12, 5), "LAST", 10, 100, "x");
  ctx_.mem.from_date = Day(1926, 12, 31);
  ctx_.mem.to_date = Day(1926, 12, 1);

  EXPECT_EQ(Print("PRN_DATES"),
            kLeadIn + DatesHeader("12/31/26", "12/01/26") +
                Heading("Last Client") + ClientTotal("    $0.00") +
                GrandTotal("    $0.00") + kClose);
}

// Both dates are 0, so the range is just day 0. The date picture prints 0 as blank slots, in the
// header and in the undated entry's line.
TEST_F(ReportTest, DateRangeOfBlankDatesListsOnlyUndatedEntries) {
  AddClient("ND", "No Date");
  AddEntry(0, "ND", 10, 700, "undated");
  AddEntry(Day(1926, 12, 1), "ND", 10, 100, "dated");

  EXPECT_EQ(Print("PRN_DATES"),
            kLeadIn + DatesHeader("  /  /  ", "  /  /  ") +
                Heading("No Date") +
                Detail("  /  /  ", " 1.0", "undated", "   $7.00") +
                ClientTotal("    $7.00") + GrandTotal("    $7.00") + kClose);
}

// The key orders ids without regard to case, so "AB" and "ab" on one day
// stand together in record-number order; the groups compare ids exactly as
// stored, so each change of letter case starts a group (every heading
// finds the one client, whose id lookup ignores case).
TEST_F(ReportTest, IdsThatDifferOnlyInLetterCaseMakeSeparateGroups) {
  AddClient("AB", "Client AB");
  AddEntry(Day(2026, 12, 1), "AB", 10, 100, "upper 1");
  AddEntry(Day(2026, 12, 1), "ab", 10, 200, "lower");
  AddEntry(Day(2026, 12, 1), "AB", 10, 400, "upper 2");
  AddEntry(Day(2026, 12, 2), "Ab", 10, 800, "mixed");

  // Four groups with the one name, and the grand total is 1 + 2 + 4 + 8 = 15.00.
  EXPECT_EQ(Print("PRN_MONTH"),
            kLeadIn + MonthHeader("12/10/26") + Heading("Client AB") +
                Detail("12/01/26", " 1.0", "upper 1", "   $1.00") +
                ClientTotal("    $1.00") + Heading("Client AB") +
                Detail("12/01/26", " 1.0", "lower", "   $2.00") +
                ClientTotal("    $2.00") + Heading("Client AB") +
                Detail("12/01/26", " 1.0", "upper 2", "   $4.00") +
                ClientTotal("    $4.00") + Heading("Client AB") +
                Detail("12/02/26", " 1.0", "mixed", "   $8.00") +
                ClientTotal("    $8.00") + GrandTotal("   $15.00") + kClose);
}

TEST_F(ReportTest, DateRangeOfOneDayGroupsByClientInIdOrder) {
  AddClient("AA", "Alpha");
  AddClient("BB", "Bravo");
  AddEntry(Day(1991, 1, 5), "BB", 5, 250, "b");
  AddEntry(Day(1991, 1, 4), "AA", 5, 999, "day before");
  AddEntry(Day(1991, 1, 5), "AA", 5, 125, "a");
  AddEntry(Day(1991, 1, 6), "AA", 5, 999, "day after");
  // One day, 1991-01-05: AA's entry comes before BB's although it was added later, since entries
  // on one day go in id order.
  ctx_.mem.from_date = ctx_.mem.to_date = Day(1991, 1, 5);

  EXPECT_EQ(Print("PRN_DATES"),
            kLeadIn + DatesHeader(" 1/05/91", " 1/05/91") + Heading("Alpha") +
                Detail(" 1/05/91", " 0.5", "a", "   $1.25") +
                ClientTotal("    $1.25") + Heading("Bravo") +
                Detail(" 1/05/91", " 0.5", "b", "   $2.50") +
                ClientTotal("    $2.50") + GrandTotal("    $3.75") + kClose);
}

TEST_F(ReportTest, AnIdWithNoClientRecordGetsABlankHeading) {
  AddClient("KNOWN", "Known");
  AddEntry(Day(2026, 12, 1), "LOST", 10, 100, "orphan");
  AddEntry(Day(2026, 12, 2), "KNOW", 10, 100, "known");

  // LOST has no client record, so its heading is blank. The entry with id KNOW gets the heading
  // Known, the client added as KNOWN.
  EXPECT_EQ(Print("PRN_MONTH"),
            kLeadIn + MonthHeader("12/10/26") + Heading("") +
                Detail("12/01/26", " 1.0", "orphan", "   $1.00") +
                ClientTotal("    $1.00") + Heading("Known") +
                Detail("12/02/26", " 1.0", "known", "   $1.00") +
                ClientTotal("    $1.00") + GrandTotal("    $2.00") + kClose);
}

// --- Client report ------------------------------------------------------------

TEST_F(ReportTest, ClientReportListsOneClientWithOneTotal) {
  AddClient("ACME", "Acme Widgets Inc.");
  AddClient("ZULU", "Zulu Last");
  AddEntry(Day(1926, 12, 3), "ACME", 20, 5000, "one");
  AddEntry(Day(1926, 12, 3), "BETA", 20, 7777, "other client");
  AddEntry(Day(1926, 12, 10), "ACME", 35, 8750, "two");
  AddEntry(Day(1926, 12, 20), "BETA", 20, 7777, "other client");
  AddEntry(Day(1926, 12, 31), "ACME", 5, 1250, "three");
  AddEntry(Day(1927, 1, 2), "ACME", 10, 9999, "out of range");
  AddEntry(Day(1927, 2, 2), "ZULU", 10, 9999, "last of the log");
  ctx_.mem.from_date = Day(1926, 12, 1);
  ctx_.mem.to_date = Day(1926, 12, 31);
  ctx_.mem.client_id.Assign("ACME");

  // BETA's entries, and ACME's entry of 1927, fail the selection. The total is 50.00 + 87.50 +
  // 12.50 = 150.00.
  EXPECT_EQ(Print("PRN_CLIENT"),
            kLeadIn + ClientHeader("12/01/26", "12/31/26",
                                   "Acme Widgets Inc.") +
                Detail("12/03/26", " 2.0", "one", "  $50.00") +
                Detail("12/10/26", " 3.5", "two", "  $87.50") +
                Detail("12/31/26", " 0.5", "three", "  $12.50") +
                ReportTotal("  $150.00") + kClose);
  // The CLIENT buffer holds the client of the last entry the search read.
  EXPECT_EQ(client_.buffer().name.Trimmed(), "Zulu Last");
}

TEST_F(ReportTest, ClientReportWithoutEntries) {
  struct Case {
    const char* what;
    const char* last_id;  // nullptr: empty log
    const char* name;
  } cases[] = {
      {"empty log", nullptr, ""},
      {"last entry's client on file", "ZULU", "Zulu Last"},
      {"last entry's client not on file", "NONE", ""},
  };
  ctx_.mem.from_date = Day(1926, 12, 1);
  ctx_.mem.to_date = Day(1926, 12, 31);
  ctx_.mem.client_id.Assign("ACME");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch x(ctx_, fs_);
    x.AddClient("ACME", "Acme");
    x.AddClient("ZULU", "Zulu Last");
    if (c.last_id) {
      x.AddEntry(Day(1926, 12, 5), "ZULU");
      // The 1990 entry is last in key order, so it is the one the header's name comes from. ZULU's
      // 1926 entry is in range but has the wrong id.
      x.AddEntry(Day(1990, 1, 1), c.last_id);
    }
    PRN_CLIENT(x.ctx);
    // Nothing was selected, so no detail lines print: only the header, named by the last record
    // read, and a zero report total.
    EXPECT_EQ(x.printer.bytes(),
              kLeadIn + ClientHeader("12/01/26", "12/31/26", c.name) +
                  ReportTotal("    $0.00") + kClose);
  }
}

TEST_F(ReportTest, ClientReportTotalOfTenThousandPrintsAsterisks) {
  AddClient("BIG", "Big Spender");
  AddEntry(Day(1926, 12, 1), "BIG", 10, 999999, "almost");
  AddEntry(Day(1926, 12, 2), "BIG", 10, 1, "there");
  ctx_.mem.from_date = Day(1926, 12, 1);
  ctx_.mem.to_date = Day(1926, 12, 31);
  ctx_.mem.client_id.Assign("BIG");

  EXPECT_EQ(Print("PRN_CLIENT"),
            kLeadIn + ClientHeader("12/01/26", "12/31/26", "Big Spender") +
                Detail("12/01/26", " 1.0", "almost", "$9999.99") +
                Detail("12/02/26", " 1.0", "there", "   $0.01") +
                ReportTotal("*********") + kClose);
}

// --- The caller's record --------------------------------------------------------

TEST_F(ReportTest, TheCallersRecordIsReadBack) {
  AddEntry(Day(2026, 12, 1), "A", 10, 100, "one");
  uint32_t second = AddEntry(Day(2026, 12, 2), "B", 20, 200, "two");
  AddEntry(Day(2026, 12, 3), "C", 30, 300, "three");
  for (const char* procedure : {"PRN_MONTH", "PRN_DATES", "PRN_CLIENT"}) {
    SCOPED_TRACE(procedure);
    // Before each procedure the second entry is made current. The check after it looks at both the
    // record number and the buffer's fields.
    ASSERT_TRUE(log_.Get(second));
    ctx_.Call(procedure);
    EXPECT_EQ(log_.Pointer(), second);
    EXPECT_EQ(log_.buffer().activity.Trimmed(), "two");
    EXPECT_EQ(log_.buffer().date, Day(2026, 12, 2));
  }
}

TEST_F(ReportTest, EachRunTellsThePrinterWhatItPrints) {
  AddEntry(Day(2026, 12, 1), "AC", 10, 100, "a1");
  ctx_.mem.from_date = Day(2026, 12, 1);
  ctx_.mem.to_date = Day(2026, 12, 31);
  struct Case {
    const char* procedure;
    const char* client;
    const char* job;
  } cases[] = {
      {"PRN_MONTH", "AC", "month"},
      {"PRN_DATES", "AC", "dates"},
      {"PRN_CLIENT", "AC", "client-AC"},
      {"PRN_CLIENT", "x", "client-x"},
      {"PRN_CLIENT", "", "client"},
  };
  for (const Case& c : cases) {
    // Covers each procedure, and a client id that is absent, present or blank. The id goes into
    // the job name only for PRN_CLIENT, and a blank id leaves just "client".
    ctx_.mem.client_id.Assign(c.client);
    // Cleared so that each case sees only the job name its own run set.
    printer_.set_job_name("");
    ctx_.Call(c.procedure);
    EXPECT_EQ(printer_.job_name(), c.job) << c.procedure;
  }
}

// --- Keys during a run ------------------------------------------------------------

TEST_F(ReportTest, CtrlEscEndsTheRunAfterTheBlockBeingPrinted) {
  AddClient("A", "Client A");
  AddEntry(Day(2026, 12, 1), "A", 10, 100, "a1");
  uint32_t caller = AddEntry(Day(2026, 12, 2), "A", 20, 200, "a2");
  AddEntry(Day(2026, 12, 3), "A", 30, 300, "a3");
  ASSERT_TRUE(log_.Get(caller));
  int details = 0;
  // Keys are queued during the second detail write. The check after that detail drops 'x', stops
  // at Ctrl-Esc and leaves 'y' queued.
  printer_.on_write = [&](std::string_view bytes) {
    if (bytes.size() == kDetailBlockSize && ++details == 2)
      term_.Push({'x', key::kCtrlEsc, 'y'});
  };

  // The run stops after a2: no a3, no totals. Closing still writes the two close bytes, and the
  // printer run is ended once.
  EXPECT_EQ(Print("PRN_MONTH"),
            kLeadIn + MonthHeader("12/10/26") + Heading("Client A") +
                Detail("12/01/26", " 1.0", "a1", "   $1.00") +
                Detail("12/02/26", " 2.0", "a2", "   $2.00") + kClose);
  EXPECT_EQ(printer_.runs_ended(), 1);
  EXPECT_EQ(term_.KeysLeft(), 1u);  // the check stops at Ctrl-Esc
  // Restoring the caller's record happens on the Ctrl-Esc path too, so the buffer holds a2 again.
  EXPECT_EQ(log_.Pointer(), caller);
  EXPECT_EQ(log_.buffer().activity.Trimmed(), "a2");
}

TEST_F(ReportTest, CtrlEscEndsTheClientReportToo) {
  AddEntry(Day(1926, 12, 1), "A", 10, 100, "a1");
  AddEntry(Day(1926, 12, 2), "A", 20, 200, "a2");
  ctx_.mem.from_date = Day(1926, 12, 1);
  ctx_.mem.to_date = Day(1926, 12, 31);
  ctx_.mem.client_id.Assign("A");
  // Queued before the run. No check runs before the first Print, so the header and the first
  // detail go out before the key is read. The name is blank because client A is not on file.
  term_.Push(key::kCtrlEsc);

  EXPECT_EQ(Print("PRN_CLIENT"),
            kLeadIn + ClientHeader("12/01/26", "12/31/26", "") +
                Detail("12/01/26", " 1.0", "a1", "   $1.00") + kClose);
}

TEST_F(ReportTest, OtherKeysAreReadAndDropped) {
  AddEntry(Day(2026, 12, 1), "A", 10, 100, "a1");
  // Every one of these keys is read and dropped without a beep, so all are gone and the report is
  // complete.
  term_.Push({'a', key::kEnter, key::kEsc, key::kF4});
  std::string out = Print("PRN_MONTH");
  EXPECT_EQ(out, kLeadIn + MonthHeader("12/10/26") + Heading("") +
                     Detail("12/01/26", " 1.0", "a1", "   $1.00") +
                     ClientTotal("    $1.00") + GrandTotal("    $1.00") +
                     kClose);
  EXPECT_EQ(term_.KeysLeft(), 0u);
  EXPECT_EQ(term_.beep_count(), 0);
}

TEST_F(ReportTest, CtrlBreakShowsProgramStopAndEnterGoesOn) {
  AddEntry(Day(2026, 12, 1), "A", 10, 100, "a1");
  AddEntry(Day(2026, 12, 2), "A", 10, 100, "a2");
  term_.PressBreak();
  term_.Push(key::kEnter);
  std::string out = Print("PRN_MONTH");
  EXPECT_EQ(term_.KeysLeft(), 0u);
  // Enter in the Program Stop box goes on with the full report: 1 + 125 + 115 + 162 + 162 + 164 +
  // 2 = 731 bytes.
  EXPECT_EQ(out.size(), 1 + kMonthHeaderSize + kClientHeadingBlockSize +
                            2 * kDetailBlockSize + kClientTotalBlockSize +
                            kGrandTotalBlockSize + 2);
}

TEST_F(ReportTest, CtrlBreakAndEscEndTheProgram) {
  AddEntry(Day(2026, 12, 1), "A", 10, 100, "a1");
  term_.PressBreak();
  term_.Push(key::kEsc);
  // Esc in the Program Stop box throws ProgramQuit out of the procedure.
  EXPECT_THROW(Print("PRN_MONTH"), ProgramQuit);
}

// --- Printer faults -----------------------------------------------------------------

// Wraps a printer and, when a call faults, types the next answer into the
// device-error window (typed earlier, the interrupt checks would eat it).
// Records what the window showed for each fault.
class AnsweringPrinter : public Printer {
 public:
  AnsweringPrinter(Printer& inner, ScriptedTerminal& term,
                   std::vector<int> answers)
      : inner_(inner), term_(term), answers_(std::move(answers)) {}
  int BeginRun() override { return Answer(inner_.BeginRun()); }
  int Write(std::string_view bytes) override {
    return Answer(inner_.Write(bytes));
  }
  int EndRun() override { return Answer(inner_.EndRun()); }
  int faults() const { return faults_; }

 private:
  // Answers are typed only when a call returns an error. Beyond the end of the list a fault gets
  // no typed answer.
  int Answer(int err) {
    if (err != 0) {
      ++faults_;
      if (next_ < answers_.size()) term_.Push(answers_[next_++]);
    }
    return err;
  }
  Printer& inner_;
  ScriptedTerminal& term_;
  std::vector<int> answers_;
  size_t next_ = 0;
  int faults_ = 0;
};

class PrinterFaultTest : public ReportTest {
 protected:
  void SetUp() override {
    AddClient("A", "Client A");
    AddEntry(Day(2026, 12, 1), "A", 10, 100, "a1");
    AddEntry(Day(2026, 12, 2), "A", 20, 200, "a2");
    // The whole month report with no faults: one group of two details, 1.00 + 2.00 = 3.00.
    complete_ = kLeadIn + MonthHeader("12/10/26") + Heading("Client A") +
                detail1_ + detail2_ + ClientTotal("    $3.00") +
                GrandTotal("    $3.00") + kClose;
  }
  // Prints the month report through `printer`, answering its faults.
  int PrintAnswering(Printer& printer, std::vector<int> answers) {
    // The wrapper lives on this stack frame, so ctx_.printer is pointed back at printer_ before it
    // goes. If PRN_MONTH throws, that line is skipped and the test must point it back itself.
    AnsweringPrinter answering(printer, term_, std::move(answers));
    ctx_.printer = &answering;
    PRN_MONTH(ctx_);
    ctx_.printer = &printer_;
    return answering.faults();
  }
  // Removes the first place the block occurs, which in these tests is the block's own place in
  // complete_.
  std::string Without(const std::string& block) const {
    std::string s = complete_;
    s.erase(s.find(block), block.size());
    return s;
  }

  const std::string detail1_ = Detail("12/01/26", " 1.0", "a1", "   $1.00");
  const std::string detail2_ = Detail("12/02/26", " 2.0", "a2", "   $2.00");
  std::string complete_;
};

TEST_F(PrinterFaultTest, OffLineAtTheLeadInThenRetryGivesTheCompleteReport) {
  printer_.SetStandingFault(EIO);
  std::string seen_at_first_fault;
  // Runs each time the fake faults: the first fault is on BeginRun. When the second is recorded
  // the fault is cleared, so the retry after the second window gets through.
  printer_.on_fault = [&](int) {
    // Nothing of the report went out before the window came up.
    EXPECT_EQ(printer_.bytes(), "");
    if (printer_.events().size() == 2) printer_.ClearFault();  // switched on
  };
  const Grid before = screen_.grid();

  // The first 'r' retries into the standing fault and opens a second window. The 'R' after it
  // succeeds, so answers are taken in either letter case.
  EXPECT_EQ(PrintAnswering(printer_, {'r', 'R'}), 2);
  EXPECT_EQ(printer_.bytes(), complete_);
  EXPECT_EQ(printer_.events()[0], "begin FAULT 5");
  EXPECT_NE(GridLines(term_.LastWait()).find("Printer off-line"), std::string::npos);
  EXPECT_EQ(term_.KeysLeft(), 0u);
  // The device-error window puts back the screen it covered.
  EXPECT_TRUE(screen_.grid() == before);
}

TEST_F(PrinterFaultTest, IgnoreAndFailDropTheWriteAndGoOn) {
  // A new printer per answer, so each one faults once, on the fourth write: detail 1.
  for (int answer : {'i', 'I', 'f', 'F'}) {
    SCOPED_TRACE(static_cast<char>(answer));
    FakePrinter printer;
    // Writes: lead-in, header, heading, detail 1 (the 4th), detail 2 (5th).
    printer.FailWrite(4, EIO);
    EXPECT_EQ(PrintAnswering(printer, {answer}), 1);
    // The failed write is dropped and the report goes on, with everything after detail 1.
    EXPECT_EQ(printer.bytes(), Without(detail1_));
    EXPECT_EQ(term_.KeysLeft(), 0u);
  }
}

TEST_F(PrinterFaultTest, EveryLaterFaultShowsTheWindowAgain) {
  printer_.FailWrite(4, EIO);
  printer_.FailWrite(5, ENOSPC);
  // Fail drops detail 1. The fault on the fifth write (detail 2) shows the window again, with the
  // out-of-paper text for ENOSPC, and Retry prints detail 2.
  EXPECT_EQ(PrintAnswering(printer_, {'f', 'r'}), 2);
  EXPECT_NE(GridLines(term_.LastWait()).find("Printer out of paper"), std::string::npos);
  EXPECT_EQ(printer_.bytes(), Without(detail1_));
}

TEST_F(PrinterFaultTest, AbortEndsTheProgram) {
  printer_.FailWrite(4, EIO);
  EXPECT_THROW(PrintAnswering(printer_, {'a'}), AbortCalled);
  // The fourth write faulted and Abort threw, so nothing after it was sent.
  EXPECT_EQ(printer_.writes(), 4);
  // PrintAnswering did not reach its own restore because the exception left it.
  ctx_.printer = &printer_;
}

TEST_F(PrinterFaultTest, OtherKeysBeep) {
  printer_.FailWrite(2, EIO);
  // Typed before the run, these keys reach the window raised by the header write. Each beeps, and
  // the 'r' queued behind them at the fault retries.
  term_.Push({'x', key::kEnter, key::kEsc});
  EXPECT_EQ(PrintAnswering(printer_, {'r'}), 1);
  EXPECT_EQ(printer_.bytes(), complete_);
  EXPECT_EQ(term_.beep_count(), 3);
}

TEST_F(PrinterFaultTest, ASpoolerThatExitsNonZeroIsAFaultAndRetryResends) {
  TempDir dir;
  const std::string jobs = dir.path() + "/jobs";
  const std::string flag = dir.path() + "/flag";
  // Fails the first job, takes the second.
  auto spooler = MakePrinter(("|cat >> '" + jobs + "'; [ -e '" + flag +
                              "' ] || { touch '" + flag + "'; exit 1; }")
                                 .c_str());
  EXPECT_EQ(PrintAnswering(*spooler, {'r'}), 1);
  // Retry ran the spooler again with the whole run.
  EXPECT_EQ(ReadFile(jobs), complete_ + complete_);
  EXPECT_EQ(term_.KeysLeft(), 0u);
}

TEST_F(PrinterFaultTest, FailingAndWorkingSpoolers) {
  TempDir dir;
  auto failing = MakePrinter("|false");
  // Every run of false fails. Answered with Fail, the report still ends after one window.
  EXPECT_EQ(PrintAnswering(*failing, {'f'}), 1);
  EXPECT_EQ(term_.KeysLeft(), 0u);

  const std::string file = dir.path() + "/out.prn";
  auto working = MakePrinter(("|cat > '" + file + "'").c_str());
  EXPECT_EQ(PrintAnswering(*working, {}), 0);
  EXPECT_EQ(ReadFile(file), complete_);
}

TEST_F(PrinterFaultTest, AFileAndAFullDevice) {
  TempDir dir;
  const std::string file = dir.path() + "/BILLHOUR.PRN";
  FilePrinter printer(file);
  EXPECT_EQ(PrintAnswering(printer, {}), 0);
  EXPECT_EQ(PrintAnswering(printer, {}), 0);
  // The file printer adds to the file, so two runs leave two full copies.
  EXPECT_EQ(ReadFile(file), complete_ + complete_);

  // Every write faults: lead-in, header, heading, two details, two totals
  // and the close's two writes, each answered with Ignore.
  FilePrinter full("/dev/full");
  // Each of the nine writes fails on /dev/full, and each gets one Ignore. BeginRun opens no window
  // here.
  EXPECT_EQ(PrintAnswering(full, std::vector<int>(9, 'i')), 9);
  EXPECT_NE(GridLines(term_.LastWait()).find("Printer out of paper"), std::string::npos);
  EXPECT_EQ(term_.KeysLeft(), 0u);
}


// Creates a folder at the first fault of the printer it wraps: the user
// switches the printer on while the window is up.
class SwitchOnAtFirstFault : public Printer {
 public:
  SwitchOnAtFirstFault(Printer& inner, std::string folder)
      : inner_(inner), folder_(std::move(folder)) {}
  int BeginRun() override { return Seen(inner_.BeginRun()); }
  int Write(std::string_view bytes) override {
    return Seen(inner_.Write(bytes));
  }
  int EndRun() override { return Seen(inner_.EndRun()); }

 private:
  int Seen(int err) {
    // Makes the folder only on the first fault, then clears folder_ so later faults make nothing.
    if (err != 0 && !folder_.empty()) {
      fs::create_directories(folder_);
      folder_.clear();
    }
    return err;
  }
  Printer& inner_;
  std::string folder_;
};

TEST_F(PrinterFaultTest, AFailedOpenAndItsWriteAreOneFault) {
  // The printer file is in a folder that is not there: every write fails
  // until it is made. Nine writes: lead-in, header, heading, two details,
  // two totals and the close's two.
  struct Case {
    int answer;
    bool switched_on;  // the folder is made while the first window is up
    int windows;
    bool lead_in_dropped;
  } cases[] = {
      {'i', true, 1, true},  {'f', true, 1, true},
      {'r', true, 1, false}, {'i', false, 9, false},
      {'f', false, 9, false},
  };
  // Switched on: Ignore and Fail drop only the lead-in that faulted, while Retry writes it again.
  // Left off: every write opens its own window, nine in all, and the folder never appears.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.answer)) +
                 (c.switched_on ? " switched on" : " off"));
    TempDir dir;
    const std::string folder = dir.path() + "/printer";
    FilePrinter file(folder + "/out.prn");
    SwitchOnAtFirstFault printer(file, c.switched_on ? folder : "");
    // The count of windows shows that the failed open and the write that needed it raise one fault
    // between them.
    EXPECT_EQ(PrintAnswering(printer, std::vector<int>(c.windows, c.answer)),
              c.windows);
    EXPECT_EQ(term_.KeysLeft(), 0u);
    if (c.switched_on) {
      EXPECT_EQ(ReadFile(folder + "/out.prn"),
                c.lead_in_dropped ? complete_.substr(kLeadIn.size())
                                  : complete_);
    } else {
      EXPECT_FALSE(fs::exists(folder));
    }
  }
}

// A printer that takes batches, with room for `room` more bytes: a batch
// that does not fit goes out as far as it fits, then faults.
class BatchPrinter : public Printer {
 public:
  int BeginRun() override { return 0; }
  int Write(std::string_view bytes) override {
    ++writes;
    size_t written = 0;
    return Take(bytes, &written);
  }
  int EndRun() override { return 0; }
  bool TakesBatches() const override { return true; }
  int WriteBatch(std::string_view bytes, size_t* written) override {
    ++batches;
    return Take(bytes, written);
  }

  std::string bytes;
  size_t room = std::string::npos;
  int writes = 0;
  int batches = 0;
  std::function<void()> on_fault;

 private:
  // Writes as much as room allows. For example, with room 10 and an 81-byte batch, 10 bytes go
  // out, *written is 10 and the call returns EIO. room npos means no limit.
  int Take(std::string_view b, size_t* written) {
    *written = std::min(b.size(), room);
    bytes.append(b.substr(0, *written));
    // With room at npos there is no limit to take from.
    if (room != std::string::npos) room -= *written;
    if (*written == b.size()) return 0;
    if (on_fault) on_fault();
    return EIO;
  }
};

TEST_F(PrinterFaultTest, BlocksGoToABatchPrinterInOneWriteAndTheSameBytes) {
  BatchPrinter printer;
  ctx_.printer = &printer;
  PRN_MONTH(ctx_);
  ctx_.printer = &printer_;
  EXPECT_EQ(printer.bytes, complete_);
  // Only the lead-in goes through Write. Everything after it is gathered and goes out in one batch
  // at the close.
  EXPECT_EQ(printer.writes, 1);   // the lead-in, with the open
  EXPECT_EQ(printer.batches, 1);  // the rest, at the close
}

TEST_F(PrinterFaultTest, AFaultInABatchIsTheFaultOfTheBlockItStoppedIn) {
  // Byte offsets into complete_ where the printer runs out of room: inside detail 1, at its start,
  // or at the start of the client heading.
  const size_t header_end = kLeadIn.size() + MonthHeader("12/10/26").size();
  const size_t detail1_at = complete_.find(detail1_);
  struct Case {
    size_t fault_at;  // bytes that go out before the fault
    int answer;
    std::string want;
  } cases[] = {
      // Inside the first detail line: Ignore and Fail drop the rest of it.
      {detail1_at + 10, 'i', Without(detail1_.substr(10))},
      {detail1_at + 10, 'f', Without(detail1_.substr(10))},
      // At the start of a block: that whole block.
      {detail1_at, 'i', Without(detail1_)},
      {header_end, 'f', Without(Heading("Client A"))},
      // Retry goes on where it stopped.
      {detail1_at + 10, 'r', complete_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fault_at) + " " + static_cast<char>(c.answer));
    BatchPrinter printer;
    printer.room = c.fault_at;
    printer.on_fault = [&] {
      // Room comes back at once, so each case has a single fault and a single window.
      printer.room = std::string::npos;  // one fault, then room again
      term_.Push(c.answer);
    };
    ctx_.printer = &printer;
    PRN_MONTH(ctx_);
    ctx_.printer = &printer_;
    // Ignore or Fail 10 bytes into detail 1 keep those 10 bytes and drop the other 71. A fault at
    // a block's first byte drops that whole block. Retry goes on from the byte where it stopped.
    EXPECT_EQ(printer.bytes, c.want);
    EXPECT_EQ(term_.KeysLeft(), 0u);
  }
}

TEST_F(PrinterFaultTest, AKeyWaitingSendsWhatIsGatheredFirst) {
  BatchPrinter printer;
  ctx_.printer = &printer;
  // Typed while the lead-in goes out: the first interrupt check (after the
  // client heading) finds it.
  term_.Push({'x', key::kCtrlEsc});
  PRN_MONTH(ctx_);
  ctx_.printer = &printer_;
  // The check after the heading finds a key waiting and sends the header and heading first. It
  // drops 'x', and Ctrl-Esc closes the run, so the close goes out in a second batch.
  EXPECT_EQ(printer.bytes,
            kLeadIn + MonthHeader("12/10/26") + Heading("Client A") + kClose);
  EXPECT_EQ(printer.batches, 2);  // when the key was found, and the close
}

TEST_F(PrinterFaultTest, CtrlBreakGetsThroughWhileAWriteWaits) {
  // A FIFO whose reader takes nothing more: its pipe is full before the
  // run starts, so the lead-in already waits.
  TempDir dir;
  const std::string fifo = dir.path() + "/printer";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader stays open for every case, so opening the FIFO for writing finds a reader. It never
  // reads, so the pipe stays full.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string chunk(4096, 'x');
  // Non-blocking writes go on until the pipe takes no more, so the run's first write, the lead-in,
  // has to wait.
  while (write(filler, chunk.data(), chunk.size()) > 0) {
  }
  close(filler);

  struct Case {
    std::vector<int> keys;
    int patience_ms;
    // 60 seconds is far past the 5-second limit below, so the first case can end in time only if
    // Ctrl-Break is handled while the write waits.
    bool quits;  // Esc in the Program Stop box
  } cases[] = {
      {{key::kCtrlBreak, key::kEsc}, 60'000, true},
      // Enter goes on waiting; the wait runs out: the window, Abort.
      {{key::kCtrlBreak, key::kEnter, 'a'}, 300, false},
  };
  for (const Case& c : cases) {
    // Opened anew for each case on the same full FIFO.
    FilePrinter printer(fifo);
    printer.set_patience_ms(c.patience_ms);
    ctx_.printer = &printer;
    for (int k : c.keys) term_.Push(k);
    const auto start = std::chrono::steady_clock::now();
    if (c.quits) {
      EXPECT_THROW(PRN_MONTH(ctx_), ProgramQuit);
    } else {
      // Enter in the Program Stop box lets the write go on waiting. When 300 ms run out the write
      // faults, the window shows Printer off-line, and 'a' aborts.
      EXPECT_THROW(PRN_MONTH(ctx_), AbortCalled);
      EXPECT_NE(GridLines(term_.LastWait()).find("Printer off-line"), std::string::npos);
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                            start)
                  .count(),
              5.0);
    EXPECT_EQ(term_.KeysLeft(), 0u);
    ctx_.printer = &printer_;
  }
  // Closed only after both cases, so the pipe stays full and has a reader throughout.
  close(reader);
}

}  // namespace
}  // namespace billhour
