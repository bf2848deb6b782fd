#include "format/blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The hash exactly as defined, one byte at a time, with the full 64-bit
// multiplier; the fast version must agree with it everywhere.
uint64_t reference_hash_add(uint64_t h, const uint8_t* bytes, int32_t n, int32_t offset) {
  for (int32_t j = 0; j < n; ++j) {
    uint64_t i = uint64_t(offset) + uint64_t(j);
    uint64_t m = uint64_t(0x65434531) << ((7 * i) % 32);
    h ^= m * (i + bytes[j]);
  }
  return h;
}

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

TEST(PayloadHash, WorkedExampleGivesTheDocumentedHeader) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  uint64_t hash = payload_hash(abc, 3);
  EXPECT_EQ(0x0009EF504C888E11u, hash);
  EXPECT_EQ(0x18F3F775035422F1u, inverse_mod_2_64(hash));

  const uint8_t expected[BLOCK_HEADER_SIZE] = {0x4A, 0x4B, 0x4D, 0x4E, 0x50, 0x51, 0x53, 0x54, 0x56, 0x57, 0x59,
                                               0x5A, 0x5C, 0x5D, 0x5F, 0x5A, 0xF1, 0x22, 0x54, 0x03, 0x75, 0xF7,
                                               0xF3, 0x18, 0x03, 0x00, 0x00, 0x00, 0xD9, 0x5F, 0x96, 0x1F};
  uint8_t header[BLOCK_HEADER_SIZE];
  make_block_header(header, 'Z', hash, 3);
  EXPECT_EQ(0, memcmp(expected, header, sizeof(header)));
  EXPECT_TRUE(header_valid(header));
  EXPECT_EQ('Z', block_type(header));
  EXPECT_EQ(3, block_length(header));
}

// The header check covers the signature, the type, the payload check and
// the length: a change to any one of these bytes makes the header invalid.
TEST(HeaderValid, EveryByteBeforeTheCheckCounts) {
  uint8_t good[BLOCK_HEADER_SIZE];
  make_block_header(good, 'F', 0x123456789, 77);
  ASSERT_TRUE(header_valid(good));
  for (int32_t at = 0; at < 28; ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      uint8_t header[BLOCK_HEADER_SIZE];
      memcpy(header, good, sizeof(header));
      header[at] ^= flip;
      EXPECT_FALSE(header_valid(header)) << "byte " << at << " ^ " << int(flip);
    }
  }
  for (char type : {'V', 'J', 'Z', 'B', 'b', 'G', '\0'}) {
    uint8_t header[BLOCK_HEADER_SIZE];
    memcpy(header, good, sizeof(header));
    header[15] = uint8_t(type);
    EXPECT_FALSE(header_valid(header)) << "type " << int(type);
  }
}

TEST(PayloadHash, EmptyPayloadHashesToOne) {
  const uint8_t none[1] = {0xAB};
  EXPECT_EQ(1u, payload_hash(none, 0));
  EXPECT_EQ(1u, payload_hash(none, -7));
  EXPECT_EQ(1u, inverse_mod_2_64(payload_hash(none, 0)));
}

// A single byte at payload offset i contributes (0x65434531 << s) * (i + b),
// so the shifts can be read off one offset at a time.
TEST(PayloadHash, ShiftsRunInStepsOfSevenModulo32) {
  const int shifts[] = {0, 7, 14, 21, 28, 3, 10, 17, 24, 31, 6};
  const uint8_t one = 1;
  for (int i = 0; i < int(sizeof(shifts) / sizeof(shifts[0])); ++i) {
    uint64_t m = uint64_t(0x65434531) << shifts[i];
    EXPECT_EQ(m * uint64_t(i + 1), payload_hash_add(0, &one, 1, i)) << "offset " << i;
  }
  // The same shifts recur every 32 bytes.
  EXPECT_EQ((uint64_t(0x65434531) << 7) * uint64_t(33 + 1), payload_hash_add(0, &one, 1, 33));
}

