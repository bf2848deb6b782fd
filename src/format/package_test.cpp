/*
 * Tests the block table's size limits and the collecting of blocks from images built in memory.
 * The functions under test take the expected count from the global build_constants, so both tests
 * overwrite it for each case and put the saved value back at the end. image_of supplies the blocks
 * and their offsets, against which the filled table is compared.
 */
#include "format/package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/build_constants.h"

namespace {

// Stub bytes, then `blocks` blocks of one payload byte each; the headers'
// offsets go to `headers`.
std::vector<uint8_t> image_of(int32_t blocks, std::vector<int32_t>* headers) {
  std::vector<uint8_t> image(100, 0x5A);
  for (int32_t i = 0; i < blocks; ++i) {
    while (image.size() % BLOCK_ALIGNMENT != 0) image.push_back(0xFF);
    // Offsets rather than pointers, since the later push_back and resize calls may move the
    // image's bytes.
    headers->push_back(int32_t(image.size()));
    uint8_t payload = uint8_t(i);
    image.resize(image.size() + BLOCK_HEADER_SIZE);
    // The resize above made room for the header at the very end, so it is written there before its
    // payload byte follows.
    make_block_header(&image[image.size() - BLOCK_HEADER_SIZE], BLOCK_FILE, payload_hash(&payload, 1), 1);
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
    // Null beforehand, so that the refused counts can show the table pointer was left alone.
    const uint8_t** table = nullptr;
    char16_t* message = make_block_table(&table);
    if (c.message == nullptr) {
      EXPECT_EQ(message, nullptr);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table[0], nullptr);
      // For 100000 this is slot 99999; for a count of 1 it is slot 0 again.
      EXPECT_EQ(table[c.count - 1], nullptr) << "the last slot is there and empty";
    } else {
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(std::u16string(message), c.message);
      EXPECT_EQ(table, nullptr);
    }
    // One of the two pointers is null in each case, so tracked_free has to accept null.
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
    // No block count is -1, so the check below shows that found is set even when a message comes
    // back.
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
      // With 3 expected and 1 there, slots 1 and 2 stay null; with 1 expected and 5 there, only
      // slot 0 exists to compare.
      const uint8_t* expected = i < c.blocks ? image.data() + headers[size_t(i)] : nullptr;
      EXPECT_EQ(table[i], expected) << "slot " << i;
    }
    tracked_free(message, __LINE__);
    tracked_free(table, __LINE__);
  }
  build_constants.expected_block_count = saved_count;
}

