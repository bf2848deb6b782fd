// The runtime's home in a Windows library path: before the last "\\bin\\".
#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"
#include "jvm/vm_create.h"

namespace {

TEST(LibraryDir, TheRuntimesHomeInThePathsOwnCase) {
  const struct {
    std::u16string path;
    const char16_t* home;
  } cases[] = {
      {u"C:\\Java\\jre8\\bin\\client\\jvm.dll", u"C:\\Java\\jre8"},
      {u"C:/Java/Jre8/BIN/server/jvm.dll", u"C:\\Java\\Jre8"},
      {u"C:\\a\\bin\\b\\Bin\\jvm.dll", u"C:\\a\\bin\\b"},
      {u"D:\\x\\bin\\", u"D:\\x"},
      {u"x\\bin\\jvm.dll", u"x"},
      {u"\\bin\\client\\jvm.dll", nullptr},
      {u"/bin/jvm.dll", nullptr},
      {u"C:\\jre\\binary\\jvm.dll", nullptr},
      {u"jvm.dll", nullptr},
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
