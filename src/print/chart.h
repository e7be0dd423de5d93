// A horizontal bar chart drawn with cairo as SVG, PNG or PDF.
//
// One row per bar, top to bottom in the order given: the label on the
// left, the bar as long as its value's share of the largest value, and
// the value's text after it; a title above and a note (the totals) below.
// Values below or at 0 draw no bar. Labels and texts are UTF-8, drawn in
// DejaVu Sans.
#ifndef BILLHOUR_PRINT_CHART_H_
#define BILLHOUR_PRINT_CHART_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace billhour {

enum class ChartFormat { kSvg, kPng, kPdf };

// By the file name's extension (.svg, .png, .pdf; any case).
bool ChartFormatOf(std::string_view path, ChartFormat* format);

struct ChartBar {
  std::string label;
  double value = 0;
  std::string value_text;
};

struct BarChart {
  std::string title;
  std::string note;
  std::vector<ChartBar> bars;
};

// More rows than this make an image too tall to use (and, for PNG, to
// draw): a chart of more is refused.
inline constexpr size_t kMaxChartBars = 1000;

// The chart as the bytes of a file of `format`. False when cairo fails or
// the chart has more than kMaxChartBars bars.
bool DrawBarChart(const BarChart& chart, ChartFormat format,
                  std::string* bytes);

}  // namespace billhour

#endif  // BILLHOUR_PRINT_CHART_H_
