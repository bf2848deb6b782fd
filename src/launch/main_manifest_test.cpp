#include "launch/main_manifest.h"

#include <gtest/gtest.h>

// java reads Enable-Native-Access from 22 on, whichever way the runtime
// names its version; a version that cannot be read is none.
TEST(MainManifest, NativeAccessFromJava22On) {
  const struct {
    const char16_t* version;
    bool honours;
  } cases[] = {
      {u"25.0.1", true}, {u"22", true},      {u"22-ea", true},     {u"21.0.2", false},
      {u"17.0.9", false}, {u"1.8.0_402", false}, {u"?", false}, {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(honours_native_access(c.version), c.honours) << int(c.version[0]);
}
