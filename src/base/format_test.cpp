/*
 * Compares the formatter's whole output with literal texts, once for allocated UTF-16 results and
 * once for buffers the caller supplies. Buffers are filled with '#' beforehand, so a write beyond
 * the capacity shows as a changed unit.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "base/memory.h"

namespace {

// The formatter hands over a tracked block; it is copied and then freed here, so a case can use
// the result as a plain value.
std::u16string take(char16_t* t) {
  std::u16string s(t);
  tracked_free(t, __LINE__);
  return s;
}

int32_t into(char16_t* out, int32_t capacity, const char* fmt8, ...) {
  va_list args;
  va_start(args, fmt8);
  int32_t n = format_into(out, capacity, fmt8, args);
  va_end(args);
  return n;
}

// The trace's encoder stand-in: a UTF-16 unit beyond ASCII as '*'.
int32_t stars(const char16_t* s16, int32_t n, char* out, int32_t room) {
  // The count returned must not exceed `room`: the sink adds it to its used length unchecked, and
  // the terminator is written at that position.
  int32_t k = 0;
  for (; k < n && k < room; ++k) out[k] = s16[k] < 0x80 ? char(s16[k]) : '*';
  return k;
}

// The unit at `capacity` is read back as a guard, so `capacity` may be at most 31 for this 32-byte
// buffer.
std::string into_8(int32_t capacity, const char* fmt8, ...) {
  char out[32];
  for (char& c : out) c = '#';
  va_list args;
  va_start(args, fmt8);
  int32_t n = format_into_8(out, capacity, &stars, fmt8, args);
  va_end(args);
  EXPECT_EQ(out[n], 0);
  EXPECT_EQ(out[capacity], '#');
  return std::string(out, size_t(n));
}

// Some rows worth tracing: "%05d" of -42 has a body of three, so the two units of padding become
// zeros behind the sign, "-0042". "%q" and "%z" are copied as written and take no argument, so the
// 7 still reaches "%d". INT32_MIN is negated as unsigned, which gives 2147483648 without overflow.
TEST(FormatText, EveryConversion) {
  // Typed pointers, because a bare nullptr passed through an ellipsis arrives as a void pointer,
  // not as the type the formatter reads.
  const char16_t* null16 = nullptr;
  const char* null8 = nullptr;
  struct {
    const char* what;
    std::u16string got;
    const char16_t* want;
  } cases[] = {
      {"plain", take(format_text("no conversion")), u"no conversion"},
      {"utf16", take(format_text("[%s]", u"\u00E9\u0141\u20AC\uFFFD")), u"[\u00E9\u0141\u20AC\uFFFD]"},
      {"8-bit", take(format_text("[%S]", "a\xE9z")), u"[a\u00E9z]"},
      {"format bytes", take(format_text("\xE9%d", 1)), u"\u00E9" u"1"},
      {"null utf16", take(format_text("%s", null16)), u"(null)"},
      {"null 8-bit", take(format_text("%S", null8)), u"(null)"},
      {"d", take(format_text("%d|%d|%d", 0, -42, 2147483647)), u"0|-42|2147483647"},
      {"d min", take(format_text("%d", INT32_MIN)), u"-2147483648"},
      {"u", take(format_text("%u", 4294967295u)), u"4294967295"},
      {"x", take(format_text("%x", 0xDEADBEEFu)), u"deadbeef"},
      {"08x", take(format_text("0x%08x: %s", 5u, u"gone")), u"0x00000005: gone"},
      {"08x full", take(format_text("%08x", 0x80070005u)), u"80070005"},
      {"width", take(format_text("[%5d][%-5d][%3u]", 42, 42, 12345u)), u"[   42][42   ][12345]"},
      {"zero pad negative", take(format_text("%05d", -42)), u"-0042"},
      {"width text", take(format_text("[%4s][%-4S]", u"ab", "cd")), u"[  ab][cd  ]"},
      {"star", take(format_text("[%*.*s]", 6, 3, u"abcdef")), u"[   abc]"},
      {"star zero", take(format_text("[%*.*s]", 0, 0, u"abcdef")), u"[]"},
      {"star long", take(format_text("[%*.*s]", 2, 9, u"abc")), u"[abc]"},
      {"expand shape", take(format_text("%*.*s%s%s", 2, 2, u"abXcd", u"-", u"cd")), u"ab-cd"},
      {"path shape", take(format_text("%s\\%*.*s", u"C:\\d", 3, 3, u"abcdef")), u"C:\\d\\abc"},
      {"percent", take(format_text("100%% %d%%", 5)), u"100% 5%"},
      {"unknown", take(format_text("%q %z%d", 7)), u"%q %z7"},
      {"trailing", take(format_text("end%")), u"end%"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::u16string(c.want), c.got) << c.what;
}

// Long output is cut at the buffer, never written past it.
TEST(FormatText, OutputIsCutAtTheBuffer) {
  std::u16string long_text(40000, u'x');
  // Index 32766 is the last unit kept before the terminator, so the result must end in exactly
  // this 'y'.
  long_text[32766] = u'y';
  std::u16string got = take(format_text("%s", long_text.c_str()));
  ASSERT_EQ(size_t(FORMAT_BUFFER_UNITS - 1), got.size());
  EXPECT_EQ(u'y', got.back());
  // Here the padding alone overruns the buffer: 39999 blanks are due before the "z", and the cut
  // falls among them.
  EXPECT_EQ(size_t(FORMAT_BUFFER_UNITS - 1),
            take(format_text("ab%*.*s", 40000, 10, u"z")).size());

  char16_t out[8];
  for (char16_t& u : out) u = u'#';
  // Capacity 5 leaves four units for text: "abc" and the first digit of 12345, with the NUL at
  // index 4.
  EXPECT_EQ(4, into(out, 5, "%s%d", u"abc", 12345));
  EXPECT_EQ(u"abc1", std::u16string(out));
  EXPECT_EQ(u'#', out[5]);
  for (char16_t& u : out) u = u'#';
  EXPECT_EQ(0, into(out, 1, "abc"));
  EXPECT_EQ(u'\0', out[0]);
  EXPECT_EQ(u'#', out[1]);
}

// Into 8-bit text the format's bytes and an 8-bit argument's stay as they
// are, a UTF-16 argument goes through the encoder, and the capacity cuts both.
TEST(FormatText, EightBitOutput) {
  EXPECT_EQ(into_8(31, "\xE9[%S] %d%%", "a\xE9z", -7), "\xE9[a\xE9z] -7%");
  // Padding is written directly and only the argument goes through the encoder; the precision
  // counts UTF-16 units before encoding.
  EXPECT_EQ(into_8(31, "[%s][%4s][%.2s]", u"a\u00E9\u20AC", u"b", u"cde"), "[a**][   b][cd]");
  EXPECT_EQ(into_8(31, "%s|%S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
            "(null)|(null)");
  EXPECT_EQ(into_8(6, "%s%d", u"abc", 12345), "abc12");
  // The encoder is offered all six units but room for three, so here the cut is its own work.
  EXPECT_EQ(into_8(4, "%s", u"abcdef"), "abc");
  EXPECT_EQ(into_8(1, "abc"), "");
}

}  // namespace
