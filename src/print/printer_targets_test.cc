// The text and PDF printer targets: what a printer makes of the report
// stream, the text file it appends, and the PDF it draws (checked through
// pdftotext and pdfinfo).
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "print/paper.h"
#include "print/pdf_printer.h"
#include "print/print_head.h"
#include "print/printer_factory.h"
#include "print/printer_sink.h"
#include "print/text_printer.h"
#include "shell/cp437.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace billhour {
namespace {

namespace fs = std::filesystem;

// Pads with blanks, or cuts, to exactly n characters, the fixed width of a report field.
std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// The blocks of a month report, byte for byte as the report engine sends
// them: CR returns the carriage, LF moves the paper.
const std::string kDouble(78, '\xCD');
// Both rules are 78 bytes wide, so they end in column 78; the PDF checks measure against that
// column.
const std::string kSingle(78, '\xC4');

// The fields carry their own leading blanks, so joined with single blanks they land in fixed
// columns.
struct Detail {
  std::string date, hours, activity, amount;
};
struct Group {
  std::string name;
  std::vector<Detail> details;
  std::string total;
};

// Builds the bytes the engine sends for a report: each line starts after a CR and ends in CR LF or
// a bare LF, extra LFs give blank lines, and the report ends with a form feed and two closing CRs.
std::string MonthReport(const std::vector<Group>& groups,
                        const std::string& grand_total) {
  std::string s = "\r";  // lead-in
  // The LF after the lead-in gives the first, empty line; the title ends in a bare LF, and the
  // double rule's CR LF LF leaves a blank line after it.
  s += "\n\rActivity log for this month to 12/10/26\n\r" + kDouble + "\r\n\n\r";
  for (const Group& g : groups) {
    s += Pad(g.name, 32) + "\n\r" + kSingle + "\r\n\r";
    for (const Detail& d : g.details)
      s += d.date + " " + d.hours + " " + Pad(d.activity, 55) + " " + d.amount +
           "\r\n\r";
    // A group total starts after 69 blanks and is nine characters wide, so it ends in column 78,
    // level with the rules.
    s += kSingle + "\n\r" + std::string(69, ' ') + g.total + "\r\n\n\r";
  }
  // The grand total follows the double rule, and the form feed ends the sheet before the closing
  // CRs.
  s += kDouble + "\n\r" + std::string(69, ' ') + grand_total + "\r\n\n\r\f\r";
  s += "\r\r";  // close
  return s;
}

// Three groups: one whose name has a byte above ASCII, one whose detail has such a byte, and one
// with an empty name, whose empty line must still appear.
const std::vector<Group> kGroups = {
    {"Acme \x82lectrique",
     {{" 1/05/91", " 1.5", "Design review", "  $15.38"},
      {" 1/06/91", " 0.5", "Phone call", "   $5.13"}},
     "   $20.51"},
    {"Bolt Bros",
     {{" 1/07/91", "12.0", "Installation \xB3 wiring", " $480.00"}},
     "  $480.00"},
    {"", {{" 1/08/91", " 2.0", "No client", "   $0.00"}}, "    $0.00"},
};

// Maps each byte through Cp437Utf8 and drops trailing blanks, since the expected lines carry none.
std::string Utf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437) out.append(Cp437Utf8(static_cast<uint8_t>(c)));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// What the printer shows, line by line (UTF-8).
std::vector<std::string> MonthLines(const std::vector<Group>& groups,
                                    const std::string& grand_total) {
  // The empty first line comes from the LF after the lead-in; the empty line after the double rule
  // comes from its extra LF.
  std::vector<std::string> lines = {"", "Activity log for this month to 12/10/26",
                                    Utf8(kDouble), ""};
  for (const Group& g : groups) {
    lines.push_back(Utf8(g.name));
    lines.push_back(Utf8(kSingle));
    for (const Detail& d : g.details)
      lines.push_back(Utf8(d.date + " " + d.hours + " " + Pad(d.activity, 55) +
                           " " + d.amount));
    lines.push_back(Utf8(kSingle));
    // Totals keep their 69 leading blanks; only trailing blanks are trimmed, and these lines have
    // none.
    lines.push_back(std::string(69, ' ') + g.total);
    lines.push_back("");
  }
  lines.push_back(Utf8(kDouble));
  lines.push_back(std::string(69, ' ') + grand_total);
  lines.push_back("");
  return lines;
}

