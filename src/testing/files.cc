/*
 * Reads or writes a whole file in binary mode, so bytes pass through with no newline translation.
 */
#include "testing/files.h"

#include <fstream>
#include <sstream>

namespace billhour {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace billhour
