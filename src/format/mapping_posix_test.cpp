// The mapping of the launcher's own file on Linux.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/memory.h"
#include "base/text.h"
#include "format/blocks.h"

namespace {

// Maps real files from a fresh temporary directory and compares size and bytes with what was
// written. Each test creates files through the fixture, which records their paths; teardown
// releases the mapping, then deletes the files before the directory, since rmdir removes only an
// empty one.
class Mapping : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hull-mapping-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer.
    dir.assign(pattern.begin(), pattern.end());
    dir.push_back(0);
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
  }
  void TearDown() override {
    unmap_executable();
    for (const std::string& f : files) unlink(f.c_str());
    rmdir(dir.data());
  }
  std::u16string file_of(const std::string& name, const std::string& bytes) {
    std::string path = std::string(dir.data()) + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    files.push_back(path);
    char16_t* path16 = utf16_text(path.c_str());
    std::u16string s = path16;
    tracked_free(path16, __LINE__);
    return s;
  }
  std::vector<char> dir;
  std::vector<std::string> files;
};

TEST_F(Mapping, MapsTheWholeFileAndReleasesIt) {
  // With 4096-byte pages this is 17 full pages and 368 bytes, so the last marker lies in a partial
  // page.
  std::string bytes(70000, 'x');
  bytes[0] = 'A';
  bytes[69999] = 'Z';
  std::u16string path = file_of("app-\xC3\xA9", bytes);
  const uint8_t* base = nullptr;
  ASSERT_EQ(map_executable(path.c_str(), &base), 70000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(base), 70000), bytes);
  EXPECT_EQ(unmap_executable(), 0);
  // Released: a second mapping starts afresh.
  ASSERT_EQ(map_executable(path.c_str(), &base), 70000);
  // This mapping stays open until TearDown.
  EXPECT_EQ(base[69999], 'Z');
}

TEST_F(Mapping, AnEmptyFileHasNoBytesAndAMissingOneFails) {
  const uint8_t* base = nullptr;
  std::u16string empty = file_of("empty", "");
  EXPECT_EQ(map_executable(empty.c_str(), &base), 0);
  // An empty file gets no view, but its descriptor stays open until this call; the next
  // map_executable would overwrite it.
  unmap_executable();
  EXPECT_EQ(map_executable(u"/no/such/file", &base), -1);
}

}  // namespace
