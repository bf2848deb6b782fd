#include "launch/stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/platform.h"
#include "environment/file_blocks_for_tests.h"
#include "format/target_path.h"
#include "format/blocks.h"
#include "format/build_constants.h"

TEST(ModulePath, SplitsAtTheLastSeparatorPastTheFirstUnit) {
  const struct {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* name;
  } cases[] = {
      {u"C:\\Program Files\\Demo\\App.exe", u"C:\\Program Files\\Demo", u"App.exe"},
      {u"App.exe", u".", u"built-in.exe"},        // no separator at all
      {u"\\App.exe", u".", u"built-in.exe"},      // the only separator at index 0
      {u"C:\\a\\", u"C:\\a", u""},                // a trailing separator leaves an empty name
      {u"\\\\host\\share\\x.exe", u"\\\\host\\share", u"x.exe"},
  };
  // Written with '\\'; each system splits at its own separator.
  auto native = [](std::u16string path) {
    for (char16_t& u : path)
      if (u == u'\\') u = PATH_SEPARATOR;
    return path;
  };
  for (const auto& c : cases) {
    char16_t* dir = const_cast<char16_t*>(FALLBACK_CURRENT_DIR);
    char16_t* name = const_cast<char16_t*>(u"built-in.exe");
    std::u16string path = native(c.path);
    split_module_path(path.c_str(), &dir, &name);
    EXPECT_EQ(std::u16string(dir), native(c.dir));
    EXPECT_EQ(std::u16string(name), c.name);
  }
}

namespace {

// Stub bytes, then `blocks` blocks of one payload byte each; the headers'
// offsets go to `headers`.
std::vector<uint8_t> image_of(int32_t blocks, std::vector<int32_t>* headers) {
  std::vector<uint8_t> image(100, 0x5A);
  for (int32_t i = 0; i < blocks; ++i) {
    while (image.size() % BLOCK_ALIGNMENT != 0) image.push_back(0xFF);
    headers->push_back(int32_t(image.size()));
    uint8_t payload = uint8_t(i);
    image.resize(image.size() + BLOCK_HEADER_SIZE);
    make_block_header(&image[image.size() - BLOCK_HEADER_SIZE], 'F', payload_hash(&payload, 1), 1);
    image.push_back(payload);
  }
  return image;
}

}  // namespace

// The table holds exactly the expected count: blocks beyond it are counted
// for the message but never stored.
// The count's range ends exactly at its limits: 1 and 100000 get a zeroed
// table of that many slots, 0, a negative count and 100001 the message.
TEST(MakeBlockTable, TakesCountsFromOneToTheLimitInclusive) {
  int32_t saved_count = build_constants.expected_block_count;
  const struct {
    int32_t count;
    const char16_t* message;
  } cases[] = {
      {1, nullptr},
      {MAX_BLOCK_COUNT, nullptr},
      {MAX_BLOCK_COUNT + 1, u"94 The package is badly assembled: its block count 100001 is out of range."},
      {0, u"94 The package is badly assembled: its block count 0 is out of range."},
      {-1, u"94 The package is badly assembled: its block count -1 is out of range."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    build_constants.expected_block_count = c.count;
    const uint8_t** table = nullptr;
    char16_t* message = make_block_table(&table);
    if (c.message == nullptr) {
      EXPECT_EQ(message, nullptr);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table[0], nullptr);
      EXPECT_EQ(table[c.count - 1], nullptr) << "the last slot is there and empty";
    } else {
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(std::u16string(message), c.message);
      EXPECT_EQ(table, nullptr);
    }
    tracked_free(message, __LINE__);
    tracked_free(table, __LINE__);
  }
  build_constants.expected_block_count = saved_count;
}

TEST(CollectBlocks, StoresAtMostTheExpectedCountAndCountsEveryBlock) {
  const struct {
    int32_t expected;
    int32_t blocks;
    const char16_t* message;
  } cases[] = {
      {2, 2, nullptr},
      {2, 3, u"92 The package should hold 2 data blocks, but App.exe holds 3."},
      {1, 5, u"92 The package should hold 1 data blocks, but App.exe holds 5."},
      {3, 1, u"92 The package should hold 3 data blocks, but App.exe holds 1."},
  };
  int32_t saved_count = build_constants.expected_block_count;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expected << " expected, " << c.blocks << " there");
    build_constants.expected_block_count = c.expected;
    std::vector<int32_t> headers;
    std::vector<uint8_t> image = image_of(c.blocks, &headers);
    const uint8_t** table = nullptr;
    ASSERT_EQ(make_block_table(&table), nullptr);
    int32_t found = -1;
    char16_t* message = collect_blocks(image.data(), int32_t(image.size()), table, &found, u"App.exe");
    EXPECT_EQ(found, c.blocks);
    if (c.message == nullptr) {
      EXPECT_EQ(message, nullptr);
    } else {
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(std::u16string(message), c.message);
    }
    for (int32_t i = 0; i < c.expected; ++i) {
      const uint8_t* expected = i < c.blocks ? image.data() + headers[size_t(i)] : nullptr;
      EXPECT_EQ(table[i], expected) << "slot " << i;
    }
    tracked_free(message, __LINE__);
    tracked_free(table, __LINE__);
  }
  build_constants.expected_block_count = saved_count;
}

