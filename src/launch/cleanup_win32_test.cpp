#include "launch/cleanup.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "base/syscalls.h"
#include "base/text.h"
#include "base/wine_test_support.h"
#include "environment/run_dir.h"
#include "launch/command_line.h"

namespace {

namespace fs = std::filesystem;

std::string temp_path() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  return temp;
}

void make_file(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
  DWORD written;
  WriteFile(f, "data", 4, &written, nullptr);
  CloseHandle(f);
}

// Open for reading and writing, without delete sharing: nobody can delete
// the file until the handle is closed.
HANDLE hold(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

std::wstring long_form(const std::string& path);

// std::filesystem under MinGW does not take the long form, which the
// deepest test paths need; this goes through the W calls.
void remove_tree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(full);
      } else {
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A work directory in the temporary directory, with LOCALAPPDATA pointed
// at it so the base directory is the test's own; both put back after.
class Cleanup : public testing::Test {
 protected:
  // Named after the test alone: a death test's child runs the test again in
  // a process of its own and must find the same directories.
  void SetUp() override {
    root_ = temp_path() + "hull_cleanup_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    // A run that crashed may have left its tree behind.
    if (!testing::internal::InDeathTestChild()) remove_tree(long_form(root_));
    CreateDirectoryA(root_.c_str(), nullptr);
    ASSERT_TRUE(exists(root_));
    DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", saved_, MAX_PATH);
    had_ = n > 0 && n < MAX_PATH;
    SetEnvironmentVariableA("LOCALAPPDATA", root_.c_str());
    base_ = root_ + "\\HullRuns";
    retry_budget = 0;
  }
  void TearDown() override {
    SetEnvironmentVariableA("LOCALAPPDATA", had_ ? saved_ : nullptr);
    remove_tree(long_form(root_));
    retry_budget = 0;
  }
  // A directory tree: each path ending in a separator is a directory, one
  // ending in '@' a directory link to `outside()`, which holds a file.
  void make_tree(const std::string& top, std::initializer_list<const char*> paths) {
    CreateDirectoryA(top.c_str(), nullptr);
    for (const char* p : paths) {
      std::string full = top + "\\" + p;
      if (full.back() == '@') {
        full.pop_back();
        CreateDirectoryA(outside().c_str(), nullptr);
        make_file(outside() + "\\r7-42-keep.txt");
        ASSERT_TRUE(make_unix_link(u16(full), u16(outside()))) << full;
      } else if (full.back() == '\\') {
        full.pop_back();
        CreateDirectoryA(full.c_str(), nullptr);
        ASSERT_TRUE(exists(full)) << full;
      } else {
        make_file(full);
      }
    }
  }
  std::string outside() const { return root_ + "\\outside"; }
  std::string root_, base_;
  char saved_[MAX_PATH];
  bool had_ = false;
};

TEST_F(Cleanup, PassRemovesANestedTreeBottomUp) {
  std::string dir = root_ + "\\r7-42";
  make_tree(dir, {"a.txt", "lib\\", "lib\\x\\", "lib\\x\\a.dll", "lib\\x\\b.dll", "empty\\", "e.bin"});
  // Five files and four directories, the ResourceDir itself included.
  EXPECT_EQ(cleanup_pass(dir.c_str(), "r7-42"), 8);
  EXPECT_FALSE(exists(dir));
  EXPECT_EQ(retry_budget, 0);
}

// A directory link inside the run goes as a link, never descended into:
// the file behind it holds the pattern and would go with it. (Wine removes
// no link to a directory that is not empty, so the link and the run's
// directory may stay; on Windows the link goes.)
TEST_F(Cleanup, ADirectoryLinkIsNeverFollowed) {
  std::string dir = root_ + "\\r7-42";
  make_tree(dir, {"a.txt", "lib\\", "lib\\out@"});
  cleanup_pass(dir.c_str(), "r7-42");
  EXPECT_TRUE(exists(outside() + "\\r7-42-keep.txt"));
  EXPECT_FALSE(exists(dir + "\\a.txt"));
  remove_unix_link(u16(dir + "\\lib\\out"));
}

TEST_F(Cleanup, FilesWithoutThePatternStayWithTheirDirectories) {
  std::string dir = root_ + "\\keep";
  make_tree(dir, {"run-a.txt", "other.txt", "sub\\", "sub\\run-b.txt", "gone\\", "gone\\run-c.txt"});
  EXPECT_EQ(cleanup_pass(dir.c_str(), "run-"), 5);  // three files, two directories
  EXPECT_TRUE(exists(dir + "\\other.txt"));
  EXPECT_FALSE(exists(dir + "\\run-a.txt"));
  EXPECT_FALSE(exists(dir + "\\gone"));
  EXPECT_FALSE(exists(dir + "\\sub"));
}

TEST_F(Cleanup, MissingDirectoryRemovesNothing) {
  EXPECT_EQ(cleanup_pass((root_ + "\\r1-1").c_str(), "r1-1"), 0);
  EXPECT_TRUE(exists(root_));
}

std::wstring long_form(const std::string& path) {
  return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

bool exists_long(const std::string& path) {
  return GetFileAttributesW(long_form(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Paths past the 260-byte buffers are never cut into another file's name:
// what lies beyond them is left, and so are the directories above it.
TEST_F(Cleanup, PathsBeyondTheBuffersAreLeftAlone) {
  std::string dir = root_ + "\\r2-2";
  make_tree(dir, {"short.txt"});
  // A directory whose path fits the buffer but whose search pattern does not.
  std::string deep = dir + "\\" + std::string(CLEANUP_PATH_BYTES - 2 - dir.size() - 1, 'd');
  ASSERT_EQ(deep.size(), size_t(CLEANUP_PATH_BYTES - 2));
  // A file whose path takes 261 bytes, one more than the buffer.
  std::string shallow = dir + "\\" + std::string(200 - dir.size() - 1, 'n');
  std::string beyond = shallow + "\\" + std::string(CLEANUP_PATH_BYTES - shallow.size() - 1, 'f');
  ASSERT_EQ(beyond.size() + 1, size_t(CLEANUP_PATH_BYTES + 1));
  ASSERT_TRUE(CreateDirectoryW(long_form(deep).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(long_form(shallow).c_str(), nullptr));
  for (const std::string& file : {deep + "\\in-deep.txt", beyond}) {
    HANDLE f = CreateFileW(long_form(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << file.size();
    CloseHandle(f);
  }
  EXPECT_EQ(cleanup_pass(dir.c_str(), "r2-2"), 1);  // short.txt
  EXPECT_FALSE(exists(dir + "\\short.txt"));
  EXPECT_TRUE(exists_long(beyond));
  EXPECT_TRUE(exists_long(deep + "\\in-deep.txt"));
  EXPECT_TRUE(exists(dir));
}

TEST_F(Cleanup, AHeldFileIsDeletedOnceReleased) {
  std::string dir = root_ + "\\r3-3";
  make_tree(dir, {"held.dll"});
  HANDLE held = hold(dir + "\\held.dll");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_FALSE(DeleteFileA((dir + "\\held.dll").c_str()));  // the hold works
  std::thread release([held] {
    Sleep(300);
    CloseHandle(held);
  });
  EXPECT_EQ(cleanup_pass(dir.c_str(), "r3-3"), 2);
  release.join();
  EXPECT_FALSE(exists(dir));
  EXPECT_GT(retry_budget, 0);
  EXPECT_LT(retry_budget, RETRY_BUDGET_MS);
}

// Once the pass has waited 30 s in all, each further file gets one try.
TEST_F(Cleanup, TheRetryBudgetIsSharedByThePass) {
  std::string dir = root_ + "\\r4-4";
  make_tree(dir, {"a.dll", "b.dll", "c.txt"});
  HANDLE a = hold(dir + "\\a.dll");
  HANDLE b = hold(dir + "\\b.dll");
  retry_budget = RETRY_BUDGET_MS - 2 * RETRY_PAUSE_MS;
  EXPECT_EQ(cleanup_pass(dir.c_str(), "r4-4"), 1);  // c.txt
  EXPECT_EQ(retry_budget, RETRY_BUDGET_MS);
  EXPECT_TRUE(exists(dir + "\\a.dll"));
  EXPECT_TRUE(exists(dir + "\\b.dll"));
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(Cleanup, OnlyARunNameRightBelowTheBaseOrTheTemporaryDirectoryIsAResourceDir) {
  std::string temp = temp_path();
  struct Case {
    std::string dir;
    const char* name;
    bool accepted;
  } cases[] = {
      {base_ + "\\r12-345", "r12-345", true},
      {temp + "r12-345", "r12-345", true},
      {base_ + "\\r12-345", "r12-346", false},  // the name given is another run's
      {base_ + "\\docs", "docs", false},        // not a RunName
      {temp + "docs", "docs", false},
      {base_ + "\\r123456-1", "r123456-1", false},
      {base_ + "\\R12-345", "R12-345", false},
      {root_ + "\\r12-345", "r12-345", false},  // beside the base, not in it
      {base_ + "\\x\\r12-345", "r12-345", false},
      {base_ + "\\r12-345\\", "r12-345", false},
      {base_, "HullRuns", false},
      {"C:\\r12-345", "r12-345", false},
      {"r12-345", "r12-345", false},
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_resource_dir(c.dir.c_str(), c.name), c.accepted) << c.dir << " " << c.name;
  // Without a per-user root there is no base: only the temporary directory.
  SetEnvironmentVariableA("LOCALAPPDATA", nullptr);
  EXPECT_FALSE(is_resource_dir((base_ + "\\r12-345").c_str(), "r12-345"));
  EXPECT_TRUE(is_resource_dir((temp + "r12-345").c_str(), "r12-345"));
}

// The name's shape is the one the run-name maker produces.
TEST_F(Cleanup, AcceptsTheNamesThisLauncherMakes) {
  char16_t* name16 = make_run_name();
  char* name = narrow(name16);
  RunDir made = make_resource_dir(name16);
  char* dir = narrow(made.dir);
  name = narrow(made.name);
  EXPECT_TRUE(is_resource_dir(dir, name)) << dir;
  EXPECT_EQ(find_8(dir, base_.c_str()), 0) << dir;
  EXPECT_EQ(cleanup_pass(dir, name), 1);
}

char16_t* word(const char16_t* s) {
  return const_cast<char16_t*>(s);
}

TEST_F(Cleanup, ModeDeletesARealResourceDirAndTheEmptyBase) {
  std::string dir = base_ + "\\r5-5";
  CreateDirectoryA(base_.c_str(), nullptr);
  make_tree(dir, {"lib\\", "lib\\a.dll"});
  std::u16string dir16(dir.begin(), dir.end());
  // Another directory's identity, as after a swap: the directory stays.
  make_tree(root_ + "\\other", {});
  std::u16string other16 = u16(root_ + "\\other");
  for (const char16_t* identity : {dir_identity(other16.c_str()), dir_identity(dir16.c_str())}) {
    char16_t* tokens[] = {word(u"--hull-cleanup"), word(dir16.c_str()), word(u"r5-5"), word(identity), nullptr};
    EXPECT_EXIT(cleanup_mode(4, tokens), testing::ExitedWithCode(0), "");
  }
  EXPECT_FALSE(exists(dir));
  EXPECT_FALSE(exists(base_));
}

TEST_F(Cleanup, ModeLeavesEveryOtherDirectoryAlone) {
  std::string temp = temp_path();
  std::string beside = root_ + "\\r6-6";
  std::string plain = temp + "hull_cleanup_docs";
  make_tree(beside, {"keep.txt"});
  make_tree(plain, {"keep.txt"});
  CreateDirectoryA(base_.c_str(), nullptr);
  std::u16string beside16(beside.begin(), beside.end()), plain16(plain.begin(), plain.end());
  std::u16string plain_name(plain16.substr(temp.size()));
  char16_t* lines[][5] = {
      {word(u"--hull-cleanup"), word(beside16.c_str()), word(u"r6-6"), dir_identity(beside16.c_str()), nullptr},
      {word(u"--hull-cleanup"), word(plain16.c_str()), word(plain_name.c_str()), dir_identity(plain16.c_str()),
       nullptr},
  };
  for (char16_t** tokens : lines) EXPECT_EXIT(cleanup_mode(4, tokens), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(exists(beside + "\\keep.txt"));
  EXPECT_TRUE(exists(plain + "\\keep.txt"));
  EXPECT_TRUE(exists(base_));  // nothing was cleaned, so the base is not tried
  std::error_code ignored;
  fs::remove_all(plain, ignored);
}

}  // namespace
