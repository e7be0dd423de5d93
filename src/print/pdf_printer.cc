#include "print/pdf_printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "shell/cp437.h"
#include "print/print_head.h"

namespace billhour {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr int kColumns = 80;

cairo_status_t AppendToString(void* closure, const unsigned char* data,
                              unsigned int length) {
  static_cast<std::string*>(closure)->append(
      reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws sheets as the print head finishes lines.
class SheetDrawer : public PrintHead::Listener {
 public:
  SheetDrawer(cairo_t* cr, const Sheet& sheet)
      : cr_(cr),
        lines_(sheet.lines),
        left_margin_((sheet.width - kColumns * kColumnPitch) / 2) {
    cairo_select_font_face(cr_, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    // Size the font so that one character is one column wide.
    cairo_set_font_size(cr_, 1.0);
    cairo_text_extents_t te;
    cairo_text_extents(cr_, "0", &te);
    const double size = te.x_advance > 0 ? kColumnPitch / te.x_advance : 12;
    cairo_set_font_size(cr_, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    // The glyph box centred on the line.
    baseline_ = (kLinePitch - (fe.ascent + fe.descent)) / 2 + fe.ascent;

    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    for (int b = 0; b < 256; ++b) {
      const std::string_view utf8 = Cp437Utf8(static_cast<uint8_t>(b));
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      glyph_[b] = 0;
      if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(),
                                           static_cast<int>(utf8.size()),
                                           &glyphs, &count, nullptr, nullptr,
                                           nullptr) == CAIRO_STATUS_SUCCESS &&
          count == 1)
        glyph_[b] = glyphs[0].index;
      cairo_glyph_free(glyphs);
    }
    cairo_set_source_rgb(cr_, 0, 0, 0);
  }

  void LineDone(const PrintedLine& line) override {
    after_overflow_ = false;
    for (const std::string& layer : line.layers) {
      for (size_t col = 0; col < layer.size(); ++col) {
        const auto b = static_cast<unsigned char>(layer[col]);
        if (b == ' ') continue;
        cairo_glyph_t g;
        g.index = glyph_[b];
        g.x = left_margin_ + static_cast<double>(col) * kColumnPitch;
        g.y = line_ * kLinePitch + baseline_;
        glyphs_.push_back(g);
      }
    }
    if (!line.empty()) drawn_ = true;
    if (++line_ >= lines_) {
      EndSheet();
      after_overflow_ = true;
    }
  }

  void FormFeed() override {
    // The paper is already at the top of a sheet that the 66th line began.
    if (after_overflow_) {
      after_overflow_ = false;
      return;
    }
    EndSheet();
  }

  // The end of the run: the sheet in the printer comes out if anything is
  // on it; a run that printed nothing still makes one (blank) sheet.
  void Finish() {
    if (drawn_ || sheets_ == 0) EndSheet();
  }

 private:
  void EndSheet() {
    if (!glyphs_.empty())
      cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
    glyphs_.clear();
    cairo_show_page(cr_);
    ++sheets_;
    line_ = 0;
    drawn_ = false;
  }

  cairo_t* cr_;
  int lines_;
  double left_margin_;
  double baseline_ = 0;
  std::array<unsigned long, 256> glyph_{};
  std::vector<cairo_glyph_t> glyphs_;
  int line_ = 0;
  bool drawn_ = false;
  bool after_overflow_ = false;
  int sheets_ = 0;
};

int MapError(int err) {
  return err == ENOSPC || err == EDQUOT ? EIO : err;
}

}  // namespace

// Writes `bytes` to `path` whole: a temporary file beside it, then renamed
// over it. Returns 0 or an errno.
int ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  int fd;
  do {
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return MapError(errno);
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0 && rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    return MapError(err);
  }
  return 0;
}

bool RenderPdf(std::string_view stream, std::string* pdf) {
  return RenderPdf(stream, Sheet(), pdf);
}

bool RenderPdf(std::string_view stream, const Sheet& sheet, std::string* pdf) {
  pdf->clear();
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      AppendToString, pdf, sheet.width, sheet.height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                 "BillHour report");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                 "BillHour");
  cairo_t* cr = cairo_create(surface);
  {
    SheetDrawer drawer(cr, sheet);
    PrintHead head(&drawer);
    head.Feed(stream);
    head.Finish();
    drawer.Finish();
  }
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool finished =
      cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok && finished;
}

int PdfPrinter::BeginRun() {
  run_.clear();
  return 0;
}

int PdfPrinter::Write(std::string_view bytes) {
  run_.append(bytes);
  return 0;
}

int PdfPrinter::EndRun() {
  std::string pdf;
  if (!RenderPdf(run_, &pdf)) return EIO;
  if (int err = ReplaceFile(path_, pdf)) return err;
  run_.clear();
  return 0;
}

}  // namespace billhour
