#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"

namespace {

// Takes a result text over into a std::u16string and frees the block.
std::u16string take(char16_t* t) {
  std::u16string s(t);
  tracked_free(t, __LINE__);
  return s;
}

std::string take(char* t) {
  std::string s(t);
  tracked_free(t, __LINE__);
  return s;
}

TEST(Widen, ZeroExtendsAndNarrowKeepsTheLowByte) {
  EXPECT_EQ(u"\u0041\u00E9", take(widen("\x41\xE9")));
  EXPECT_EQ("\x41\xE9", take(narrow(u"\u0141\u00E9")));
  // A dropped high byte leaves a zero byte, which ends the text.
  char* cut = narrow(u"a\u0100bc");
  EXPECT_EQ(1, length_8(cut));
  tracked_free(cut, __LINE__);
  EXPECT_EQ(nullptr, widen(nullptr));
  EXPECT_EQ(nullptr, narrow(nullptr));
}

TEST(Widen, RoundTripsEveryByte) {
  char all[256];
  for (int i = 1; i < 256; ++i) all[i - 1] = char(i);
  all[255] = 0;
  char16_t* wide = widen(all);
  ASSERT_EQ(255, length_16(wide));
  for (int i = 0; i < 255; ++i) EXPECT_EQ(char16_t(i + 1), wide[i]);
  EXPECT_EQ(std::string(all), take(narrow(wide)));
  tracked_free(wide, __LINE__);
  EXPECT_EQ(u"", take(widen("")));
}

TEST(CopyText, MakesAnIndependentCopy) {
  char16_t original[] = u"C:/a/b";
  char16_t* copy = copy_text(original);
  EXPECT_NE(original, copy);
  EXPECT_EQ(u"C:/a/b", std::u16string(copy));
  EXPECT_EQ(u"C:\\a\\b", take(replace_unit(original, u'/', u'\\')));
  EXPECT_EQ(u"C:/a/b", std::u16string(original));
  tracked_free(copy, __LINE__);
}

TEST(Equals, ComparesWholeTexts) {
  EXPECT_TRUE(equals_8_16("abc", u"abc"));
  EXPECT_TRUE(equals_8_16("\xE9", u"\u00E9"));
  EXPECT_FALSE(equals_8_16("abc", u"ab"));
  EXPECT_FALSE(equals_8_16("ab", u"abc"));
  EXPECT_FALSE(equals_8_16("\x41", u"\u0141"));
  EXPECT_TRUE(equals_8("", ""));
  EXPECT_FALSE(equals_8("ab", "abc"));
  EXPECT_FALSE(equals_8("abd", "abc"));
  EXPECT_TRUE(equals_16(u"ab", u"ab"));
  EXPECT_FALSE(equals_16(u"abc", u"ab"));
  EXPECT_FALSE(equals_16(u"", u"a"));
}

struct FindCase {
  const char* text;
  const char* pattern;
  int32_t start;
  int32_t expected;
};

// Indexes count from the start of the text, whatever the start offset.
const FindCase find_cases[] = {
    {"a\\b\\c", "\\", 0, 1},  {"a\\b\\c", "\\", 2, 3}, {"a\\b\\c", "\\", 4, -1},
    {"a\\b\\c", "\\", 5, -1}, {"abcabc", "bc", 1, 1},  {"abcabc", "bc", 2, 4},
    {"abcab", "abc", 1, -1},  {"aaa", "aa", 1, 1},     {"abc", "abcd", 0, -1},
    {"", "a", 0, -1},
    // The empty pattern is found at the start itself, up to and including
    // the end of the text, and not past it.
    {"abc", "", 0, 0},        {"abc", "", 3, 3},       {"abc", "", 4, -1},
    {"", "", 0, 0},
};

TEST(Find, FromAStartOffset) {
  for (const FindCase& c : find_cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.pattern << " from " << c.start);
    EXPECT_EQ(c.expected, find_8(c.text, c.pattern, c.start));
    char16_t* text = widen(c.text);
    char16_t* pattern = widen(c.pattern);
    EXPECT_EQ(c.expected, find_16(text, pattern, c.start));
    tracked_free(text, __LINE__);
    tracked_free(pattern, __LINE__);
  }
}

