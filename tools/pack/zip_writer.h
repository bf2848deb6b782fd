// A zip writer that stores, for the jars hullpack writes: the classes
// --extract gives back, and the jar a package carries in its last block.
#pragma once

#include <cstdint>
#include <string>

namespace hullpack {

struct Zip {
  std::string bytes;
  std::string central;
  uint32_t entries = 0;
};

// Entries are stored, dated 1980-01-01 so the same input gives the same
// jar, and their names are flagged as UTF-8.
void zip_add(Zip& z, const std::string& name, const uint8_t* data, uint32_t n);
// An entry that another jar deflated: its stored bytes and checksum as they
// were, `n` bytes once inflated.
void zip_add_deflated(Zip& z, const std::string& name, const std::string& deflated, uint32_t crc, uint32_t n);
// The whole zip; `z` is spent.
std::string zip_finish(Zip& z);

}  // namespace hullpack
