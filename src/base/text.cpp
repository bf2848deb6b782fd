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

// A null text gives null. No terminator is written, so the result relies on the block from
// tracked_alloc being zeroed; the size, 2 * n + 2 bytes, leaves one unit for it.
char16_t* widen(const char* s8) {
  if (s8 == nullptr) return nullptr;
  int32_t n = length_8(s8);
  char16_t* s16 = static_cast<char16_t*>(tracked_alloc(2 * n + 2));
  // The cast to unsigned char prevents sign extension: byte 0xE9 becomes U+00E9, not U+FFE9, where
  // char is signed.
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

// Unlike widen and narrow, this takes no null: length_16 reads the first unit at once.
char16_t* copy_text(const char16_t* s16) {
  int32_t n = length_16(s16);
  char16_t* copy = static_cast<char16_t*>(tracked_alloc(2 * n + 2));
  copy_bytes(copy, s16, 2 * n);
  return copy;
}

char16_t* concat_owned(char16_t* first16, char16_t* second16) {
  int32_t a = length_16(first16), b = length_16(second16);
  char16_t* joined = static_cast<char16_t*>(tracked_alloc(2 * (a + b) + 2));
  copy_bytes(joined, first16, 2 * a);
  copy_bytes(joined + a, second16, 2 * b);
  tracked_free(first16, __LINE__);
  tracked_free(second16, __LINE__);
  return joined;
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
  // The loop stops at the first difference or at the end of a16. The units there are equal only
  // when both texts end together, so "ab" against "abc" compares 0 with "c" and fails.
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

// Needs no length for s: its terminator differs from any pattern unit still to be matched, so the
// comparison stops there.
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
  // The loop never tries the position of the terminator itself. An empty pattern matches there
  // too, so an empty text searched from 0 gives 0.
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
    // Stepping one unit past the last hit, not past the whole pattern, lets overlapping matches
    // count: "aa" in "aaa" is found at 0, then at 1, and 1 is returned.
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
  // An empty token would match at every position, so the text goes back unchanged.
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
    // Width and precision are both `at`, so exactly the units before the token are copied. With
    // token "X" and value "XX", "aXb" has its match at 1, becomes "aXXb", and the search resumes
    // at 3, on "b".
    char16_t* next = format_text("%*.*s%s%s", at, at, current, value, current + at + token_length);
    // Only our own intermediate copies go; the caller's text stays theirs.
    if (current != text16) tracked_free(current, __LINE__);
    current = next;
    from = at + value_length;
  }
  tracked_free(token, __LINE__);
  return current;
}

// Stops at the first unit that is no digit: "12ab" gives 12, and a text without leading digits
// gives 0, as null does. The sum is unsigned because its overflow wraps, while signed overflow
// would be undefined.
int32_t leading_number(const char16_t* s16) {
  if (s16 == nullptr) return 0;
  uint32_t n = 0;
  for (int32_t i = 0; s16[i] >= u'0' && s16[i] <= u'9'; ++i) n = n * 10u + uint32_t(s16[i] - u'0');
  return int32_t(n);
}

namespace {

constexpr char16_t ESCAPE_BASE = 0xDC00;

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Writes no terminator and checks no range; callers pass at most 0x10FFFF. U+20AC takes the
// three-byte form: E2 82 AC.
int32_t encode_utf8(char* out, uint32_t c) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

int32_t decode_utf8(const unsigned char* s, int32_t available, uint32_t* c) {
  if (available < 1) return 0;
  unsigned char b = s[0];
  // The lead byte's high bits give the length. Continuation bytes (0x80 to 0xBF) and 0xF8 upwards
  // match no form and give 0.
  int32_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > available) return 0;
  uint32_t v = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
  for (int32_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[i] & 0x3F);
  }
  // The smallest value each length may carry, indexed by n. C0 80 decodes to 0, below 0x80, and is
  // refused as overlong.
  const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *c = v;
  return n;
}

int32_t utf8_to_units(const char* s8, int32_t n, char16_t* out, Utf8Policy policy) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(s8);
  int32_t k = 0;
  for (int32_t i = 0; i < n;) {
    uint32_t c = 0;
    int32_t m = decode_utf8(s + i, n - i, &c);
    if (m == 0 && policy == Utf8Policy::REFUSE) return -1;
    if (m == 0) {
      // A byte below 0x80 always decodes, so only 0x80 to 0xFF get here. Just one byte is
      // consumed, since the next may begin a valid sequence: E2 41 becomes U+DCE2 and "A".
      out[k++] = char16_t(ESCAPE_BASE + s[i]);
      i += 1;
    } else if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00. Four bytes become
      // two units, so the room of n units still suffices.
      out[k++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
      out[k++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      i += m;
    } else {
      out[k++] = char16_t(c);
      i += m;
    }
  }
  return k;
}

int32_t units_to_utf8(const char16_t* s16, int32_t n, char* out, Utf8Policy policy) {
  const bool escapes = policy == Utf8Policy::PASS_THROUGH;
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    char16_t u = s16[i];
    // Pairs are tested before escapes: a low surrogate from U+DC80 to U+DCFF behind a high one
    // belongs to a character and must not go out as a raw byte.
    if (is_high(u) && i + 1 < n && is_low(s16[i + 1])) {
      k += encode_utf8(out + k, 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (s16[i + 1] - 0xDC00));
      ++i;
    } else if (escapes && u >= ESCAPE_BASE + 0x80 && u <= ESCAPE_BASE + 0xFF) {
      out[k++] = char(u - ESCAPE_BASE);
    } else if (is_high(u) || is_low(u)) {
      k += encode_utf8(out + k, 0xFFFD);
    } else {
      k += encode_utf8(out + k, u);
    }
  }
  return k;
}

