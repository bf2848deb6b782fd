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
      {u"17.0.21.1", 0, 17000000210001},
      {u"21", 0, 21000000000000},
      {u"25-ea", 0, 25000000000000},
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

// The legacy 1.N form drops its 1, so that both namings meet on one
// scale; nothing else changes.
TEST(JavaVersion, Table) {
  const Case cases[] = {
      {u"1.8.0_402", 0, 8000004020000},   {u"1.8", 0, 8000000000000},
      {u"1.8", 9999, 8999999999999},   {u"1.6.0_31", 0, 6000000310000},
      {u"1.8.0_402-b06", 0, 8000004020006}, {u"17.0.2", 0, 17000000020000},
      {u"17.0.9.9", 0, 17000000090009},   {u"21", 0, 21000000000000},
      {u"25-ea", 0, 25000000000000},      {u"1.1.8", 0, 1000100080000},
      {u"1.0", 9999, 1000099999999},      {u"1", 0, 1000000000000},
      {u"1", 9999, 8999999999999},     {nullptr, 9999, 9999999999999999},
      {u"abc", 0, 0},                     {u"11.0.22", 0, 11000000220000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, java_version(c.text, c.missing))
        << (c.text ? std::u16string(c.text).size() : 0) << " units, missing " << c.missing;
  }
}

// Runtimes' version texts, as release files and registry keys give them,
// against the package's range, each end read as the search reads it
// (minimum missing 0, maximum 9999): java.min=8 admits JDK 8, and ranges of
// the old 1.N form keep what they admitted.
TEST(JavaVersion, RuntimesAgainstRanges) {
  struct Range {
    const char16_t* runtime;
    const char16_t* min;
    const char16_t* max;
    bool inside;
  };
  const Range cases[] = {
      {u"1.8.0_402", u"8", u"9999", true},      {u"1.8.0_402", u"8", u"8", true},
      {u"1.8.0_402", u"9", u"9999", false},     {u"1.7.0_80", u"8", u"9999", false},
      {u"17.0.2", u"1.8", u"9999", true},       {u"21", u"1.8", u"9999", true},
      {u"25-ea", u"1.8", u"9999", true},        {u"1.8.0_402", u"1.8", u"9999", true},
      {u"1.8.0_402", u"1.8", u"1.8", true},     {u"17.0.2", u"1.8", u"1.8", false},
      {u"1.6.0_31", u"1.6", u"1.6", true},      {u"1.7.0", u"1.6", u"1.6", false},
      {u"1.6.0_31", u"1.5", u"1.7", true},      {u"1.8.0_402", u"1", u"1", true},
      {u"9.0.4", u"1", u"1", false},            {u"1.4.2", u"1", u"9999", true},
      {u"17.0.2", u"17", u"17", true},          {u"17.0.9.9", u"17.0.9", u"17.0.9", true},
      {u"17.0.21.1", u"11", u"17", true},       {u"21", u"11", u"17", false},
      {u"25-ea", u"25", u"25", true},           {u"1.8.0_402", u"11", u"9999", false},
      {u"11.0.22", u"11.0.23", u"9999", false}, {u"1.8.0_402", u"1.8.0_400", u"1.8.0_402", true},
      {u"1.8.0_401", u"1.8.0_402", u"9999", false},
  };
  for (const Range& c : cases) {
    int64_t v = java_version(c.runtime, 0);
    bool inside = java_version(c.min, 0) <= v && v <= java_version(c.max, 9999);
    EXPECT_EQ(c.inside, inside) << "case " << (&c - cases);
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
