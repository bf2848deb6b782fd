#include "launch/stages.h"

#include <gtest/gtest.h>

#include <string>

#include "base/platform.h"

TEST(ModulePath, SplitsAtTheLastSeparatorPastTheFirstUnit) {
  const struct {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* name;
  } cases[] = {
      {u"C:\\Program Files\\Demo\\App.exe", u"C:\\Program Files\\Demo", u"App.exe"},
      {u"App.exe", u".", u"built-in.exe"},        // no separator at all
      {u"\\App.exe", u".", u"built-in.exe"},      // the only separator at index 0
      {u"C:\\a\\", u"C:\\a", u""},                // a trailing separator leaves an empty name
      {u"\\\\host\\share\\x.exe", u"\\\\host\\share", u"x.exe"},
  };
  for (const auto& c : cases) {
    char16_t* dir = const_cast<char16_t*>(FALLBACK_CURRENT_DIR);
    char16_t* name = const_cast<char16_t*>(u"built-in.exe");
    split_module_path(c.path, &dir, &name);
    EXPECT_EQ(std::u16string(dir), c.dir);
    EXPECT_EQ(std::u16string(name), c.name);
  }
}
