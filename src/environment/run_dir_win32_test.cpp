#include "environment/run_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
  ::RunDir r = make_resource_dir(u"r1-2");
  EXPECT_EQ(base() + u"\\r1-2", own(r.dir));
  EXPECT_TRUE(r.in_base);
  EXPECT_EQ(own(r.identity), own(dir_identity(r.dir)));
  DWORD attributes = GetFileAttributesW(w(base()));
  EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(RunDir, ExistingBaseKeepsItsAttributes) {
  ASSERT_TRUE(CreateDirectoryW(w(base()), nullptr));
  DWORD before = GetFileAttributesW(w(base()));
  make_resource_dir(u"r1-3");
  EXPECT_EQ(before, GetFileAttributesW(w(base())));
}

void unlink_if_link(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(w(path));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) remove_unix_link(path);
}

// The ResourceDir is one the run made: a name that is taken gives way to
// the next second's, a base that is a link to the temporary directory, and
// a temporary directory that is a link is refused by number. The file
// beside them is never touched.
TEST_F(RunDir, TheResourceDirIsAlwaysMadeAfresh) {
  const std::u16string temp = root_ + u"\\tmp", outside = root_ + u"\\outside";
  wchar_t saved_tmp[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"TMP", saved_tmp, MAX_PATH);
  SetEnvironmentVariableW(L"TMP", w(temp + u"\\"));
  const struct Case {
    const char* what;
    std::function<bool()> plant;  // false: this system cannot make it
    std::u16string dir;           // expected, empty for none
    std::u16string error;         // how it starts
  } cases[] = {
      {"a directory at the name", [&] { return CreateDirectoryW(w(base() + u"\\r1-2"), nullptr) != 0; },
       base() + u"\\r2-2", u""},
      {"a file at the name", [&] {
         HANDLE f = CreateFileW(w(base() + u"\\r1-2"), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         return f != INVALID_HANDLE_VALUE && CloseHandle(f);
       }, base() + u"\\r2-2", u""},
      {"every name taken", [&] {
         for (const std::u16string& in : {base(), temp})
           for (int i = 0; i < RUN_NAME_TRIES; ++i) CreateDirectoryW(w(in + u"\\r" + u16(std::to_string(1 + i)) + u"-2"), nullptr);
         return true;
       // Both places, the user's own first.
       }, u"", u"20 The folder for the program's files could not be made:\r\n" + base() + u"\\r" +
                   u16(std::to_string(RUN_NAME_TRIES)) + u"-2\r\n" + temp + u"\\r" +
                   u16(std::to_string(RUN_NAME_TRIES)) + u"-2\r\n"},
      {"a base that is a link", [&] {
         return RemoveDirectoryW(w(base())) && make_unix_link(base(), outside);
       }, temp + u"\\r1-2", u""},
      {"a temporary directory that is a link", [&] {
         SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
         return RemoveDirectoryW(w(temp)) && make_unix_link(temp, outside);
       }, u"", u"24 "},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    for (const std::u16string& d : {base(), temp, outside}) {
      unlink_if_link(d);
      std::filesystem::remove_all(std::filesystem::path(w(d)), ignored);
      CreateDirectoryW(w(d), nullptr);
    }
    HANDLE keep = CreateFileW(w(outside + u"\\keep"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(keep, "mine", 4, &written, nullptr);
    CloseHandle(keep);
    SetEnvironmentVariableW(L"LOCALAPPDATA", w(root_));
    if (!c.plant()) {
      ADD_FAILURE() << c.what << ": could not be set up, error " << GetLastError();
      continue;
    }
    ::RunDir r = make_resource_dir(u"r1-2");
    EXPECT_EQ(c.dir, r.dir ? own(r.dir) : u"") << c.what;
    const std::u16string error = own(r.error);
    EXPECT_EQ(0u, error.find(c.error)) << c.what << ": " << std::string(error.begin(), error.end());
    EXPECT_EQ("mine", read_all(outside + u"\\keep")) << c.what;
    EXPECT_FALSE(is_directory((outside + u"\\r1-2").c_str())) << c.what;
  }
  for (const std::u16string& d : {base(), temp}) unlink_if_link(d);
  SetEnvironmentVariableW(L"TMP", n > 0 && n < MAX_PATH ? saved_tmp : nullptr);
}

}  // namespace
