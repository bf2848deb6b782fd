#include "discovery/version.h"

#include "base/text.h"

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

int64_t parse_version(const char16_t* text16, int32_t missing) {
  int32_t n = text16 == nullptr ? 0 : length_16(text16);
  int32_t i = 0;
  // Unsigned arithmetic wraps where the signed form would be undefined.
  uint64_t v = 0;
  for (int32_t group = 0; group < 4; ++group) {
    while (i < n && !is_digit(text16[i])) ++i;
    uint32_t g = uint32_t(missing);
    if (i < n) {
      g = 0;
      while (i < n && is_digit(text16[i])) g = g * 10u + uint32_t(text16[i++] - u'0');
    }
    v = v * 10000u + uint64_t(int64_t(int32_t(g)));
  }
  return int64_t(v);
}