TEST(Find, DefaultStartAndUnitsBeyondOneByte) {
  EXPECT_EQ(2, find_16(u"\u0141\u00E9\u0142", u"\u0142"));
  EXPECT_EQ(-1, find_16(u"\u0141\u00E9", u"\u0041"));
  EXPECT_EQ(0, find_8("xyz", "x"));
}

TEST(FindLast, LastStartWinsAcrossOverlaps) {
  struct {
    const char16_t* text;
    const char16_t* pattern;
    int32_t expected;
  } cases[] = {
      {u"a\\b\\c", u"\\", 3}, {u"aaa", u"aa", 1}, {u"abab", u"ab", 2}, {u"aaaa", u"aa", 2},
      {u"abc", u"x", -1},     {u"\\", u"\\", 0},  {u"", u"\\", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, find_last_16(c.text, c.pattern));
  EXPECT_EQ(-1, find_last_16(nullptr, u"\\"));
  EXPECT_EQ(-1, find_last_16(u"a\\b", nullptr));
}

TEST(EndsWith, ComparesTheTail) {
  EXPECT_FALSE(ends_with_16(u"ab", u"abc"));
  EXPECT_TRUE(ends_with_16(u"abc", u"bc"));
  EXPECT_TRUE(ends_with_16(u"abc", u"abc"));
  EXPECT_FALSE(ends_with_16(u"abc", u"ab"));
  EXPECT_TRUE(ends_with_16(u"abc", u""));
  EXPECT_TRUE(ends_with_16(u"", u""));
}

TEST(ExpandTokens, ReplacesEveryOccurrenceOnce) {
  struct {
    const char16_t* text;
    const char16_t* value;
    const char16_t* expected;
  } cases[] = {
      {u"-Xmx%H%", u"512m", u"-Xmx512m"},
      {u"%H%;x;%H%;%H%", u"v", u"v;x;v;v"},
      {u"%H%%H%", u"ab", u"abab"},
      {u"a%H%b", nullptr, u"ab"},
      {u"%H%-%H%", nullptr, u"-"},
      {u"%H%", u"", u""},
      // Values that carry the token must not be expanded again.
      {u"a%H%b%H%", u"[%H%]", u"a[%H%]b[%H%]"},
      {u"%H%%H%", u"%H%%H%", u"%H%%H%%H%%H%"},
      // A token formed across the value's end is not an original occurrence.
      {u"%H%%", u"a%H", u"a%H%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(take(narrow(c.text))));
    char16_t* text = copy_text(c.text);
    char16_t* result = expand_tokens(text, "%H%", c.value);
    EXPECT_EQ(std::u16string(c.expected), std::u16string(result));
    EXPECT_EQ(std::u16string(c.text), std::u16string(text)) << "the input must stay as it was";
    tracked_free(result, __LINE__);
    tracked_free(text, __LINE__);
  }
}

TEST(ExpandTokens, MissingTokenGivesTheSameText) {
  char16_t* text = copy_text(u"-Xss1m %H");
  EXPECT_EQ(text, expand_tokens(text, "%H%", u"v"));
  EXPECT_EQ(text, expand_tokens(text, "%H%", nullptr));
  tracked_free(text, __LINE__);
}

TEST(LeadingNumber, ReadsDigitsInWrappingArithmetic) {
  struct {
    const char16_t* text;
    int32_t expected;
  } cases[] = {
      {u"123abc", 123},     {u"0042", 42},         {u"7", 7},
      {u"abc", 0},          {u"", 0},              {u" 12", 0},
      {u"-5", 0},           {u"+5", 0},            {u"4294967297", 1},
      {u"2147483648", INT32_MIN}, {u"4294967295", -1}, {u"12 34", 12},
      {u"\uFF11", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(take(narrow(c.text))));
    EXPECT_EQ(c.expected, leading_number(c.text));
  }
  EXPECT_EQ(0, leading_number(nullptr));
}

// UTF-8 both ways: every code point, and bytes that are no UTF-8 (a lone
// continuation, an overlong form, an encoded surrogate, a cut sequence)
// come back as the same bytes, so a name from the system names its file.
TEST(Utf8, RoundTripsTextsAndBytesThatAreNoUtf8) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", u"caf\u00E9 \u20AC \U0001F600"},
      {"a\x80z", u"a\xDC80z"},
      {"\xC0\xAF", u"\xDCC0\xDCAF"},
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"cut\xE2\x82", u"cut\xDCE2\xDC82"},
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
  };
  for (const auto& c : cases) {
    char16_t* units = utf16_text(c.bytes.c_str());
    EXPECT_EQ(std::u16string(units), c.units) << c.bytes;
    char* bytes = utf8_text(units);
    EXPECT_EQ(std::string(bytes), c.bytes);
    tracked_free(units, __LINE__);
    tracked_free(bytes, __LINE__);
  }
  // A surrogate without its partner has no UTF-8 form of its own.
  char* lone = utf8_text(u"x\xD800y");
  EXPECT_EQ(std::string(lone), "x\xEF\xBF\xBDy");
  tracked_free(lone, __LINE__);
}

