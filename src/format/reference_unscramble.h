// The payload sequence as defined, one byte after the other: the yardstick
// that the tests and the fuzz targets hold the fast unscrambler against.
// Test equipment, never linked into the launcher.
#pragma once

#include <cstdint>
#include <vector>

#include "format/records.h"

// Unscrambles `bytes` in place from state `k`; returns the final state.
inline uint32_t reference_unscramble(std::vector<uint8_t>& bytes, uint32_t k) {
  for (uint8_t& b : bytes) {
    k = k * PAYLOAD_M + PAYLOAD_C;
    b = uint8_t(b ^ (k & 0xFF));
    k += uint32_t(int32_t(int8_t(b)));
  }
  return k;
}
