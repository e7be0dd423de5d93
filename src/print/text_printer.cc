/*
 * Feeds report bytes through a printer model and appends the lines it prints to a file as UTF-8
 * text. PrinterTextConverter drives a PrintHead whose LineDone and FormFeed callbacks fill out_,
 * which Convert and Finish hand back. TextPrinter wraps FilePrinter and keeps a failed write's
 * text so a retry of the same bytes resends it without feeding the model again.
 */
#include "print/text_printer.h"

#include "shell/cp437.h"

namespace billhour {

std::string PrinterTextConverter::Convert(std::string_view bytes) {
  // Clearing first keeps each call's text separate, since only the callbacks run during Feed
  // append to out_.
  out_.clear();
  head_.Feed(bytes);
  return std::move(out_);
}

std::string PrinterTextConverter::Finish() {
  out_.clear();
  head_.Finish();
  return std::move(out_);
}

void PrinterTextConverter::LineDone(const PrintedLine& line) {
  for (char c : line.Visible()) {
    const auto b = static_cast<unsigned char>(c);
    // ASCII bytes pass through unchanged; higher bytes become their code page 437 glyph in UTF-8.
    if (b < 0x80) {
      out_.push_back(c);
    } else {
      out_.append(Cp437Utf8(b));
    }
  }
  out_.push_back('\n');
}

void PrinterTextConverter::FormFeed() { out_.push_back('\f'); }

int TextPrinter::BeginRun() {
  converter_.Reset();
  failed_bytes_.clear();
  failed_text_.clear();
  end_text_.reset();
  file_.set_wait_hook(wait_hook());
  file_.set_patience_ms(patience_ms());
  return file_.BeginRun();
}

int TextPrinter::Write(std::string_view bytes) {
  std::string text;
  if (!failed_text_.empty() && bytes == failed_bytes_) {
    text = std::move(failed_text_);  // Retry: the same text again
  } else {
    text = converter_.Convert(bytes);
  }
  failed_bytes_.clear();
  failed_text_.clear();
  if (text.empty()) return 0;
  if (int err = file_.Write(text)) {
    failed_bytes_.assign(bytes);
    failed_text_ = std::move(text);
    return err;
  }
  return 0;
}

int TextPrinter::EndRun() {
  // end_text_ is kept across a failed write, so calling EndRun again does not call Finish twice.
  if (!end_text_) end_text_ = converter_.Finish();
  if (!end_text_->empty()) {
    if (int err = file_.Write(*end_text_)) return err;
  }
  end_text_.reset();
  return file_.EndRun();
}

}  // namespace billhour