// The record check refuses, before anything is written, every F and J
// record that is damaged, would land outside the ResourceDir or does not
// fit the target path, and every B and b record that is damaged (the VM
// gets their names, the disk does not); other block types are not its
// business.
TEST(CheckFileRecords, RefusesWhatMustNotBeWritten) {
  const char16_t* dir = u"C:\\Users\\u\\AppData\\Local\\HullRuns\\r1-2";
  std::vector<uint8_t> bad_n = record_of(u"a", {1});
  bad_n[3] = 0x80;  // N negative
  std::vector<uint8_t> bad_l = record_of(u"a", {1, 2});
  bad_l.pop_back();  // L beyond the payload
  std::u16string longest(TARGET_PATH_UNITS - 2 - std::u16string(dir).size(), u'n');
  const struct {
    const char* what;
    char type;
    std::vector<uint8_t> payload;
    const char16_t* message;
  } cases[] = {
      {"good", 'F', record_of(u"lib/x/a.dll", {1, 2}), nullptr},
      {"good installer", 'J', record_of(u"setup.exe", {}), nullptr},
      {"longest name", 'F', record_of(longest, {}), nullptr},
      {"no record in a class block", 'B', {1, 2, 3}, u"95 A data record inside App.exe is damaged."},
      {"resource L beyond", 'b', bad_l, u"95 A data record inside App.exe is damaged."},
      {"class name that is no file name", 'B', record_of(u"../x.class", {1}), nullptr},
      {"no record in a Z block", 'Z', {1, 2, 3}, nullptr},
      {"shorter than a record", 'F', {1, 2, 3}, u"95 A data record inside App.exe is damaged."},
      {"negative N", 'J', bad_n, u"95 A data record inside App.exe is damaged."},
      {"L beyond", 'F', bad_l, u"95 A data record inside App.exe is damaged."},
      {"step up", 'F', record_of(u"a/../../evil.dll", {1}),
       u"96 The package holds a file named \"a/../../evil.dll\" that would be written outside its directory."},
      {"absolute", 'J', record_of(u"\\evil.exe", {1}),
       u"96 The package holds a file named \"\\evil.exe\" that would be written outside its directory."},
      {"drive", 'F', record_of(u"D:evil", {1}),
       u"96 The package holds a file named \"D:evil\" that would be written outside its directory."},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<uint8_t>> blocks = {file_block('F', u"first.txt", {7}),
                                                block_of(c.type, c.payload)};
    std::vector<const uint8_t*> table = table_of(blocks);
    char16_t* message = check_file_records(table.data(), 2, u"App.exe", dir);
    EXPECT_EQ(std::u16string(c.message ? c.message : u"<none>"),
              std::u16string(message ? message : u"<none>"))
        << c.what;
  }
  std::u16string too_long = longest + u"n";
  std::vector<std::vector<uint8_t>> blocks = {file_block('F', too_long, {})};
  char16_t* message = check_file_records(table_of(blocks).data(), 1, u"App.exe", dir);
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(0, std::u16string(message).find(u"23 The file " + too_long + u" cannot be written"));
}

// Only the leading 14 + 2N bytes are read: a block that claims 256 MiB of
// data behind a head that alone is in memory passes, where a check that
// unscrambled the whole payload would copy far past the head.
TEST(CheckFileRecords, ReadsOnlyTheRecordsLeadingBytes) {
  const int32_t claimed = 256 << 20;
  std::vector<uint8_t> head = record_of(u"big.bin", {});
  head[10 + 2 * 7 + 3] = uint8_t(claimed >> 24);
  std::vector<std::vector<uint8_t>> blocks = {
      block_of('F', head, int32_t(head.size()) + claimed)};
  EXPECT_EQ(nullptr, check_file_records(table_of(blocks).data(), 1, u"App.exe", u"C:\\r"));
}
