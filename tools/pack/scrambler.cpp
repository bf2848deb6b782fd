#include "scrambler.h"

#include <cstring>

#include "format/records.h"

namespace hullpack {

namespace {

// Only the generator's low byte reaches the output, and it steps on its
// own (products and sums never carry into lower bits): L = 13 L + C + p,
// modulo 256, for each plain byte p, and the key is L - p. With the plain
// bytes known that is a linear recurrence, and L at j is the sum of the
// last 32 terms 13^t (C + p), t = 0..31, plus 13^32 = 129 times L at j - 32.
// The window sums come from doubling passes over a block in the cache, and
// then 32 neighbouring bytes step at once, each from its own byte 32 back.
constexpr size_t W = 32;
constexpr size_t BLOCK = 4096;
typedef uint8_t U8s __attribute__((vector_size(W)));
typedef int8_t I8s __attribute__((vector_size(W)));
// Feedback lanes, 8 to a register; byte 4i + k of a vector goes to lane i
// of register k, sign-extended by shifts.
typedef int32_t I32x8 __attribute__((vector_size(W)));
typedef uint32_t U32x8 __attribute__((vector_size(W)));

constexpr uint8_t LOW_M = uint8_t(PAYLOAD_M);
constexpr uint8_t LOW_C = uint8_t(PAYLOAD_C);

using Jump = PayloadJump;
Jump jump(uint64_t n) { return payload_jump(n); }

struct Powers {
  U8s first;              // 13^(j+1): the low byte before a block, in its j-th byte
  uint8_t window;         // 13^32
  uint32_t lane_step;     // M^32
  uint32_t lane_weight[W];  // M^(31-j)
};

Powers make_powers() {
  Powers p{};
  uint8_t low = 1;
  for (size_t j = 0; j < W; ++j) p.first[j] = low = uint8_t(low * LOW_M);
  p.window = low;
  p.lane_step = jump(W).mul;
  uint32_t weight = 1;
  for (size_t j = W; j-- > 0;) {
    p.lane_weight[j] = weight;
    weight *= PAYLOAD_M;
  }
  return p;
}

const Powers POWERS = make_powers();

// What the plain bytes feed back into the full state over n bytes (a
// multiple of W): the sum of each, as signed, times M^(n-1-i), by Horner's
// rule in W lanes. Also lays C + p out behind W zero bytes in `sums`.
inline __attribute__((always_inline)) uint32_t feedback(const uint8_t* p, size_t n, uint8_t* sums) {
  U32x8 lanes0 = {}, lanes1 = {}, lanes2 = {}, lanes3 = {};
  const uint32_t step = POWERS.lane_step;
  std::memset(sums, 0, W);
  for (size_t at = 0; at < n; at += W) {
    U32x8 x;
    std::memcpy(&x, p + at, W);
    lanes0 = lanes0 * step + (U32x8)((I32x8)(x << 24) >> 24);
    lanes1 = lanes1 * step + (U32x8)((I32x8)(x << 16) >> 24);
    lanes2 = lanes2 * step + (U32x8)((I32x8)(x << 8) >> 24);
    lanes3 = lanes3 * step + (U32x8)((I32x8)x >> 24);
    U8s d = (U8s)x + LOW_C;
    std::memcpy(sums + W + at, &d, W);
  }
  const U32x8 lanes[4] = {lanes0, lanes1, lanes2, lanes3};
  uint32_t sum = 0;
  for (size_t j = 0; j < W; ++j) sum += lanes[j % 4][j / 4] * POWERS.lane_weight[j];
  return sum;
}

// n bytes, a multiple of W and at most BLOCK, in place.
inline __attribute__((always_inline)) void scramble_block(uint8_t* p, size_t n, uint32_t* state) {
  alignas(W) uint8_t sums[W + BLOCK];
  const uint32_t fed = feedback(p, n, sums);
  // Window sums by doubling: from the top down, so that each vector still
  // reads the pass before it below itself (zeros before the block).
  uint8_t mul = LOW_M;
  for (size_t s = 1; s < W; s *= 2, mul = uint8_t(mul * mul)) {
    for (size_t at = n; at > 0;) {
      at -= W;
      U8s x, below;
      std::memcpy(&x, sums + W + at, W);
      std::memcpy(&below, sums + W + at - s, W);
      x += below * mul;
      std::memcpy(sums + W + at, &x, W);
    }
  }
  U8s carried = POWERS.first * uint8_t(*state);
  for (size_t at = 0; at < n; at += W) {
    U8s low, plain;
    std::memcpy(&low, sums + W + at, W);
    std::memcpy(&plain, p + at, W);
    low += carried;
    U8s out = plain ^ (low - plain);
    std::memcpy(p + at, &out, W);
    carried = low * POWERS.window;
  }
  const Jump j = jump(n);
  *state = *state * j.mul + j.add + fed;
}

inline __attribute__((always_inline)) void scramble_blocks(uint8_t* p, size_t n, uint32_t* state) {
  for (size_t at = 0; at < n; at += BLOCK) scramble_block(p + at, n - at < BLOCK ? n - at : BLOCK, state);
}

__attribute__((target("avx2"))) void scramble_avx2(uint8_t* p, size_t n, uint32_t* state) {
  scramble_blocks(p, n, state);
}

void scramble_sse2(uint8_t* p, size_t n, uint32_t* state) { scramble_blocks(p, n, state); }

bool wide_allowed = true;

}  // namespace

void scramble_fast(uint8_t* bytes, size_t n, uint32_t* state) {
  const size_t vectors = n / W * W;
  if (vectors > 0) {
    __builtin_cpu_init();
    if (wide_allowed && __builtin_cpu_supports("avx2")) scramble_avx2(bytes, vectors, state);
    else scramble_sse2(bytes, vectors, state);
  }
  scramble_bytes(bytes + vectors, static_cast<int32_t>(n - vectors), state);
}

void allow_wide_scramble(bool wide) { wide_allowed = wide; }

}  // namespace hullpack
