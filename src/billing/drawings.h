// The statement as a PDF and the summary as a chart, drawn by the print
// library (print/pdf_printer.h, print/chart.h).
#ifndef BILLHOUR_BILLING_DRAWINGS_H_
#define BILLHOUR_BILLING_DRAWINGS_H_

#include <string>

#include "billing/statement.h"
#include "billing/summary.h"
#include "print/chart.h"
#include "print/paper.h"
#include "print/pdf_printer.h"

namespace billhour {

// Lines of the statement on paper: 76 columns, centred in the printer's 80.
inline constexpr size_t kStatementPaperWidth = 76;

// The statement's pages as the PDF printer draws a printer stream (code
// page 437 text in DejaVu Sans Mono, 6 lines and 10 characters to the
// inch); a character the printer has no glyph for prints as '?'.
std::string StatementPrinterStream(const Statement& s, Paper paper);
bool StatementPdf(const Statement& s, Paper paper, std::string* pdf);

// The summary's groups as chart bars: label (client id and name, period),
// the bar's value (BarValues) and the amount or hours written out.
BarChart SummaryChart(const Summary& s);

// Writes the chart file whole. 0, kChartTooLarge (more groups than a chart
// holds), or an errno; *why says what went wrong.
inline constexpr int kChartTooLarge = -1;
int WriteSummaryChart(const Summary& s, ChartFormat format,
                      const std::string& path, std::string* why);

}  // namespace billhour

#endif  // BILLHOUR_BILLING_DRAWINGS_H_
