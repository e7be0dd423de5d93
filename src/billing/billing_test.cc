// The statement and summary commands over real record files in temporary
// folders: the entries they take, their totals in every format read back,
// the PDF through pdftotext, the charts, and their refusals.
#include "billing/billing.h"

#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "billing/json_test_support.h"
#include "data/storage.h"
#include "gtest/gtest.h"
#include "testing/files.h"
#include "testing/fixed_clock.h"
#include "testing/temp_dir.h"
#include "transfer/csv.h"
#include "testing/captured.h"
#include "testing/sample_records.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

// Shorthand for the day numbers the record files store, so fixtures read as year, month, day; the
// long tests add i to such a number to step one day per entry.
int32_t Day(int y, int m, int d) { return DayFromCivil(y, m, d); }

// The standard output of a shell command.
std::string Shell(const std::string& command) {
  // The whole output is read in 4096-byte pieces until fread returns zero, so output of any length
  // is kept; if popen fails the result is empty, and the command's exit status from pclose is not
  // looked at.
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Runs of blanks as one blank: pdftotext places words by their position,
// not by counting blanks.
std::string Squeeze(const std::string& text) {
  // A blank is kept only as the first character or after a non-blank, so "a   b" becomes "a b";
  // newlines are not blanks, so a wrapped line keeps one leading blank, as in the "\n
  // warehouses\n" the PDF test looks for.
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
  return out;
}

// The text of a PDF file, blanks squeezed.
std::string PdfText(const std::string& path) {
  // The path is put in single quotes for the shell, "-" makes pdftotext write to its standard
  // output, and -layout keeps each printed row on one text line so a row's date, hours, activity
  // and amount can be matched as one string.
  return Squeeze(Shell("pdftotext -layout '" + path + "' -"));
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Keyed by file name and holding the bytes, so two snapshots compare equal only if no file of
  // the folder was added, removed or changed; the walk does not enter subfolders.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

// Splits on newlines with getline, so a final newline yields no empty last element and back() is
// the last printed line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Parses with the program's own CsvReader, so quoted fields such as an activity with a comma or
// quotes read back as one cell; a reader error fails the test but the rows read so far are still
// returned.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  CsvReader reader(text);
  std::vector<std::string_view> fields;
  int line = 0;
  while (reader.Next(&fields, &line))
    rows.emplace_back(fields.begin(), fields.end());
  EXPECT_EQ(reader.error(), "");
  return rows;
}

// A data folder and a way to run the commands in it.
class Folder {
 public:
  // The clock is fixed at 2026-02-14, so a statement without --date is dated that day, as the JSON
  // and no-address tests expect.
  Folder() : clock_(Day(2026, 2, 14)) {}

  const std::string& dir() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // Each run gets fresh streams from RunCaptured while the file system and clock objects are
  // shared by every run of this folder; the lambda captures args by reference and runs before Run
  // returns.
  Outcome Run(std::vector<std::string> args) {
    return RunCaptured([&](FILE* in, FILE* out, FILE* err) {
      TransferEnvironment env;
      env.dir = dir_.path();
      env.fs = &fs_;
      env.clock = &clock_;
      env.in = in;
      env.out = out;
      env.err = err;
      return RunBilling(args, env);
    });
  }

  // Opens the client file, or creates it only when opening failed because it does not exist; any
  // other open error fails. An ASSERT in this void helper ends the helper, not the calling test.
  void AddClients(const std::vector<ClientRecord>& clients) {
    ErrorState errors;
    ClientFile f(fs_, errors, dir_.path());
    ASSERT_TRUE(f.Open() || (errors.code == err::kFileNotFound && f.Create()))
        << errors.text;
    for (const ClientRecord& c : clients) {
      f.buffer() = c;
      ASSERT_TRUE(f.Add()) << errors.text;
    }
  }
  // Same as AddClients for the log: open, else create only on file-not-found, then one Add per
  // record with the buffer set first.
  void AddEntries(const std::vector<LogRecord>& entries) {
    ErrorState errors;
    LogFile f(fs_, errors, dir_.path());
    ASSERT_TRUE(f.Open() || (errors.code == err::kFileNotFound && f.Create()))
        << errors.text;
    for (const LogRecord& r : entries) {
      f.buffer() = r;
      ASSERT_TRUE(f.Add()) << errors.text;
    }
  }

  PosixFileSystem& fs() { return fs_; }

 private:
  TempDir dir_;
  PosixFileSystem fs_;
  FixedClock clock_;
};

// Two clients whose entries interleave by date, added out of date order,
// plus a third client with no address and an entry with no client.
class BillingTest : public ::testing::Test {
 protected:
  // Hours are in tenths and amounts in cents: 25 at 23750 prints as 2.5 hours and 237.50, which is
  // 2.5 times ACME's 9500 (95.00 an hour). The lowercase "acme" entry still belongs to ACME, and
  // the entry with an empty client and zero amount forms the no-client group of the summaries.
  void SetUp() override {
    f_.AddClients({
        Client("ACME", "ACME Corporation", 9500, 10001, "100 Industrial Way", "Metropolis", "NY"),
        Client("BETA", "Beta Labs", 8000, 2110, "2 Side St", "Boston", "MA"),
        Client("NOAD", "No Address Ltd", 5000),
    });
    f_.AddEntries({
        Entry(Day(2026, 1, 20), "BETA", 60, 48000, "Audit"),
        Entry(Day(2026, 1, 5), "acme", 25, 23750, "Design review"),
        Entry(Day(2026, 2, 2), "ACME", 20, 19000, "Follow-up"),
        Entry(Day(2026, 1, 5), "BETA", 10, 8000, "Call, \"urgent\""),
        Entry(Day(2026, 1, 12), "ACME", 15, 14250, "Meeting"),
        Entry(Day(2025, 12, 31), "ACME", 10, 9500, "Year end"),
        Entry(Day(2026, 1, 7), "ACME", 40, 38000,
              "Implementation of the export interface for warehouses"),
        Entry(Day(2026, 1, 6), "", 30, 0, "Unbilled research"),
    });
  }
  Folder f_;
};

TEST_F(BillingTest, StatementListsOnlyTheClientInDateOrderWithTotals) {
  // The "#" line is skipped, the two address keys print as two lines in their order, and email
  // prints as an "Email" line.
  WriteFile(f_.File("BILLHOUR.CFG"),
            "# my block\nname = Jane Doe Consulting\naddress = 12 Main "
            "Street\naddress = Springfield, IL 62701\nemail = jane@example.com\n");
  // Three date spellings select the same range, and the one-digit month in --date still prints as
  // 01/31/2026. From 01/01 to 01/31 ACME has three entries: 2.5 + 4.0 + 1.5 = 8.0 hours and 237.50
  // + 380.00 + 142.50 = 760.00.
  const Outcome o =
      f_.Run({"statement", "--client", "acme", "--from", "01/01/2026", "--to",
              "2026-01-31", "--number", "2026-001", "--date", "1/31/2026"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string expected =
      "Jane Doe Consulting\n"
      "12 Main Street\n"
      "Springfield, IL 62701\n"
      "Email jane@example.com\n"
      "\n"
      "STATEMENT\n"
      "Number:  2026-001\n"
      "Date:    01/31/2026\n"
      "\n"
      "Bill to:\n"
      "ACME Corporation\n"
      "100 Industrial Way\n"
      "Metropolis, NY 10001\n"
      "\n"
      "Client:  ACME\n"
      "Period:  01/01/2026 to 01/31/2026\n"
      "\n"
      "Date        Hours  Activity                                               Amount\n"
      "----------  -----  -----------------------------------------------------  ------\n"
      "01/05/2026    2.5  Design review                                          237.50\n"
      "01/07/2026    4.0  Implementation of the export interface for warehouses  380.00\n"
      "01/12/2026    1.5  Meeting                                                142.50\n"
      "----------  -----  -----------------------------------------------------  ------\n"
      "Total         8.0  3 entries                                              760.00\n";
  EXPECT_EQ(o.out, expected);
}

TEST_F(BillingTest, StatementCsvAndJsonReadBackToTheSameLines) {
  const Outcome csv =
      f_.Run({"statement", "--client", "ACME", "--to", "01/31/26", "--format",
              "csv"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  // 01/31/26 reads as 1926, as the date fields read it: nothing is that old.
  EXPECT_EQ(ReadCsv(csv.out),
            (std::vector<std::vector<std::string>>{
                {"date", "hours", "activity", "amount"},
                {"Total", "0.0", "", "0.00"}}));

  // Without --from or --to every ACME entry counts, the 2025 one and the February one included:
  // 1.0 + 2.5 + 4.0 + 1.5 + 2.0 = 11.0 hours and 1045.00, with ISO dates and no thousands
  // separators in the CSV.
  const Outcome c2 = f_.Run({"statement", "--client", "ACME", "--format", "csv"});
  ASSERT_EQ(c2.code, 0) << c2.err;
  const std::vector<std::vector<std::string>> want = {
      {"date", "hours", "activity", "amount"},
      {"2025-12-31", "1.0", "Year end", "95.00"},
      {"2026-01-05", "2.5", "Design review", "237.50"},
      {"2026-01-07", "4.0",
       "Implementation of the export interface for warehouses", "380.00"},
      {"2026-01-12", "1.5", "Meeting", "142.50"},
      {"2026-02-02", "2.0", "Follow-up", "190.00"},
      {"Total", "11.0", "", "1045.00"}};
  EXPECT_EQ(ReadCsv(c2.out), want);

  // No BILLHOUR.CFG exists here, so consultant is null, and no --date gives the clock's day; the
  // entries are compared with the CSV rows above, skipping its header and total, hence the size
  // minus two.
  const Outcome js = f_.Run({"statement", "--client", "ACME", "--format",
                             "json", "--number", "N-7"});
  ASSERT_EQ(js.code, 0) << js.err;
  const Json doc = JsonReader::Read(js.out);
  EXPECT_TRUE(doc["consultant"].is_null());
  EXPECT_EQ(doc["number"].text, "N-7");
  EXPECT_EQ(doc["date"].text, "2026-02-14");  // today
  EXPECT_EQ(doc["client"]["id"].text, "ACME");
  EXPECT_EQ(doc["client"]["zip"].text, "10001");
  EXPECT_TRUE(doc["from"].is_null());
  ASSERT_EQ(doc["entries"].items.size(), want.size() - 2);
  for (size_t i = 0; i + 2 < want.size(); ++i) {
    const Json& e = doc["entries"][i];
    EXPECT_EQ(e["date"].text, want[i + 1][0]);
    EXPECT_EQ(e["hours"].text, want[i + 1][1]);
    EXPECT_EQ(e["activity"].text, want[i + 1][2]);
    EXPECT_EQ(e["amount"].text, want[i + 1][3]);
  }
  EXPECT_EQ(doc["entry_count"].text, "5");
  EXPECT_EQ(doc["total_hours"].text, "11.0");
  EXPECT_EQ(doc["total_amount"].text, "1045.00");
}

TEST_F(BillingTest, StatementOfAClientWithoutAddressAndAnEmptyRange) {
  // The lowercase id finds NOAD and the March range holds no entries, yet the header, both rules
  // and a zero Total line with "no entries" are still printed.
  const Outcome o = f_.Run({"statement", "--client", "noad", "--from",
                            "2026-03-01", "--to", "2026-03-31"});
  ASSERT_EQ(o.code, 0) << o.err;
  // No consultant file: the statement starts with its title; the client
  // block is the name alone; no lines and zero totals.
  const std::string expected =
      "STATEMENT\n"
      "Date:    02/14/2026\n"
      "\n"
      "Bill to:\n"
      "No Address Ltd\n"
      "\n"
      "Client:  NOAD\n"
      "Period:  03/01/2026 to 03/31/2026\n"
      "\n"
      "Date        Hours  Activity                                               Amount\n"
      "----------  -----  -----------------------------------------------------  ------\n"
      "----------  -----  -----------------------------------------------------  ------\n"
      "Total         0.0  no entries                                               0.00\n";
  EXPECT_EQ(o.out, expected);
  // NOAD has no entries at all, so the list is empty even without a range; the missing address and
  // zip come out as empty strings, not null.
  const Outcome js = f_.Run({"statement", "--client", "NOAD", "--format",
                             "json"});
  ASSERT_EQ(js.code, 0);
  const Json doc = JsonReader::Read(js.out);
  EXPECT_EQ(doc["client"]["address"].text, "");
  EXPECT_EQ(doc["client"]["zip"].text, "");
  EXPECT_TRUE(doc["entries"].items.empty());
  EXPECT_EQ(doc["total_amount"].text, "0.00");
}

TEST(BillingLargeTest, TotalsAboveTenThousandPrintInFull) {
  Folder f;
  f.AddClients({Client("BIG", "Big Spender Inc", 9999)});
  std::vector<LogRecord> entries;
  for (int i = 0; i < 3; ++i)
    entries.push_back(Entry(Day(2026, 1, 10 + i), "BIG", 99999,
                            Amount::kMaxScaled, "Retainer"));
  entries.push_back(Entry(Day(2026, 1, 20), "BIG", 1, 1, "Stamp"));
  f.AddEntries(entries);
  const Outcome o = f.Run({"statement", "--client", "BIG"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out.find('*'), std::string::npos) << o.out;
  const std::vector<std::string> lines = Lines(o.out);
  ASSERT_GE(lines.size(), 2u);
  // The last six lines are the four entries, the rule and the Total, so size minus six is the
  // first Retainer row.
  EXPECT_EQ(lines[lines.size() - 6],
            "01/10/2026   9,999.9  Retainer                                      "
            "9,999,999.99");
  EXPECT_EQ(lines.back(),
            "Total       29,999.8  4 entries                                    "
            "29,999,999.98");
  const Outcome csv = f.Run({"statement", "--client", "BIG", "--format", "csv"});
  EXPECT_EQ(ReadCsv(csv.out).back(),
            (std::vector<std::string>{"Total", "29999.8", "", "29999999.98"}));
}

// Both tools must be present, since the PDF tests read the text with pdftotext and the page size
// and count with pdfinfo; "command -v" exits zero only when the tool is found.
bool HavePdfTools() {
  return std::system("command -v pdftotext >/dev/null 2>&1") == 0 &&
         std::system("command -v pdfinfo >/dev/null 2>&1") == 0;
}

TEST_F(BillingTest, StatementPdfHoldsTheLinesAndTotalsOnTheChosenPaper) {
  if (!HavePdfTools()) GTEST_SKIP() << "pdftotext not installed";
  struct Case {
    std::vector<std::string> extra;
    const char* papersize;  // PAPERSIZE while the command runs
    const char* page_size;  // as pdfinfo reports it
  } cases[] = {
      {{}, nullptr, "612 x 792 pts (letter)"},
      {{}, "a4", "595.28 x 841.89 pts (A4)"},
      {{"--paper", "letter"}, "a4", "612 x 792 pts (letter)"},
      {{"--paper", "A4"}, nullptr, "595.28 x 841.89 pts (A4)"},
  };
  // The value is copied at once because setenv may change the storage getenv returned; afterwards
  // the pointer serves only as the flag for whether to restore or unset.
  const char* saved = std::getenv("PAPERSIZE");
  const std::string saved_value = saved ? saved : "";
  for (const Case& c : cases) {
    // A case with no PAPERSIZE sets it to letter rather than unsetting it, so the machine's
    // /etc/papersize cannot change the expected letter result.
    if (c.papersize) {
      setenv("PAPERSIZE", c.papersize, 1);
    } else {
      setenv("PAPERSIZE", "letter", 1);
    }
    const std::string pdf = f_.File("s.pdf");
    std::vector<std::string> args = {"statement", "--client", "ACME", "--from",
                                     "2026-01-01", "--format", "pdf", "--out",
                                     pdf};
    // --paper given on the command line wins over PAPERSIZE, and "A4" in capitals is accepted.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome o = f_.Run(args);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find(c.page_size), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    const std::string text = PdfText(pdf);
    // From 2026-01-01 ACME has four entries: 10.0 hours and 950.00. The long activity wraps in the
    // PDF, its last word on the next line, and Audit belongs to BETA so it must not appear.
    for (const char* want :
         {"ACME Corporation\n100 Industrial Way\nMetropolis, NY 10001",
          "01/05/2026 2.5 Design review 237.50",
          "01/07/2026 4.0 Implementation of the export interface for 380.00\n"
          " warehouses\n",
          "01/12/2026 1.5 Meeting 142.50", "02/02/2026 2.0 Follow-up 190.00",
          "Total 10.0 4 entries 950.00"})
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(text.find("Audit"), std::string::npos);
  }
  if (saved) {
    setenv("PAPERSIZE", saved_value.c_str(), 1);
  } else {
    unsetenv("PAPERSIZE");
  }
}

TEST(BillingLargeTest, LongStatementPdfGoesOnOverPagesWithTheirHeads) {
  if (!HavePdfTools()) GTEST_SKIP() << "pdftotext not installed";
  Folder f;
  f.AddClients({Client("ACME", "ACME Corporation", 9000)});
  std::vector<LogRecord> entries;
  // 130 consecutive days of 1.0 hour at 90.00 each total 130.0 hours and 11,700.00, which take
  // three letter pages, each after the first headed by the statement number and client name.
  for (int i = 0; i < 130; ++i)
    entries.push_back(Entry(Day(2026, 1, 1) + i, "ACME", 10, 9000, "Work"));
  f.AddEntries(entries);
  const std::string pdf = f.File("long.pdf");
  const Outcome o = f.Run({"statement", "--client", "ACME", "--number", "77",
                           "--format", "pdf", "--out", pdf, "--paper", "letter"});
  ASSERT_EQ(o.code, 0) << o.err;
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Statement 77, ACME Corporation, page 2 of 3"),
            std::string::npos);
  EXPECT_NE(text.find("Statement 77, ACME Corporation, page 3 of 3"),
            std::string::npos);
  EXPECT_NE(text.find("Total 130.0 130 entries 11,700.00"),
            std::string::npos)
      << text;
  // Every entry once.
  size_t count = 0;
  // Each search starts one byte past the previous match, so a row repeated or lost at a page break
  // changes the count of 130.
  for (size_t p = text.find("Work"); p != std::string::npos;
       p = text.find("Work", p + 1))
    ++count;
  EXPECT_EQ(count, 130u);
}

// The hand-computed table of the fixture's entries for every grouping.
TEST_F(BillingTest, SummaryGroupsAndTotalsForEachGrouping) {
  using Rows = std::vector<std::vector<std::string>>;
  // Weeks hold only days with entries: W02 (Jan 5 to 11) takes both Jan 5 entries, the unbilled
  // Jan 6 one and Jan 7, 2.5 + 1.0 + 3.0 + 4.0 = 10.5 hours and 697.50; W05 has none and gets no
  // row. The no-client group sorts first with an empty id.
  struct Case {
    std::vector<std::string> args;
    Rows rows;
  } cases[] = {
      {{"--by", "client"},
       {{"client_id", "client_name", "hours", "entries", "amount"},
        {"", "", "3.0", "1", "0.00"},
        {"ACME", "ACME Corporation", "11.0", "5", "1045.00"},
        {"BETA", "Beta Labs", "7.0", "2", "560.00"},
        {"Total", "", "21.0", "8", "1605.00"}}},
      {{"--by", "month"},
       {{"month", "hours", "entries", "amount"},
        {"2025-12", "1.0", "1", "95.00"},
        {"2026-01", "18.0", "6", "1320.00"},
        {"2026-02", "2.0", "1", "190.00"},
        {"Total", "21.0", "8", "1605.00"}}},
      // 2025-12-31 is a Wednesday of ISO week 1 of 2026.
      {{"--by", "week"},
       {{"week", "hours", "entries", "amount"},
        {"2026-W01", "1.0", "1", "95.00"},
        {"2026-W02", "10.5", "4", "697.50"},
        {"2026-W03", "1.5", "1", "142.50"},
        {"2026-W04", "6.0", "1", "480.00"},
        {"2026-W06", "2.0", "1", "190.00"},
        {"Total", "21.0", "8", "1605.00"}}},
      {{"--by", "day", "--from", "2026-01-05", "--to", "01/07/2026"},
       {{"day", "hours", "entries", "amount"},
        {"2026-01-05", "3.5", "2", "317.50"},
        {"2026-01-06", "3.0", "1", "0.00"},
        {"2026-01-07", "4.0", "1", "380.00"},
        {"Total", "10.5", "4", "697.50"}}},
      {{"--by", "client,month"},
       {{"client_id", "client_name", "month", "hours", "entries", "amount"},
        {"", "", "2026-01", "3.0", "1", "0.00"},
        {"ACME", "ACME Corporation", "2025-12", "1.0", "1", "95.00"},
        {"ACME", "ACME Corporation", "2026-01", "8.0", "3", "760.00"},
        {"ACME", "ACME Corporation", "2026-02", "2.0", "1", "190.00"},
        {"BETA", "Beta Labs", "2026-01", "7.0", "2", "560.00"},
        {"Total", "", "", "21.0", "8", "1605.00"}}},
      {{"--by", "month", "--client", "beta"},
       {{"month", "hours", "entries", "amount"},
        {"2026-01", "7.0", "2", "560.00"},
        {"Total", "7.0", "2", "560.00"}}},
  };
  // args[1] is the grouping value, named in the trace. Each case runs twice, first as CSV and then
  // as JSON, and both must show the same groups and totals.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"summary", "--format", "csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome csv = f_.Run(args);
    ASSERT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(ReadCsv(csv.out), c.rows);

    // The JSON says the same.
    args[2] = "json";
    // args[2] is the value after --format, so only the output form changes between the two runs.
    const Outcome js = f_.Run(args);
    ASSERT_EQ(js.code, 0) << js.err;
    const Json doc = JsonReader::Read(js.out);
    const Rows& rows = c.rows;
    const std::vector<std::string>& head = rows.front();
    // JSON groups are the CSV rows without header and total, and their keys are the CSV header
    // names; the total's last three cells are always hours, entries and amount, however many key
    // columns lead.
    ASSERT_EQ(doc["groups"].items.size(), rows.size() - 2);
    for (size_t i = 1; i + 1 < rows.size(); ++i) {
      for (size_t k = 0; k < head.size(); ++k)
        EXPECT_EQ(doc["groups"][i - 1][head[k]].text, rows[i][k]) << head[k];
    }
    const std::vector<std::string>& total = rows.back();
    EXPECT_EQ(doc["total"]["hours"].text, total[total.size() - 3]);
    EXPECT_EQ(doc["total"]["entries"].text, total[total.size() - 2]);
    EXPECT_EQ(doc["total"]["amount"].text, total[total.size() - 1]);
  }
}

// Entries without a date (as an import of an empty date stores them): in
// every pass with no date condition, as the export lists them, in none
// with one.
TEST(BillingUndatedTest, UndatedEntriesFormTheirOwnGroupUnlessAPeriodIsGiven) {
  // Date 0 is an entry without a date. By month, the undated group has an empty key and sorts
  // before 2026-01: 2.0 + 0.5 = 2.5 hours, 2 entries and 160.00.
  Folder f;
  f.AddClients({Client("BETA", "Beta Labs", 8000)});
  f.AddEntries({Entry(Day(2026, 1, 5), "BETA", 10, 8000, "Call"),
                Entry(0, "BETA", 20, 16000, "Undated"),
                Entry(0, "", 5, 0, "Nobody, no date")});
  using Rows = std::vector<std::vector<std::string>>;
  Outcome o = f.Run({"summary", "--by", "month", "--format", "csv"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(ReadCsv(o.out), (Rows{{"month", "hours", "entries", "amount"},
                                  {"", "2.5", "2", "160.00"},
                                  {"2026-01", "1.0", "1", "80.00"},
                                  {"Total", "3.5", "3", "240.00"}}));
  // With --from, the two undated entries drop out, leaving only the Jan 5 call: 1.0 hour and
  // 80.00. The day table labels the undated group "(no date)", and the statement lists the undated
  // entry first with an empty date.
  o = f.Run({"summary", "--by", "client", "--from", "2026-01-01"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("Total                1.0        1   80.00"),
            std::string::npos)
      << o.out;
  o = f.Run({"summary", "--by", "day"});
  EXPECT_NE(o.out.find("(no date)     2.5        2  160.00"), std::string::npos)
      << o.out;
  o = f.Run({"statement", "--client", "beta", "--format", "csv"});
  EXPECT_EQ(ReadCsv(o.out), (Rows{{"date", "hours", "activity", "amount"},
                                  {"", "2.0", "Undated", "160.00"},
                                  {"2026-01-05", "1.0", "Call", "80.00"},
                                  {"Total", "3.0", "", "240.00"}}));
}

TEST_F(BillingTest, SummaryTableDrawsABarPerRow) {
  // The largest amount, ACME's 1,045.00, fills 28 full-block columns and the others are scaled to
  // it; the zero-amount "(none)" row gets no bar and no trailing blanks. The table's amounts have
  // thousands separators.
  const Outcome o = f_.Run({"summary", "--by", "client"});
  ASSERT_EQ(o.code, 0) << o.err;
  const std::string expected =
      "Summary by client, all dates (bars: amount)\n"
      "\n"
      "Client  Name              Hours  Entries    Amount\n"
      "--------------------------------------------------\n"
      "(none)                      3.0        1      0.00\n"
      "ACME    ACME Corporation   11.0        5  1,045.00  "
      "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"
      "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"
      "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\n"
      // 560 / 1045 of 28 columns = 15.0 columns.
      "BETA    Beta Labs           7.0        2    560.00  "
      "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"
      "\u2588\u2588\u2588\u2588\u2588\n"
      "--------------------------------------------------\n"
      "Total                      21.0        8  1,605.00\n";
  EXPECT_EQ(o.out, expected);
}

TEST_F(BillingTest, SummaryChartsInEachFormat) {
  struct Case {
    const char* name;
    std::string magic;
  } cases[] = {{"c.svg", "<?xml"}, {"c.PNG", "\x89PNG"}, {"c.pdf", "%PDF-"}};
  for (const Case& c : cases) {
    const std::string path = f_.File(c.name);
    const Outcome o =
        f_.Run({"summary", "--by", "client", "--chart", path, "--format", "csv"});
    ASSERT_EQ(o.code, 0) << o.err;
    // Five rows are the header, the three client groups and the total, so the chart leaves
    // standard output as it would be without one.
    EXPECT_EQ(ReadCsv(o.out).size(), 5u);  // the output as without a chart
    EXPECT_EQ(ReadFile(path).substr(0, c.magic.size()), c.magic) << c.name;
  }
  if (HavePdfTools()) {
    const std::string text = PdfText(f_.File("c.pdf"));
    for (const char* want : {"Amount by client, all dates",
                             "ACME ACME Corporation", "1,045.00", "Beta Labs",
                             "Total: 21.0 hours, 8 entries, amount 1,605.00"})
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
}

TEST(BillingLargeTest, ChartOfTooManyGroupsIsRefused) {
  Folder f;
  f.AddClients({Client("ACME", "ACME", 100)});
  std::vector<LogRecord> entries;
  // 1001 consecutive days make 1001 day groups; the refusal exits 1 and no chart file is left
  // behind.
  for (int i = 0; i < 1001; ++i)
    entries.push_back(Entry(Day(2020, 1, 1) + i, "ACME", 10, 100, "x"));
  f.AddEntries(entries);
  const std::string path = f.File("days.svg");
  const Outcome o = f.Run({"summary", "--by", "day", "--chart", path});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("1001 groups are more than a chart holds"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(path));
}

// Each case must exit 2, print nothing on standard output, and write its message followed by the
// usage text on the error stream. The --from after --to message prints both dates as MM/DD/YYYY
// whatever form was typed.
TEST_F(BillingTest, UsageErrorsExitTwoAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"statement"}, "--client ID is required"},
      {{"statement", "--client", "ACME", "--from", "13/45/2026"},
       "--from \"13/45/2026\" is not a date"},
      {{"statement", "--client", "ACME", "--format", "doc"},
       "--format is txt, csv, json or pdf"},
      {{"statement", "--client", "ACME", "--paper", "legal"},
       "--paper is letter or a4"},
      {{"statement", "--client", "ACME", "--date", "tomorrow"},
       "--date \"tomorrow\" is not a date"},
      {{"statement", "--client", "TOOLONG"}, "is longer than 4 characters"},
      {{"statement", "--client", "ACME", "--from", "2026-02-01", "--to",
        "2026-01-01"},
       "--from 02/01/2026 is after --to 01/01/2026"},
      {{"statement", "--client", "ACME", "--month"}, "unknown option --month"},
      {{"statement", "--client"}, "--client needs a value"},
      {{"statement", "ACME"}, "unexpected \"ACME\""},
      {{"summary", "--by", "year"}, "--by is client, month, week, day"},
      {{"summary", "--format", "pdf"}, "--format is table, csv or json"},
      {{"summary", "--chart", "bars.gif"}, "ends in .svg, .png or .pdf"},
      {{"summary", "--client", ""}, "--client needs a client id"},
  };
  for (const Case& c : cases) {
    const Outcome o = f_.Run(c.args);
    EXPECT_EQ(o.code, 2) << c.message;
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Usage:"), std::string::npos);
  }
}

TEST_F(BillingTest, PdfIsNotWrittenToATerminal) {
  int master = -1, slave = -1;
  // The output is the slave end of a pseudo-terminal, so the command sees a terminal; the
  // environment is built by hand because RunCaptured supplies streams of its own.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* tty = fdopen(slave, "w");
  char* err_buf = nullptr;
  size_t err_len = 0;
  FILE* err = open_memstream(&err_buf, &err_len);
  FixedClock clock(Day(2026, 2, 14));
  TransferEnvironment env;
  env.dir = f_.dir();
  env.fs = &f_.fs();
  env.clock = &clock;
  env.out = tty;
  env.err = err;
  EXPECT_EQ(RunBilling({"statement", "--client", "ACME", "--format", "pdf"},
                       env),
            2);
  // The memory stream's buffer and length are only complete after fclose, and the buffer must then
  // be freed by the caller.
  std::fclose(err);
  EXPECT_NE(std::string(err_buf, err_len)
                .find("a PDF is not shown on a terminal: give --out FILE"),
            std::string::npos);
  std::free(err_buf);
  std::fclose(tty);
  close(master);
}

TEST_F(BillingTest, UnknownClientAndAFolderWithoutFilesExitOne) {
  // The id is printed in capitals, so "zed" and "ZED" give the same message, and nothing reaches
  // standard output.
  Outcome o = f_.Run({"statement", "--client", "ZED"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "billhour statement: no client \"ZED\" in CLIENT.DAT\n");
  o = f_.Run({"summary", "--client", "zed"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "billhour summary: no client \"ZED\" in CLIENT.DAT\n");

  // A folder with no files exits 1 and must still be empty afterwards: the command creates none of
  // the files it looked for.
  Folder empty;
  o = empty.Run({"summary"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("no BillHour files"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(empty.dir()));
}

// The program has the folder open and adds an entry meanwhile: the
// commands read beside it, without its lock, and see each change whole.
TEST_F(BillingTest, ReadBesideTheRunningProgram) {
  const Outcome before = f_.Run({"summary", "--format", "csv"});
  ASSERT_EQ(before.code, 0) << before.err;
  ErrorState errors;
  // This open log stands for the running program; the commands must still read while it is held,
  // and see the same totals as before.
  LogFile held(f_.fs(), errors, f_.dir());
  ASSERT_TRUE(held.Open()) << errors.text;
  Outcome o = f_.Run({"summary", "--format", "csv"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, before.out);
  held.buffer() = Entry(Day(2026, 2, 3), "BETA", 10, 8000, "Added meanwhile");
  ASSERT_TRUE(held.Add()) << errors.text;
  // The snapshot is taken after the program's Add, so the later comparison covers only what the
  // two commands did.
  const std::map<std::string, std::string> files = Snapshot(f_.dir());
  // Without --by the summary groups by client, hence the five-cell total. BETA now has 1.0 + 6.0 +
  // 1.0 = 8.0 hours, 3 entries and 80.00 + 480.00 + 80.00 = 640.00.
  o = f_.Run({"summary", "--format", "csv", "--client", "beta"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(ReadCsv(o.out).back(),
            (std::vector<std::string>{"Total", "", "8.0", "3", "640.00"}));
  o = f_.Run({"statement", "--client", "BETA", "--from", "2026-02-01"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("02/03/2026    1.0  Added meanwhile"), std::string::npos)
      << o.out;
  // Nothing was written beside the program.
  EXPECT_EQ(Snapshot(f_.dir()), files);
}

TEST_F(BillingTest, DamagedRecordsStopTheCommandWithNothingWritten) {
  {
    // One byte of the third entry's slot changed on disk.
    std::fstream file(f_.File("LOG.DAT"),
                      std::ios::in | std::ios::out | std::ios::binary);
    // 4096 + 2 * 128 + 40: forty bytes into the third 128-byte slot after the 4096 bytes ahead of
    // the first. The block closes the stream so the byte is on disk before the commands run.
    file.seekp(4096 + 2 * 128 + 40);
    file.put('\x7f');
  }
  const std::string out = f_.File("s.txt");
  // With a program holding the log, the commands read the whole file and
  // find every damaged record before they write anything.
  ErrorState held_errors;
  LogFile held(f_.fs(), held_errors, f_.dir());
  ASSERT_TRUE(held.Open()) << held_errors.text;
  for (const auto& args :
       {std::vector<std::string>{"statement", "--client", "ACME", "--out", out},
        std::vector<std::string>{"summary"}}) {
    const Outcome o = f_.Run(args);
    // Exit 3, nothing on standard output, and --out must not be created, since every record is
    // checked before output starts.
    EXPECT_EQ(o.code, 3);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("LOG.DAT record 3 is damaged"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("nothing written; 'billhour check' lists the damage"),
              std::string::npos)
        << o.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(BillingTest, DamagedRecordMetWithNoProgramRunningEndsTheCommand) {
  {
    // One byte of the third entry's slot changed on disk.
    std::fstream file(f_.File("LOG.DAT"),
                      std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 + 2 * 128 + 40);
    file.put('\x7f');
  }
  // No program has the log: the commands read what they need through the
  // key, and the damaged record ends them when it is met, as it ends the
  // program, before anything is written.
  const std::string out = f_.File("s.txt");
  for (const auto& args :
       {std::vector<std::string>{"statement", "--client", "ACME", "--out", out},
        std::vector<std::string>{"summary"}}) {
    // The command ends the process here, so it runs in a death-test child; the expected text is
    // matched as a regular expression against that child's error output.
    EXPECT_EXIT(f_.Run(args), ::testing::ExitedWithCode(3),
                "LOG.DAT: FILE DAMAGED AT RECORD 3");
  }
  EXPECT_FALSE(fs::exists(out));
}


TEST_F(BillingTest, SettingsFileWarningsDoNotStopTheStatement) {
  // "name=J. Doe" without blanks is accepted and the blanks around the phone value are trimmed;
  // "fax" and "just words" each give a warning naming the line, are skipped, and leave the exit
  // code 0.
  WriteFile(f_.File("BILLHOUR.CFG"),
            "name=J. Doe\nfax = 123\njust words\n  phone =  555-0100  \n");
  const Outcome o = f_.Run({"statement", "--client", "BETA", "--to",
                            "2026-01-31"});
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(o.err,
            "billhour statement: BILLHOUR.CFG line 2: unknown setting "
            "\"fax\" (skipped)\n"
            "billhour statement: BILLHOUR.CFG line 3: not a setting (key = "
            "value) (skipped)\n");
  // 38 characters: "J. Doe\n" (7), "Phone 555-0100\n" (15), a blank line, "STATEMENT\n" (10) and
  // "Date:" (5); no --number was given, so no Number line comes between STATEMENT and Date.
  EXPECT_EQ(o.out.substr(0, 38), "J. Doe\nPhone 555-0100\n\nSTATEMENT\nDate:");
}

TEST_F(BillingTest, OutFileIsWrittenWholeAndHelpPrintsUsage) {
  const std::string path = f_.File("acme.json");
  // With --out the JSON goes whole to the file and nothing to standard output.
  Outcome o = f_.Run({"statement", "--client", "ACME", "--format", "json",
                      "--out", path});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(JsonReader::Read(ReadFile(path))["entry_count"].text, "5");
  // --help after the command exits 0 and prints exactly kBillingUsage on standard output.
  o = f_.Run({"summary", "--help"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, kBillingUsage);
}

}  // namespace
}  // namespace billhour
