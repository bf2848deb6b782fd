#include "launch/main_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"

// The manifest's options for each runtime, as java honours the attributes:
// the module options from 9 on (and for a runtime of unknown version, which
// before 9 would ignore them), native access from 22 on only.
TEST(MainManifest, EachRuntimeGetsTheOptionsItsJavaWouldApply) {
  const char* both =
      "\njvm.manifest.options=--add-opens=java.base/java.lang=ALL-UNNAMED\njvm.manifest.native.access=ALL-UNNAMED\n";
  const char* native_only = "\njvm.manifest.native.access=ALL-UNNAMED\n";
  const struct {
    const char* settings;
    int32_t feature;
    const char16_t* options;  // nullptr: none
  } cases[] = {
      {both, 25, u"--add-opens=java.base/java.lang=ALL-UNNAMED --enable-native-access=ALL-UNNAMED"},
      {both, 22, u"--add-opens=java.base/java.lang=ALL-UNNAMED --enable-native-access=ALL-UNNAMED"},
      {both, 21, u"--add-opens=java.base/java.lang=ALL-UNNAMED"},
      {both, 9, u"--add-opens=java.base/java.lang=ALL-UNNAMED"},
      {both, 0, u"--add-opens=java.base/java.lang=ALL-UNNAMED"},
      {both, 8, nullptr},
      {native_only, 22, u"--enable-native-access=ALL-UNNAMED"},
      {native_only, 17, nullptr},
      {"\nmain.class=a.B\n", 25, nullptr},
  };
  for (const auto& c : cases) {
    char16_t* options = manifest_vm_options(c.settings, c.feature);
    if (c.options == nullptr) {
      EXPECT_EQ(options, nullptr) << c.settings << c.feature;
    } else {
      ASSERT_NE(options, nullptr) << c.settings << c.feature;
      EXPECT_EQ(std::u16string(options), c.options) << c.settings << c.feature;
    }
    tracked_free(options, __LINE__);
  }
}
