/*
 * Makes a unique folder for one test with mkdtemp and removes it, with everything in it, when the
 * TempDir is destroyed; File and Read join names onto its path.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "testing/files.h"

namespace billhour {
namespace {

// An unset or empty TMPDIR falls back to /tmp.
std::string TmpParent() {
  const char* base = getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(TmpParent()) {}

TempDir::TempDir(const std::string& parent) {
  std::string templ = parent + "/billhour-test-XXXXXX";
  // mkdtemp rewrites the six X's in place, so on success templ already holds the new folder's
  // path.
  if (mkdtemp(templ.data()) == nullptr)
    throw std::runtime_error("cannot make a folder under " + parent + ": " +
                             std::strerror(errno));
  path_ = templ;
}

TempDir::~TempDir() {
  // Removal errors are swallowed so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::DiskParent() {
  return std::filesystem::exists("/var/tmp") ? "/var/tmp" : "/tmp";
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string TempDir::Read(std::string_view name) const {
  return ReadFile(File(name));
}

}  // namespace billhour
