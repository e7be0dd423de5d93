/*
 * Writes CSV fields and JSON strings, and reads CSV records from a whole string or block by block
 * through a read function. Next drives Parse, which reads one record from pos_ in the bytes at
 * hand; when they end inside the record it answers kNeedMore. Next then checks the size limit and
 * calls Refill, which drops the passed bytes and appends a block, and Parse starts that record
 * again. Fields point into text_ or unquoted_, so they last only until the next call.
 */
#include "transfer/csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace billhour {

void AppendCsvField(std::string_view field, std::string* out) {
  // Only a field holding a comma, quote, CR or LF is quoted; for example a"b is written as "a""b".
  bool plain = true;
  for (char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out->append(field);
    return;
  }
  out->push_back('"');
  for (char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

void AppendJsonString(std::string_view s, std::string* out) {
  out->push_back('"');
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out->append(buf);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

// The whole input is at hand, so at_end_ starts true and Refill never reads.
CsvReader::CsvReader(std::string_view text, size_t max_record)
    : max_record_(max_record), text_(text), at_end_(true) {}

CsvReader::CsvReader(ReadFn read, size_t max_record)
    : read_(std::move(read)), max_record_(max_record) {}

void CsvReader::Fail(std::string message, int line) {
  error_ = std::move(message);
  error_line_ = line;
}

void CsvReader::FailTooLong() {
  Fail("a row longer than " + std::to_string(max_record_) +
           " bytes: no row that can be imported is this long",
       line_);
}

bool CsvReader::Refill() {
  if (at_end_) return false;
  // Only the record being read is kept.
  buf_.erase(0, pos_);
  consumed_ += pos_;
  pos_ = 0;
  constexpr size_t kBlock = 64 * 1024;
  const size_t have = buf_.size();
  buf_.resize(have + kBlock);
  long n;
  do {
    n = read_(buf_.data() + have, kBlock);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // A failed read that leaves errno at zero is reported as EIO.
    read_errno_ = errno ? errno : EIO;
    buf_.resize(have);
    // buf_ may have moved on resize, so text_ is pointed at it again after every change.
    text_ = buf_;
    Fail(std::string("cannot read the input: ") + std::strerror(read_errno_),
         line_);
    return false;
  }
  buf_.resize(have + static_cast<size_t>(n));
  text_ = buf_;
  // A read of zero bytes marks the end but still answers true, so Parse runs once more and
  // finishes the last record with at_end_ set.
  if (n == 0) at_end_ = true;
  return true;
}

bool CsvReader::Next(std::vector<std::string_view>* fields, int* line) {
  for (;;) {
    fields->clear();
    unquoted_.clear();
    // After a failure every later call answers false.
    if (!error_.empty()) return false;
    switch (Parse(fields, line)) {
      case Step::kRecord:
        return true;
      case Step::kEnd:
      case Step::kError:
        return false;
      case Step::kNeedMore:
        // The unfinished record is measured before more input is read, so a record over the limit,
        // 65536 bytes by default, stops the reading instead of growing the buffer.
        if (text_.size() - pos_ > max_record_) {
          FailTooLong();
          return false;
        }
        if (!Refill() && !error_.empty()) return false;
        break;
    }
  }
}

// Reads one record from pos_ on. The position and the line count move only
// when a whole record is read (or blank lines are passed); kNeedMore means
// the bytes at hand end inside the record, which is then read again from
// its start with more input.
CsvReader::Step CsvReader::Parse(std::vector<std::string_view>* fields,
                                 int* line) {
  const char* t = text_.data();
  const size_t n = text_.size();
  if (!started_) {
    // Three bytes are needed to test for the byte order mark, unless the input ends sooner.
    if (n - pos_ < 3 && !at_end_) return Step::kNeedMore;
    if (text_.substr(pos_, 3) == "\xEF\xBB\xBF") pos_ += 3;
    started_ = true;
  }

  // Lines with nothing on them are no records.
  while (pos_ < n && (t[pos_] == '\n' || t[pos_] == '\r')) {
    if (t[pos_] == '\r') {
      // A CR at the end of the bytes at hand may be followed by an LF in the next block; waiting
      // keeps CR LF counted as one line.
      if (pos_ + 1 >= n && !at_end_) return Step::kNeedMore;
      if (pos_ + 1 < n && t[pos_ + 1] == '\n') ++pos_;
    }
    ++pos_;
    ++line_;
  }
  if (pos_ >= n) return at_end_ ? Step::kEnd : Step::kNeedMore;
  *line = line_;

  // p and l are local so pos_ and line_ move only once the whole record is read.
  size_t p = pos_;
  int l = line_;
  for (;;) {
    if (p >= n && !at_end_) return Step::kNeedMore;
    if (p < n && t[p] == '"') {
      const int start_line = l;
      const size_t start = ++p;
      bool doubled = false;
      for (;;) {
        if (p >= n) {
          if (!at_end_) return Step::kNeedMore;
          Fail("a quoted field is never closed", start_line);
          return Step::kError;
        }
        const char c = t[p];
        if (c == '"') {
          // A quote at the very end of the bytes at hand may be the first of a doubled pair.
          if (p + 1 >= n && !at_end_) return Step::kNeedMore;
          if (p + 1 < n && t[p + 1] == '"') {
            doubled = true;
            p += 2;
            continue;
          }
          break;
        }
        if (c == '\n') {
          ++l;
        } else if (c == '\r') {
          if (p + 1 >= n && !at_end_) return Step::kNeedMore;
          // CR LF inside a quoted field counts one line: the CR adds none when an LF follows, and
          // the LF adds one.
          if (!(p + 1 < n && t[p + 1] == '\n')) ++l;
        }
        ++p;
      }
      std::string_view raw(t + start, p - start);
      ++p;  // the closing quote
      // The byte after the closing quote is needed to tell a field end from stray text.
      if (p >= n && !at_end_) return Step::kNeedMore;
      // Only fields with doubled quotes are copied, so raw a""b becomes a"b; unquoted_ is a deque
      // so earlier copies do not move as more are added.
      if (doubled) {
        std::string& s = unquoted_.emplace_back();
        s.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
          s.push_back(raw[i]);
          if (raw[i] == '"') ++i;  // the second quote of a pair
        }
        fields->push_back(s);
      } else {
        fields->push_back(raw);
      }
      if (p < n && t[p] != ',' && t[p] != '\r' && t[p] != '\n') {
        Fail("text after the closing quote of a field", l);
        return Step::kError;
      }
    } else {
      const size_t start = p;
      while (p < n && t[p] != ',' && t[p] != '\r' && t[p] != '\n') ++p;
      if (p >= n && !at_end_) return Step::kNeedMore;
      fields->push_back(std::string_view(t + start, p - start));
    }
    if (p < n && t[p] == ',') {
      ++p;
      continue;
    }
    // End of the record (or of the input).
    if (p < n) {
      if (t[p] == '\r') {
        if (p + 1 >= n && !at_end_) return Step::kNeedMore;
        if (p + 1 < n && t[p + 1] == '\n') ++p;
      }
      ++p;
      ++l;
    }
    // The limit counts the record's bytes including its line end.
    if (p - pos_ > max_record_) {
      FailTooLong();
      return Step::kError;
    }
    pos_ = p;
    line_ = l;
    return Step::kRecord;
  }
}

}  // namespace billhour
