#include "format/content_name.h"

#include "base/memory.h"
#include "base/text.h"

namespace {

void add_name(Sha256* s, const char16_t* name16) {
  char* name8 = utf8_text(name16);
  int32_t n = length_8(name8);
  sha256_add_le64(s, uint64_t(n));
  sha256_add(s, name8, n);
  tracked_free(name8, __LINE__);
}

}  // namespace

void content_begin(Sha256* s, int64_t files) {
  sha256_begin(s);
  sha256_add_le64(s, uint64_t(files));
}

void content_add_jar_head(Sha256* s, const char16_t* name16, int32_t n) {
  add_name(s, name16);
  sha256_add_le64(s, uint64_t(n));
}

void content_add_jar(Sha256* s, const char16_t* name16, const uint8_t* bytes, int32_t n) {
  content_add_jar_head(s, name16, n);
  sha256_add(s, bytes, n);
}

void content_add_tree_head(Sha256* s, const char16_t* path16, int32_t n, bool program, bool link) {
  add_name(s, path16);
  sha256_add_le64(s, program ? 1 : 0);
  if (link) sha256_add_le64(s, 2);
  sha256_add_le64(s, uint64_t(n));
}

void content_add_tree_file(Sha256* s, const char16_t* path16, const uint8_t* bytes, int32_t n, bool program,
                           bool link) {
  content_add_tree_head(s, path16, n, program, link);
  sha256_add(s, bytes, n);
}

void content_digits(Sha256* s, char out[2 * CONTENT_NAME_BYTES + 1]) {
  uint8_t digest[SHA256_DIGEST_BYTES];
  sha256_end(s, digest);
  const char* hex = "0123456789abcdef";
  for (int32_t i = 0; i < CONTENT_NAME_BYTES; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  out[2 * CONTENT_NAME_BYTES] = 0;
}

bool content_named(Sha256* s, const char16_t* entry16) {
  char digits[2 * CONTENT_NAME_BYTES + 1];
  content_digits(s, digits);
  int32_t n = length_16(entry16);
  if (n < 2 * CONTENT_NAME_BYTES) return false;
  const char16_t* tail = entry16 + n - 2 * CONTENT_NAME_BYTES;
  for (int32_t i = 0; i < 2 * CONTENT_NAME_BYTES; ++i) {
    if (tail[i] != char16_t(uint8_t(digits[i]))) return false;
  }
  return true;
}