TEST(PayloadHash, FastAndPiecewiseAgreeWithTheReference) {
  for (int32_t widest = 0; widest <= WIDEST_HASH_VECTORS; ++widest) {
    limit_hash_vectors(widest);
    std::mt19937 rng(7);
    std::vector<uint8_t> data = random_bytes(rng, 5000);
    for (int32_t n = 0; n < 300; ++n) {
      for (int32_t offset : {0, 1, 5, 31, 32, 33, 100000, 0x7FFFF000}) {
        ASSERT_EQ(reference_hash_add(0, data.data(), n, offset), payload_hash_add(0, data.data(), n, offset))
            << "vectors " << widest << " n " << n << " offset " << offset;
      }
      ASSERT_EQ(reference_hash_add(0, data.data(), n, 0) | 1, payload_hash(data.data(), n)) << "vectors " << widest;
    }
    // Hashing in arbitrary pieces gives the hash of the whole.
    for (int round = 0; round < 50; ++round) {
      int32_t n = int32_t(rng() % data.size());
      uint64_t h = 0;
      int32_t at = 0;
      while (at < n) {
        int32_t piece = std::min<int32_t>(n - at, int32_t(rng() % 200));
        h = payload_hash_add(h, data.data() + at, piece, at);
        at += piece;
      }
      ASSERT_EQ(reference_hash_add(0, data.data(), n, 0) | 1, h | 1) << "vectors " << widest << " n " << n;
    }
  }
  limit_hash_vectors(WIDEST_HASH_VECTORS);
}

TEST(PayloadHash, InverseOfAnyOddValue) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 1000; ++i) {
    uint64_t odd = rng() | 1;
    ASSERT_EQ(1u, odd * inverse_mod_2_64(odd));
  }
  EXPECT_EQ(1u, inverse_mod_2_64(1));
  EXPECT_EQ(~uint64_t(0), inverse_mod_2_64(~uint64_t(0)));
}

// A packaged image in memory: stub bytes, then blocks behind 0xFF filler.
struct Image {
  std::vector<uint8_t> bytes;

