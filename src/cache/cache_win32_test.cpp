#include "cache/cache.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/memory.h"
#include "base/text.h"
#include "base/wine_test_support.h"
#include "cache/cache_parts.h"

namespace {

// A file the VM writes at its end, published into the cache: on Windows a
// directory with an open file in it cannot be renamed, so the run's hold on
// what it is writing must be gone by then. Wine renames regardless, so the
// rows look for the hold itself: a file open elsewhere cannot be opened
// without sharing.
bool nobody_has_open(const std::u16string& path) {
  HANDLE h = CreateFileW(w(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

TEST(CacheFile, TheRunLetsGoOfWhatItWroteBeforeItIsPublishedOrDropped) {
  std::u16string root = fresh_temp_dir("cachefile");
  ASSERT_FALSE(root.empty());
  wchar_t saved[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH);
  SetEnvironmentVariableW(L"LOCALAPPDATA", w(root));
  for (bool publish : {true, false}) {
    char16_t* why = nullptr;
    char16_t* temp = cache_begin_file(&why);
    ASSERT_NE(temp, nullptr) << to_8(why ? why : u"");
    std::u16string dir = temp;
    const std::u16string hold = dir + u"\\.hull-hold";
    ASSERT_FALSE(nobody_has_open(hold)) << "the run holds what it is writing";
    HANDLE f = CreateFileW(w(dir + u"\\archive.jsa"), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(f, "\xa0\xba\x0b\xf0", 4, &wrote, nullptr);
    CloseHandle(f);
    if (publish) {
      ASSERT_TRUE(cache_publish_file(temp, u"archive-00000000000000000000000000000001", u"archive.jsa"));
      char16_t* cache = cache_root();
      std::u16string entry = std::u16string(cache) + u"\\archive-00000000000000000000000000000001";
      tracked_free(cache, __LINE__);
      EXPECT_TRUE(nobody_has_open(entry + u"\\.hull-hold"));
      EXPECT_EQ(read_all(entry + u"\\archive.jsa").size(), 4u);
    } else {
      cache_drop_file(temp);
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(w(dir)))) << "dropped, not left behind";
    }
    tracked_free(temp, __LINE__);
  }
  SetEnvironmentVariableW(L"LOCALAPPDATA", n > 0 && n < MAX_PATH ? saved : nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(w(root)), ignored);
}

// Without a usable LOCALAPPDATA the run goes on without the cache, and the
// trace names the variable it would have used.
TEST(CacheRoot, NoneWithoutAnAbsoluteLocalAppData) {
  wchar_t saved[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH);
  for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"relative\\dir"}) {
    SetEnvironmentVariableW(L"LOCALAPPDATA", value);
    char16_t* why = nullptr;
    EXPECT_EQ(usable_root(&why), nullptr);
    EXPECT_EQ(to_8(why ? why : u""), "no cache directory (LOCALAPPDATA is not set to an absolute path)");
    tracked_free(why, __LINE__);
  }
  SetEnvironmentVariableW(L"LOCALAPPDATA", n > 0 && n < MAX_PATH ? saved : nullptr);
}

}  // namespace
