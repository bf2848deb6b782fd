#include "format/target_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string printable(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

TEST(TargetPath, ContainedNames) {
  const struct {
    const char16_t* name;
    bool contained;
  } cases[] = {
      {u"a.dll", true},          {u"lib/x/a.dll", true},      {u"lib\\x\\a.dll", true},
      {u".hidden", true},        {u"a..b", true},             {u"lib/..x/y", true},
      {u"", false},              {u"/etc/x", false},          {u"\\x", false},
      {u"\\\\server\\s\\x", false},
      {u"C:x", false},           {u"C:\\x", false},           {u"a.txt:stream", false},
      {u"..", false},            {u"../x", false},            {u"..\\x", false},
      {u"a/../../x", false},     {u"a\\..", false},           {u"a/./b", false},
      {u"... /x", false},        {u".. \\x", false},          {u"a/ ./b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.contained, is_contained_name(c.name)) << printable(c.name);
}

// The path "<dir>\<name>" and its NUL: 360 units fit, 361 do not.
TEST(TargetPath, FitsTheBufferWithItsNul) {
  std::u16string dir(200, u'd');
  EXPECT_TRUE(target_path_fits(dir.c_str(), std::u16string(158, u'n').c_str()));
  EXPECT_FALSE(target_path_fits(dir.c_str(), std::u16string(159, u'n').c_str()));
  EXPECT_FALSE(target_path_fits(std::u16string(40000, u'd').c_str(), u"n"));
}

}  // namespace
