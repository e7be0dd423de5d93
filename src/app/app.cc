#include "app/app.h"

#include <cstdio>
#include <cstring>

namespace billhour {

int RunApp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("billhour 2.0");
      return 0;
    }
  }
  return 0;
}

}  // namespace billhour