const std::vector<std::string> kMonthLines = MonthLines(kGroups, "  $500.51");

// The text expected for one run: each line ends in LF, and the run's form feed follows the last
// line.
std::string MonthText() {
  std::string t;
  for (const std::string& line : kMonthLines) t += line + "\n";
  return t + "\f";
}

// --- The print head ---------------------------------------------------------

class Recorder : public PrintHead::Listener {
 public:
  // Records each finished line as its visible text in brackets, adding * and the layer count when
  // the line was printed over more than once.
  void LineDone(const PrintedLine& line) override {
    events.push_back('[');
    events += line.Visible();
    events.push_back(']');
    if (line.layers.size() > 1) {
      events.push_back('*');
      events += std::to_string(line.layers.size());
    }
  }
  void FormFeed() override { events += "FF"; }
  std::string events;
};

TEST(PrintHeadTest, CarriageReturnsOverprintAndLineFeedsKeepTheColumn) {
  struct Case {
    const char* stream;
    const char* events;  // after Finish
  } cases[] = {
      {"abc\r\n\rdef\r\n\r", "[abc][def]"},
      // LF alone moves the paper but not the carriage.
      {"abc\ndef\r\n", "[abc][   def]"},
      // A lone CR: the second pass lands on the same line.
      {"abc\r___\r\n", "[abc]*2"},
      {"ab\r  X\r\n", "[abX]"},
      // Blank lines; FF after something printed finishes the line first.
      {"\n\nx\f\r", "[][][x]FF"},
      {"\f\f", "FFFF"},
      // A line not ended by LF is finished at the end of the stream.
      {"tail", "[tail]"},
      // BS, HT; other control bytes and DEL print nothing.
      {"ab\bX\r\n", "[ab]*2"},
      {"a\tb\r\n", "[a       b]"},
      {"a\x01\x1B\x7F" "b\r\n", "[ab]"},
      // 0xFF prints as a blank, as on the PC.
      {"a\xFF" "b\r\n", "[a b]"},
  };
  // Each stream goes to a fresh head, and Finish ends a line with no LF so that a trailing line
  // such as tail is seen.
  for (const Case& c : cases) {
    Recorder r;
    PrintHead head(&r);
    head.Feed(c.stream);
    head.Finish();
    EXPECT_EQ(r.events, c.events) << ::testing::PrintToString(c.stream);
  }
}

TEST(PrintHeadTest, TheMonthReportStreamGivesItsLines) {
  PrinterTextConverter converter;
  const std::string stream = MonthReport(kGroups, "  $500.51");
  // Fed in pieces of every size, the text is the same.
  for (size_t piece : {stream.size(), size_t{1}, size_t{7}, size_t{81}}) {
    // Reset clears whatever the previous piece size left, so each pass starts from an empty
    // converter.
    converter.Reset();
    std::string text;
    // Cutting the stream anywhere, even between CR and LF, must give the same text, so the
    // converter has to carry its state from call to call.
    for (size_t i = 0; i < stream.size(); i += piece)
      text += converter.Convert(std::string_view(stream).substr(i, piece));
    text += converter.Finish();
    EXPECT_EQ(text, MonthText()) << piece;
  }
}

// --- The text printer -------------------------------------------------------

TEST(TextPrinterTest, AppendsEachRunAsTextWithTheFormFeedBetween) {
  TempDir dir;
  const std::string path = dir.File("reports.txt");
  const std::string stream = MonthReport(kGroups, "  $500.51");
  // One TextPrinter serves both runs; the second run appends, so the file holds the report text
  // twice.
  TextPrinter printer(path);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(printer.BeginRun(), 0);
    // Block by block, as the engine writes.
    size_t start = 0;
    while (start < stream.size()) {
      // The cut falls before each CR after the start, so every block begins with the CR the engine
      // sends first.
      size_t end = stream.find('\r', start + 1);
      if (end == std::string::npos) end = stream.size();
      ASSERT_EQ(printer.Write(std::string_view(stream).substr(start, end - start)),
                0);
      start = end;
    }
    ASSERT_EQ(printer.EndRun(), 0);
  }
  EXPECT_EQ(ReadFile(path), MonthText() + MonthText());
}

