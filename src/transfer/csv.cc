#include "transfer/csv.h"

#include <cstdio>

namespace billhour {

void AppendCsvField(std::string_view field, std::string* out) {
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

CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool CsvReader::Next(std::vector<std::string_view>* fields, int* line) {
  fields->clear();
  unquoted_.clear();
  if (!error_.empty()) return false;
  const size_t n = text_.size();
  const char* t = text_.data();

  // Lines with nothing on them are no records.
  while (pos_ < n && (t[pos_] == '\n' || t[pos_] == '\r')) {
    if (t[pos_] == '\r' && pos_ + 1 < n && t[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }
  if (pos_ >= n) return false;
  *line = line_;

  for (;;) {
    if (pos_ < n && t[pos_] == '"') {
      const int start_line = line_;
      const size_t start = ++pos_;
      bool doubled = false;
      for (;;) {
        if (pos_ >= n) {
          error_ = "a quoted field is never closed";
          error_line_ = start_line;
          return false;
        }
        const char c = t[pos_];
        if (c == '"') {
          if (pos_ + 1 < n && t[pos_ + 1] == '"') {
            doubled = true;
            pos_ += 2;
            continue;
          }
          break;
        }
        if (c == '\n' || (c == '\r' && !(pos_ + 1 < n && t[pos_ + 1] == '\n')))
          ++line_;
        ++pos_;
      }
      std::string_view raw(t + start, pos_ - start);
      ++pos_;  // the closing quote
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
      if (pos_ < n && t[pos_] != ',' && t[pos_] != '\r' && t[pos_] != '\n') {
        error_ = "text after the closing quote of a field";
        error_line_ = line_;
        return false;
      }
    } else {
      const size_t start = pos_;
      while (pos_ < n && t[pos_] != ',' && t[pos_] != '\r' && t[pos_] != '\n')
        ++pos_;
      fields->push_back(std::string_view(t + start, pos_ - start));
    }
    if (pos_ >= n) return true;
    if (t[pos_] == ',') {
      ++pos_;
      continue;
    }
    // End of the record.
    if (t[pos_] == '\r' && pos_ + 1 < n && t[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    return true;
  }
}

}  // namespace billhour
