// SHA-256, for the names of the cache's entries: the launcher checks that
// what it writes under a name is the content the name was made from, and
// the launcher links no library that would hash for it.
#pragma once

#include <cstdint>

constexpr int32_t SHA256_DIGEST_BYTES = 32;

struct Sha256 {
  uint32_t state[8];
  uint8_t block[64];
  int32_t used;     // bytes of `block` filled
  uint64_t length;  // bytes hashed in all
};

void sha256_begin(Sha256* s);
void sha256_add(Sha256* s, const void* bytes, int64_t n);
// The number as eight little-endian bytes, as the packager delimits each
// part of an entry's content.
void sha256_add_le64(Sha256* s, uint64_t v);
void sha256_end(Sha256* s, uint8_t digest[SHA256_DIGEST_BYTES]);
// Whether the processor's SHA instructions may be used where it has them
// (the default); lets the tests reach the plain rounds too.
void sha256_allow_extensions(bool allowed);