  void pad_to_boundary() {
    while (bytes.size() % BLOCK_ALIGNMENT != 0) bytes.push_back(0xFF);
  }
  // Appends a block and returns its header's offset.
  int32_t block(char type, const std::vector<uint8_t>& payload) {
    pad_to_boundary();
    int32_t at = int32_t(bytes.size());
    bytes.resize(bytes.size() + BLOCK_HEADER_SIZE);
    make_block_header(&bytes[at], type, payload_hash(payload.data(), int32_t(payload.size())),
                      int32_t(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return at;
  }
  // A header that passes the header test but claims `length` payload bytes.
  int32_t lone_header(int32_t length) {
    pad_to_boundary();
    int32_t at = int32_t(bytes.size());
    bytes.resize(bytes.size() + BLOCK_HEADER_SIZE);
    make_block_header(&bytes[at], 'F', 1, length);
    return at;
  }
};

// Walks the chain as the block stage does: every result up to and
// including the 0 or the negative one that ends it. Images start with stub
// bytes, so 0 always means "no further block".
std::vector<int32_t> walk(const std::vector<uint8_t>& image) {
  std::vector<int32_t> results;
  int32_t size = int32_t(image.size());
  int32_t r = scan_blocks(image.data(), 0, size);
  while (r > 0) {
    results.push_back(r);
    r = scan_blocks(image.data(), r + BLOCK_HEADER_SIZE + block_length(image.data() + r), size);
  }
  results.push_back(r);
  return results;
}

std::vector<uint8_t> stub_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

TEST(ScanBlocks, FindsTheChainAndStopsWhereItMust) {
  struct Case {
    const char* what;
    std::vector<int32_t> (*build)(Image& image);  // returns the expected walk
  };
  const Case cases[] = {
      {"no blocks at all",
       [](Image& image) {
         image.bytes = stub_bytes(4000);
         return std::vector<int32_t>{0};
       }},
      {"filler of 0 and of 15 bytes",
       [](Image& image) {
         image.bytes = stub_bytes(100);
         int32_t a = image.block('V', std::vector<uint8_t>(16, 'v'));  // next header follows at once
         int32_t b = image.block('F', std::vector<uint8_t>(1, 'f'));   // 15 filler bytes follow
         int32_t c = image.block('Z', std::vector<uint8_t>(5, 'z'));
         return std::vector<int32_t>{a, b, c, 0};
       }},
      {"empty payload inside the chain",
       [](Image& image) {
         image.bytes = stub_bytes(64);
         int32_t a = image.block('B', {});
         int32_t b = image.block('b', {1});
         return std::vector<int32_t>{a, b, 0};
       }},
      {"signature with a bad header check, a real block 16 bytes later",
       [](Image& image) {
         image.bytes = stub_bytes(96);
         for (int32_t i = 0; i < SIGNATURE_SIZE; ++i) image.bytes.push_back(signature_byte(i));
         image.bytes.push_back('F');
         // The real header overwrites the fake one's checksum fields.
         int32_t b = image.block('F', {1, 2, 3});
         return std::vector<int32_t>{b, 0};
       }},
      {"header whose type byte alone was changed is skipped",
       [](Image& image) {
         image.bytes = stub_bytes(64);
         int32_t changed = image.block('V', {1});
         image.bytes[size_t(changed) + 15] = 'F';
         int32_t b = image.block('Z', {2});
         return std::vector<int32_t>{b, 0};
       }},
      {"header with a wrong header check is skipped",
       [](Image& image) {
         image.bytes = stub_bytes(64);
         int32_t fake = image.lone_header(0);
         image.bytes[size_t(fake) + 28] ^= 0x40;
         int32_t b = image.block('V', {1});
         return std::vector<int32_t>{b, 0};
       }},
      {"header whose payload would run past the end",
       [](Image& image) {
         image.bytes = stub_bytes(48);
         int32_t a = image.block('V', {9, 9});
         image.lone_header(100);
         image.bytes.resize(image.bytes.size() + 99, 0xEE);
         return std::vector<int32_t>{a, 0};
       }},
      {"negative length is skipped and the scan goes on",
       [](Image& image) {
         image.bytes = stub_bytes(32);
         image.lone_header(-1);
         image.lone_header(INT32_MIN);
         int32_t c = image.block('V', {4});
         return std::vector<int32_t>{c, 0};
       }},
      {"flipped payload byte stops the scan although later blocks are intact",
       [](Image& image) {
         image.bytes = stub_bytes(80);
         int32_t a = image.block('V', {1, 2, 3, 4});
         int32_t b = image.block('F', std::vector<uint8_t>(40, 7));
         image.block('Z', {5});
         image.bytes[size_t(b) + BLOCK_HEADER_SIZE + 17] ^= 0x01;
         return std::vector<int32_t>{a, -DAMAGED_BLOCK};
       }},
      {"empty block last is not examined",
       [](Image& image) {
         image.bytes = stub_bytes(16);
         int32_t a = image.block('V', {1});
         image.block('Z', {});
         return std::vector<int32_t>{a, 0};
       }},
  };
  for (const Case& c : cases) {
    Image image;
    std::vector<int32_t> expected = c.build(image);
    EXPECT_EQ(expected, walk(image.bytes)) << c.what;
  }
}

TEST(ScanBlocks, StartIsRoundedDownAndOnlyPositionsWithAPayloadByteAreExamined) {
  Image image;
  image.bytes = stub_bytes(32);
  int32_t a = image.block('V', {1});
  int32_t size = int32_t(image.bytes.size());
  EXPECT_EQ(a, scan_blocks(image.bytes.data(), a + 15, size));
  EXPECT_EQ(0, scan_blocks(image.bytes.data(), a + 16, size));
  // Cut the payload byte off: the header is then the file's last 32 bytes.
  EXPECT_EQ(0, scan_blocks(image.bytes.data(), 0, size - 1));
}

}  // namespace
