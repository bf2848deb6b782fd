#include "base/syscalls.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/text.h"
#include "base/wine_test_support.h"

namespace {

std::u16string system_current_dir() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

// Every test gets a fresh directory of its own under the temporary
// directory, made and removed with the system's own calls, and the wide-mode
// answer put back as it was.
class Syscalls : public testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = wide_mode_cache;
    root_ = fresh_temp_dir("syscalls");
    ASSERT_FALSE(root_.empty());
  }

  void TearDown() override {
    wide_mode_cache = saved_mode_;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(w(root_)), ignored);
  }

  std::u16string in_root(const char16_t* name) const { return root_ + u"\\" + name; }

  void make_file(const std::u16string& path) {
    HANDLE f = CreateFileW(w(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
  }

  WideMode saved_mode_ = WIDE_UNDECIDED;
  std::u16string root_;
};

// The same operations in both branches: UTF-16 calls and 8-bit calls.
class BothModes : public Syscalls, public testing::WithParamInterface<WideMode> {
 protected:
  void SetUp() override {
    Syscalls::SetUp();
    wide_mode_cache = GetParam();
  }
};

TEST_P(BothModes, DirectoriesAndAttributes) {
  std::u16string dir = in_root(u"dir");
  std::u16string file = in_root(u"file.txt");
  make_file(file);

  EXPECT_NE(0, create_dir(dir.c_str()));
  EXPECT_EQ(0, create_dir(dir.c_str())) << "an existing directory";
  EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());

  struct Case {
    std::u16string path;
    bool exists;
    bool directory;
  } cases[] = {
      {file, true, false},
      {dir, true, true},
      {in_root(u"missing"), false, false},
      {in_root(u"missing\\below"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_8(c.path));
    EXPECT_EQ(c.exists, path_exists(c.path.c_str()));
    EXPECT_EQ(c.directory, is_directory(c.path.c_str()));
  }
  EXPECT_EQ(NO_ATTRIBUTES, get_attributes(in_root(u"missing").c_str()));

  EXPECT_NE(0, set_attributes(dir.c_str(), ATTRIBUTE_HIDDEN));
  EXPECT_EQ(ATTRIBUTE_HIDDEN | ATTRIBUTE_DIRECTORY,
            get_attributes(dir.c_str()) & (ATTRIBUTE_HIDDEN | ATTRIBUTE_DIRECTORY));
}

// The two uses the launcher has: create for writing, open an existing
// file for reading, and a missing file opened for reading.
TEST_P(BothModes, OpenFile) {
  std::u16string path = in_root(u"data.bin");
  Handle out = open_file(path.c_str(), FILE_WRITE_NEW);
  ASSERT_NE(HULL_INVALID_HANDLE, out);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(out, "hull", 4, &written, nullptr));
  CloseHandle(out);

  Handle in = open_file(path.c_str(), FILE_READ_EXISTING);
  ASSERT_NE(HULL_INVALID_HANDLE, in);
  char back[8] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(in, back, sizeof(back), &read, nullptr));
  CloseHandle(in);
  EXPECT_EQ("hull", std::string(back, read));

  EXPECT_EQ(HULL_INVALID_HANDLE,
            open_file(in_root(u"missing.bin").c_str(), FILE_READ_EXISTING));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError()) << "the failed call's error is kept";
}

TEST_P(BothModes, CurrentAndTemporaryDirectory) {
  std::u16string before = system_current_dir();
  EXPECT_EQ(before, std::u16string(current_dir()));

  EXPECT_NE(0, set_current_dir(root_.c_str()));
  std::u16string now = current_dir();
  EXPECT_TRUE(SetCurrentDirectoryW(w(before)));
  EXPECT_EQ(root_, now);
  EXPECT_EQ(0, set_current_dir(in_root(u"missing").c_str()));

  std::u16string temp = temp_dir();
  EXPECT_NE(std::u16string(FALLBACK_TEMP_DIR), temp);
  EXPECT_TRUE(is_directory(temp.c_str())) << to_8(temp);
}

TEST_P(BothModes, ModulePathAndLibrary) {
  char16_t* own = module_path(nullptr);
  ASSERT_NE(nullptr, own);
  EXPECT_TRUE(ends_with_16(own, u".exe")) << to_8(own);
  wchar_t expected[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, expected, MAX_PATH * 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(expected), n), own);

  EXPECT_EQ(Handle(GetModuleHandleW(L"kernel32.dll")), load_library(u"kernel32.dll"));
  EXPECT_EQ(nullptr, load_library(in_root(u"missing.dll").c_str()));
}

