// The launch's stage over the runtime search on Windows: the installer a
// package carries runs when no runtime fits, and the search is made again.
// In the runtime search's registry fixture, in a Wine prefix of its own.
#include "launch/launch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/text.h"
#include "base/wine_test_support.h"
#include "support/discovery_fixture_win32.h"

namespace {

using namespace hull_test;

// The stage as the launch runs it without a switch path.
std::u16string found_or_installed(const std::u16string& dir, char16_t** installer_path, const char* settings,
                                  char16_t** error) {
  return text(find_runtime(settings, dir.c_str(), u"App.exe", nullptr, installer_path, error));
}

// An installer that registers a runtime: the second search finds it. One
// that registers nothing: the runtime-still-missing message, and the
// installer path cleared so that the report offers the download page.
TEST_F(Discovery, InstallerThatRegistersAndOneThatDoesNot) {
  std::u16string lib = make_runtime(u"installed");
  std::u16string setup = dir_ + u"\\setup.cmd";
  std::ofstream(std::filesystem::path(w(setup)))
      << "@" << to_8(reg_add(RUNTIMES + u"\\1.8.0_402", u"RuntimeLib", lib)) << "\r\n";
  installer_path_ = const_cast<char16_t*>(setup.c_str());
  char16_t* error = nullptr;
  EXPECT_EQ(lib, found_or_installed(dir_, &installer_path_, "\n", &error));
  EXPECT_EQ(nullptr, error);
  EXPECT_EQ(setup.c_str(), installer_path_);

  clear_registry();
  std::u16string idle = dir_ + u"\\idle.cmd";
  std::ofstream(std::filesystem::path(w(idle))) << "@exit 0\r\n";
  installer_path_ = const_cast<char16_t*>(idle.c_str());
  EXPECT_EQ(u"(null)", found_or_installed(dir_, &installer_path_, "\n", &error));
  ASSERT_NE(nullptr, error);
  EXPECT_EQ(u"11 The Java runtime installer has ended, but still no Java runtime of version 1.8 or later is found "
            u"on this computer.",
            std::u16string(error));
  EXPECT_EQ(11, leading_number(error));
  EXPECT_EQ(nullptr, installer_path_) << "the report offers the download page, not the installer again";
}

// An installer that leaves only a runtime of the other bitness: that
// runtime's message, not the plain one, and the download page next.
TEST_F(Discovery, InstallerThatLeavesTheOtherBitness) {
  make_home(u"other", "21", SERVER, OTHER_IMAGE);
  std::u16string idle = dir_ + u"\\idle.cmd";
  std::ofstream(std::filesystem::path(w(idle))) << "@exit 0\r\n";
  installer_path_ = const_cast<char16_t*>(idle.c_str());
  start_environment(home_of(u"other").c_str(), nullptr);
  char16_t* error = nullptr;
  EXPECT_EQ(u"(null)", found_or_installed(dir_, &installer_path_, "\n", &error));
  EXPECT_EQ(12, leading_number(error));
  EXPECT_NE(std::u16string::npos, text(error).find(u"through JAVA_HOME")) << to_8(text(error));
  EXPECT_EQ(nullptr, installer_path_);
}

}  // namespace
