// CSV as RFC 4180 has it, and the JSON string form, for export and import.
//
// Writing: a field is quoted when it holds a comma, a double quote, CR or
// LF; a quote inside is doubled; records end with CR LF.
//
// Reading: records end with CR LF, LF or a lone CR; a quoted field may hold
// any of them and doubled quotes. Every record carries the number of the
// physical line it starts on (the first line is 1), so a message can point
// at it. A line with nothing on it is no record. A quote that is never
// closed, or text between a closing quote and the next comma, ends the
// reading with an error: nothing after it can be placed for certain.
#ifndef BILLHOUR_TRANSFER_CSV_H_
#define BILLHOUR_TRANSFER_CSV_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace billhour {

// Appends one field, quoted when it has to be.
void AppendCsvField(std::string_view field, std::string* out);

// Appends `s` as a JSON string literal (quotes included); `s` is UTF-8.
void AppendJsonString(std::string_view s, std::string* out);

class CsvReader {
 public:
  // `text` must outlive the reader. A UTF-8 byte order mark at its start
  // is skipped.
  explicit CsvReader(std::string_view text);

  // Reads the next record. False at the end of the text or on a syntax
  // error (then error() is not empty and error_line() names the line).
  // The fields stay valid until the next call.
  bool Next(std::vector<std::string_view>* fields, int* line);

  const std::string& error() const { return error_; }
  int error_line() const { return error_line_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
  int error_line_ = 0;
  std::deque<std::string> unquoted_;  // fields that held doubled quotes
};

}  // namespace billhour

#endif  // BILLHOUR_TRANSFER_CSV_H_
