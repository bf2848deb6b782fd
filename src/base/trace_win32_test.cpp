#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/trace.h"

namespace {

std::string bytes_of(const char16_t* s16, int32_t room) {
  char out[64];
  int32_t n = trace_bytes(s16, std::char_traits<char16_t>::length(s16), out, room);
  return std::string(out, size_t(n));
}

std::string system_formatted(const char* format8, ...) {
  char out[1024];
  va_list args;
  va_start(args, format8);
  wvsprintfA(out, format8, args);
  va_end(args);
  return out;
}

// The trace writes a UTF-16 text as the system's 8-bit formatter did: the
// ANSI code page, its best fits and its '?' for the rest; the room cuts.
TEST(TraceBytes, UnitsAsTheSystemFormatterWroteThem) {
  const char16_t* text = u"A\u00E9\u20AC\u4E2D\u0159\U0001F600";
  EXPECT_EQ(bytes_of(text, 64), system_formatted("%S", text));
  EXPECT_EQ(bytes_of(u"abc", 2), "ab");
  EXPECT_EQ(bytes_of(u"", 64), "");
}

}  // namespace
