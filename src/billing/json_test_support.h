// A small JSON reader for the tests: enough to read back what the commands
// write and compare it value by value. Numbers keep their text, so that
// "12.50" is compared as written.
#ifndef BILLHOUR_BILLING_JSON_TEST_SUPPORT_H_
#define BILLHOUR_BILLING_JSON_TEST_SUPPORT_H_

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace billhour {

// One parsed JSON value. Only the field matching kind is filled: boolean for kBool, text for
// numbers and strings, items for arrays and members for objects. A default Json is null.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  std::string text;  // number as written, or the string's value
  std::vector<Json> items;
  // std::map orders members by name, so the order in the text is not kept.
  std::map<std::string, Json> members;

  // A missing member throws and names the key, instead of yielding a null value.
  const Json& operator[](const std::string& key) const {
    auto it = members.find(key);
    if (it == members.end()) throw std::runtime_error("no member " + key);
    return it->second;
  }
  // at() throws std::out_of_range for an index past the end.
  const Json& operator[](size_t i) const { return items.at(i); }
  bool is_null() const { return kind == kNull; }
};

class JsonReader {
 public:
  // Throws std::runtime_error on anything that is not one JSON value.
  static Json Read(std::string_view text) {
    JsonReader r(text);
    Json v = r.Value();
    r.Blanks();
    // After the one value, only blanks may follow.
    if (r.pos_ != text.size()) r.Fail("text after the value");
    return v;
  }

 private:
  explicit JsonReader(std::string_view t) : t_(t) {}

  // The message carries the byte offset where reading stopped.
  [[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error("JSON at " + std::to_string(pos_) + ": " + why);
  }
  void Blanks() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' ||
                                t_[pos_] == '\r' || t_[pos_] == '\t'))
      ++pos_;
  }
  // Every read that goes through Peek skips blanks first, and it fails at the end of the text
  // instead of returning a character.
  char Peek() {
    Blanks();
    if (pos_ >= t_.size()) Fail("unexpected end");
    return t_[pos_];
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected ") + c);
    ++pos_;
  }
  // Compares the exact bytes at the current position without skipping blanks. Value has already
  // skipped them through Peek.
  bool Word(std::string_view w) {
    if (t_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  Json Value() {
    Json v;
    const char c = Peek();
    if (c == '{') {
      v.kind = Json::kObject;
      ++pos_;
      if (Peek() == '}') {
        ++pos_;
        return v;
      }
      for (;;) {
        if (Peek() != '"') Fail("expected a member name");
        std::string key = String();
        Expect(':');
        // A member name that appears twice in one object is rejected.
        if (v.members.count(key)) Fail("member " + key + " twice");
        v.members[key] = Value();
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::kArray;
      ++pos_;
      if (Peek() == ']') {
        ++pos_;
        return v;
      }
      for (;;) {
        v.items.push_back(Value());
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::kString;
      v.text = String();
      return v;
    }
    if (Word("null")) return v;
    if (Word("true") || Word("false")) {
      v.kind = Json::kBool;
      // After "true" the last two bytes are 'u','e', and after "false" they are 's','e'. Checking
      // both tells the two words apart.
      v.boolean = t_[pos_ - 1] == 'e' && t_[pos_ - 2] == 'u';
      return v;
    }
    // A number is an optional '-' followed by any run of digits, '.', 'e', 'E', '+' or '-'. The
    // text is kept as written, not converted.
    const size_t start = pos_;
    if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
    while (pos_ < t_.size() &&
           (std::isdigit(static_cast<unsigned char>(t_[pos_])) ||
            t_[pos_] == '.' || t_[pos_] == 'e' || t_[pos_] == 'E' ||
            t_[pos_] == '+' || t_[pos_] == '-'))
      ++pos_;
    if (pos_ == start) Fail("no value");
    v.kind = Json::kNumber;
    v.text = std::string(t_.substr(start, pos_ - start));
    return v;
  }

  std::string String() {
    Expect('"');
    std::string out;
    // Stops at the first unescaped quote, because an escaped quote is consumed by the escape
    // branch. If the text runs out, Expect('"') fails.
    while (pos_ < t_.size() && t_[pos_] != '"') {
      const auto ch = static_cast<unsigned char>(t_[pos_++]);
      // Raw bytes below 0x20 must be escaped inside a JSON string.
      if (ch < 0x20) Fail("control character in a string");
      if (ch != '\\') {
        out.push_back(static_cast<char>(ch));
        continue;
      }
      if (pos_ >= t_.size()) Fail("unexpected end");
      const char e = t_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (pos_ + 4 > t_.size()) Fail("short \\u");
          const uint32_t cp = std::stoul(std::string(t_.substr(pos_, 4)),
                                         nullptr, 16);
          pos_ += 4;
          if (cp < 0x80) {
            out += static_cast<char>(cp);
          } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          }
          break;
        }
        default:
          Fail("bad escape");
      }
    }
    Expect('"');
    return out;
  }

  // A view only: the text must outlive the reader, which Read guarantees by keeping the reader
  // local to the call.
  std::string_view t_;
  size_t pos_ = 0;
};

}  // namespace billhour

#endif  // BILLHOUR_BILLING_JSON_TEST_SUPPORT_H_
