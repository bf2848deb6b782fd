#include "format/records.h"

#include "base/platform.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/memory.h"
#include "format/blocks.h"
#include "format/reference_unscramble.h"

namespace {

using namespace std::string_literals;

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

std::u16string take(char16_t* t) {
  if (t == nullptr) return u"<null>";
  std::u16string s(t);
  tracked_free(t, __LINE__);
  return s;
}

TEST(Scrambling, RoundTripsAndStreamsInPieces) {
  std::mt19937 rng(11);
  for (size_t n : {0, 1, 2, 7, 8, 15, 16, 17, 63, 64, 65, 100, 1000, 4096, 10007, 70000}) {
    std::vector<uint8_t> plain = random_bytes(rng, n);
    std::vector<uint8_t> data = plain;
    uint32_t scramble_state = PAYLOAD_SEED;
    scramble_bytes(data.data(), int32_t(n), &scramble_state);

    std::vector<uint8_t> expected = data;
    reference_unscramble(expected, PAYLOAD_SEED);
    ASSERT_EQ(plain, expected) << "the scrambler disagrees with the reference, n " << n;

    std::vector<uint8_t> whole = data;
    uint32_t whole_state = PAYLOAD_SEED;
    unscramble_bytes(whole.data(), int32_t(n), &whole_state);
    ASSERT_EQ(plain, whole) << "n " << n;
    EXPECT_EQ(scramble_state, whole_state) << "n " << n;

    // In random pieces, carrying the state, both directions.
    std::vector<uint8_t> pieces = data;
    std::vector<uint8_t> rescrambled = plain;
    uint32_t unscramble_state = PAYLOAD_SEED;
    uint32_t rescramble_state = PAYLOAD_SEED;
    size_t at = 0;
    while (at < n) {
      size_t piece = std::min(n - at, size_t(rng() % 3000));
      unscramble_bytes(pieces.data() + at, int32_t(piece), &unscramble_state);
      scramble_bytes(rescrambled.data() + at, int32_t(piece), &rescramble_state);
      at += piece;
    }
    ASSERT_EQ(plain, pieces) << "n " << n;
    ASSERT_EQ(data, rescrambled) << "n " << n;
    EXPECT_EQ(whole_state, unscramble_state);
    EXPECT_EQ(whole_state, rescramble_state);
  }
}

// The vector paths unscramble from a window of stored bytes and sum the
// state separately: every length around the vector widths and chunks, any
// incoming state, and streams split anywhere must match the chain.
TEST(Scrambling, EveryVectorPathMatchesTheChain) {
  std::mt19937 rng(23);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1000, 4096 + 13, 3 * 16384 + 77, 100000}) lengths.push_back(n);
  for (int32_t widest : {0, 1, 2}) {
    limit_unscramble_vectors(widest);
    for (size_t n : lengths) {
      std::vector<uint8_t> data = random_bytes(rng, n);
      uint32_t start = n % 2 ? uint32_t(rng()) : PAYLOAD_SEED;
      std::vector<uint8_t> expected = data;
      uint32_t expected_state = reference_unscramble(expected, start);
      uint32_t state = start;
      unscramble_bytes(data.data(), int32_t(n), &state);
      ASSERT_EQ(expected, data) << "vectors " << widest << ", n " << n;
      ASSERT_EQ(expected_state, state) << "vectors " << widest << ", n " << n;
    }
    // Pieces of every size class, so that calls start in the middle of
    // another call's window.
    std::vector<uint8_t> data = random_bytes(rng, 200000);
    std::vector<uint8_t> expected = data;
    uint32_t expected_state = reference_unscramble(expected, PAYLOAD_SEED);
    uint32_t state = PAYLOAD_SEED;
    for (size_t at = 0; at < data.size();) {
      size_t limit = rng() % 4 == 0 ? 20000 : 600;
      size_t piece = std::min(data.size() - at, size_t(rng() % limit));
      unscramble_bytes(data.data() + at, int32_t(piece), &state);
      at += piece;
    }
    ASSERT_EQ(expected, data) << "vectors " << widest;
    EXPECT_EQ(expected_state, state) << "vectors " << widest;
  }
  limit_unscramble_vectors(2);
}

TEST(Scrambling, OnlyTheStartOfAPayloadUnscramblesWithTheSeed) {
  std::string text = "\nkey=value\nother=a longer value with some text in it\n";
  std::vector<uint8_t> data(text.begin(), text.end());
  uint32_t state = PAYLOAD_SEED;
  scramble_bytes(data.data(), int32_t(data.size()), &state);
  EXPECT_NE(std::vector<uint8_t>(text.begin(), text.end()), data);

  const size_t middle = 20;
  std::vector<uint8_t> tail(data.begin() + middle, data.end());
  state = PAYLOAD_SEED;
  unscramble_bytes(tail.data(), int32_t(tail.size()), &state);
  EXPECT_NE(text.substr(middle), std::string(tail.begin(), tail.end()));
}

