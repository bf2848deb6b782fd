// A zip writer that stores, for the jars hullpack writes: the classes
// --extract gives back, and the jar a package carries in its last block.
#pragma once

#include <cstdint>
#include <string>

namespace hullpack {

// The central directory of a zip written piece by piece: each entry's local
// header comes from here and its data follows it, from wherever the caller
// holds it, so the entries never need to be in memory together.
struct ZipIndex {
  std::string central;
  uint32_t entries = 0;
  uint64_t size = 0;  // the zip's bytes so far: headers and data
};

// The local header of the next entry, `stored` bytes of data to follow
// (`n` once inflated; method 0 stored, 8 deflated). Entries are dated
// 1980-01-01 so the same input gives the same jar, their names flagged as
// UTF-8. The caller keeps the offsets within 32 bits.
std::string zip_entry_header(ZipIndex& z, const std::string& name, uint16_t method, uint32_t crc, uint32_t stored,
                             uint32_t n);
// The central directory and the end record, which end the zip.
std::string zip_directory(const ZipIndex& z);

uint32_t zip_crc32(const uint8_t* p, size_t n);

// A zip held in memory whole.
struct Zip {
  std::string bytes;
  ZipIndex index;
};

void zip_add(Zip& z, const std::string& name, const uint8_t* data, uint32_t n);
// The whole zip; `z` is spent.
std::string zip_finish(Zip& z);

}  // namespace hullpack
