#include "discovery/image.h"

#include "base/stored.h"
#include "base/text.h"
#include "discovery/discovery_texts.h"
#include "format/pe_headers.h"

namespace {

bool starts_with(const char* s8, const char* prefix8) {
  for (; *prefix8 != 0; ++s8, ++prefix8) {
    if (*s8 != *prefix8) return false;
  }
  return true;
}

}  // namespace

int32_t image_bitness(const uint8_t* head, int32_t length) {
  PeHeaders h;
  if (length < 0 || read_pe_headers(head, size_t(length), &h) != PE_HEADERS_READ) return 0;
  uint16_t magic = pe_magic(head, size_t(length), h);
  if (magic == PE32_MAGIC) return 32;
  if (magic == PE32_PLUS_MAGIC) return 64;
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
