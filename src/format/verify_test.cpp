#include "format/verify.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/blocks.h"

namespace {

// A stub of random bytes, then blocks of the given payload lengths behind
// their filler, the last ending the image.
struct Image {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> headers;
  std::vector<int32_t> payload_starts;  // in the payloads laid end to end
};

Image image_of(const std::vector<int32_t>& lengths, uint32_t seed) {
  std::mt19937 rng(seed);
  Image image;
  image.bytes.resize(1000 + size_t(rng() % 16));
  for (auto& b : image.bytes) b = uint8_t(rng());
  int32_t end_to_end = 0;
  for (int32_t n : lengths) {
    while (image.bytes.size() % BLOCK_ALIGNMENT != 0) image.bytes.push_back(0xFF);
    int32_t at = int32_t(image.bytes.size());
    image.bytes.resize(image.bytes.size() + BLOCK_HEADER_SIZE + size_t(n));
    for (int32_t i = 0; i < n; ++i) image.bytes[size_t(at + BLOCK_HEADER_SIZE + i)] = uint8_t(rng());
    uint8_t* header = &image.bytes[size_t(at)];
    make_block_header(header, 'F', payload_hash(header + BLOCK_HEADER_SIZE, n), n);
    image.headers.push_back(at);
    image.payload_starts.push_back(end_to_end);
    end_to_end += n;
  }
  return image;
}

// The outcome of the scan from one block to the next, on one thread.
int32_t scan_in_turn(const std::vector<uint8_t>& bytes, int32_t* found) {
  *found = 0;
  int32_t size = int32_t(bytes.size());
  for (int32_t pos = scan_blocks(bytes.data(), 0, size); pos != 0;) {
    if (pos < 0) return pos;
    ++*found;
    pos = scan_blocks(bytes.data(), pos + BLOCK_HEADER_SIZE + block_length(bytes.data() + pos), size);
  }
  return 0;
}

// The byte at `at` of the payloads laid end to end, in the image.
size_t image_offset(const Image& image, int32_t at) {
  size_t b = 0;
  while (b + 1 < image.headers.size() && image.payload_starts[b + 1] <= at) ++b;
  return size_t(image.headers[b] + BLOCK_HEADER_SIZE + at - image.payload_starts[b]);
}

struct Split {
  const char* what;
  std::vector<int32_t> lengths;
  int32_t threads;
  int32_t share_bytes;
};

// Shares that begin and end inside payloads, on block boundaries, around
// empty payloads, more threads than payload bytes, and the thresholds: a
// share just under and just over the minimum.
const Split splits[] = {
    {"one payload in four", {40000}, 4, 1},
    {"one payload, odd cuts", {39999}, 3, 1},
    {"cuts on block boundaries", {1000, 1000, 1000, 1000}, 4, 1},
    {"shares inside and across blocks", {1, 33, 7000, 5, 12345, 64, 2}, 4, 1},
    {"empty payloads around", {0, 5000, 0, 0, 3000, 1}, 3, 1},
    {"more threads than bytes", {1, 2, 3}, 8, 1},
    {"just too small for two", {8191}, 4, 4096},
    {"just large enough for two", {8192}, 4, 4096},
    {"the default minimum", {3000, 5000}, 0, 0},
    {"one thread", {3000, 5000}, 1, 1},
};

class CollectChain : public testing::Test {
 protected:
  void TearDown() override { limit_verify_threads(0, 0); }
};

// Every split finds what the scan finds: the headers in file order and
// their count, and 0.
TEST_F(CollectChain, EverySplitFindsTheChainTheScanFinds) {
  for (const Split& s : splits) {
    SCOPED_TRACE(s.what);
    limit_verify_threads(s.threads, s.share_bytes);
    Image image = image_of(s.lengths, 7);
    std::vector<const uint8_t*> table(s.lengths.size() + 1);
    int32_t found = -1;
    ASSERT_EQ(0, collect_chain(image.bytes.data(), int32_t(image.bytes.size()), table.data(),
                               int32_t(table.size()), &found));
    ASSERT_EQ(int32_t(s.lengths.size()), found);
    for (size_t b = 0; b < s.lengths.size(); ++b) EXPECT_EQ(image.bytes.data() + image.headers[b], table[b]);
  }
}

// A changed payload byte at each share's first and last byte, in its
// middle, and next to every block boundary, refused as the scan refuses
// it; so are two damaged blocks in different shares.
TEST_F(CollectChain, DamageInAnyShareIsRefusedAsTheScanRefusesIt) {
  for (const Split& s : splits) {
    SCOPED_TRACE(s.what);
    limit_verify_threads(s.threads, s.share_bytes);
    Image good = image_of(s.lengths, 11);
    int32_t total = good.payload_starts.back() + s.lengths.back();
    if (total == 0) continue;
    std::vector<int32_t> spots = {0, total - 1, total / 2};
    for (int32_t t = 1; t < 8; ++t) {
      for (int32_t d : {-1, 0, 1}) spots.push_back(int32_t(int64_t(total) * t / 8) + d);
    }
    for (int32_t start : good.payload_starts) spots.push_back(start);
    for (int32_t spot : spots) {
      if (spot < 0 || spot >= total) continue;
      for (int32_t second : {-1, total - 1 - spot / 3}) {
        SCOPED_TRACE(testing::Message() << "damaged at " << spot << " and " << second);
        Image image = good;
        image.bytes[image_offset(image, spot)] ^= 0x40;
        if (second >= 0) image.bytes[image_offset(image, second)] ^= 0x01;
        int32_t expected_found = 0;
        int32_t expected = scan_in_turn(image.bytes, &expected_found);
        std::vector<const uint8_t*> table(s.lengths.size());
        int32_t found = 0;
        EXPECT_EQ(expected, collect_chain(image.bytes.data(), int32_t(image.bytes.size()), table.data(),
                                          int32_t(table.size()), &found));
        EXPECT_EQ(-DAMAGED_BLOCK, expected);
      }
    }
  }
}

// More blocks than the table holds: the count of them all, or the damage
// of one beyond the table.
TEST_F(CollectChain, BeyondTheTableCountsOnAndStillFindsDamage) {
  limit_verify_threads(4, 1);
  Image image = image_of({100, 200, 300, 400, 500}, 3);
  std::vector<const uint8_t*> table(2);
  int32_t found = 0;
  EXPECT_EQ(0, collect_chain(image.bytes.data(), int32_t(image.bytes.size()), table.data(), 2, &found));
  EXPECT_EQ(5, found);
  EXPECT_EQ(image.bytes.data() + image.headers[1], table[1]);
  image.bytes[image_offset(image, 1200)] ^= 1;
  EXPECT_EQ(-DAMAGED_BLOCK, collect_chain(image.bytes.data(), int32_t(image.bytes.size()), table.data(), 2, &found));
}

TEST(ProcessorCount, IsAtLeastOne) { EXPECT_GE(processor_count(), 1); }

}  // namespace
