/*
 * Draws a BarChart with cairo into a byte string. DrawBarChart picks a surface by format: SVG and
 * PDF surfaces stream their output through Append into the string, while PNG draws into an RGB
 * image surface and is encoded into the same string after drawing. Draw paints the white page and
 * the title, then one row per bar: the label right-aligned against an axis, a bar scaled to the
 * largest value, and its value text, with the note below. ChartFormatOf picks the format from a
 * path's extension.
 */
#include "print/chart.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>

namespace billhour {
namespace {

// Sizes are in points; the page is a fixed 800 wide, and kTop = 24 + 36 = 60 leaves room for the
// title.
constexpr const char* kFont = "DejaVu Sans";
constexpr double kWidth = 800;
constexpr double kMargin = 24;
constexpr double kRow = 22;
constexpr double kBarHeight = 14;
constexpr double kTitleSize = 16;
constexpr double kTextSize = 11;
constexpr double kTop = kMargin + 36;
// The label column is never wider than 260, and 110 is kept right of the longest bar for its value
// text.
constexpr double kMaxLabelWidth = 260;
constexpr double kValueRoom = 110;

// The write callback for cairo's streams; the closure is the output string given when the surface
// was created.
cairo_status_t Append(void* closure, const unsigned char* data,
                      unsigned int length) {
  static_cast<std::string*>(closure)->append(
      reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Measures with the font currently set on cr and returns the pen advance, so callers select the
// font first.
double TextWidth(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t te;
  cairo_text_extents(cr, s.c_str(), &te);
  return te.x_advance;
}

// Cuts a label to `width` points, ending it with an ellipsis.
std::string Fit(cairo_t* cr, std::string s, double width) {
  // A label that fits is kept whole; otherwise characters are dropped from the end until the rest
  // plus an ellipsis fits, and one too narrow even for the ellipsis ends up empty.
  if (TextWidth(cr, s) <= width) return s;
  while (!s.empty()) {
    // Drop one UTF-8 character.
    size_t n = s.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    // n stops on the lead byte of the last character, after stepping back over its continuation
    // bytes, so the cut never splits a multi-byte character.
    s.resize(n);
    if (TextWidth(cr, s + "\u2026") <= width) return s + "\u2026";
  }
  return s;
}

void Draw(cairo_t* cr, const BarChart& chart, double height) {
  // The whole page is filled white first, so every format gets the same background behind the
  // bars.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, kWidth, height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, kTitleSize);
  cairo_move_to(cr, kMargin, kMargin + kTitleSize);
  cairo_show_text(cr, chart.title.c_str());

  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kTextSize);
  // Label width and largest value are measured with the text font, before any row is drawn.
  double label_w = 0;
  double largest = 0;
  for (const ChartBar& b : chart.bars) {
    label_w = std::max(label_w, TextWidth(cr, b.label));
    largest = std::max(largest, b.value);
  }
  label_w = std::min(label_w, kMaxLabelWidth);
  // E.g. a widest label of 100 gives bar_x = 24 + 100 + 10 = 134 and bar_room = 800 - 134 - 24 -
  // 110 = 532.
  const double bar_x = kMargin + label_w + 10;
  const double bar_room = kWidth - bar_x - kMargin - kValueRoom;

  double y = kTop;
  for (const ChartBar& b : chart.bars) {
    // Centres the text in its row: y + 11 + 5.5 - 1 = y + 15.5.
    const double baseline = y + kRow / 2 + kTextSize / 2 - 1;
    cairo_set_source_rgb(cr, 0, 0, 0);
    const std::string label = Fit(cr, b.label, label_w);
    // Labels end 10 points left of the bars, right-aligned by their own width after fitting.
    cairo_move_to(cr, bar_x - 10 - TextWidth(cr, label), baseline);
    cairo_show_text(cr, label.c_str());
    double w = 0;
    // A positive value gets at least 1 point so it stays visible; zero and negative values draw
    // nothing, as does any chart whose largest value is 0 or less.
    if (b.value > 0 && largest > 0)
      w = std::max(1.0, bar_room * std::min(b.value / largest, 1.0));
    if (w > 0) {
      cairo_set_source_rgb(cr, 0.24, 0.47, 0.72);
      cairo_rectangle(cr, bar_x, y + (kRow - kBarHeight) / 2, w, kBarHeight);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    // With no bar, w is 0 and the value text starts 6 points after the axis.
    cairo_move_to(cr, bar_x + w + 6, baseline);
    cairo_show_text(cr, b.value_text.c_str());
    y += kRow;
  }
  // The axis the bars start from.
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_set_line_width(cr, 1);
  // The 1-point line spans bar_x - 1 to bar_x, just left of the bars, and stays at least one row
  // tall when there are no bars.
  cairo_move_to(cr, bar_x - 0.5, kTop);
  cairo_line_to(cr, bar_x - 0.5, std::max(y, kTop + kRow));
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 0, 0, 0);
  // The note sits 24 points below the last row, the 24 that the page height sets aside.
  cairo_move_to(cr, kMargin, std::max(y, kTop + kRow) + 24);
  cairo_show_text(cr, chart.note.c_str());
}

}  // namespace

// Only the path is folded to lower case; the extensions are given lower case. A path no longer
// than the extension, such as ".svg" alone, is refused, and format is left as it was on false.
bool ChartFormatOf(std::string_view path, ChartFormat* format) {
  auto ends = [&](std::string_view ext) {
    if (path.size() <= ext.size()) return false;
    const std::string_view tail = path.substr(path.size() - ext.size());
    for (size_t i = 0; i < ext.size(); ++i) {
      char c = tail[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != ext[i]) return false;
    }
    return true;
  };
  if (ends(".svg")) {
    *format = ChartFormat::kSvg;
  } else if (ends(".png")) {
    *format = ChartFormat::kPng;
  } else if (ends(".pdf")) {
    *format = ChartFormat::kPdf;
  } else {
    return false;
  }
  return true;
}

bool DrawBarChart(const BarChart& chart, ChartFormat format,
                  std::string* bytes) {
  // Cleared first, so a refused chart also leaves no bytes.
  bytes->clear();
  if (chart.bars.size() > kMaxChartBars) return false;
  // At least one row, so an empty chart still has room for its axis; e.g. 3 bars give 60 + 66 + 24
  // + 24 = 174 points.
  const double rows = static_cast<double>(std::max<size_t>(chart.bars.size(), 1));
  const double height = kTop + rows * kRow + 24 + kMargin;
  cairo_surface_t* surface = nullptr;
  switch (format) {
    case ChartFormat::kSvg:
      surface = cairo_svg_surface_create_for_stream(Append, bytes, kWidth, height);
      break;
    case ChartFormat::kPdf:
      surface = cairo_pdf_surface_create_for_stream(Append, bytes, kWidth, height);
      break;
    case ChartFormat::kPng:
      // The image surface takes whole pixels, so the height is rounded to the nearest one.
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                           static_cast<int>(kWidth),
                                           static_cast<int>(height + 0.5));
      break;
  }
  cairo_t* cr = cairo_create(surface);
  Draw(cr, chart, height);
  // cairo keeps the first error on the context, so one check after drawing covers every call in
  // Draw.
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // The PNG is encoded only when drawing succeeded, and after the context is gone.
  if (format == ChartFormat::kPng && ok)
    ok = cairo_surface_write_to_png_stream(surface, Append, bytes) ==
         CAIRO_STATUS_SUCCESS;
  // Finishing flushes what the SVG and PDF surfaces still hold to Append, so their bytes are
  // complete only after this.
  cairo_surface_finish(surface);
  ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // On failure the caller gets no partial file.
  if (!ok) bytes->clear();
  return ok;
}

}  // namespace billhour
