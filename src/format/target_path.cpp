#include "format/target_path.h"

#include "base/text.h"

namespace {

// Both separators on every system: a package is refused alike wherever it
// runs, and a name made on one system never climbs out on the other.
bool is_separator(char16_t c) {
  return c == u'\\' || c == u'/';
}

// "..", "...", ". ." and the like: Windows trims trailing dots and spaces
// from path components, so any such run may resolve to a step up.
bool is_dots_and_spaces(const char16_t* component16, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (component16[i] != u'.' && component16[i] != u' ') return false;
  }
  return true;
}

}  // namespace

bool is_contained_name(const char16_t* name16) {
  if (name16[0] == 0 || is_separator(name16[0])) return false;
  int32_t start = 0;
  for (int32_t i = 0;; ++i) {
    char16_t c = name16[i];
    if (c == u':') return false;
    if (c == 0 || is_separator(c)) {
      if (i > start && is_dots_and_spaces(name16 + start, i - start)) return false;
      if (c == 0) return true;
      start = i + 1;
    }
  }
}

bool is_flat_file_name(const char16_t* name16) {
  if (!is_contained_name(name16)) return false;
  for (int32_t i = 0; name16[i] != 0; ++i) {
    if (is_separator(name16[i])) return false;
  }
  return true;
}

bool link_stays_inside(const char16_t* name16, const uint8_t* target, int32_t n) {
  if (n < 1 || is_separator(char16_t(target[0]))) return false;
  // The link's own directories are as far as it may climb. Steps up only
  // lead the target: one behind a name could climb out through a name that
  // is itself a link, which no lexical check sees through.
  int32_t depth = 0;
  for (int32_t i = 0; name16[i] != 0; ++i) depth += is_separator(name16[i]) ? 1 : 0;
  bool descended = false;
  int32_t start = 0;
  for (int32_t i = 0; i <= n; ++i) {
    if (i < n && (target[i] == ':' || target[i] == 0)) return false;
    if (i < n && !is_separator(char16_t(target[i]))) continue;
    const int32_t k = i - start;
    const bool up = k == 2 && target[start] == '.' && target[start + 1] == '.';
    if (up && (descended || --depth < 0)) return false;
    if (!up && k > 0 && !(k == 1 && target[start] == '.')) descended = true;
    start = i + 1;
  }
  return true;
}

bool target_path_fits(const char16_t* dir16, const char16_t* name16) {
  return int64_t(length_16(dir16)) + 1 + length_16(name16) + 1 <= TARGET_PATH_UNITS;
}
