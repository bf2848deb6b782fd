#include "discovery/image.h"

#include "base/stored.h"
#include "base/text.h"
#include "discovery/discovery_texts.h"

namespace {

uint32_t read_16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t read_32(const uint8_t* p) { return read_16(p) | read_16(p + 2) << 16; }

constexpr int32_t NEW_HEADER_OFFSET_AT = 0x3C;
// The signature, then the file header, then the optional header's magic.
constexpr uint32_t MAGIC_AFTER_SIGNATURE = 4 + 20;
constexpr uint32_t MAGIC_32 = 0x10B;
constexpr uint32_t MAGIC_64 = 0x20B;

bool starts_with(const char* s8, const char* prefix8) {
  for (; *prefix8 != 0; ++s8, ++prefix8) {
    if (*s8 != *prefix8) return false;
  }
  return true;
}

}  // namespace

int32_t image_bitness(const uint8_t* head, int32_t length) {
  if (length < NEW_HEADER_OFFSET_AT + 4 || head[0] != 'M' || head[1] != 'Z') return 0;
  uint32_t at = read_32(head + NEW_HEADER_OFFSET_AT);
  if (at > uint32_t(length) || uint32_t(length) - at < MAGIC_AFTER_SIGNATURE + 2) return 0;
  if (head[at] != 'P' || head[at + 1] != 'E' || head[at + 2] != 0 || head[at + 3] != 0) return 0;
  uint32_t magic = read_16(head + at + MAGIC_AFTER_SIGNATURE);
  if (magic == MAGIC_32) return 32;
  if (magic == MAGIC_64) return 64;
  return 0;
}

char16_t* release_version(const char* text8) {
  char key[32];
  unscramble_into(key, sizeof key, discovery_texts::version_key.bytes);
  for (const char* line = text8; *line != 0;) {
    const char* end = line;
    while (*end != 0 && *end != '\r' && *end != '\n') ++end;
    if (starts_with(line, key)) {
      const char* value = line + length_8(key);
      const char* value_end = end;
      if (*value == '"') {
        ++value;
        for (const char* q = value; q < end; ++q) {
          if (*q == '"') {
            value_end = q;
            break;
          }
        }
      }
      int32_t n = int32_t(value_end - value);
      char copy[256];
      if (n >= int32_t(sizeof copy)) return nullptr;
      for (int32_t i = 0; i < n; ++i) copy[i] = value[i];
      copy[n] = 0;
      return widen(copy);
    }
    line = *end == 0 ? end : end + 1;
  }
  return nullptr;
}
