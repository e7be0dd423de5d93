/*
 * Loads the consultant's own name, address lines, phone and email from the settings file in a data
 * folder, for the head of a statement. ReadConsultant opens and reads the file through the
 * FileSystem and passes the whole text to ParseConsultant. ParseConsultant goes line by line,
 * fills a Consultant and appends a warning for each line it cannot use. Lines() then turns the
 * filled fields into the printed block. A missing file is not an error; it leaves the consultant
 * empty.
 */
#include "billing/consultant.h"

#include <cerrno>

namespace billhour {
namespace {

// Strips spaces and tabs at the front, and also '\r' at the back, so lines ending in CRLF parse
// like LF lines.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> Consultant::Lines() const {
  std::vector<std::string> lines;
  if (!name.empty()) lines.push_back(name);
  lines.insert(lines.end(), address.begin(), address.end());
  if (!phone.empty()) lines.push_back("Phone " + phone);
  if (!email.empty()) lines.push_back("Email " + email);
  return lines;
}

Consultant ParseConsultant(std::string_view text,
                           std::vector<std::string>* warnings) {
  Consultant c;
  // Drops a leading UTF-8 byte order mark so that the first key is not read with those bytes in
  // front of it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // With no '\n' left, the rest of the text is the last line, so a file without a final newline
    // loses nothing.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    const std::string where = "line " + std::to_string(number) + ": ";
    if (eq == std::string_view::npos) {
      // The warnings pointer is dereferenced without a check, so callers must pass a vector.
      warnings->push_back(where + "not a setting (key = value)");
      continue;
    }
    const std::string_view key = Trim(line.substr(0, eq));
    // Only the first '=' splits the line, so a value may itself contain '='.
    const std::string value(Trim(line.substr(eq + 1)));
    if (key == "name") {
      c.name = value;
    } else if (key == "address") {
      // Each address line is appended in file order. For the other keys, a later line overwrites
      // an earlier one.
      c.address.push_back(value);
    } else if (key == "phone") {
      c.phone = value;
    } else if (key == "email") {
      c.email = value;
    } else {
      warnings->push_back(where + "unknown setting \"" + std::string(key) +
                          "\"");
    }
  }
  return c;
}

int ReadConsultant(FileSystem& fs, const std::string& dir,
                   Consultant* consultant, std::vector<std::string>* warnings) {
  *consultant = Consultant();
  std::unique_ptr<File> file;
  int err = fs.Open(JoinPath(dir, kSettingsFileName), OpenMode::kRead, &file);
  if (err == ENOENT) return 0;
  if (err != 0) return err;
  uint64_t size = 0;
  if ((err = file->Size(&size)) != 0) return err;
  // A settings file is a few lines; a huge one is not ours.
  if (size > (1u << 20)) return EFBIG;
  std::string text(size, '\0');
  size_t got = 0;
  if (size > 0 && (err = file->ReadAt(0, text.data(), size, &got)) != 0)
    return err;
  // Keeps only the bytes actually read, in case a read returns fewer than the size.
  text.resize(got);
  *consultant = ParseConsultant(text, warnings);
  return 0;
}

}  // namespace billhour