TEST(TextPrinterTest, ARunCutShortStillGivesItsLastLine) {
  TempDir dir;
  const std::string path = dir.File("cut.txt");
  TextPrinter printer(path);
  ASSERT_EQ(printer.BeginRun(), 0);
  ASSERT_EQ(printer.Write("\r\n\rTitle\n\rhalf a line"), 0);
  ASSERT_EQ(printer.EndRun(), 0);
  // The lead-in CR and its LF give the empty first line, and EndRun finishes the unterminated last
  // line with an LF.
  EXPECT_EQ(ReadFile(path), "\nTitle\nhalf a line\n");
}

// A file size limit makes a write fail part-way, as a full disk would.
class FileSizeLimit {
 public:
  // Lowers only the soft limit and ignores SIGXFSZ, so a write past the limit fails with EFBIG
  // instead of ending the test; the destructor puts both back.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_;
  sighandler_t old_handler_;
};

TEST(TextPrinterTest, RetryOfAFailedWriteSendsTheRestOnce) {
  TempDir dir;
  const std::string path = dir.File("retry.txt");
  TextPrinter printer(path);
  ASSERT_EQ(printer.BeginRun(), 0);
  ASSERT_EQ(printer.Write("\rfirst line\r\n\r"), 0);  // 11 bytes of text
  const std::string block = "second \xCD\xCD line\r\n\r";
  {
    // With 11 bytes already in the file, a limit of 16 lets only the first 5 bytes of the second
    // line's text out.
    FileSizeLimit limit(16);
    EXPECT_NE(printer.Write(block), 0);
  }
  EXPECT_EQ(ReadFile(path).size(), 16u);
  // Retry: the same bytes again; the rest of the text follows, once.
  EXPECT_EQ(printer.Write(block), 0);
  // A failed write the user lets go (Ignore) is dropped; the next block
  // is printed from where the printer stands.
  {
    // The limit equals the current size, so not one byte of this block can be written.
    FileSizeLimit limit(ReadFile(path).size());
    EXPECT_NE(printer.Write("dropped\r\n\r"), 0);
  }
  EXPECT_EQ(printer.Write("third\r\n\r"), 0);
  EXPECT_EQ(printer.EndRun(), 0);
  // The dropped block's text is absent, the second line appears once, and its rule bytes came out
  // as UTF-8.
  EXPECT_EQ(ReadFile(path), "first line\nsecond ══ line\nthird\n");
}

TEST(TextPrinterTest, FaultsComeBackAsErrnoValues) {
  TextPrinter missing("/nonexistent-folder/r.txt");
  EXPECT_EQ(missing.BeginRun(), ENOENT);
  TextPrinter full("/dev/full");  // a device reports a full medium itself
  ASSERT_EQ(full.BeginRun(), 0);
  // The device's ENOSPC is passed on unchanged, as FilePrinter does.
  EXPECT_EQ(full.Write("x\r\n"), ENOSPC);
  full.EndRun();
}

// --- The PDF printer --------------------------------------------------------

