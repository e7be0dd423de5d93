// libFuzzer target: damaged data and key files (see testing/mem_fs_probe.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "testing/mem_fs_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  billhour::ProbeResult r = billhour::ProbeDamagedFiles(data, size);
  // A refused or damaged file must never be written.
  if (!r.left_alone) std::abort();
  return 0;
}
