// The runtime's home in a Linux library path: before the last "/lib/".
#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"
#include "jvm/vm_create.h"

namespace {

TEST(LibraryDir, TheRuntimesHomeBeforeTheLastLib) {
  const struct {
    std::u16string path;
    const char16_t* home;
  } cases[] = {
      {u"/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so", u"/usr/lib/jvm/java-17-openjdk-amd64"},
      {u"/opt/jdk8/jre/lib/amd64/server/libjvm.so", u"/opt/jdk8/jre"},
      {u"/x/lib/", u"/x"},
      {u"jdk/lib/server/libjvm.so", u"jdk"},
      // Names are exact on Linux: no other case, no other separator.
      {u"/opt/jdk/LIB/server/libjvm.so", nullptr},
      {u"C:\\jdk\\lib\\server\\libjvm.so", nullptr},
      {u"/lib/server/libjvm.so", nullptr},
      {u"/opt/jdk/library/libjvm.so", nullptr},
      {u"libjvm.so", nullptr},
      {u"", nullptr},
  };
  for (const auto& c : cases) {
    char16_t* home = library_dir(c.path.c_str());
    EXPECT_EQ(std::u16string(home ? home : u"(null)"), std::u16string(c.home ? c.home : u"(null)"))
        << std::string(c.path.begin(), c.path.end());
    tracked_free(home, __LINE__);
  }
}

}  // namespace
