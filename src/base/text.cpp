// UTF-16 and 8-bit text primitives. Conversions are exact byte/unit maps:
// no code pages anywhere in the launcher.
#include "base/text.h"

#include "base/memory.h"

int32_t length_8(const char* s) {
  int32_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

int32_t length_16(const char16_t* s) {
  int32_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

char16_t* widen(const char* s8) {
  if (s8 == nullptr) return nullptr;
  int32_t n = length_8(s8);
  char16_t* s16 = static_cast<char16_t*>(tracked_alloc(2 * n + 2));
  for (int32_t i = 0; i < n; ++i) s16[i] = char16_t(static_cast<unsigned char>(s8[i]));
  return s16;
}

char* narrow(const char16_t* s16) {
  if (s16 == nullptr) return nullptr;
  int32_t n = length_16(s16);
  char* s8 = static_cast<char*>(tracked_alloc(n + 1));
  for (int32_t i = 0; i < n; ++i) s8[i] = char(s16[i] & 0xFF);
  return s8;
}

char16_t* copy_text(const char16_t* s16) {
  int32_t n = length_16(s16);
  char16_t* copy = static_cast<char16_t*>(tracked_alloc(2 * n + 2));
  copy_bytes(copy, s16, 2 * n);
  return copy;
}

char16_t* replace_unit(const char16_t* s16, char16_t from, char16_t to) {
  char16_t* copy = copy_text(s16);
  for (char16_t* u = copy; *u != 0; ++u) {
    if (*u == from) *u = to;
  }
  return copy;
}

bool equals_16(const char16_t* a16, const char16_t* b16) {
  int32_t i = 0;
  while (a16[i] != 0 && a16[i] == b16[i]) ++i;
  return a16[i] == b16[i];
}

bool equals_8(const char* a8, const char* b8) {
  int32_t i = 0;
  while (a8[i] != 0 && a8[i] == b8[i]) ++i;
  return a8[i] == b8[i];
}

bool equals_8_16(const char* s8, const char16_t* s16) {
  char16_t* wide = widen(s8);
  bool equal = equals_16(wide, s16);
  tracked_free(wide, __LINE__);
  return equal;
}

namespace {

template <typename Unit>
bool matches_at(const Unit* s, const Unit* pattern) {
  for (int32_t i = 0; pattern[i] != 0; ++i) {
    if (s[i] != pattern[i]) return false;
  }
  return true;
}

// A start past the end finds nothing rather than reading past the text.
template <typename Unit>
int32_t find_from(const Unit* s, int32_t length, const Unit* pattern, int32_t start) {
  if (start < 0) start = 0;
  for (int32_t i = start; i < length; ++i) {
    if (matches_at(s + i, pattern)) return i;
  }
  if (pattern[0] == 0 && start <= length) return start;
  return -1;
}

}  // namespace

int32_t find_8(const char* s8, const char* pattern8, int32_t start) {
  return find_from(s8, length_8(s8), pattern8, start);
}

int32_t find_16(const char16_t* s16, const char16_t* pattern16, int32_t start) {
  return find_from(s16, length_16(s16), pattern16, start);
}

int32_t find_last_16(const char16_t* s16, const char16_t* pattern16) {
  if (s16 == nullptr || pattern16 == nullptr || pattern16[0] == 0) return -1;
  int32_t last = -1;
  for (;;) {
    int32_t at = find_16(s16, pattern16, last + 1);
    if (at < 0) return last;
    last = at;
  }
}

bool ends_with_16(const char16_t* s16, const char16_t* suffix16) {
  int32_t n = length_16(s16);
  int32_t m = length_16(suffix16);
  if (n < m) return false;
  return equals_16(s16 + (n - m), suffix16);
}

// The search goes on behind each inserted value, so a value that carries the
// token itself cannot make the replacement run for ever.
char16_t* expand_tokens(char16_t* text16, const char* token8, const char16_t* value16) {
  char16_t* token = widen(token8);
  int32_t token_length = length_16(token);
  if (token_length == 0) {
    tracked_free(token, __LINE__);
    return text16;
  }
  const char16_t* value = value16 != nullptr ? value16 : u"";
  int32_t value_length = length_16(value);
  char16_t* current = text16;
  int32_t from = 0;
  for (;;) {
    int32_t at = find_16(current, token, from);
    if (at < 0) break;
    char16_t* next = format_text("%*.*s%s%s", at, at, current, value, current + at + token_length);
    // Only our own intermediate copies go; the caller's text stays theirs.
    if (current != text16) tracked_free(current, __LINE__);
    current = next;
    from = at + value_length;
  }
  tracked_free(token, __LINE__);
  return current;
}

int32_t leading_number(const char16_t* s16) {
  if (s16 == nullptr) return 0;
  uint32_t n = 0;
  for (int32_t i = 0; s16[i] >= u'0' && s16[i] <= u'9'; ++i) n = n * 10u + uint32_t(s16[i] - u'0');
  return int32_t(n);
}
