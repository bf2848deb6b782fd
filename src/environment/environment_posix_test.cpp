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

// PATH stays as the process got it, whatever the settings say; the run's
// directories reach the VM through the library path when the settings
// name them, and an absent PATH stays absent.
TEST(PosixEnvironment, PathIsLeftAsItWasAndOptionBCarriesTheDirectories) {
  const char* saved = getenv("PATH");
  std::string kept = saved ? saved : "";
  const struct {
    const char* path;  // NULL: PATH absent
    const char* settings;
    const char16_t* library_path_option;
  } cases[] = {
      {"/usr/bin:/bin", "\nlibrary.path=%RESDIR%:%EXEDIR%:%PATH%\n", u"/run/r1-2:/opt/app:/usr/bin:/bin"},
      {"/usr/bin:/bin", "\nclass.path=x\n", u""},
      {nullptr, "\nlibrary.path=%EXEDIR%%PATH%\n", u"/opt/app"},
      // The carried directory's token; one inside PATH's value stays as it is.
      {"/x/%APPDIR%", "\nlibrary.path=%APPDIR%/lib:%PATH%\n", u"/cache/sha256-1/lib:/x/%APPDIR%"},
  };
  for (const auto& c : cases) {
    if (c.path) setenv("PATH", c.path, 1); else unsetenv("PATH");
    char16_t* error = nullptr;
    PreparedEnvironment out;
    prepare_environment(c.settings, u"/run/r1-2", u"/opt/app", u"/opt/app/App", {nullptr, u"/cache/sha256-1"}, &error,
                        &out);
    EXPECT_EQ(error, nullptr) << c.settings;
    EXPECT_EQ(own(out.library_path_option), c.library_path_option) << c.settings;
    const char* now = getenv("PATH");
    EXPECT_EQ(now ? std::string(now) : "<none>", c.path ? c.path : "<none>") << c.settings;
    tracked_free(out.class_path_option, __LINE__);
  }
  if (saved) setenv("PATH", kept.c_str(), 1); else unsetenv("PATH");
}

}  // namespace
