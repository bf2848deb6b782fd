/*
 * Converts text between UTF-8, UTF-16 and Latin-1, refusing malformed UTF-8 with the caller's exit
 * code. The conversions between UTF-8 and UTF-16 allocate for the worst case, convert in one call
 * and trim to the count returned; utf8_to_latin1 goes through next_code_point one character at a
 * time.
 */
#include "utf.h"

#include <algorithm>
#include <climits>

#include "base/text.h"
#include "failure.h"
#include "names.h"

namespace hullpack {

namespace {

[[noreturn]] void not_utf8(const std::string& s, int code) {
  fail(code, in_quotes(s) + " is not valid UTF-8; write it in UTF-8");
}

// The launcher's conversions count in 32 bits; no name or value comes near.
int32_t length_of(const std::string& s, int code) {
  if (s.size() > static_cast<size_t>(INT32_MAX) / 3) fail(code, "a text of " + std::to_string(s.size()) + " bytes is too long");
  return static_cast<int32_t>(s.size());
}

}  // namespace

int32_t next_code_point(const std::string& s, size_t& i) {
  uint32_t c = 0;
  const int32_t available = static_cast<int32_t>(std::min<size_t>(s.size() - i, 4));
  const int32_t n = decode_utf8(reinterpret_cast<const unsigned char*>(s.data()) + i, available, &c);
  // Since i stays put here, a looping caller must stop on -1 or it would never end.
  if (n == 0) return -1;
  i += static_cast<size_t>(n);
  return static_cast<int32_t>(c);
}

std::u16string utf8_to_utf16(const std::string& s, int code) {
  // One unit per byte is enough: sequences of one to three bytes give one unit, four bytes give
  // two.
  std::u16string out(s.size(), u'\0');
  const int32_t n = utf8_to_units(s.data(), length_of(s, code), &out[0], Utf8Policy::REFUSE);
  if (n < 0) not_utf8(s, code);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string utf16_to_utf8(const std::u16string& s) {
  if (s.size() > static_cast<size_t>(INT32_MAX) / 3) fail(1, "a text of " + std::to_string(s.size()) + " units is too long");
  // A unit takes at most three bytes, and a surrogate pair four for its two units. The limit above
  // keeps this product within int32_t.
  std::string out(3 * s.size(), '\0');
  out.resize(static_cast<size_t>(units_to_utf8(s.data(), static_cast<int32_t>(s.size()), &out[0], Utf8Policy::REFUSE)));
  return out;
}

std::string utf8_to_latin1(const std::string& s, int code) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    int32_t cp = next_code_point(s, i);
    if (cp < 0) not_utf8(s, code);
    if (cp > 0xFF) fail(code, in_quotes(s) + " holds a character beyond U+00FF, which the launcher reads as Latin-1");
    out += static_cast<char>(cp);
  }
  return out;
}

std::u16string latin1_to_utf16(const std::string& s) {
  std::u16string out;
  // Going through uint8_t stops sign extension: where char is signed, byte 0xE9 would otherwise
  // become 0xFFE9.
  for (char c : s) out.push_back(char16_t(uint8_t(c)));
  return out;
}

}  // namespace hullpack
