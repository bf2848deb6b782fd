#include "base/tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> split(const char16_t* text) {
  char16_t* slots[TOKEN_SLOTS];
  int32_t n = tokenize(text, slots);
  std::vector<std::u16string> tokens;
  for (int32_t i = 0; i < n; ++i) tokens.push_back(slots[i]);
  EXPECT_EQ(slots[n], nullptr);
  return tokens;
}

struct TokenCase {
  const char16_t* text;
  std::vector<std::u16string> tokens;
};

}  // namespace

TEST(Tokenize, SplitsAsTheLauncherReadsIt) {
  const TokenCase cases[] = {
      {u"", {}},
      {u"   ", {}},
      {u"prog", {u"prog"}},
      {u"  a   b  ", {u"a", u"b"}},
      {u"a\tb c", {u"a\tb", u"c"}},                   // a tab is an ordinary character
      {u"\"a b\"", {u"a b"}},                          // quotes keep the space
      {u"a\"b c\"d", {u"ab cd"}},                      // quotes toggle anywhere in a token
      {u"\\\"x", {u"\"x"}},                            // backslash-quote outside quotes
      {u"\"a\\\"b\"", {u"a\"b"}},                      // and inside them
      {u"a\\\\\"b c", {u"a\\\"b", u"c"}},              // two backslashes: one, then a quote
      {u"a\\b", {u"a\\b"}},                            // a lone backslash stays
      {u"\"\" x", {u"", u"x"}},                        // an empty quoted token counts
      {u"x \"\"", {u"x", u""}},
      {u"\"open quote rest", {u"open quote rest"}},    // an unclosed quote runs to the end
  };
  for (const TokenCase& c : cases) EXPECT_EQ(split(c.text), c.tokens) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(Tokenize, KeepsNinetyNineTokensAtMost) {
  std::u16string text;
  for (int i = 0; i < 120; ++i) text += u"t ";
  char16_t* slots[TOKEN_SLOTS];
  EXPECT_EQ(tokenize(text.c_str(), slots), MAX_TOKENS);
  EXPECT_EQ(slots[MAX_TOKENS], nullptr);
}

// The command line's own split keeps every token, the quoted ones too.
TEST(Tokenize, AllKeepsEveryToken) {
  std::u16string text;
  for (int i = 0; i < 5000; ++i) text += i % 2 ? u"t " : u"\"\" ";
  text += u"x";
  int32_t n = 0;
  char16_t** slots = tokenize_all(text.c_str(), &n);
  ASSERT_EQ(n, 5001);
  EXPECT_EQ(std::u16string(slots[0]), u"");
  EXPECT_EQ(std::u16string(slots[4999]), u"t");
  EXPECT_EQ(std::u16string(slots[5000]), u"x");
  EXPECT_EQ(slots[n], nullptr);
  slots = tokenize_all(u"", &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(slots[0], nullptr);
}

TEST(Tokenize, LeavesTheInputAlone) {
  char16_t text[] = u"\"a b\" c";
  char16_t* slots[TOKEN_SLOTS];
  tokenize(text, slots);
  EXPECT_EQ(std::u16string(text), u"\"a b\" c");
}