// A block in memory as the scanner leaves it: header, scrambled payload.
std::vector<uint8_t> scrambled_block(char type, std::vector<uint8_t> payload) {
  uint32_t state = PAYLOAD_SEED;
  scramble_bytes(payload.data(), int32_t(payload.size()), &state);
  std::vector<uint8_t> block(BLOCK_HEADER_SIZE);
  make_block_header(block.data(), type, payload_hash(payload.data(), int32_t(payload.size())),
                    int32_t(payload.size()));
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

int32_t tracked_size(const void* p) { return (static_cast<const TrackedBlock*>(p) - 1)->size; }

TEST(UnscramblePayload, CopiesThePlainPayloadWithOneSpareZero) {
  std::vector<uint8_t> plain = {'\n', 'a', '=', '1', '\n', 0xE9, 0x80, 0x00, 0x7F};
  std::vector<uint8_t> block = scrambled_block('V', plain);
  uint8_t* copy = unscramble_payload(block.data());
  EXPECT_EQ(plain, std::vector<uint8_t>(copy, copy + plain.size()));
  EXPECT_EQ(0, copy[plain.size()]);
  EXPECT_EQ(int32_t(plain.size()) + 1, tracked_size(copy));
  tracked_free(copy, __LINE__);

  std::mt19937 rng(5);
  std::vector<uint8_t> large = random_bytes(rng, 70001);
  std::vector<uint8_t> large_block = scrambled_block('F', large);
  uint8_t* large_copy = unscramble_payload(large_block.data());
  EXPECT_EQ(large, std::vector<uint8_t>(large_copy, large_copy + large.size()));
  EXPECT_EQ(0, large_copy[large.size()]);
  tracked_free(large_copy, __LINE__);

  std::vector<uint8_t> empty = scrambled_block('V', {});
  uint8_t* nothing = unscramble_payload(empty.data());
  EXPECT_EQ(1, tracked_size(nothing));
  EXPECT_EQ(0, nothing[0]);
  tracked_free(nothing, __LINE__);
}

// A record payload: N, the name's units, padding up to 10 + 2N, L, data.
std::vector<uint8_t> record_bytes(int32_t n, const std::u16string& name, int32_t l, size_t data_bytes) {
  std::vector<uint8_t> r;
  auto put32 = [&r](int32_t v) {
    for (int i = 0; i < 4; ++i) r.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  };
  put32(n);
  for (char16_t u : name) {
    r.push_back(uint8_t(u));
    r.push_back(uint8_t(u >> 8));
  }
  if (n >= 0 && n < 100000) r.resize(std::max(r.size(), size_t(10 + 2 * int64_t(n))), 0);
  put32(l);
  for (size_t i = 0; i < data_bytes; ++i) r.push_back(uint8_t(i + 1));
  return r;
}

TEST(ReadRecord, ReadsTheFieldsOfAGoodRecord) {
  std::u16string name = u"lib/app\u00E9.jar";
  std::vector<uint8_t> payload = record_bytes(int32_t(name.size()), name + u'\0', 5, 5);
  PayloadRecord record{};
  ASSERT_TRUE(read_record(payload.data(), int32_t(payload.size()), &record));
  EXPECT_EQ(name, std::u16string(record.name));
  EXPECT_EQ(int32_t(name.size()), record.name_units);
  EXPECT_EQ(5, record.data_length);
  EXPECT_EQ(payload.data() + 14 + 2 * name.size(), record.data);
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5}), std::vector<uint8_t>(record.data, record.data + 5));
}

// The first `n` bytes of a payload.
std::vector<uint8_t> cut(const std::vector<uint8_t>& payload, size_t n) {
  return std::vector<uint8_t>(payload.begin(), payload.begin() + std::ptrdiff_t(n));
}

