// The package's integers, and those of the images it is built on, are
// little-endian at any alignment: read and written a byte at a time.
#pragma once

#include <cstdint>

inline uint16_t read_le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t read_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t read_le64(const uint8_t* p) { return uint64_t(read_le32(p)) | uint64_t(read_le32(p + 4)) << 32; }

// A signed field: the launcher's counts and lengths.
inline int32_t read_le32_signed(const uint8_t* p) { return int32_t(read_le32(p)); }

inline void write_le16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

inline void write_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline void write_le64(uint8_t* p, uint64_t v) {
  write_le32(p, uint32_t(v));
  write_le32(p + 4, uint32_t(v >> 32));
}
