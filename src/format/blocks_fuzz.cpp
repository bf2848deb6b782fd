// Arbitrary bytes as a mapped executable: the chain walk must stay inside
// the buffer, always move forward and end; and the hash, with every vector
// width, must agree with the plain loop wherever the bytes lie in a payload.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format/blocks.h"
#include "format/verify.h"

namespace {

// Random bytes almost never hold a header, so every 16-byte position that
// starts with the first signature byte is made one: its signature and
// header check are written, and when the type's low bit is set its payload
// check too. Later positions first, so an earlier payload hashes the final
// bytes.
void plant_headers(std::vector<uint8_t>& image) {
  int64_t n = int64_t(image.size());
  if (n < BLOCK_HEADER_SIZE) return;
  for (int64_t pos = (n - BLOCK_HEADER_SIZE) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT; pos >= 0; pos -= BLOCK_ALIGNMENT) {
    uint8_t* header = &image[size_t(pos)];
    if (header[0] != signature_byte(0)) continue;
    int32_t length = block_length(header);
    uint64_t hash = 1;
    bool fits = length >= 0 && pos + BLOCK_HEADER_SIZE + length <= n;
    if ((header[15] & 1) != 0 && fits) hash = payload_hash(header + BLOCK_HEADER_SIZE, length);
    uint64_t stored_check;
    memcpy(&stored_check, header + 16, 8);
    make_block_header(header, char(header[15]), hash, length);
    if ((header[15] & 1) == 0) {
      // Keep the random payload check, but let the header itself pass.
      memcpy(header + 16, &stored_check, 8);
      uint32_t check = uint32_t(payload_hash(header, 28) >> 16);
      memcpy(header + 28, &check, 4);
    }
  }
}

// The walk then the checks, on 1 to 4 threads with shares as small as the
// input makes them, must find what the scan from block to block finds: the
// same outcome, count and headers, the damage of whichever share.
void compare_threads(const std::vector<uint8_t>& image, uint8_t choice) {
  const uint8_t* base = image.data();
  int32_t n = int32_t(image.size());
  std::vector<const uint8_t*> expected;
  int32_t expected_result = 0;
  for (int32_t r = scan_blocks(base, 0, n); r != 0;) {
    if (r < 0) {
      expected_result = r;
      break;
    }
    expected.push_back(base + r);
    r = scan_blocks(base, r + BLOCK_HEADER_SIZE + block_length(base + r), n);
  }
  // Sometimes a table too small, as a package with a wrong count has.
  int32_t capacity = (choice & 0x80) != 0 ? int32_t(expected.size()) / 2 : int32_t(expected.size());
  std::vector<const uint8_t*> table(size_t(capacity) + 1);
  limit_verify_threads(1 + choice % 4, 1 + (choice >> 2) % 32 * n / 64);
  int32_t found = -1;
  int32_t result = collect_chain(base, n, table.data(), capacity, &found);
  limit_verify_threads(0, 0);
  if (result != expected_result) abort();
  if (result == 0 && found != int32_t(expected.size())) abort();
  for (int32_t b = 0; result == 0 && b < capacity && b < found; ++b) {
    if (table[size_t(b)] != expected[size_t(b)]) abort();
  }
}

void walk_chain(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  plant_headers(image);
  const uint8_t* base = image.data();
  int32_t n = int32_t(size);
  int32_t r = scan_blocks(base, 0, n);
  while (r > 0) {
    int32_t length = block_length(base + r);
    if (r % BLOCK_ALIGNMENT != 0 || length < 0 || int64_t(r) + BLOCK_HEADER_SIZE + length > n) abort();
    int32_t again = scan_blocks(base, r + BLOCK_HEADER_SIZE + length, n);
    if (again > 0 && again <= r) abort();
    r = again;
  }
  if (r < 0 && r != -DAMAGED_BLOCK) abort();
  compare_threads(image, size > 1 ? data[1] : 0);
}

// The hash as defined: one byte at a time, the full multiplier shifted by
// 7i mod 32, nothing summed ahead.
uint64_t plain_hash_add(uint64_t h, const uint8_t* bytes, int32_t n, uint32_t offset) {
  for (int32_t j = 0; j < n; ++j) {
    uint64_t i = uint64_t(offset) + uint64_t(j);
    h ^= (uint64_t(0x65434531) << ((7 * i) % 32)) * (i + bytes[j]);
  }
  return h;
}

// The bytes as a payload piece at an offset the input chooses: small ones
// reach every position within a 32-byte group, large ones the top of the
// index range. Cut anywhere, the pieces must add up to the whole.
void compare_widths(const uint8_t* data, int32_t n) {
  uint32_t offset = 0;
  if (n >= 5) {
    uint32_t word;
    memcpy(&word, data + 1, 4);
    offset = (data[0] & 0x80) != 0 ? word % (uint32_t(INT32_MAX) - uint32_t(n)) : data[1];
  }
  int32_t cut = n > 0 ? data[n - 1] % (n + 1) : 0;
  uint64_t expected = plain_hash_add(0, data, n, offset);
  uint64_t whole = plain_hash_add(0, data, n, 0) | 1;
  for (int32_t widest = 0; widest <= WIDEST_HASH_VECTORS; ++widest) {
    limit_hash_vectors(widest);
    if (payload_hash_add(0, data, n, int32_t(offset)) != expected) abort();
    if (payload_hash(data, n) != whole) abort();
    uint64_t h = payload_hash_add(0, data, cut, 0);
    h = payload_hash_add(h, data + cut, n - cut, cut);
    if ((h | 1) != whole) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // The first byte picks the vectors the walk hashes with.
  limit_hash_vectors(size > 0 ? data[0] % (WIDEST_HASH_VECTORS + 1) : WIDEST_HASH_VECTORS);
  walk_chain(data, size);
  compare_widths(data, int32_t(size));
  limit_hash_vectors(WIDEST_HASH_VECTORS);
  return 0;
}
