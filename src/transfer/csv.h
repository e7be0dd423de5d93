// CSV as RFC 4180 has it, and the JSON string form, for export and import.
//
// Writing: a field is quoted when it holds a comma, a double quote, CR or
// LF; a quote inside is doubled; records end with CR LF.
//
// Reading: records end with CR LF, LF or a lone CR; a quoted field may hold
// any of them and doubled quotes. Every record carries the number of the
// physical line it starts on (the first line is 1), so a message can point
// at it. A line with nothing on it is no record. A quote that is never
// closed, text between a closing quote and the next comma, or a record
// longer than the reader's limit ends the reading with an error: nothing
// after it can be placed for certain.
//
// The reader streams: it holds one block of input plus the record being
// read, never the whole input, so its memory does not grow with the input
// (a file of zero bytes without a line end stops at the limit).
#ifndef BILLHOUR_TRANSFER_CSV_H_
#define BILLHOUR_TRANSFER_CSV_H_

#include <cstdint>
#include <deque>
#include <functional>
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
  // Reads up to n bytes into buf: the count, 0 at the end of the input, or
  // -1 with errno set on a fault.
  using ReadFn = std::function<long(char* buf, size_t n)>;

  // No record an import can take comes near this many bytes.
  static constexpr size_t kDefaultMaxRecord = 64 * 1024;

  // The whole input in memory; `text` must outlive the reader.
  explicit CsvReader(std::string_view text,
                     size_t max_record = kDefaultMaxRecord);
  // The input from `read`, a block at a time.
  explicit CsvReader(ReadFn read, size_t max_record = kDefaultMaxRecord);

  // Reads the next record. False at the end of the input or on an error
  // (then error() is not empty and error_line() names the line). A UTF-8
  // byte order mark at the start is skipped. The fields stay valid until
  // the next call.
  bool Next(std::vector<std::string_view>* fields, int* line);

  const std::string& error() const { return error_; }
  int error_line() const { return error_line_; }
  // The error is a fault reading the input (errno value), not its content.
  int read_errno() const { return read_errno_; }
  // Input bytes read through so far.
  uint64_t consumed() const { return consumed_ + pos_; }

 private:
  enum class Step { kRecord, kEnd, kError, kNeedMore };
  Step Parse(std::vector<std::string_view>* fields, int* line);
  // Keeps the bytes from pos_ on and reads a block after them; false at
  // the end of the input or on a fault.
  bool Refill();
  void Fail(std::string message, int line);
  void FailTooLong();  // the record at pos_

  ReadFn read_;
  size_t max_record_;
  std::string buf_;        // streaming: the bytes read and not yet passed
  std::string_view text_;  // the bytes at hand
  bool at_end_ = false;    // text_ holds the rest of the input
  bool started_ = false;   // the byte order mark was looked for
  size_t pos_ = 0;
  uint64_t consumed_ = 0;  // bytes dropped before text_
  int line_ = 1;
  std::string error_;
  int error_line_ = 0;
  int read_errno_ = 0;
  std::deque<std::string> unquoted_;  // fields that held doubled quotes
};

}  // namespace billhour

#endif  // BILLHOUR_TRANSFER_CSV_H_
