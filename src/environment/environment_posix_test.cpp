// The environment wrappers against the real environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/memory.h"
#include "environment/environment.h"

namespace {

std::u16string own(char16_t* text16) {
  std::u16string s = text16 ? text16 : u"<none>";
  tracked_free(text16, __LINE__);
  return s;
}

// The variables cross as UTF-8: what the launcher sets, another reader of
// the environment sees as those bytes, and it reads back the same units.
TEST(PosixEnvironment, RoundTripsNonAsciiAndRemoves) {
  const char16_t* value = u"caf\u00E9 \u20AC \U0001F600";
  ASSERT_NE(env_set("HULL_TEST_ENV", value), 0);
  EXPECT_STREQ(getenv("HULL_TEST_ENV"), "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  EXPECT_EQ(own(env_get("HULL_TEST_ENV")), value);
  ASSERT_NE(env_set("HULL_TEST_ENV", nullptr), 0);
  EXPECT_EQ(getenv("HULL_TEST_ENV"), nullptr);
  EXPECT_EQ(env_get("HULL_TEST_ENV"), nullptr);
  // Removing what is not there is no failure.
  EXPECT_NE(env_set("HULL_TEST_ENV", nullptr), 0);
  // A name the system refuses is a failure, not a silent success.
  EXPECT_EQ(env_set("HULL=TEST", u"x"), 0);
}

// Absent, empty and too long all read as no value; the longest value that
// fits is read whole. Lengths count UTF-16 units, as on Windows.
TEST(PosixEnvironment, ReadsOnlyValuesThatFit) {
  struct Case {
    std::u16string value;
    bool read;
  } cases[] = {
      {u"", false},
      {u"x", true},
      {std::u16string(ENV_BUFFER_UNITS - 1, u'a'), true},
      {std::u16string(ENV_BUFFER_UNITS, u'a'), false},
      {std::u16string(ENV_BUFFER_UNITS - 2, u'a') + u"\U0001F600", false},
      {std::u16string(ENV_BUFFER_UNITS - 3, u'a') + u"\U0001F600", true},
  };
  for (const Case& c : cases) {
    ASSERT_NE(env_set("HULL_TEST_ENV", c.value.c_str()), 0);
    EXPECT_EQ(own(env_get("HULL_TEST_ENV")), c.read ? c.value : u"<none>") << c.value.size();
  }
  env_set("HULL_TEST_ENV", nullptr);
}

}  // namespace
