#include "environment/extract.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "base/syscalls.h"
#include "base/wine_test_support.h"
#include "format/file_blocks_for_tests.h"

namespace {

namespace fs = std::filesystem;

std::u16string text(const char16_t* s) {
  return s ? s : u"<none>";
}

// Each test extracts into a fresh directory of its own, removed after it.
class Extract : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_temp_dir("extract");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(fs::path(w(dir_)), ignored);
  }

  std::u16string in_dir(const std::u16string& name) const { return dir_ + u"\\" + name; }
  bool exists(const std::u16string& name) const {
    return GetFileAttributesW(w(in_dir(name))) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<uint8_t> content(const std::u16string& name) const {
    std::ifstream in(fs::path(w(in_dir(name))), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Extracts one record; returns the written path or "<none>".
  std::u16string extract(const std::u16string& name, const std::vector<uint8_t>& data,
                         std::u16string* failure = nullptr) {
    std::vector<uint8_t> payload = record_of(name, data);
    PayloadRecord record;
    EXPECT_TRUE(read_record(payload.data(), int32_t(payload.size()), &record));
    char16_t* error = nullptr;
    std::u16string written = text(extract_file(dir_.c_str(), &record, &error));
    if (failure) *failure = text(error);
    return written;
  }

  std::u16string dir_;
};

TEST_F(Extract, MakesTheDirectoriesOfNestedNames) {
  EXPECT_EQ(in_dir(u"lib/x/a.dll"), extract(u"lib/x/a.dll", {1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), content(u"lib\\x\\a.dll"));
  // The second file of the directory: written by the first attempt.
  EXPECT_EQ(in_dir(u"lib\\x\\b.dll"), extract(u"lib\\x\\b.dll", {4}));
  EXPECT_EQ(std::vector<uint8_t>({4}), content(u"lib\\x\\b.dll"));
  // An empty file, and a later record replacing an earlier one.
  EXPECT_EQ(in_dir(u"empty"), extract(u"empty", {}));
  EXPECT_TRUE(exists(u"empty"));
  EXPECT_TRUE(content(u"empty").empty());
  extract(u"lib/x/a.dll", {9});
  EXPECT_EQ(std::vector<uint8_t>({9}), content(u"lib\\x\\a.dll"));
}

TEST_F(Extract, FailsWithTheSystemsReasonAndMakesNothing) {
  // A name without separators whose file cannot be written: a directory
  // stands there, and only a file of an earlier record is replaced.
  ASSERT_TRUE(CreateDirectoryW(w(in_dir(u"taken")), nullptr));
  std::u16string failure;
  EXPECT_EQ(u"<none>", extract(u"taken", {1}, &failure));
  EXPECT_EQ(0u, failure.find(u"0x00000050: ")) << std::string(failure.begin(), failure.end());
  // A file where a directory of the name must go.
  EXPECT_EQ(in_dir(u"plain"), extract(u"plain", {1}));
  EXPECT_EQ(u"<none>", extract(u"plain/inner", {1}, &failure));
  EXPECT_EQ(0u, failure.find(u"0x000000b7: ")) << std::string(failure.begin(), failure.end());
}

// Nothing is written through a link on the way to a file: it is refused,
// and what it points at stays as it was. (A link at the file's own name
// is refused by CREATE_NEW; Wine shows a link to a file as the plain file
// it points at and deletes the target through it, so that row is the
// Linux tests'.)
TEST_F(Extract, NeverWritesThroughALink) {
  std::u16string outside = fresh_temp_dir("extract_outside");
  ASSERT_FALSE(outside.empty());
  HANDLE target = CreateFileW(w(outside + u"\\target.txt"), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(target, "mine", 4, &written, nullptr));
  CloseHandle(target);
  ASSERT_TRUE(make_unix_link(in_dir(u"lib"), outside));
  for (const char16_t* name : {u"lib/a.dll", u"lib\\deeper\\b.dll"}) {
    EXPECT_EQ(u"<none>", extract(name, {1, 2})) << to_8(name);
  }
  EXPECT_EQ("mine", read_all(outside + u"\\target.txt"));
  EXPECT_FALSE(GetFileAttributesW(w(outside + u"\\a.dll")) != INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(GetFileAttributesW(w(outside + u"\\deeper")) != INVALID_FILE_ATTRIBUTES);
  std::error_code ignored;
  remove_unix_link(in_dir(u"lib"));
  fs::remove_all(fs::path(w(outside)), ignored);
}

TEST_F(Extract, RefusesWithoutWritingWhatWouldLeaveTheDirectory) {
  for (const char16_t* name : {u"../escaped.txt", u"a/../../escaped.txt", u"C:escaped.txt"}) {
    EXPECT_EQ(u"<none>", extract(name, {1})) << std::string(name, name + 3);
  }
  EXPECT_FALSE(GetFileAttributesW(w(dir_ + u"\\..\\escaped.txt")) != INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(fs::is_empty(fs::path(w(dir_))));
  // One unit more than the target path holds.
  std::u16string name(TARGET_PATH_UNITS - dir_.size() - 1, u'n');
  EXPECT_EQ(u"<none>", extract(name, {1}));
  EXPECT_TRUE(fs::is_empty(fs::path(w(dir_))));
}

TEST_F(Extract, LastFailureAndLastInstallerStand) {
  ASSERT_TRUE(CreateDirectoryW(w(in_dir(u"denied")), nullptr));
  std::vector<std::vector<uint8_t>> blocks = {
      file_block('J', u"setup1.exe", {1}),
      file_block('F', u"denied", {1}),               // a directory stands there
      file_block('Z', u"not a file", {1}),
      file_block('F', u"setup1.exe/missing", {1}),   // a file where a directory must go
      file_block('J', u"denied", {2}),               // the last installer fails
  };
  std::vector<const uint8_t*> table = table_of(blocks);
  char16_t* installer = const_cast<char16_t*>(u"before");
  std::u16string error = text(extract_files(table.data(), int32_t(table.size()), dir_.c_str(), &installer));
  EXPECT_EQ(0u, error.find(u"22 ")) << std::string(error.begin(), error.end());
  EXPECT_NE(std::u16string::npos, error.find(u"0x00000050: "))
      << "the last failure is the installer's";
  EXPECT_EQ(u"<none>", text(installer));
  EXPECT_FALSE(exists(u"not a file"));

  blocks.pop_back();
  table = table_of(blocks);
  error = text(extract_files(table.data(), int32_t(table.size()), dir_.c_str(), &installer));
  EXPECT_NE(std::u16string::npos, error.find(u"0x000000b7: ")) << "the second F failure stands";
  EXPECT_EQ(in_dir(u"setup1.exe"), text(installer));
}

}  // namespace
