#include "scrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/records.h"

namespace {

// The vectors give the format's bytes and the state's low byte for any
// length, start state and split into calls, on every width.
TEST(ScramblerTest, SameBytesAndStateAsTheFormat) {
  std::mt19937 random(21);
  const size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 65, 95, 127, 4095, 4096, 4097, 3 * 4096 + 32, 1 << 20};
  for (int widest : {3, 2, 1}) {
    hullpack::limit_scramble_vectors(widest);
    for (size_t n : lengths) {
      for (uint32_t start : {PAYLOAD_SEED, 0u, uint32_t(random())}) {
        SCOPED_TRACE("widest " + std::to_string(widest) + ", " + std::to_string(n) + " bytes from " + std::to_string(start));
        std::vector<uint8_t> plain(n);
        for (uint8_t& b : plain) b = uint8_t(random());
        if (n > 40) std::fill(plain.begin() + 8, plain.begin() + 40, 0x80);  // the most negative feedback
        std::vector<uint8_t> want = plain;
        uint32_t want_state = start;
        scramble_bytes(want.data(), int32_t(n), &want_state);
        std::vector<uint8_t> got = plain;
        uint8_t state = uint8_t(start);
        // In calls of uneven sizes, as a block's prefix and pieces arrive.
        for (size_t at = 0, piece = 7; at < n; at += piece, piece = piece * 3 + 5)
          hullpack::scramble_fast(got.data() + at, std::min(piece, n - at), &state);
        EXPECT_EQ(got, want);
        EXPECT_EQ(state, uint8_t(want_state));
      }
    }
  }
  hullpack::limit_scramble_vectors(3);
}

}  // namespace
