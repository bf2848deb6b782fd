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

// A link's target resolves inside the tree: it climbs no higher than the
// link's own directories, and only at its start, where no name of the tree
// (itself perhaps a link) can take it further up.
TEST(TargetPath, LinksThatStayInsideTheTree) {
  const struct {
    const char16_t* link;
    const char* target;
    bool inside;
  } cases[] = {
      {u"a", "b", true},           {u"lib/a.jar", "../java/a.jar", true}, {u"a/b/c", "../../x", true},
      {u"a/b", "./c", true},       {u"a/b", "..", true},                  {u"a/up", "../.", true},
      {u"a", "..", false},         {u"a/b", "../../x", false},            {u"a", "/etc/passwd", false},
      {u"a", "\\x", false},      {u"a/b", "c/../..", false},            {u"a/b/c", "x/../../y", false},
      {u"a", "C:x", false},        {u"a", "", false},
  };
  for (const auto& c : cases) {
    const std::string t = c.target;
    EXPECT_EQ(c.inside, link_stays_inside(c.link, reinterpret_cast<const uint8_t*>(t.data()), int32_t(t.size())))
        << printable(c.link) << " -> " << t;
  }
}

// The path "<dir>\<name>" and its NUL: 360 units fit, 361 do not.
TEST(TargetPath, FitsTheBufferWithItsNul) {
  std::u16string dir(200, u'd');
  EXPECT_TRUE(target_path_fits(dir.c_str(), std::u16string(158, u'n').c_str()));
  EXPECT_FALSE(target_path_fits(dir.c_str(), std::u16string(159, u'n').c_str()));
  EXPECT_FALSE(target_path_fits(std::u16string(40000, u'd').c_str(), u"n"));
}

}  // namespace
