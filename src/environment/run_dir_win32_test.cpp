#include "environment/run_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/entries.h"
#include "base/syscalls.h"
#include "base/wine_test_support.h"

namespace {

std::u16string own(char16_t* text) {
  std::u16string s = text ? text : u"<none>";
  return s;
}

uint32_t HULL_STDCALL fixed_tick() {
  return 70000500;  // 70000.5 seconds
}

// Each test gets a fresh directory standing in for the user's local
// application data, and LOCALAPPDATA put back as it was.
class RunDir : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_temp_dir("rundir");
    ASSERT_FALSE(root_.empty());
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", saved_, MAX_PATH);
    had_ = n > 0 && n < MAX_PATH;
    SetEnvironmentVariableW(L"LOCALAPPDATA", w(root_));
  }

  void TearDown() override {
    SetEnvironmentVariableW(L"LOCALAPPDATA", had_ ? saved_ : nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(w(root_)), ignored);
  }

  std::u16string base() const { return root_ + u"\\HullRuns"; }

  std::u16string root_;
  wchar_t saved_[MAX_PATH];
  bool had_ = false;
};

TEST_F(RunDir, BaseDirectoryIsOneNameBelowTheUsersLocalData) {
  const struct {
    const char* root;  // "@" stands for the test's own directory
    const char* base;  // the expected base, "" for none
  } cases[] = {
      {"@", "@\\HullRuns"},
      {"@\\", "@\\HullRuns"},        // one separator, not two
      {"\\\\server\\share", "\\\\server\\share\\HullRuns"},
      {"relative\\dir", ""},          // would follow the current directory
      {"\\rooted", ""},               // a root of whichever drive is current
      {"C:relative", ""},
      {"", ""},                       // empty counts as absent
  };
  for (const auto& c : cases) {
    std::u16string root = u16(c.root), expected = u16(c.base);
    for (std::u16string* s : {&root, &expected}) {
      size_t at = s->find(u'@');
      if (at != std::u16string::npos) s->replace(at, 1, root_);
    }
    SetEnvironmentVariableW(L"LOCALAPPDATA", w(root));
    EXPECT_EQ(expected.empty() ? u"<none>" : expected, own(base_directory())) << c.root;
  }
  SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
  EXPECT_EQ(u"<none>", own(base_directory())) << "absent";
}

TEST_F(RunDir, RunNameCarriesUptimeSecondsAndProcessId) {
  auto saved_tick = system_entries.tick;
  system_entries.tick = fixed_tick;
  std::u16string name = own(make_run_name());
  system_entries.tick = saved_tick;
  EXPECT_EQ(u16("r4464-" + std::to_string(GetCurrentProcessId())), name);
  EXPECT_TRUE(is_run_name(name.c_str()));
}

TEST(RunName, Shape) {
  const struct {
    const char16_t* name;
    bool ok;
  } cases[] = {
      {u"r0-1", true},          {u"r65535-4294967295", true},
      {u"r-1", false},          {u"r1-", false},
      {u"r123456-1", false},    {u"r1-12345678901", false},
      {u"x1-1", false},         {u"r1-1\\..", false},
      {u"r1_1", false},         {u"", false},
      {u"R1-1", false},         {u"r1-1 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ok, is_run_name(c.name)) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
}

TEST_F(RunDir, NewBaseBecomesHiddenAndHoldsTheResourceDir) {
  std::u16string dir = own(make_resource_dir(u"r1-2"));
  EXPECT_EQ(base() + u"\\r1-2", dir);
  EXPECT_TRUE(is_directory(dir.c_str()));
  DWORD attributes = GetFileAttributesW(w(base()));
  EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(RunDir, ExistingBaseKeepsItsAttributes) {
  ASSERT_TRUE(CreateDirectoryW(w(base()), nullptr));
  DWORD before = GetFileAttributesW(w(base()));
  make_resource_dir(u"r1-3");
  EXPECT_EQ(before, GetFileAttributesW(w(base())));
}

TEST_F(RunDir, FallsBackToTheTemporaryDirectory) {
  std::u16string in_temp = own(temp_dir()) + u"hull_rundir_taken";
  RemoveDirectoryW(w(in_temp));
  // A taken name under the base; then no usable base at all.
  ASSERT_TRUE(CreateDirectoryW(w(base()), nullptr));
  ASSERT_TRUE(CreateDirectoryW(w(base() + u"\\hull_rundir_taken"), nullptr));
  EXPECT_EQ(in_temp, own(make_resource_dir(u"hull_rundir_taken")));
  EXPECT_TRUE(is_directory(in_temp.c_str()));
  // Existing in the temporary directory: used unchanged.
  SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
  EXPECT_EQ(in_temp, own(make_resource_dir(u"hull_rundir_taken")));
  RemoveDirectoryW(w(in_temp));
  // A file where the directory should be is no directory.
  HANDLE f = CreateFileW(w(in_temp), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  CloseHandle(f);
  std::u16string dir = own(make_resource_dir(u"hull_rundir_taken"));
  EXPECT_FALSE(is_directory(dir.c_str()));
  DeleteFileW(w(in_temp));
}

}  // namespace
