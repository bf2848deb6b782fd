// Settings files and the V text, and the warnings about what the launcher
// will make of the settings.
#include "settings.h"

#include "failure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace hullpack;
using namespace hullpack_test;

namespace {

TEST(SettingsTest, FileAndTextFormat) {
  char pattern[] = "/tmp/hullpack_settings_XXXXXX";
  fs::path dir = mkdtemp(pattern);
  write_file(dir / "app.cfg", "\xEF\xBB\xBF# comment\r\nheap.mb=512\r\n\r\n \t \r\nclass.path=a=b;c\n#x=1\nchdir=\n");
  std::vector<Setting> s = read_settings_file((dir / "app.cfg").string());
  s.push_back(parse_setting("app.tag=caf\xC3\xA9\r", "--set"));  // a CR given on the command line stays
  // UTF-8 as given, for a Linux launcher; Latin-1 for a Windows one.
  const char want_utf8[] = "\nheap.mb=512\nclass.path=a=b;c\nchdir=\napp.tag=caf\xC3\xA9\r\n";
  EXPECT_EQ(settings_text(s), std::string(want_utf8, sizeof want_utf8));  // with its NUL
  settings_for_stub(&s, true);
  const char want[] = "\nheap.mb=512\nclass.path=a=b;c\nchdir=\napp.tag=caf\xE9\r\n";
  EXPECT_EQ(settings_text(s), std::string(want, sizeof want));
  std::vector<Setting> euro{parse_setting("jvm.options=-Dcurrency=\xE2\x82\xAC", "app.cfg:3")};
  try {
    settings_for_stub(&euro, true);
    ADD_FAILURE() << "a Windows stub takes no character beyond Latin-1";
  } catch (const Failure& f) {
    EXPECT_EQ(f.code, EXIT_SETTINGS);
    EXPECT_NE(std::string(f.what()).find("app.cfg:3: setting \"jvm.options\""), std::string::npos) << f.what();
  }
  settings_for_stub(&euro, false);
  EXPECT_EQ(euro[0].value, "-Dcurrency=\xE2\x82\xAC");
  s.push_back(parse_setting("chdir=1", "--set"));
  s.push_back(parse_setting("chdir=2", "--set"));
  EXPECT_EQ(duplicate_keys(s), std::vector<std::string>{"chdir"});
  fs::remove_all(dir);
}

// What the launcher will make of the settings, told before it runs.
TEST(SettingsTest, Warnings) {
  auto warnings_of = [](std::vector<std::string> lines) {
    std::vector<Setting> s;
    for (const std::string& l : lines) s.push_back(parse_setting(l, "t"));
    return settings_warnings(s);
  };
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> says;  // one fragment per warning, in order
  } cases[] = {
      {{"heap.mb=512", "app.tag=x"}, {}},
      {{"heap.mb=128"}, {}},
      {{"heap.mb=127"}, {"below 128"}},
      {{"heap.mb=512m"}, {"neither a number"}},
      {{"heap.mb=99999999999"}, {"neither a number"}},
      {{"heap.mb=50%"}, {}},
      {{"heap.mb=100%"}, {}},
      {{"heap.mb=0%"}, {"neither a number"}},
      {{"heap.mb=150%"}, {"neither a number"}},
      {{"heap.mb=%"}, {"neither a number"}},
      {{"heap.mb="}, {"empty"}},
      {{"chdir="}, {"empty"}},
      {{"k=1", "k=2", "k=3", "k=4"}, {"more than once"}},
      {{"heap.mb=512", "heap.mb=1"}, {"more than once"}},  // the launcher never reads the second
      {{"options.file=off"}, {}},
      {{"options.file=on"}, {}},
      {{"options.file=no"}, {"neither off nor on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    std::vector<std::string> w = warnings_of(c.lines);
    ASSERT_EQ(w.size(), c.says.size());
    for (size_t i = 0; i < w.size(); ++i) EXPECT_NE(w[i].find(c.says[i]), std::string::npos) << w[i];
  }
}

}  // namespace
