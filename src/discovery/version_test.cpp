#include "discovery/version.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Case {
  const char16_t* text;
  int32_t missing;
  int64_t expected;
};

// Separators of any kind and length, missing groups, spilling groups, the
// 32-bit wrap of a long group and a negative missing value.
TEST(ParseVersion, Table) {
  const Case cases[] = {
      {u"1.6.0_20", 0, 1000600000020},
      {u"1.7", 9999, 1000799999999},
      {nullptr, 9999, 9999999999999999},
      {u"abc", 0, 0},
      {u"", 5, 5000500050005},
      {u"1.6", 0, 1000600000000},
      {u"1.6", 9999, 1000699999999},
      {u"1.6.0_31", 0, 1000600000031},
      {u"1.7.0", 0, 1000700000000},
      {u"1.8.0_402", 0, 1000800000402},
      {u"17.0.2", 0, 17000000020000},
      {u"1.0.10000.0", 0, 1000100000000},
      {u"1.1.0.0", 0, 1000100000000},
      {u"v1--2..3 beta 4", 0, 1000200030004},
      {u"1.2.3.4.5.6", 0, 1000200030004},
      {u"007", 0, 7000000000000},
      {u"4294967297", 0, 1000000000000},  // the group wraps to 1 in 32 bits
      {u"1", -1, 999899989999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, parse_version(c.text, c.missing))
        << (c.text ? std::u16string(c.text).size() : 0) << " units, missing " << c.missing;
  }
}

// A group that exceeds the 64-bit range wraps rather than saturating.
TEST(ParseVersion, WrapsIn64Bits) {
  uint64_t g = 2147483647u;
  uint64_t expected = ((g * 10000 + g) * 10000 + g) * 10000 + g;
  EXPECT_EQ(int64_t(expected), parse_version(u"2147483647.2147483647.2147483647.2147483647", 0));
  // A group past 2^31 - 1 turns negative in 32 bits and is sign-extended.
  uint64_t negative = uint64_t(-2147483648LL) * 1000000000000u;
  EXPECT_EQ(int64_t(negative), parse_version(u"2147483648", 0));
}

}  // namespace