// Runs a command and returns its standard output.
std::string Capture(const std::string& command) {
  std::string out;
  // Runs the command through the shell and reads its whole standard output; an empty string if it
  // cannot be started.
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Reads the number after pdfinfo's Pages: label; -1 when pdfinfo printed no such line, as when it
// fails.
int Pages(const std::string& pdf) {
  const std::string info = Capture("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// pdftotext's lines of one page, trailing blanks dropped.
std::vector<std::string> PageLines(const std::string& pdf, int page) {
  // -layout keeps columns as runs of blanks, and -f and -l limit the text to the one page.
  const std::string text =
      Capture("pdftotext -layout -f " + std::to_string(page) + " -l " +
              std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line, '\n')) {
    // pdftotext ends a page with a form feed, which goes with the trailing blanks.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\f'))
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l.find(want) != std::string::npos) return true;
  return false;
}

// The PDF checks read the files back with poppler's tools.
bool HavePoppler() {
  // Probed once per process; the static keeps later tests from starting the tools again.
  static const bool have =
      std::system("pdftotext -v >/dev/null 2>&1 && pdfinfo -v >/dev/null 2>&1") ==
      0;
  return have;
}
// A macro and not a function, because GTEST_SKIP has to return from the test body itself.
#define REQUIRE_POPPLER()                                          \
  if (!HavePoppler())                                              \
  GTEST_SKIP() << "pdftotext/pdfinfo (poppler-utils) not installed"

// One complete run with the whole stream as a single block.
void PrintRun(Printer& printer, const std::string& stream) {
  ASSERT_EQ(printer.BeginRun(), 0);
  ASSERT_EQ(printer.Write(stream), 0);
  ASSERT_EQ(printer.EndRun(), 0);
}

// Runs of blanks as one: pdftotext's layout mode approximates the gaps.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!(c == ' ' && (out.empty() || out.back() == ' '))) out.push_back(c);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct Word {
  double x_min = 0, y_min = 0, x_max = 0;
  std::string text;
};

// The words of a PDF's first page with their boxes (pdftotext -bbox).
std::vector<Word> Words(const std::string& pdf) {
  const std::string xml =
      Capture("pdftotext -bbox -f 1 -l 1 '" + pdf + "' - 2>/dev/null");
  std::vector<Word> words;
  size_t at = 0;
  // Each <word  tag starts a word; its xMin, yMin and xMax and the text between > and </word> are
  // read, then the search goes on after the opening tag.
  while ((at = xml.find("<word ", at)) != std::string::npos) {
    Word w;
    auto attr = [&](const char* name) {
      size_t p = xml.find(std::string(name) + "=\"", at);
      // atof starts after the attribute name, the equals sign and the opening quote.
      return std::atof(xml.c_str() + p + std::strlen(name) + 2);
    };
    w.x_min = attr("xMin");
    w.y_min = attr("yMin");
    w.x_max = attr("xMax");
    const size_t open = xml.find('>', at) + 1;
    w.text = xml.substr(open, xml.find("</word>", open) - open);
    words.push_back(w);
    at = open;
  }
  return words;
}

const Word* FindWord(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

TEST(PdfPrinterTest, AMonthReportIsDrawnWithItsLinesAndRules) {
  REQUIRE_POPPLER();
  TempDir dir;
  const std::string pdf = dir.File("month.pdf");
  PdfPrinter printer(pdf);
  PrintRun(printer, MonthReport(kGroups, "  $500.51"));
  ASSERT_EQ(Pages(pdf), 1);
  std::vector<std::string> lines = PageLines(pdf, 1);
  // Both sides are squeezed so the approximate spacing of the layout mode cannot fail a match.
  for (std::string& l : lines) l = Squeeze(l);
  // Every line of the report, in order, box rules included.
  size_t next = 0;
  for (const std::string& want : kMonthLines) {
    const std::string w = Squeeze(want);
    if (w.empty()) continue;
    while (next < lines.size() && lines[next] != w) ++next;
    EXPECT_LT(next, lines.size()) << "missing or out of order: " << want;
  }

  // The columns of the sheet: 10 to the inch from a margin of 18 points,
  // lines of 12 points; the title stands on line 2.
  const std::vector<Word> words = Words(pdf);
  // Ten columns to the inch is 7.2 points each; column 1 starts at the 18-point margin, so column
  // 15 starts at 18 + 14 × 7.2 = 118.8.
  auto column_left = [](int column) { return 18 + (column - 1) * 7.2; };
  const Word* title = FindWord(words, "Activity");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->x_min, column_left(1), 0.05);
  EXPECT_GT(title->y_min, 12 - 2);
  EXPECT_LT(title->y_min, 24);
  const Word* design = FindWord(words, "Design");
  ASSERT_NE(design, nullptr);
  EXPECT_NEAR(design->x_min, column_left(15), 0.05);
  // Amounts and totals end in column 78, as the rules do.
  for (const char* right : {"$15.38", "$20.51", "$500.51"}) {
    const Word* w = FindWord(words, right);
    ASSERT_NE(w, nullptr) << right;
    // A field ending in column 78 ends where column 79 would start: 18 + 78 × 7.2 = 579.6.
    EXPECT_NEAR(w->x_max, column_left(79), 0.1) << right;
  }
  const Word* rule = FindWord(words, Utf8(kDouble));
  ASSERT_NE(rule, nullptr);
  EXPECT_NEAR(rule->x_min, column_left(1), 0.05);
  EXPECT_NEAR(rule->x_max, column_left(79), 0.1);

  const std::string bytes = ReadFile(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  // The name of the monospaced font appears in the file.
  EXPECT_NE(bytes.find("DejaVuSansMono"), std::string::npos);
}

TEST(PdfPrinterTest, AFormFeedOrThe66thLineStartsANewSheet) {
  REQUIRE_POPPLER();
  TempDir dir;
  const std::string pdf = dir.File("long.pdf");
  PdfPrinter printer(pdf);
  // 150 numbered lines: sheets of 66, 66 and 18 lines.
  std::string stream = "\r";
  for (int i = 1; i <= 150; ++i) stream += "line " + std::to_string(i) + "\r\n";
  PrintRun(printer, stream);
  ASSERT_EQ(Pages(pdf), 3);
  auto first = PageLines(pdf, 1);
  EXPECT_TRUE(Contains(first, "line 66"));
  EXPECT_FALSE(Contains(first, "line 67"));
  EXPECT_TRUE(Contains(PageLines(pdf, 2), "line 67"));
  EXPECT_TRUE(Contains(PageLines(pdf, 3), "line 150"));

  // Two reports in one run, each ended by its form feed: two sheets; the
  // run's file replaces the earlier one.
  PrintRun(printer, MonthReport(kGroups, "  $500.51") +
                        MonthReport({kGroups[1]}, "  $480.00"));
  // Each report's form feed ends its sheet, and this run's file replaces the three-sheet one.
  ASSERT_EQ(Pages(pdf), 2);
  EXPECT_TRUE(Contains(PageLines(pdf, 1), "Acme"));
  EXPECT_FALSE(Contains(PageLines(pdf, 2), "Acme"));
  EXPECT_TRUE(Contains(PageLines(pdf, 2), "Bolt Bros"));

  // Exactly 66 lines and then a form feed: no blank sheet between.
  stream = "\r";
  for (int i = 1; i <= 66; ++i) stream += "x\r\n";
  // The 66th line fills the first sheet, so the form feed right after it must not add an empty
  // sheet.
  PrintRun(printer, stream + "\fnext\r\n");
  EXPECT_EQ(Pages(pdf), 2);
  EXPECT_TRUE(Contains(PageLines(pdf, 2), "next"));
}

TEST(PdfPrinterTest, AFailedWriteKeepsTheRunForRetry) {
  REQUIRE_POPPLER();
  TempDir dir;
  const std::string folder = dir.File("later");
  const std::string pdf = folder + "/r.pdf";
  PdfPrinter printer(pdf);
  ASSERT_EQ(printer.BeginRun(), 0);
  ASSERT_EQ(printer.Write(MonthReport(kGroups, "  $500.51")), 0);
  // The folder is missing, so writing the PDF at EndRun fails, while the run's content is kept.
  EXPECT_EQ(printer.EndRun(), ENOENT);
  fs::create_directory(folder);
  // Once the folder exists, a second EndRun writes the whole report from the kept run.
  EXPECT_EQ(printer.EndRun(), 0);
  EXPECT_TRUE(Contains(PageLines(pdf, 1), "Bolt Bros"));
  // Nothing is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    (void)e;
    ++files;
  }
  // A single file: the failed attempt left nothing beside the PDF.
  EXPECT_EQ(files, 1);
}

TEST(PrinterTargetsTest, TheSettingNamesTheTarget) {
  struct Case {
    const char* setting;
    const char* kind;
  } cases[] = {
      {nullptr, "file"},        {"", "file"},
      {"/dev/lp0", "file"},     {"out.prn", "file"},
      {"reports.txt", "text"},  {"REPORTS.TXT", "text"},
      {"month.pdf", "pdf"},     {"Month.Pdf", "pdf"},
      {"|lp -o raw", "spooler"}, {"|ps2pdf - out.pdf", "spooler"},
      {"txt", "file"},          {"report.pdf.bak", "file"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Printer> p = MakePrinter(c.setting);
    // The casts are tried in a fixed order, and the first that succeeds names the kind.
    const char* kind = dynamic_cast<TextPrinter*>(p.get())      ? "text"
                       : dynamic_cast<PdfPrinter*>(p.get())     ? "pdf"
                       : dynamic_cast<SpoolerPrinter*>(p.get()) ? "spooler"
                       : dynamic_cast<FilePrinter*>(p.get())    ? "file"
                                                                : "?";
    EXPECT_STREQ(kind, c.kind) << (c.setting ? c.setting : "(unset)");
  }
}


// --- A folder of PDFs, and the paper ------------------------------------

// 12 December 2026, 21:04:30 UTC.
constexpr std::time_t kRunTime = 1797109470;

// Sets TZ to UTC for the object's lifetime so names built from kRunTime do not depend on the
// machine's zone; the destructor restores TZ, or unsets it if it was unset.
class UtcZone {
 public:
  UtcZone() {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) old_ = tz;
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read TZ again; without it the previous zone could stay in use.
    tzset();
  }
  ~UtcZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // Sorted so the comparison does not depend on the order the folder lists its entries.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PdfFolderPrinterTest, EachRunIsAFileNamedByTimeAndReportNeverReplaced) {
  UtcZone utc;
  TempDir dir;
  const std::string folder = dir.File("reports");
  fs::create_directory(folder);
  // A file of that name is there already: it stays as it is.
  std::ofstream(folder + "/2026-12-12_2104_month-2.pdf") << "keep";
  // The trailing slash makes the setting a folder, and the clock always returns kRunTime, so every
  // run's name carries the same minute.
  PdfFolderPrinter printer(folder + "/", Sheet(), [] { return kRunTime; });
  // The second month run passes over -2, already taken, and gets -3; the slash, blank and star in
  // the last job name each become an underscore.
  struct Run {
    const char* job;
    const char* file;
  } runs[] = {
      {"month", "2026-12-12_2104_month.pdf"},
      {"month", "2026-12-12_2104_month-3.pdf"},
      {"dates", "2026-12-12_2104_dates.pdf"},
      {"client-AC", "2026-12-12_2104_client-AC.pdf"},
      {"client-A/ *", "2026-12-12_2104_client-A___.pdf"},
  };
  for (const Run& r : runs) {
    printer.set_job_name(r.job);
    PrintRun(printer, MonthReport(kGroups, "  $500.51"));
    EXPECT_EQ(printer.last_file(), r.file);
  }
  EXPECT_EQ(FolderFiles(folder),
            (std::vector<std::string>{
                "2026-12-12_2104_client-AC.pdf", "2026-12-12_2104_client-A___.pdf",
                "2026-12-12_2104_dates.pdf", "2026-12-12_2104_month-2.pdf",
                "2026-12-12_2104_month-3.pdf", "2026-12-12_2104_month.pdf"}));
  // The file that was already there is left untouched.
  EXPECT_EQ(ReadFile(folder + "/2026-12-12_2104_month-2.pdf"), "keep");
  const std::string first = ReadFile(folder + "/2026-12-12_2104_month.pdf");
  EXPECT_EQ(first.substr(0, 5), "%PDF-");
  // Only this content check needs the poppler tools; the naming checks above run without them.
  if (HavePoppler())
    EXPECT_TRUE(Contains(PageLines(folder + "/2026-12-12_2104_month.pdf", 1),
                         "Bolt Bros"));
}

TEST(PdfFolderPrinterTest, AMissingFolderIsAFaultAndRetryWritesTheRun) {
  UtcZone utc;
  TempDir dir;
  const std::string folder = dir.File("later");
  PdfFolderPrinter printer(folder + "/", Sheet(), [] { return kRunTime; });
  printer.set_job_name("dates");
  ASSERT_EQ(printer.BeginRun(), 0);
  ASSERT_EQ(printer.Write(MonthReport(kGroups, "  $500.51")), 0);
  // EndRun reports ENOENT while the folder is missing; the second EndRun writes the kept run under
  // that job's name.
  EXPECT_EQ(printer.EndRun(), ENOENT);
  fs::create_directory(folder);
  EXPECT_EQ(printer.EndRun(), 0);
  // The run, and nothing beside it.
  EXPECT_EQ(FolderFiles(folder),
            std::vector<std::string>{"2026-12-12_2104_dates.pdf"});
}

TEST(PdfPrinterTest, AnA4SheetHoldsSeventyLinesWithinItsMargins) {
  REQUIRE_POPPLER();
  TempDir dir;
  const std::string pdf = dir.File("a4.pdf");
  // An A4 sheet holds 70 lines, so 150 lines give sheets of 70, 70 and 10.
  PdfPrinter printer(pdf, SheetOf(Paper::kA4));
  // The first line is 80 characters wide, to measure the whole printable width.
  std::string stream = "\r" + std::string(80, '#') + "\r\n";
  for (int i = 2; i <= 150; ++i) stream += "line " + std::to_string(i) + "\r\n";
  PrintRun(printer, stream);
  // A4 is 595.28 by 841.89 points, the page size pdfinfo prints.
  EXPECT_NE(Capture("pdfinfo '" + pdf + "'").find("595.28 x 841.89"),
            std::string::npos);
  ASSERT_EQ(Pages(pdf), 3);
  EXPECT_TRUE(Contains(PageLines(pdf, 1), "line 70"));
  EXPECT_FALSE(Contains(PageLines(pdf, 1), "line 71"));
  EXPECT_TRUE(Contains(PageLines(pdf, 2), "line 71"));
  EXPECT_TRUE(Contains(PageLines(pdf, 3), "line 150"));
  // The 80 columns keep a quarter inch (18 points) from either edge.
  const std::vector<Word> words = Words(pdf);
  const Word* full = FindWord(words, std::string(80, '#'));
  ASSERT_NE(full, nullptr);
  EXPECT_NEAR(full->x_min, 18, 0.1);
  // 80 columns across 595.28 − 36 points, so each is about 6.99 points, narrower than the 7.2
  // points on letter paper.
  EXPECT_NEAR(full->x_max, 595.28 - 18, 0.1);
}

TEST(PrinterTargetsTest, AFolderSettingAndThePaper) {
  struct Case {
    const char* setting;
    Paper paper;
    const char* kind;
    double height;  // of the sheet
  } cases[] = {
      {"reports/", Paper::kLetter, "folder", 792},
      {"/tmp/x/reports/", Paper::kA4, "folder", 841.89},
      {"month.pdf", Paper::kA4, "pdf", 841.89},
      {"month.pdf", Paper::kLetter, "pdf", 792},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    PrinterSettings settings;
    settings.paper = c.paper;
    // The paper setting reaches both the folder printer and the single-file PDF printer;
    // sheet().height is in points, 792 for letter.
    std::unique_ptr<Printer> p = MakePrinter(c.setting, settings);
    if (std::string(c.kind) == "folder") {
      auto* folder = dynamic_cast<PdfFolderPrinter*>(p.get());
      ASSERT_NE(folder, nullptr);
      EXPECT_EQ(folder->sheet().height, c.height);
    } else {
      auto* pdf = dynamic_cast<PdfPrinter*>(p.get());
      ASSERT_NE(pdf, nullptr);
      EXPECT_EQ(pdf->sheet().height, c.height);
    }
  }
}

TEST(PrinterTargetsTest, ThePaperComesFromBillhourPaperElseTheSystem) {
  TempDir dir;
  const std::string conf = dir.File("papersize");
  // A paper file with a comment line before the name, used through PAPERCONF in the cases that
  // name it.
  std::ofstream(conf) << "# the paper\na4\n";
  // BILLHOUR_PAPER wins over PAPERSIZE and the file, an empty BILLHOUR_PAPER counts as unset, and
  // with nothing named the paper is letter.
  struct Case {
    const char* billhour_paper;  // nullptr: unset
    const char* papersize;
    const char* paperconf;
    bool ok;
    Paper paper;
  } cases[] = {
      {nullptr, nullptr, nullptr, true, Paper::kLetter},  // none named
      {nullptr, "a4", nullptr, true, Paper::kA4},
      {nullptr, nullptr, "conf", true, Paper::kA4},
      {"A4", nullptr, nullptr, true, Paper::kA4},
      {"letter", "a4", "conf", true, Paper::kLetter},
      {"", "a4", nullptr, true, Paper::kA4},
      {"a5", nullptr, nullptr, false, Paper::kLetter},
  };
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) unsetenv(name);
    else setenv(name, value, 1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.billhour_paper ? c.billhour_paper : "-") + " " +
                 (c.papersize ? c.papersize : "-"));
    set("BILLHOUR_PAPER", c.billhour_paper);
    set("PAPERSIZE", c.papersize);
    // No system file unless the case names one.
    set("PAPERCONF", c.paperconf ? conf.c_str() : dir.File("none").c_str());
    // Started at A4 so that every expected letter shows the function set the value, the failing a5
    // case included.
    Paper paper = Paper::kA4;
    std::string error;
    EXPECT_EQ(PrinterPaperFromEnvironment(&paper, &error), c.ok);
    EXPECT_EQ(paper, c.paper);
    if (!c.ok) {
      // The error message names both the variable and its bad value.
      EXPECT_NE(error.find("BILLHOUR_PAPER"), std::string::npos);
      EXPECT_NE(error.find("a5"), std::string::npos);
    }
  }
  // Cleared so no later test inherits these variables.
  for (const char* name : {"BILLHOUR_PAPER", "PAPERSIZE", "PAPERCONF"})
    unsetenv(name);
}

}  // namespace
}  // namespace billhour
