/*
 * Computes CRC-32C over a buffer, continuing from an earlier result. Crc32c inverts the incoming
 * value and then takes one of two paths. When CPUID reports SSE4.2 (asked once and kept in a
 * static), it uses the processor's crc32 instruction; otherwise it uses a table-driven software
 * loop. It inverts the result on the way out. Both paths fold eight bytes per step and finish any
 * remainder one byte at a time, so for the same input they give the same value.
 */
#include "data/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace billhour {
namespace {

constexpr uint32_t kPoly = 0x82F63B78u;  // reflected Castagnoli

struct Tables {
  uint32_t t[8][256];
  // t[0] is the one-byte table; each t[k][i] is t[k-1][i] pushed through one more zero byte, which
  // lets the loop below fold eight input bytes with eight lookups instead of eight dependent
  // steps.
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (kPoly & (0u - (c & 1)));
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

uint32_t Software(const uint8_t* p, size_t n, uint32_t c) {
  static const Tables tables;
  const auto& t = tables.t;
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // The memcpy load puts the first byte in the low bits on a little-endian machine, so XORing
    // the running CRC lands it on the first four bytes, as the bytewise loop would.
    v ^= c;
    c = t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^
        t[4][(v >> 24) & 0xFF] ^ t[3][(v >> 32) & 0xFF] ^
        t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56];
    p += 8;
    n -= 8;
  }
  while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  return c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t Hardware(const uint8_t* p, size_t n,
                                                     uint32_t c) {
  uint64_t c64 = c;
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    c64 = __builtin_ia32_crc32di(c64, v);
    p += 8;
    n -= 8;
  }
  c = static_cast<uint32_t>(c64);
  while (n--) c = __builtin_ia32_crc32qi(c, *p++);
  return c;
}

bool HasSse42() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_SSE4_2) != 0;
}
#endif

}  // namespace

uint32_t Crc32c(const void* data, size_t n, uint32_t crc) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The inversion here and on return lets calls chain: passing one call's result as crc gives the
  // checksum of the two buffers joined.
  uint32_t c = ~crc;
#if defined(__x86_64__)
  static const bool hw = HasSse42();
  if (hw) return ~Hardware(p, n, c);
#endif
  return ~Software(p, n, c);
}

}  // namespace billhour
