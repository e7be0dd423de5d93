// A printer that makes each report run a PDF file.
//
// The run is drawn as a continuous-form printer prints it (print/
// print_head.h) on US Letter sheets of 66 lines at 6 lines and 10
// characters to the inch (80 columns, centred across the sheet), in DejaVu
// Sans Mono, which has the code page 437 glyphs the reports use (the box
// rules among them). A form feed, or a line feed past the 66th line, starts
// a new sheet; characters printed over one another are all drawn.
//
// The bytes of a run are kept until EndRun, which draws them and replaces
// the file at once (written beside it under a temporary name, then renamed
// over it), so the file always holds one whole run. EndRun returns 0 or an
// errno as FilePrinter would (a full disk as EIO); after a fault the run is
// kept and EndRun again (Retry) writes it again.
//
// PdfFolderPrinter keeps every run instead: each one becomes a new file in
// a folder, named by the local date and time the run began and the report
// (2026-12-12_2104_month.pdf, ..._dates.pdf, ..._client-AC.pdf); a name
// already taken gets -2, -3, ... before .pdf, and no file is ever replaced.
//
// Sheets other than Letter (A4: print/paper.h) hold as many lines as fit
// at 6 to the inch; their 80 columns close up a little where the sheet is
// narrower, so that the side margins stay at least a quarter inch.
#ifndef BILLHOUR_PRINT_PDF_PRINTER_H_
#define BILLHOUR_PRINT_PDF_PRINTER_H_

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "print/printer.h"

namespace billhour {

// The sheet: US Letter in points, 66 lines of 12 points, columns of 7.2.
inline constexpr double kSheetWidth = 612;
inline constexpr double kSheetHeight = 792;
inline constexpr int kSheetLines = 66;
inline constexpr double kLinePitch = kSheetHeight / kSheetLines;
inline constexpr double kColumnPitch = 7.2;

// A sheet of another size: its size in points and the lines it holds at
// 6 lines to the inch (A4: 70). The 80 columns stay centred across it.
struct Sheet {
  double width = kSheetWidth;
  double height = kSheetHeight;
  int lines = kSheetLines;
};

// Draws a printer byte stream as a PDF document. False when cairo fails;
// *pdf then holds nothing usable.
bool RenderPdf(std::string_view stream, std::string* pdf);
bool RenderPdf(std::string_view stream, const Sheet& sheet, std::string* pdf);

// Writes `bytes` to `path` whole: a temporary file beside it (made new,
// never through a link), then renamed over it. Returns 0 or an errno (a
// full disk as EIO).
int ReplaceFile(const std::string& path, std::string_view bytes);

// Writes `bytes` whole as a new file in `folder`: `stem` + `ext`, or
// `stem` + "-2" + `ext`, "-3", ..., the first name not taken; never over an
// existing file. *name gets the name chosen. Returns 0 or an errno (a full
// disk as EIO).
int WriteNewFile(const std::string& folder, const std::string& stem,
                 const std::string& ext, std::string_view bytes,
                 std::string* name);

// "2026-12-12_2104_month": the local date and time `t`, and `job` with
// every character but letters, digits, '-' and '_' made '_'.
std::string PrintFileStem(std::time_t t, std::string_view job);

class PdfPrinter : public Printer {
 public:
  explicit PdfPrinter(std::string path, Sheet sheet = {})
      : path_(std::move(path)), sheet_(sheet) {}

  int BeginRun() override;
  int Write(std::string_view bytes) override;
  int EndRun() override;

  const std::string& path() const { return path_; }
  const Sheet& sheet() const { return sheet_; }

 private:
  std::string path_;
  Sheet sheet_;
  std::string run_;
};

class PdfFolderPrinter : public Printer {
 public:
  // `now` gives the time a run begins (the system clock when empty).
  explicit PdfFolderPrinter(std::string folder, Sheet sheet = {},
                            std::function<std::time_t()> now = {});

  int BeginRun() override;
  int Write(std::string_view bytes) override;
  int EndRun() override;

  const std::string& folder() const { return folder_; }
  const Sheet& sheet() const { return sheet_; }
  // The name of the file the last run went to.
  const std::string& last_file() const { return last_file_; }

 private:
  std::string folder_;
  Sheet sheet_;
  std::function<std::time_t()> now_;
  std::string stem_;
  std::string run_;
  std::string last_file_;
};

}  // namespace billhour

#endif  // BILLHOUR_PRINT_PDF_PRINTER_H_
