// UTF-16 and 8-bit text primitives. Every result is a new TrackedBlock
// owned by the caller; lengths count units or bytes, never the terminator.
#pragma once

#include <cstdarg>
#include <cstdint>

int32_t length_8(const char* s);
int32_t length_16(const char16_t* s);

char16_t* widen(const char* s8);
char* narrow(const char16_t* s16);
char16_t* copy_text(const char16_t* s16);
// The two texts joined, a new text; both are freed.
char16_t* concat_owned(char16_t* first16, char16_t* second16);
char16_t* replace_unit(const char16_t* s16, char16_t from, char16_t to);

bool equals_8_16(const char* s8, const char16_t* s16);
bool equals_8(const char* a8, const char* b8);
bool equals_16(const char16_t* a16, const char16_t* b16);

int32_t find_8(const char* s8, const char* pattern8, int32_t start = 0);
int32_t find_16(const char16_t* s16, const char16_t* pattern16, int32_t start = 0);
int32_t find_last_16(const char16_t* s16, const char16_t* pattern16);
bool ends_with_16(const char16_t* s16, const char16_t* suffix16);

// Replaces every occurrence of the token in `text` exactly once; returns
// `text` itself when the token does not occur.
char16_t* expand_tokens(char16_t* text16, const char* token8, const char16_t* value16);
int32_t leading_number(const char16_t* s16);

// The launcher's own formatter: "%s" UTF-16, "%S" 8-bit, "%d", "%u", "%x",
// "%08x", "%*.*s" and "%%". Output is bounded to FORMAT_BUFFER_UNITS - 1 units.
constexpr int32_t FORMAT_BUFFER_UNITS = 32768;
char16_t* format_text(const char* fmt8, ...);
char16_t* format_text_v(const char* fmt8, va_list args);
// Formats into `out` of `capacity` units (at least 1), always terminated;
// returns the number of units written.
int32_t format_into(char16_t* out, int32_t capacity, const char* fmt8, va_list args);
// The same into 8-bit text, for the trace: the format's bytes and an 8-bit
// argument's go out as they are, a UTF-16 argument's `n` units through
// `encode`, which writes at most `room` bytes of them and returns how many.
using EncodeUnits = int32_t (*)(const char16_t* s16, int32_t n, char* out, int32_t room);
int32_t format_into_8(char* out, int32_t capacity, EncodeUnits encode, const char* fmt8, va_list args);

// UTF-8, the encoding of Linux's names, arguments and variables. Bytes that
// are no UTF-8 become the units U+DC80 to U+DCFF and go back to the same
// bytes, so a name read from the system names the same file when it is
// given back. Any other unpaired surrogate becomes U+FFFD.
char* utf8_text(const char16_t* s16);
char16_t* utf16_text(const char* s8);
// UTF-8 decoded as Java's decoder decodes the bytes of a UTF-8 locale (the
// arguments `java` hands to main): what is no UTF-8 becomes U+FFFD, one for
// each of the pieces Java's decoder replaces.
char16_t* utf16_text_replacing(const char* s8);

// The conversions underneath, shared with hullpack, which holds its inputs
// to stricter rules. PASS_THROUGH is the launcher's: bytes that are no
// UTF-8 travel as U+DC80 to U+DCFF and back. REFUSE, hullpack's, refuses
// them and knows no such units. Either way an unpaired surrogate goes out
// as U+FFFD.
enum class Utf8Policy { PASS_THROUGH, REFUSE };
// The code point of the well-formed sequence at `s`, of which `available`
// bytes may be read, and its length; 0 when the bytes there are no UTF-8
// (cut short, overlong, a surrogate, beyond U+10FFFF).
int32_t decode_utf8(const unsigned char* s, int32_t available, uint32_t* c);
// `c` as UTF-8 into `out`, which has room for 4 bytes; returns the length.
int32_t encode_utf8(char* out, uint32_t c);
// `n` bytes of UTF-8 into `out`, which has room for n units; returns the
// units written, or, with REFUSE, -1 at the first byte that is no UTF-8.
int32_t utf8_to_units(const char* s8, int32_t n, char16_t* out, Utf8Policy policy);
// `n` UTF-16 units into `out`, which has room for 3n bytes; returns the
// bytes written.
int32_t units_to_utf8(const char16_t* s16, int32_t n, char* out, Utf8Policy policy);