TEST(ReadRecord, RefusesFieldsOutsideThePayload) {
  std::u16string longest(RECORD_NAME_UNITS - 1, u'x');
  // N 2 puts L at offsets 14 to 17.
  std::vector<uint8_t> two = record_bytes(2, u"ab\0"s, 0, 0);
  std::u16string too_long(RECORD_NAME_UNITS, u'x');
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    bool accepted;
  };
  const Case cases[] = {
      {"name of 359 units", record_bytes(359, longest + u'\0', 0, 0), true},
      {"NUL as the last unit before offset 10 + 2N", record_bytes(1, u"abc", 0, 0), true},
      {"empty name, N 0", record_bytes(0, u"\0"s, 2, 2), true},
      {"negative N", record_bytes(-1, u"a\0"s, 0, 4), false},
      {"negative L", record_bytes(2, u"ab\0"s, -1, 0), false},
      {"data beyond the payload", record_bytes(2, u"ab\0"s, 3, 2), false},
      {"huge N", record_bytes(0x7FFFFFF0, u"a\0"s, 0, 0), false},
      {"huge L", record_bytes(1, u"a\0"s, 0x7FFFFFFF, 3), false},
      // The zero bytes of L sit at 10 + 2N: not part of the name.
      {"name without NUL inside the payload", record_bytes(3, u"abcdef", 0, 0), false},
      {"NUL after offset 10 + 2N", record_bytes(1, u"abcd\0"s, 0, 0), false},
      {"name of 360 units", record_bytes(360, too_long + u'\0', 0, 0), false},
      {"payload shorter than the fixed fields", {1, 0, 0, 0, 0, 0}, false},
      {"L ending the payload", two, true},
      {"payload ending before L", cut(two, 14), false},
      {"payload ending after the first byte of L", cut(two, 15), false},
      {"payload ending one byte inside L", cut(two, 17), false},
  };
  for (const Case& c : cases) {
    // A copy of exactly the payload's bytes, so that a sanitizer sees any
    // read behind it.
    std::vector<uint8_t> exact(c.payload);
    PayloadRecord record{};
    EXPECT_EQ(c.accepted, read_record(exact.data(), int32_t(exact.size()), &record)) << c.what;
  }
}

TEST(SettingsGet, FindsKeysOnlyAfterALineFeed) {
  struct Case {
    const char* text;
    const char* key;
    const char* fallback;
    std::u16string expected;
  };
  const Case cases[] = {
      {"\nA=1\nB=\n", "A", "d", u"1"},
      {"\nA=1\nB=\n", "B", "d", u"d"},
      {"A=1\nB=\n", "A", "d", u"d"},
      {"\nA=1\nC=2", "C", "d", u"d"},
      {"\nAB=1\nB=2\n", "B", "d", u"2"},
      {"\nK=first\nK=second\n", "K", nullptr, u"first"},
      {"\nK=a=b=c\n", "K", nullptr, u"a=b=c"},
      {"\nK=value\r\n", "K", nullptr, u"value\r"},
      // Latin-1 for a Windows launcher, UTF-8 for a Linux one, whose VM
      // reads its options in UTF-8.
      {SETTINGS_IN_UTF8 ? "\nK=caf\xC3\xA9 \xE2\x82\xAC\n" : "\nK=caf\xE9\n", "K", nullptr,
       SETTINGS_IN_UTF8 ? u"caf\u00E9 \u20AC" : u"caf\u00E9"},
      {"\nK=0\n", "K", nullptr, u"0"},
      {"\nK=\n", "K", nullptr, u"<null>"},
      // A key whose value's first line is empty is absent, though the key
      // comes again: the first occurrence decides.
      {"\nK=\nK=second\n", "K", "d", u"d"},
      {"\n\nK=after a blank line\n", "K", nullptr, u"after a blank line"},
      {"\nK=1\n", "k", nullptr, u"<null>"},
      {nullptr, "K", "dflt\xE9", u"dflt\u00E9"},
      {nullptr, "K", nullptr, u"<null>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, take(settings_get(c.text, c.key, c.fallback)))
        << (c.text ? c.text : "(null)") << " key " << c.key;
  }
  // The longest key fits the needle; a longer one is never found.
  std::string key(MAX_SETTINGS_KEY, 'k');
  std::string text = "\n" + key + "=v\n\n" + key + "k=w\n";
  EXPECT_EQ(u"v", take(settings_get(text.c_str(), key.c_str(), "d")));
  EXPECT_EQ(u"d", take(settings_get(text.c_str(), (key + "k").c_str(), "d")));
}

TEST(BuildZList, ListsTheOffsetsOfZBlocksOnly) {
  std::vector<uint8_t> image(4096, 0);
  auto put_type = [&image](size_t at, char type) { image[at + 15] = uint8_t(type); };
  put_type(512, 'V');
  put_type(1024, 'Z');
  put_type(1536, 'z');
  put_type(2048, 'Z');
  const uint8_t* base = image.data();
  const uint8_t* table[] = {base + 512, base + 1024, base + 1536, base + 2048};
  EXPECT_EQ(u"1024,2048,", take(build_z_list(table, 4, base)));
  EXPECT_EQ(u"1024,", take(build_z_list(table, 2, base)));
  EXPECT_EQ(u"", take(build_z_list(table, 1, base)));
  EXPECT_EQ(u"", take(build_z_list(table, 0, base)));
}

}  // namespace
