// Stored texts: kept scrambled in the launcher's data and unscrambled at use.
// `scramble` runs at compile time, so the plain literal never reaches the
// binary; the same reflection unscrambles at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// Chosen so that L*A + B - c stays positive for every stored length.
constexpr int32_t SCRAMBLE_A = 37;
constexpr int32_t SCRAMBLE_B = 1013;

constexpr char reflect_char(char c, int32_t length) {
  int32_t v = static_cast<signed char>(c);
  if (v < 32 || v > 126) return c;
  return static_cast<char>((length * SCRAMBLE_A + SCRAMBLE_B - v) % 95 + 32);
}

template <size_t N>
struct StoredText {
  char bytes[N];
};

template <size_t N>
constexpr StoredText<N> scramble(const char (&plain)[N]) {
  StoredText<N> t{};
  for (size_t i = 0; i + 1 < N; ++i) t.bytes[i] = reflect_char(plain[i], int32_t(N - 1));
  return t;
}

// Declares a stored text in a subsystem's table of texts.
#define STORED_TEXT(name, plain) inline constexpr auto name = scramble(plain)

// A new 8-bit TrackedBlock holding the plain text.
char* unscramble_text(const char* stored8);
// The plain text as a new UTF-16 TrackedBlock, each byte one unit.
char16_t* unscramble_text16(const char* stored8);
// The same into a caller's buffer, cut to `capacity` - 1 bytes; for the
// paths that must not allocate.
void unscramble_into(char* out, int32_t capacity, const char* stored8);

// A stored format unscrambled and formatted with format_text ("%s" UTF-16,
// "%S" 8-bit): how every numbered message is made.
char16_t* format_stored(const char* stored8, ...);
