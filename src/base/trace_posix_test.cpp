#include <gtest/gtest.h>

#include <string>

#include "base/trace.h"

namespace {

std::string bytes_of(const char16_t* s16, int32_t room) {
  char out[64];
  int32_t n = trace_bytes(s16, std::char_traits<char16_t>::length(s16), out, room);
  return std::string(out, size_t(n));
}

// A UTF-16 text goes out as UTF-8, and a unit that stood for a byte of no
// UTF-8 in a name read from the system goes back as that byte; the room cuts.
TEST(TraceBytes, UnitsAsTheSystemsUtf8) {
  EXPECT_EQ(bytes_of(u"a\u00E9\u20AC\U0001F600", 64), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(bytes_of(u"d\xDCE9r", 64), "d\xE9r");
  EXPECT_EQ(bytes_of(u"\u00E9\u00E9", 3), "\xC3\xA9\xC3");
  EXPECT_EQ(bytes_of(u"abc", 0), "");
}

}  // namespace
