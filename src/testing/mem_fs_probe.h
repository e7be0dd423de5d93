// Damaged files, for the fuzz target and its test: builds a valid data and
// key file from the input, damages them as the input says (byte changes,
// cuts, optionally with checksums made to fit again), then opens and reads
// them every way the program does.
//
// A damaged file must give a clear error code from OPEN/BUILD or, when met
// later, a fatal storage error; it must never crash the process, and a file
// that failed to open, or whose damage was met while reading, must be left
// byte for byte as it was. A file that opened must hold exactly the records
// its extent says: every live record in it readable, none cut off.
#ifndef BILLHOUR_TESTING_MEM_FS_PROBE_H_
#define BILLHOUR_TESTING_MEM_FS_PROBE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace billhour {

struct ProbeResult {
  int open_code = 0;        // of OPEN, or of BUILD after 46
  bool opened = false;
  std::string fatal;        // the fatal storage message, if one came
  bool left_alone = true;   // false: a refused or damaged file was written
  uint32_t records_read = 0;
  // False: a file that opened does not hold exactly the records its extent
  // says (read back after closing, beside the engine's own count).
  bool extent_ok = true;
};

ProbeResult ProbeDamagedFiles(const uint8_t* data, size_t size);

}  // namespace billhour

#endif  // BILLHOUR_TESTING_MEM_FS_PROBE_H_
