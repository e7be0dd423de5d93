// libFuzzer target: damaged data and key files (see testing/mem_fs_probe.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "testing/mem_fs_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  billhour::ProbeResult r = billhour::ProbeDamagedFiles(data, size);
  // A refused or damaged file must never be written; a file that opened
  // holds exactly the records its extent says.
  if (!r.left_alone || !r.extent_ok) std::abort();
  return 0;
}