TEST_P(BothModes, StartProcess) {
  std::u16string missing = u"\"" + in_root(u"missing.exe") + u"\" /x";
  EXPECT_EQ(nullptr, start_process(missing.c_str()));

  // The child runs with our command line and its exit code comes back.
  Handle child = start_process(u"cmd.exe /c exit 7");
  ASSERT_NE(nullptr, child);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child, 30000));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(child, &code));
  EXPECT_EQ(7u, code);
  CloseHandle(child);
}

INSTANTIATE_TEST_SUITE_P(Syscalls, BothModes, testing::Values(WIDE_YES, WIDE_NO),
                         [](const testing::TestParamInfo<WideMode>& info) {
                           return info.param == WIDE_YES ? "Wide" : "EightBit";
                         });

// U+0141 keeps only its low byte 0x41 ("A") on the way to an 8-bit call;
// the UTF-16 call makes the real name.
TEST_F(Syscalls, EightBitCallsSeeOnlyTheLowByte) {
  std::u16string high = in_root(u"\u0141");
  wide_mode_cache = WIDE_NO;
  EXPECT_NE(0, create_dir(high.c_str()));
  wide_mode_cache = WIDE_YES;
  EXPECT_TRUE(is_directory(in_root(u"A").c_str()));
  EXPECT_FALSE(path_exists(high.c_str()));
  EXPECT_NE(0, create_dir(high.c_str()));
  EXPECT_TRUE(GetFileAttributesW(w(high)) != INVALID_FILE_ATTRIBUTES);
}

// 0 is a failed call; a length at or above the buffer is the size the
// system asked for, the result then being cut or absent.
TEST(LengthFits, OnlyAWholeResultInTheBuffer) {
  const struct {
    uint32_t n;
    bool fits;
  } cases[] = {{0, false}, {1, true}, {SYSCALL_BUFFER_UNITS - 1, true}, {SYSCALL_BUFFER_UNITS, false},
               {SYSCALL_BUFFER_UNITS + 1, false}, {0xFFFFFFFF, false}};
  for (const auto& c : cases) EXPECT_EQ(c.fits, length_fits(c.n)) << c.n;
}

// A temporary directory the system cannot name (every variable it reads
// too long) gives the fallback, not an empty or cut path.
TEST_P(BothModes, TemporaryDirectoryFallsBackToTheStaticText) {
  const wchar_t* names[] = {L"TMP", L"TEMP", L"USERPROFILE"};
  std::wstring saved[3];
  bool had[3];
  std::wstring long_path = L"C:\\" + std::wstring(1000, L'a');
  for (int i = 0; i < 3; ++i) {
    wchar_t value[4096];
    DWORD n = GetEnvironmentVariableW(names[i], value, 4096);
    had[i] = n > 0 && n < 4096;
    if (had[i]) saved[i] = value;
    SetEnvironmentVariableW(names[i], long_path.c_str());
  }
  char16_t* temp = temp_dir();
  for (int i = 0; i < 3; ++i) SetEnvironmentVariableW(names[i], had[i] ? saved[i].c_str() : nullptr);
  EXPECT_EQ(std::u16string(FALLBACK_TEMP_DIR), std::u16string(temp));
  EXPECT_NE(std::u16string(FALLBACK_TEMP_DIR), std::u16string(temp_dir())) << "the variables are back";
}

TEST(WideMode, AsksOnceAndAnswersFromTheCache) {
  WideMode saved = wide_mode_cache;
  wide_mode_cache = WIDE_NO;
  EXPECT_FALSE(wide_mode()) << "a decided answer is not asked again";
  EXPECT_EQ(WIDE_NO, wide_mode_cache);
  wide_mode_cache = WIDE_UNDECIDED;
  EXPECT_TRUE(wide_mode());
  EXPECT_EQ(WIDE_YES, wide_mode_cache);
  wide_mode_cache = saved;
}

// A code with a system text gets it after the number; a code without one
// (customer bit set, nothing registered) gets the number alone.
TEST(SystemErrorText, NumberThenTheSystemsText) {
  struct Case {
    DWORD code;
    std::u16string prefix;
    bool has_text;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, u"0x00000002: ", true},
      {0x2000abcd, u"0x2000abcd: ", false},
  };
  for (const Case& c : cases) {
    SetLastError(c.code);
    std::u16string text = system_error_text();
    SCOPED_TRACE(to_8(text));
    EXPECT_EQ(c.prefix, text.substr(0, c.prefix.size()));
    EXPECT_EQ(c.has_text, text.size() > c.prefix.size());
  }
}

}  // namespace
