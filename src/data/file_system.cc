#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "data/file_system.h"

namespace billhour {

// Creates a new file named `base` plus a unique suffix, never opening an
// existing file or following a symbolic link (a planted name cannot turn
// the write elsewhere), and never touching a file another process made.
int CreateTemp(FileSystem& fs, const std::string& base, std::string* name,
               std::unique_ptr<File>* file) {
  int e = EEXIST;
  for (int attempt = 0; attempt < 16 && e == EEXIST; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%ld.%08x", static_cast<long>(getpid()),
                  static_cast<unsigned>(std::random_device{}()));
    *name = base + suffix;
    e = fs.Open(*name, OpenMode::kCreateNew, file);
  }
  if (e != 0) name->clear();
  return e;
}

}  // namespace billhour
