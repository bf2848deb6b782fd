#include "format/record_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "format/blocks.h"
#include "format/file_blocks_for_tests.h"
#include "format/records.h"

namespace {

// A block holding the record `name` with `data`, its head as written by
// write_record_head; `length` overrides the header's length.
std::vector<uint8_t> record_block(const std::u16string& name, const std::vector<uint8_t>& data,
                                  int32_t length = -1) {
  const int32_t units = int32_t(name.size());
  std::vector<uint8_t> payload(size_t(record_head_size(units)));
  write_record_head(payload.data(), name.data(), units, int32_t(data.size()));
  payload.insert(payload.end(), data.begin(), data.end());
  return block_of(BLOCK_FILE, payload, length);
}

}  // namespace

// What the writer puts down the reader takes back, field by field, and the
// head alone is enough for read_record against the whole payload.
TEST(RecordHead, WrittenHeadsReadBack) {
  for (const std::u16string& name : {std::u16string(u"a"), std::u16string(u"lib/x/\u00e9\u4e2d.dll"),
                                     std::u16string(RECORD_NAME_UNITS - 1, u'n')}) {
    std::vector<uint8_t> block = record_block(name, {1, 2, 3});
    int32_t units = -1;
    EXPECT_EQ(record_head_length(block.data() + BLOCK_HEADER_SIZE, block_length(block.data()), &units),
              record_head_size(int64_t(name.size())));
    EXPECT_EQ(units, int32_t(name.size()));
    uint8_t* head = record_head(block.data());
    ASSERT_NE(head, nullptr);
    PayloadRecord r;
    ASSERT_TRUE(read_record(head, block_length(block.data()), &r));
    EXPECT_EQ(std::u16string(r.name), name);
    EXPECT_EQ(r.data_length, 3);
    tracked_free(head, __LINE__);
  }
}

// A head that the payload cannot hold is refused before any copy: a payload
// shorter than N, a negative N, and an N whose head runs past the payload.
TEST(RecordHead, RefusesHeadsBeyondThePayload) {
  std::vector<uint8_t> good = record_block(u"abc", {});
  std::vector<uint8_t> negative = record_block(u"abc", {});
  negative[BLOCK_HEADER_SIZE + 3] ^= 0x80;  // the scrambled N's top byte: N turns negative
  const struct {
    const char* what;
    std::vector<uint8_t> block;
    int64_t head;
  } cases[] = {
      {"fits", good, 20},
      {"shorter than N", record_block(u"abc", {}, 3), -1},
      {"head one byte past", record_block(u"abc", {}, 19), -1},
      {"negative N", negative, -1},
  };
  for (const auto& c : cases) {
    int32_t units = 0;
    EXPECT_EQ(record_head_length(c.block.data() + BLOCK_HEADER_SIZE, block_length(c.block.data()), &units), c.head)
        << c.what;
    uint8_t* head = record_head(c.block.data());
    EXPECT_EQ(head != nullptr, c.head >= 0) << c.what;
    tracked_free(head, __LINE__);
  }
}
