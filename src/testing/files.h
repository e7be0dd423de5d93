// Whole files for tests: read in one go, written in one go.
#ifndef BILLHOUR_TESTING_FILES_H_
#define BILLHOUR_TESTING_FILES_H_

#include <string>
#include <string_view>

namespace billhour {

// The bytes of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// Makes `bytes` the whole content of a file, creating it if need be.
void WriteFile(const std::string& path, std::string_view bytes);

}  // namespace billhour

#endif  // BILLHOUR_TESTING_FILES_H_
