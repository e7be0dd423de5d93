#include "print/pdf_printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "shell/cp437.h"
#include "print/print_head.h"

namespace billhour {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr int kColumns = 80;
// The narrowest side margin: on a sheet narrower than Letter (A4) the
// columns close up a little so that the 80 still clear it.
constexpr double kMinSideMargin = 18;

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
        column_pitch_(ColumnPitch(sheet)),
        left_margin_((sheet.width - kColumns * column_pitch_) / 2) {
    cairo_select_font_face(cr_, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    // Size the font so that one character is one column wide.
    cairo_set_font_size(cr_, 1.0);
    cairo_text_extents_t te;
    cairo_text_extents(cr_, "0", &te);
    const double size = te.x_advance > 0 ? column_pitch_ / te.x_advance : 12;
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
    const double y = line_ * kLinePitch + baseline_;
    for (size_t l = 0; l < line.layers.size(); ++l) {
      const std::string& layer = line.layers[l];
      // The first layer goes as one run of glyphs, its inner blanks drawn
      // as the font's blank: glyphs one advance apart need no positions of
      // their own in the PDF, which keeps the file small and quick to
      // write. Characters printed over it are placed one by one.
      const size_t first = layer.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      const size_t last = layer.find_last_not_of(' ');
      for (size_t col = first; col <= last; ++col) {
        const auto b = static_cast<unsigned char>(layer[col]);
        if (b == ' ' && l > 0) continue;
        cairo_glyph_t g;
        g.index = glyph_[b];
        g.x = left_margin_ + static_cast<double>(col) * column_pitch_;
        g.y = y;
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

  static double ColumnPitch(const Sheet& sheet) {
    return std::min(kColumnPitch,
                    (sheet.width - 2 * kMinSideMargin) / kColumns);
  }

  cairo_t* cr_;
  int lines_;
  double column_pitch_;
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

namespace {

// Writes all of `bytes` to `fd` and syncs it. Returns 0 or an errno.
int WriteAllAndSync(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return fsync(fd) != 0 ? errno : 0;
}

// A new file named `pattern` with its last six X replaced, made
// exclusively (never through a link), readable as a file made with 0666
// under the umask. -1 and errno on failure.
int MakeTemp(std::string* pattern) {
  int fd = mkostemp(pattern->data(), O_CLOEXEC);
  if (fd < 0) return -1;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

// Writes `bytes` to a new temporary file named after `pattern` (ending in
// XXXXXX); *temp gets its path. Returns 0 or an errno.
int WriteTemp(const std::string& pattern, std::string_view bytes,
              std::string* temp) {
  *temp = pattern;
  const int fd = MakeTemp(temp);
  if (fd < 0) return errno;
  int err = WriteAllAndSync(fd, bytes);
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) unlink(temp->c_str());
  return err;
}

}  // namespace

int ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string temp;
  int err = WriteTemp(path + ".tmp-XXXXXX", bytes, &temp);
  if (err == 0 && rename(temp.c_str(), path.c_str()) != 0) {
    err = errno;
    unlink(temp.c_str());
  }
  return MapError(err);
}

int WriteNewFile(const std::string& folder, const std::string& stem,
                 const std::string& ext, std::string_view bytes,
                 std::string* name) {
  std::string temp;
  if (int err = WriteTemp(folder + "/.billhour-XXXXXX", bytes, &temp))
    return MapError(err);
  // link() takes a name only when it is free: two runs, or two programs,
  // never get the same file.
  int err = EEXIST;
  for (int n = 1; err == EEXIST && n < 10000; ++n) {
    *name = stem + (n > 1 ? "-" + std::to_string(n) : "") + ext;
    err = link(temp.c_str(), (folder + "/" + *name).c_str()) == 0 ? 0 : errno;
  }
  unlink(temp.c_str());
  return MapError(err);
}

std::string PrintFileStem(std::time_t t, std::string_view job) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d_%H%M", &tm);
  std::string stem = std::string(when) + "_";
  for (char c : job) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '_';
    stem.push_back(keep ? c : '_');
  }
  return stem;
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
  if (!RenderPdf(run_, sheet_, &pdf)) return EIO;
  if (int err = ReplaceFile(path_, pdf)) return err;
  run_.clear();
  return 0;
}

PdfFolderPrinter::PdfFolderPrinter(std::string folder, Sheet sheet,
                                   std::function<std::time_t()> now)
    : folder_(std::move(folder)), sheet_(sheet), now_(std::move(now)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  if (!now_) now_ = [] { return std::time(nullptr); };
}

int PdfFolderPrinter::BeginRun() {
  run_.clear();
  stem_ = PrintFileStem(now_(), job_name());
  return 0;
}

int PdfFolderPrinter::Write(std::string_view bytes) {
  run_.append(bytes);
  return 0;
}

int PdfFolderPrinter::EndRun() {
  std::string pdf;
  if (!RenderPdf(run_, sheet_, &pdf)) return EIO;
  if (int err = WriteNewFile(folder_, stem_, ".pdf", pdf, &last_file_))
    return err;
  run_.clear();
  return 0;
}

}  // namespace billhour
