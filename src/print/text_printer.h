// A printer that appends the reports to a UTF-8 text file.
//
// The file receives what the printer would show on paper (print/
// print_head.h): one text line per printed line, ending in LF, the code
// page 437 glyphs as UTF-8, trailing blanks dropped, and a form feed
// (U+000C) where the paper goes to the next sheet, so the reports stay
// apart as pages. Where characters were printed over one another the text
// keeps the first one (the text, not the underline drawn over it).
//
// Each run opens the file for appending, as FilePrinter does (with its
// fault codes, waits and refusals). A Write that fails is remembered with the text it made:
// writing the same bytes again (Retry) sends the rest of that text and
// does not feed the bytes to the printer model twice; any other Write
// drops the rest.
#ifndef BILLHOUR_PRINT_TEXT_PRINTER_H_
#define BILLHOUR_PRINT_TEXT_PRINTER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/print_head.h"
#include "print/printer.h"
#include "print/printer_sink.h"

namespace billhour {

// Turns a byte stream into the text a printer shows, piece by piece.
class PrinterTextConverter : private PrintHead::Listener {
 public:
  PrinterTextConverter() : head_(this) {}
  // The text of the lines finished by `bytes`.
  std::string Convert(std::string_view bytes);
  // The text of a line left unfinished at the end of the stream.
  std::string Finish();
  void Reset() { head_.Reset(); }

 private:
  void LineDone(const PrintedLine& line) override;
  void FormFeed() override;

  PrintHead head_;
  std::string out_;
};

class TextPrinter : public Printer {
 public:
  explicit TextPrinter(std::string path,
                       std::vector<std::string> own_files = {})
      : file_(std::move(path), std::move(own_files)) {}

  int BeginRun() override;
  int Write(std::string_view bytes) override;
  int EndRun() override;

  const std::string& path() const { return file_.path(); }

 private:
  FilePrinter file_;
  PrinterTextConverter converter_;
  std::string failed_bytes_;  // the bytes of a write that failed
  std::string failed_text_;   // and the text they made
  std::optional<std::string> end_text_;
};

}  // namespace billhour

#endif  // BILLHOUR_PRINT_TEXT_PRINTER_H_