// The strict policy, hullpack's, refuses at the first byte that is no
// UTF-8 where the launcher's passes it through, and turns the launcher's
// pass-through units into U+FFFD like any other unpaired surrogate.
TEST(Utf8, StrictPolicyRefusesWhatPassThroughCarries) {
  const struct {
    std::string bytes;
    int32_t strict;  // units, or -1 for refused
  } cases[] = {
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", 7}, {"", 0},  {"a\x80z", -1},         {"\xC0\xAF", -1},
      {"\xED\xA0\x80", -1},               {"cut\xE2\x82", -1}, {"\xF4\x90\x80\x80", -1},
      {std::string("nul\0x", 5), 5},
  };
  for (const auto& c : cases) {
    const int32_t n = int32_t(c.bytes.size());
    std::u16string loose(c.bytes.size(), u'?'), strict(c.bytes.size(), u'?');
    EXPECT_EQ(utf8_to_units(c.bytes.data(), n, &strict[0], Utf8Policy::REFUSE), c.strict) << c.bytes;
    const int32_t k = utf8_to_units(c.bytes.data(), n, &loose[0], Utf8Policy::PASS_THROUGH);
    if (c.strict >= 0) {
      EXPECT_EQ(strict.substr(0, k), loose.substr(0, k)) << c.bytes;
    }
  }
  // A sequence is never read past what is available, even when it is cut
  // short in the middle of a longer buffer.
  uint32_t c = 0;
  EXPECT_EQ(decode_utf8(reinterpret_cast<const unsigned char*>("\xE2\x82\xAC"), 2, &c), 0);
  EXPECT_EQ(decode_utf8(reinterpret_cast<const unsigned char*>("\xE2\x82\xAC"), 3, &c), 3);
  EXPECT_EQ(c, 0x20ACu);
  const char16_t units[] = u"a\xDC80\xD83D\xDE00";
  char out[12];
  EXPECT_EQ(std::string(out, units_to_utf8(units, 4, out, Utf8Policy::REFUSE)), "a\xEF\xBF\xBD\xF0\x9F\x98\x80");
  EXPECT_EQ(std::string(out, units_to_utf8(units, 4, out, Utf8Policy::PASS_THROUGH)), "a\x80\xF0\x9F\x98\x80");
}

}  // namespace

// The units java hands main for arguments that are no UTF-8, as measured
// with java 17 and 25 under C.UTF-8: one U+FFFD for each piece Java's
// decoder replaces, and a sequence cut short at the end one for the rest.
TEST(Utf8, ReplacingDecodesAsJavaDoes) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00E9 \U0001F600"},
      {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", u"\uD7FF\U0010FFFF"},
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},
      {"\xC2" "A", u"\uFFFDA"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},
      {"\xC1\xBF", u"\uFFFD\uFFFD"},
      {"\x80\x80", u"\uFFFD\uFFFD"},
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD"},
      {"\xE1\x80\xC0", u"\uFFFD\uFFFD"},
      {"\xE2\x82", u"\uFFFD"},
      {"\xE2\x82x", u"\uFFFDx"},
      {"\xE0\xA0", u"\uFFFD"},
      {"\xEE\x80", u"\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xF0\x90", u"\uFFFD"},
      {"\xF0\x9F\x98x", u"\uFFFDx"},
      {"\xF0\x9Fx\x80", u"\uFFFDx\uFFFD"},
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    char16_t* units = utf16_text_replacing(c.bytes.c_str());
    EXPECT_EQ(std::u16string(units), c.units) << c.bytes;
    tracked_free(units, __LINE__);
  }
}
