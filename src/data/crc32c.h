// CRC-32C (Castagnoli), as used by the record and key files. Uses the
// SSE4.2 instruction when the processor has it.
#ifndef BILLHOUR_DATA_CRC32C_H_
#define BILLHOUR_DATA_CRC32C_H_

#include <cstddef>
#include <cstdint>

namespace billhour {

uint32_t Crc32c(const void* data, size_t n, uint32_t crc = 0);

}  // namespace billhour

#endif  // BILLHOUR_DATA_CRC32C_H_