char* utf8_text(const char16_t* s16) {
  if (s16 == nullptr) return nullptr;
  int32_t n = length_16(s16);
  // Three bytes per unit is the worst case; a surrogate pair needs only four for its two units.
  char* out = static_cast<char*>(tracked_alloc(3 * n + 1));
  out[units_to_utf8(s16, n, out, Utf8Policy::PASS_THROUGH)] = 0;
  return out;
}

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

bool continues(unsigned char b) { return (b & 0xC0) == 0x80; }

// A three-byte lead and its second byte that no well-formed sequence
// begins with (E0 takes A0 to BF), and how many of the three bytes one
// replacement then stands for.
bool bad_second_of_3(unsigned char b1, unsigned char b2) { return (b1 == 0xE0 && (b2 & 0xE0) == 0x80) || !continues(b2); }
int32_t bad_length_3(unsigned char b1, unsigned char b2) { return bad_second_of_3(b1, b2) ? 1 : 2; }
// The same for a four-byte lead (F0 takes 90 to BF, F4 80 to 8F).
bool bad_second_of_4(unsigned char b1, unsigned char b2) {
  return (b1 == 0xF0 && (b2 < 0x90 || b2 > 0xBF)) || (b1 == 0xF4 && (b2 & 0xF0) != 0x80) || !continues(b2);
}
int32_t bad_length_4(const unsigned char* s) {
  if (s[0] > 0xF4 || bad_second_of_4(s[0], s[1])) return 1;
  return continues(s[2]) ? 3 : 2;
}

// Java's own UTF-8 decoding, replacement by replacement: a sequence that
// cannot be completed becomes one U+FFFD for the bytes a valid one could
// have begun with, a surrogate's three bytes one, and a sequence cut short
// by the end one, which ends the text.
int32_t utf8_to_units_replacing(const unsigned char* s, int32_t n, char16_t* out) {
  int32_t k = 0;
  for (int32_t i = 0; i < n;) {
    unsigned char b1 = s[i++];
    if (b1 < 0x80) {
      out[k++] = b1;
    } else if (b1 >= 0xC2 && b1 <= 0xDF) {
      if (i == n) {
        out[k++] = REPLACEMENT;
        break;
      }
      bool whole = continues(s[i]);
      out[k++] = whole ? char16_t(((b1 & 0x1F) << 6) | (s[i] & 0x3F)) : REPLACEMENT;
      if (whole) ++i;
    } else if ((b1 & 0xF0) == 0xE0) {
      if (i + 1 < n) {
        unsigned char b2 = s[i], b3 = s[i + 1];
        if (bad_second_of_3(b1, b2) || !continues(b3)) {
          out[k++] = REPLACEMENT;
          i += bad_length_3(b1, b2) - 1;
        } else {
          char16_t c = char16_t(((b1 & 0x0F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F));
          out[k++] = c >= 0xD800 && c <= 0xDFFF ? REPLACEMENT : c;
          i += 2;
        }
        continue;
      }
      out[k++] = REPLACEMENT;
      if (i < n && bad_second_of_3(b1, s[i])) continue;
      break;
    } else if ((b1 & 0xF8) == 0xF0) {
      if (i + 2 < n) {
        uint32_t c = (uint32_t(b1 & 0x07) << 18) | (uint32_t(s[i] & 0x3F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6) |
                     (s[i + 2] & 0x3F);
        if (!continues(s[i]) || !continues(s[i + 1]) || !continues(s[i + 2]) || c < 0x10000 || c > 0x10FFFF) {
          out[k++] = REPLACEMENT;
          i += bad_length_4(s + i - 1) - 1;
        } else {
          out[k++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
          out[k++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
          i += 3;
        }
        continue;
      }
      out[k++] = REPLACEMENT;
      if (b1 > 0xF4 || (i < n && bad_second_of_4(b1, s[i]))) continue;
      // What is left, two bytes at most, goes with this replacement,
      // unless its last byte cannot continue the sequence.
      if (++i < n && !continues(s[i])) continue;
      break;
    } else {
      out[k++] = REPLACEMENT;
    }
  }
  return k;
}

}  // namespace

char16_t* utf16_text_replacing(const char* s8) {
  if (s8 == nullptr) return nullptr;
  int32_t n = length_8(s8);
  char16_t* out = static_cast<char16_t*>(tracked_alloc(2 * n + 2));
  out[utf8_to_units_replacing(reinterpret_cast<const unsigned char*>(s8), n, out)] = 0;
  return out;
}

char16_t* utf16_text(const char* s8) {
  if (s8 == nullptr) return nullptr;
  int32_t n = length_8(s8);
  char16_t* out = static_cast<char16_t*>(tracked_alloc(2 * n + 2));
  out[utf8_to_units(s8, n, out, Utf8Policy::PASS_THROUGH)] = 0;
  return out;
}
