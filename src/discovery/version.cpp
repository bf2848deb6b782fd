#include "discovery/version.h"

#include "base/text.h"

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The first `count` groups of the text, a lacking one `missing`, each in
// wrapping 32-bit arithmetic; returns how many the text holds.
int32_t read_groups(const char16_t* text16, int32_t missing, int32_t* groups, int32_t count) {
  int32_t n = text16 == nullptr ? 0 : length_16(text16);
  int32_t i = 0;
  int32_t present = 0;
  for (int32_t group = 0; group < count; ++group) {
    while (i < n && !is_digit(text16[i])) ++i;
    uint32_t g = uint32_t(missing);
    if (i < n) {
      ++present;
      g = 0;
      while (i < n && is_digit(text16[i])) g = g * 10u + uint32_t(text16[i++] - u'0');
    }
    groups[group] = int32_t(g);
  }
  return present;
}

// Unsigned arithmetic wraps where the signed form would be undefined.
int64_t fold(const int32_t* groups) {
  uint64_t v = 0;
  for (int32_t i = 0; i < 4; ++i) v = v * 10000u + uint64_t(int64_t(groups[i]));
  return int64_t(v);
}

}  // namespace

int64_t parse_version(const char16_t* text16, int32_t missing) {
  int32_t groups[4];
  read_groups(text16, missing, groups, 4);
  return fold(groups);
}

int64_t java_version(const char16_t* text16, int32_t missing) {
  int32_t groups[5];
  int32_t present = read_groups(text16, missing, groups, 5);
  if (present >= 2 && groups[0] == 1 && groups[1] >= 2) return fold(groups + 1);
  // A lone 1 as an upper end (groups filled upwards) meant every 1.N, and
  // the last of those is 8.
  if (present == 1 && groups[0] == 1 && missing != 0) {
    const int32_t last_legacy[4] = {8, missing, missing, missing};
    return fold(last_legacy);
  }
  return fold(groups);
}
