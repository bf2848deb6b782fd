// Text conversions with hullpack's policy: what it reads must be UTF-8,
// and what is not is refused, never carried along as the launcher carries
// a system's bytes. The decoding itself is the launcher's (base/text.h).
#pragma once

#include <cstdint>
#include <string>

namespace hullpack {

// UTF-8 that is malformed, or holds a character the target cannot carry,
// throws Failure with `code`.
std::u16string utf8_to_utf16(const std::string& s, int code);
// A lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(const std::u16string& s);
std::string utf8_to_latin1(const std::string& s, int code);
// Latin-1, the launcher's 8-bit text, widened unit by unit.
std::u16string latin1_to_utf16(const std::string& s);
// Decodes one code point of strict UTF-8 at s[i], advancing i; -1 (and i
// unmoved) when the bytes there are malformed, overlong, a surrogate or
// beyond U+10FFFF.
int32_t next_code_point(const std::string& s, size_t& i);

}  // namespace hullpack
