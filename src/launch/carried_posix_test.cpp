// What a package carries into the user's cache (jars whole, a runtime
// image's files): a record or an entry name it cannot be is refused
// before any file is written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/text.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/file_blocks_for_tests.h"
#include "launch/carried_jars.h"
#include "launch/carried_runtime.h"
#include "support/temp_dir.h"

namespace {

class CarriedRecords : public hull_test::TempDirTest {
 protected:
  CarriedRecords() : TempDirTest("hull-carried") {}
  void SetUp() override {
    TempDirTest::SetUp();
    const char* old = getenv("XDG_CACHE_HOME");
    had = old != nullptr;
    if (old) saved = old;
    setenv("XDG_CACHE_HOME", (work + "/cache").c_str(), 1);
  }
  void TearDown() override {
    if (had) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    TempDirTest::TearDown();
  }
  std::string saved;
  bool had = false;
};

// A block as the scanner leaves it: the header and the plain record.
std::vector<uint8_t> plain_block(char type, const std::u16string& name, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> record = record_of(name, data);
  std::vector<uint8_t> block(BLOCK_HEADER_SIZE);
  make_block_header(block.data(), type, 1, int32_t(record.size()));
  block.insert(block.end(), record.begin(), record.end());
  return block;
}

TEST_F(CarriedRecords, ARecordOrEntryNameItCannotBeIsRefusedBeforeAnyWrite) {
  const std::string entry = "sha256-0123456789abcdef0123456789abcdef";
  const struct {
    const char* what;
    char type;
    std::u16string name;
    std::vector<uint8_t> data;
    std::string settings;
    const char* says;
  } cases[] = {
      {"a jar named ../x.jar", BLOCK_JAR, u"../x.jar", {'P', 'K'}, "\njars.entry=" + entry + "\n",
       "96 The package holds a file named \"../x.jar\""},
      {"an entry name ../x", BLOCK_JAR, u"a.jar", {'P', 'K'}, "\njars.entry=../x\n", "95 "},
      {"an empty entry name", BLOCK_JAR, u"a.jar", {'P', 'K'}, "\njars.entry=\n", "95 "},
      {"a runtime record without its flags byte", BLOCK_RUNTIME, u"lib/a", {}, "\nruntime.entry=" + entry + "\n",
       "95 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The record after a good one, so that a refusal comes after a file
    // that could have been written.
    std::vector<std::vector<uint8_t>> blocks = {
        plain_block(c.type, c.type == BLOCK_JAR ? u"first.jar" : u"release", {1, 'J'}),
        plain_block(c.type, c.name, c.data)};
    std::vector<const uint8_t*> table = table_of(blocks);
    char16_t* run_dir = utf16_text((work + "/run").c_str());
    char16_t* error = nullptr;
    char16_t* dir = c.type == BLOCK_JAR
                        ? provide_jars(table.data(), 2, c.settings.c_str(), run_dir, u"app", &error)
                        : provide_runtime(table.data(), 2, c.settings.c_str(), run_dir, u"app", &error);
    EXPECT_EQ(dir, nullptr) << utf8_text(dir);
    std::string why = error ? utf8_text(error) : "";
    EXPECT_EQ(why.find(c.says), 0u) << why;
    // No file anywhere below the cache directory, nor beside it.
    const std::string files = "find '" + work + "' -path '" + work + "/run' -prune -o ! -type d -print";
    EXPECT_EQ(system(("test -z \"$(" + files + ")\"").c_str()), 0) << "written: " << system(files.c_str());
    tracked_free(dir, __LINE__);
    tracked_free(error, __LINE__);
    tracked_free(run_dir, __LINE__);
    system(("rm -rf '" + work + "/cache' '" + work + "/run'").c_str());
  }
}

}  // namespace
