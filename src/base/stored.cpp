// Stored texts come out of the binary scrambled; the reflection that
// scrambled them at compile time turns them back.
#include "base/stored.h"

#include <cstdarg>

#include "base/memory.h"
#include "base/text.h"

// Kept out of line: inlined, its vectorised loop stood in the stub once for
// each caller here.
__attribute__((noinline)) char* unscramble_text(const char* stored8) {
  int32_t length = length_8(stored8);
  char* plain = static_cast<char*>(tracked_alloc(length + 1));
  for (int32_t i = 0; i < length; ++i) plain[i] = reflect_char(stored8[i], length);
  return plain;
}

char16_t* unscramble_text16(const char* stored8) {
  char* plain = unscramble_text(stored8);
  char16_t* text = widen(plain);
  tracked_free(plain, __LINE__);
  return text;
}

// The map depends on the whole stored length, so a cut copy still reflects
// with the full length.
void unscramble_into(char* out, int32_t capacity, const char* stored8) {
  if (capacity <= 0) return;
  int32_t length = length_8(stored8);
  int32_t kept = length < capacity - 1 ? length : capacity - 1;
  for (int32_t i = 0; i < kept; ++i) out[i] = reflect_char(stored8[i], length);
  out[kept] = 0;
}

char16_t* format_stored(const char* stored8, ...) {
  char* format = unscramble_text(stored8);
  va_list args;
  va_start(args, stored8);
  char16_t* text = format_text_v(format, args);
  va_end(args);
  tracked_free(format, __LINE__);
  return text;
}
