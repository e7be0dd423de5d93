/*
 * Decides the paper size of the PDFs. PaperFromSettings lets a non-blank PAPERSIZE value decide,
 * otherwise the first name in the paper file's text; SystemPaper reads the variables and the file
 * and hands their values to it. ParsePaper knows only Letter and A4 and leaves its output
 * untouched on anything else, which keeps the Letter default. SheetOf turns the choice into page
 * size and line count.
 */
#include "print/paper.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace billhour {
namespace {

// Equal when the lengths match and each ASCII letter matches without regard to case.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  // An all-blank string gives an empty view.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// The first word of the first line that is not blank or a comment.
std::string_view FirstName(std::string_view text) {
  // E.g. "# size\n  a4 extra\n" gives "a4"; a line with no blank or tab in it is returned whole.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    return line.substr(0, line.find_first_of(" \t"));
  }
  return {};
}

std::string ReadSmallFile(const char* path) {
  std::ifstream in(path);
  // A missing or unreadable file reads as empty text, which leaves Letter.
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  // Only the first 4096 bytes are kept.
  return ss.str().substr(0, 4096);
}

}  // namespace

bool ParsePaper(std::string_view text, Paper* paper) {
  // Surrounding blanks and line ends are ignored, so " A4\n" is A4.
  text = Trim(text);
  if (SameLetters(text, "letter")) {
    *paper = Paper::kLetter;
  } else if (SameLetters(text, "a4")) {
    *paper = Paper::kA4;
  } else {
    return false;
  }
  return true;
}

Paper PaperFromSettings(const char* papersize, std::string_view paper_file) {
  Paper paper = Paper::kLetter;
  if (papersize != nullptr && !Trim(papersize).empty()) {
    // A set value wins even when ParsePaper does not know it: "legal" gives Letter, and the paper
    // file is not read.
    ParsePaper(papersize, &paper);
    return paper;
  }
  ParsePaper(FirstName(paper_file), &paper);
  return paper;
}

Paper SystemPaper() {
  const char* papersize = std::getenv("PAPERSIZE");
  if (papersize != nullptr && !Trim(papersize).empty())
    return PaperFromSettings(papersize, "");
  const char* conf = std::getenv("PAPERCONF");
  // A PAPERCONF set but empty falls back to /etc/papersize.
  return PaperFromSettings(
      nullptr, ReadSmallFile(conf != nullptr && *conf ? conf : "/etc/papersize"));
}

Sheet SheetOf(Paper paper) {
  if (paper == Paper::kA4) return Sheet{595.28, 841.89, 70};
  // Every other paper takes Sheet's default values.
  return Sheet{};
}

}  // namespace billhour
