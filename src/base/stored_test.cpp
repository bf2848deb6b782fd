/*
 * Checks that one reflection both scrambles and unscrambles, and that bytes outside the printable
 * range pass through it. Literals go through `scramble`, come back through the allocating, UTF-16
 * or caller-buffer form, and are compared with the plain text. The allocating forms return tracked
 * blocks, which the tests free themselves or through a helper.
 */
#include "base/stored.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base_texts.h"
#include "base/memory.h"
#include "base/text.h"

namespace {

// Takes ownership: the text is copied first, because the free wipes the block.
std::string take(char* t) {
  std::string s(t);
  tracked_free(t, __LINE__);
  return s;
}

template <size_t N>
void expect_round_trip(const char (&plain)[N]) {
  constexpr size_t length = N - 1;
  StoredText<N> stored = scramble(plain);
  EXPECT_EQ(0, stored.bytes[length]);
  EXPECT_EQ(std::string(plain), take(unscramble_text(stored.bytes))) << "length " << length;
}

TEST(StoredText, ScrambledTextsComeBack) {
  expect_round_trip("");
  expect_round_trip("x");
  expect_round_trip("Sleep");
  expect_round_trip("kernel32.dll");
  expect_round_trip("~ !\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~");
  expect_round_trip("line one\r\n\tline two\x7f\x80\xff end");
}

// The map is a reflection for every length: a permutation of the 95
// printable characters that is its own inverse.
TEST(StoredText, ReflectionIsItsOwnInverseForEveryLength) {
  for (int32_t length = 1; length <= 400; ++length) {
    bool seen[95] = {};
    for (int32_t c = 32; c <= 126; ++c) {
      // Length 1 gives the sum 1050: 65 becomes 985 % 95 + 32 = 67, and 67 becomes 983 % 95 + 32 =
      // 65.
      char once = reflect_char(char(c), length);
      ASSERT_GE(once, 32);
      ASSERT_LE(once, 126);
      ASSERT_EQ(c, reflect_char(once, length)) << "length " << length;
      seen[once - 32] = true;
    }
    for (bool s : seen) ASSERT_TRUE(s) << "length " << length;
  }
  std::string text;
  // 7 and 95 share no factor, so the 300 steps reach every printable character.
  for (int32_t i = 0; i < 300; ++i) text += char(32 + (i * 7) % 95);
  char* once = unscramble_text(text.c_str());
  EXPECT_NE(text, std::string(once));
  EXPECT_EQ(text, take(unscramble_text(once)));
  tracked_free(once, __LINE__);
}

TEST(StoredText, OnlyPrintableBytesChange) {
  const char stored[] = "\r\n\t\x01\x7f\x80\xc3\xff";
  EXPECT_EQ(std::string(stored), take(unscramble_text(stored)));
  char* empty = unscramble_text("");
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0, empty[0]);
  tracked_free(empty, __LINE__);
}

TEST(StoredText, MapChangesWithTheLength) {
  constexpr auto shorter = scramble("abc");
  constexpr auto longer = scramble("abcd");
  // One more character shifts the sum by 37: 'a' becomes 'm' at length 3 but '3' at length 4.
  for (int i = 0; i < 3; ++i) EXPECT_NE(shorter.bytes[i], longer.bytes[i]) << i;
}

TEST(StoredText, UnscrambleIntoCutsButKeepsTheFullLengthMap) {
  constexpr auto stored = scramble("GetTickCount");
  char out[8] = "#######";
  unscramble_into(out, 5, stored.bytes);
  // Capacity 5 keeps four characters and puts the terminator at out[4], so out[5] stays untouched.
  EXPECT_EQ(std::string("GetT"), std::string(out));
  EXPECT_EQ('#', out[5]);
  char whole[32];
  unscramble_into(whole, 32, stored.bytes);
  EXPECT_EQ(std::string("GetTickCount"), std::string(whole));
  // Capacity 0 leaves no room even for a terminator, so nothing is written and the earlier 'G'
  // remains.
  unscramble_into(out, 0, stored.bytes);
  EXPECT_EQ('G', out[0]);
}

// The out-of-memory path prints this text; its number is the exit code.
TEST(StoredText, OutOfMemoryMessageCarriesItsExitCode) {
  char16_t* plain16 = unscramble_text16(base_texts::out_of_memory.bytes);
  EXPECT_EQ(OUT_OF_MEMORY_EXIT, leading_number(plain16));
  tracked_free(plain16, __LINE__);
}

// The UTF-16 form holds each plain byte as one unit, those beyond ASCII too.
TEST(StoredText, Utf16FormHoldsThePlainBytes) {
  constexpr auto stored = scramble("Gr\xFC\xDF 100%");
  char16_t* text = unscramble_text16(stored.bytes);
  EXPECT_EQ(std::u16string(u"Gr\u00FC\u00DF 100%"), std::u16string(text));
  tracked_free(text, __LINE__);
}

}  // namespace
