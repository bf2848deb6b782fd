// Test helper: F and J blocks in memory as the scanner leaves them, a
// header and a scrambled record, for the tests of the record check and of
// extraction.
#pragma once

#include <string>
#include <vector>

#include "format/blocks.h"
#include "format/records.h"

// The plain record: N, the name and its NUL, padding to 10 + 2N, L, data.
inline std::vector<uint8_t> record_of(const std::u16string& name, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> r;
  auto put32 = [&r](uint32_t v) {
    for (int i = 0; i < 4; ++i) r.push_back(uint8_t(v >> (8 * i)));
  };
  put32(uint32_t(name.size()));
  for (char16_t u : name + u'\0') {
    r.push_back(uint8_t(u));
    r.push_back(uint8_t(u >> 8));
  }
  r.resize(10 + 2 * name.size(), 0);
  put32(uint32_t(data.size()));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// Header and scrambled payload; `length` overrides the header's length.
inline std::vector<uint8_t> block_of(char type, std::vector<uint8_t> payload, int32_t length = -1) {
  std::vector<uint8_t> block(BLOCK_HEADER_SIZE);
  make_block_header(block.data(), type, 1, length < 0 ? int32_t(payload.size()) : length);
  uint32_t state = PAYLOAD_SEED;
  scramble_bytes(payload.data(), int32_t(payload.size()), &state);
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

inline std::vector<uint8_t> file_block(char type, const std::u16string& name,
                                       const std::vector<uint8_t>& data) {
  return block_of(type, record_of(name, data));
}

// The table of header pointers over the blocks.
inline std::vector<const uint8_t*> table_of(const std::vector<std::vector<uint8_t>>& blocks) {
  std::vector<const uint8_t*> table;
  for (const auto& b : blocks) table.push_back(b.data());
  return table;
}
