#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/blocks.h"

namespace {

std::u16string temp_file_name(const char16_t* leaf) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::u16string(reinterpret_cast<const char16_t*>(dir)) + leaf;
}

void write_file(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD written = 0;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, NULL);
  CloseHandle(h);
  ASSERT_EQ(bytes.size(), size_t(written));
}

bool delete_file(const std::u16string& path) { return DeleteFileW(reinterpret_cast<LPCWSTR>(path.c_str())) != 0; }

TEST(MapExecutable, MapsTheWholeFileReadOnly) {
  std::u16string path = temp_file_name(u"hull_mapping_test.bin");
  std::vector<uint8_t> bytes(70001);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + 7);
  write_file(path, bytes);

  const uint8_t* base = nullptr;
  ASSERT_EQ(int32_t(bytes.size()), map_executable(path.c_str(), &base));
  ASSERT_NE(nullptr, base);
  EXPECT_EQ(bytes, std::vector<uint8_t>(base, base + bytes.size()));
  // The file stays shared for reading while it is mapped.
  EXPECT_FALSE(delete_file(path));
  EXPECT_EQ(0, unmap_executable());
  EXPECT_EQ(0, unmap_executable());
  EXPECT_TRUE(delete_file(path));
}

TEST(MapExecutable, MissingFileFailsAndReleaseIsStillSafe) {
  EXPECT_EQ(0, unmap_executable());
  const uint8_t* base = nullptr;
  EXPECT_EQ(-1, map_executable(temp_file_name(u"hull_no_such_file.bin").c_str(), &base));
  EXPECT_EQ(0, unmap_executable());

  // An empty file opens but cannot be mapped: the open handle is released.
  std::u16string empty = temp_file_name(u"hull_mapping_empty.bin");
  write_file(empty, {});
  EXPECT_EQ(-1, map_executable(empty.c_str(), &base));
  EXPECT_EQ(0, unmap_executable());
  EXPECT_TRUE(delete_file(empty));
}

// A file of 2 GiB or more is refused before it is mapped, with the system's
// reason, never read with its size cut to 32 bits (a 64-bit stub could map
// it). The files are sparse: only their length is set.
TEST(MapExecutable, FileOf2GiBOrMoreIsRefused) {
  std::u16string path = temp_file_name(u"hull_mapping_large.bin");
  for (int64_t size : {int64_t(INT32_MAX) + 1, (int64_t(1) << 32) + 70001}) {
    SCOPED_TRACE(size);
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER end;
    end.QuadPart = size;
    ASSERT_TRUE(SetFilePointerEx(h, end, NULL, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
    const uint8_t* base = nullptr;
    EXPECT_EQ(-1, map_executable(path.c_str(), &base));
    EXPECT_EQ(DWORD(ERROR_FILE_TOO_LARGE), GetLastError());
    EXPECT_EQ(0, unmap_executable());
    EXPECT_TRUE(delete_file(path));
  }
}

}  // namespace
