// Payload blocks: the chain appended to the executable, its checksums and
// the scanner that finds it. Shared by the stub and the packager.
#pragma once

#include <cstdint>

#include "format/block_types.h"

constexpr int32_t BLOCK_HEADER_SIZE = 32;
constexpr int32_t BLOCK_ALIGNMENT = 16;
constexpr int32_t SIGNATURE_SIZE = 15;
constexpr int32_t MAX_BLOCK_COUNT = 100000;
// The number of the damaged-block message; `scan_blocks` returns its negation.
constexpr int32_t DAMAGED_BLOCK = 91;


// Byte i of the signature is 74 + floor(3i/2); it is computed, never stored,
// so the launcher's own image carries no header.
constexpr uint8_t signature_byte(int32_t i) { return static_cast<uint8_t>(74 + 3 * i / 2); }

// The 32-byte header as it lies in the file (little-endian fields).
struct PayloadBlock {
  uint8_t signature[SIGNATURE_SIZE];
  uint8_t type;
  uint64_t payload_check;
  int32_t length;
  uint32_t header_check;
};
static_assert(sizeof(PayloadBlock) == BLOCK_HEADER_SIZE, "header layout");

uint64_t payload_hash(const uint8_t* bytes, int32_t n);
// The hash of a payload taken in pieces: `h` starts at 0, each piece adds
// its n bytes found at `offset` within the payload; the result, OR 1, is
// `payload_hash` of the whole.
uint64_t payload_hash_add(uint64_t h, const uint8_t* bytes, int32_t n, int32_t offset);
// The widest vectors the hash may use where the processor has them: 3
// AVX-512 (the default), 2 AVX2, 1 SSE2, 0 none; lets the tests reach
// every path.
constexpr int32_t WIDEST_HASH_VECTORS = 3;
void limit_hash_vectors(int32_t widest);
// The multiplicative inverse modulo 2^64 of an odd value.
uint64_t inverse_mod_2_64(uint64_t odd);
bool header_valid(const uint8_t* p);
int32_t scan_blocks(const uint8_t* base, int32_t start, int32_t size);
// The scan without the payload check: the next valid header at or after
// `start` whose payload fits the image, or 0 when there is none.
int32_t find_header(const uint8_t* base, int32_t start, int32_t size);
// Whether `hash` (payload_hash_add of the whole payload, OR 1 or not) is
// what the header's payload check asks for.
bool payload_intact(const uint8_t* header, uint64_t hash);

// Reads the header fields at p (any alignment).
char block_type(const uint8_t* header);
int32_t block_length(const uint8_t* header);
// The payload check: the payload is intact when its hash times this is 1.
uint64_t block_payload_check(const uint8_t* header);
// Fills a complete header for `length` stored payload bytes whose hash is
// `hash`: signature, type, both checksums.
void make_block_header(uint8_t* out, char type, uint64_t hash, int32_t length);

// Mapping of the launcher's own executable, read-only.
int32_t map_executable(const char16_t* path16, const uint8_t** base);
int32_t unmap_executable();
// Bytes of the mapping that have been checked and are not needed soon:
// their pages leave the process's resident set (Linux), to come back from
// the page cache if read again. Bytes outside the mapping are left alone.
void release_mapped_bytes(const uint8_t* from, int64_t n);
