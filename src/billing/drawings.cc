/*
 * Turns a statement into a printer byte stream and a PDF, and a summary into a bar chart file.
 * StatementPrinterStream asks PaginateStatement for pages 76 columns wide, converts each line to
 * single printer bytes and centres it. It ends lines with CRLF and separates pages with form
 * feeds. StatementPdf hands that same stream to RenderPdf. SummaryChart builds the title, one
 * labelled bar per summary group and a totals note. WriteSummaryChart checks the bar limit, draws
 * the chart and replaces the target file.
 */
#include "billing/drawings.h"

#include <cerrno>
#include <cstring>

#include "billing/layout.h"
#include "transfer/fields.h"

namespace billhour {
namespace {

// A UTF-8 line as code page 437 bytes, '?' for what has no byte.
std::string PrinterBytes(std::string_view utf8) {
  // Walks the text one code point at a time, a lead byte plus its continuation bytes. A conversion
  // is kept only when it gives exactly one byte. Otherwise a blank stays a blank and anything else
  // becomes '?'.
  std::string out, one, why;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t j = i + 1;
    while (j < utf8.size() && (static_cast<unsigned char>(utf8[j]) & 0xC0) == 0x80)
      ++j;
    if (TextFromUtf8(utf8.substr(i, j - i), 1, &one, &why) && one.size() == 1) {
      out += one;
    } else if (utf8[i] == ' ') {
      out += ' ';
    } else {
      out += '?';
    }
    i = j;
  }
  return out;
}

}  // namespace

std::string StatementPrinterStream(const Statement& s, Paper paper) {
  // (80 - 76) / 2 = 2 blanks on the left centre the 76-column lines.
  const std::string indent((80 - kStatementPaperWidth) / 2, ' ');
  std::string stream;
  const auto pages =
      PaginateStatement(s, SheetOf(paper).lines, kStatementPaperWidth);
  for (size_t p = 0; p < pages.size(); ++p) {
    // A form feed goes before every page after the first, and the one after the loop ejects the
    // last page.
    if (p > 0) stream += '\f';
    for (const std::string& line : pages[p]) {
      // Empty lines get no indent, so they come out as a bare CRLF.
      if (!line.empty()) stream += indent + PrinterBytes(line);
      stream += "\r\n";
    }
  }
  stream += '\f';
  return stream;
}

bool StatementPdf(const Statement& s, Paper paper, std::string* pdf) {
  return RenderPdf(StatementPrinterStream(s, paper), SheetOf(paper), pdf);
}

BarChart SummaryChart(const Summary& s) {
  BarChart chart;
  bool amounts = false;
  const std::vector<double> values = BarValues(s, &amounts);
  // The title says "Amount" when BarValues reports amounts or when there are no groups. Example:
  // "Hours by <grouping words>, 01/01/2026 to 01/31/2026".
  chart.title = std::string(amounts || s.groups.empty() ? "Amount" : "Hours") +
                " by " + GroupingWords(s.by) + ", " +
                PeriodText(s.selection.has_from, s.selection.from,
                           s.selection.has_to, s.selection.to);
  if (s.selection.has_client)
    chart.title += ", client " + StoredUtf8(s.selection.client.view());
  for (size_t i = 0; i < s.groups.size(); ++i) {
    const SummaryGroup& g = s.groups[i];
    ChartBar bar;
    if (HasClientColumn(s.by)) {
      bar.label = ClientLabel(g);
      if (!g.client_name.empty()) bar.label += " " + g.client_name;
      // Two blanks separate the client part from the period part only when both columns are shown.
      if (HasPeriodColumn(s.by)) bar.label += "  ";
    }
    if (HasPeriodColumn(s.by)) bar.label += PeriodLabel(s.by, g.period);
    bar.value = values[i];
    // Amounts show two places. Hours show one place plus " h", so a scaled 125 becomes "12.5 h".
    bar.value_text = amounts ? Grouped(g.amount, 2) : Grouped(g.hours, 1) + " h";
    chart.bars.push_back(std::move(bar));
  }
  chart.note = "Total: " + Grouped(s.total.hours, 1) + " hours, " +
               GroupedCount(s.total.entries) +
               (s.total.entries == 1 ? " entry, amount " : " entries, amount ") +
               Grouped(s.total.amount, 2);
  return chart;
}

int WriteSummaryChart(const Summary& s, ChartFormat format,
                      const std::string& path, std::string* why) {
  // The limit is checked before drawing, so an oversized summary writes nothing and returns
  // kChartTooLarge.
  if (s.groups.size() > kMaxChartBars) {
    *why = std::to_string(s.groups.size()) + " groups are more than a chart "
           "holds (" + std::to_string(kMaxChartBars) +
           "); choose a coarser --by or a shorter period";
    return kChartTooLarge;
  }
  std::string bytes;
  if (!DrawBarChart(SummaryChart(s), format, &bytes)) {
    *why = "the chart could not be drawn";
    // A drawing failure has no errno of its own, so it is reported as EIO.
    return EIO;
  }
  // ReplaceFile returns an errno on failure, and strerror turns it into the *why text.
  if (int err = ReplaceFile(path, bytes)) {
    *why = std::strerror(err);
    return err;
  }
  return 0;
}

}  // namespace billhour
