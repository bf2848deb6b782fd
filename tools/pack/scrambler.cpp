#include "scrambler.h"

#include <cstring>

#include "format/records.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace hullpack {

namespace {

// Only the generator's low byte reaches the output, and it steps on its
// own (products and sums never carry into lower bits): L = 13 L + C + p,
// modulo 256, for each plain byte p, and the key is L - p. So the low byte
// is all a block's stream carries from one piece to the next. With the
// plain bytes known that is a linear recurrence, a prefix sum in which
// each step back weighs 13 times more: L at j is the sum of the last n
// terms 13^t (C + p), t = 0..n-1, plus 13^n times L at j - n.
constexpr uint8_t LOW_M = uint8_t(PAYLOAD_M);
constexpr uint8_t LOW_C = uint8_t(PAYLOAD_C);
static_assert(LOW_M == 13, "the powers below are those of 13");

inline uint8_t step(uint8_t low, uint8_t plain) { return uint8_t(low * LOW_M + LOW_C + plain); }

void scramble_serial(uint8_t* p, size_t n, uint8_t* state) {
  uint8_t low = *state;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t plain = p[i];
    low = step(low, plain);
    p[i] = uint8_t(plain ^ uint8_t(low - plain));
  }
  *state = low;
}

// By a change of variable the recurrence becomes a plain prefix sum: 13 is
// odd, so T = L 13^-j steps as T at j = T at j - 1 + 13^-j (C + p), and
// L = 13^j T. 13^64 is 1 modulo 256, so the weights repeat every 64 bytes.
//
// In vectors of 32 bytes, which any x86-64 has (SSE2): the sums of windows
// of 32 terms come from doubling passes over a block in the cache, and then
// 32 neighbouring bytes step at once, each from its own T 32 back.
constexpr size_t W = 32;
constexpr size_t BLOCK = 4096;
typedef uint8_t U8s __attribute__((vector_size(W)));
constexpr uint8_t INVERSE_M = 197;  // 13 * 197 = 1 modulo 256

struct Weights {
  U8s down[2];  // 13^-j, j = 0..63
  U8s up[2];    // 13^j
};

Weights make_weights() {
  Weights w{};
  uint8_t up = 1, down = 1;
  for (size_t j = 0; j < 2 * W; ++j, up = uint8_t(up * LOW_M), down = uint8_t(down * INVERSE_M)) {
    w.up[j / W][j % W] = up;
    w.down[j / W][j % W] = down;
  }
  return w;
}

const Weights WEIGHTS = make_weights();

// n bytes, a multiple of W and at most BLOCK, in place; a block starts at a
// multiple of 64 bytes. `t` holds the last T of each lane; the window sums
// start at the block, so each lane starts from the T before it.
inline __attribute__((always_inline)) void scramble_block(uint8_t* p, size_t n, U8s* t, U8s* low) {
  *t = U8s{} + (*t)[W - 1];
  alignas(W) uint8_t sums[W + BLOCK];
  // The terms behind W zero bytes.
  std::memset(sums, 0, W);
  for (size_t at = 0; at < n; at += W) {
    U8s d;
    std::memcpy(&d, p + at, W);
    d = (d + LOW_C) * WEIGHTS.down[at / W % 2];
    std::memcpy(sums + W + at, &d, W);
  }
  // Window sums by doubling: from the top down, so that each vector still
  // reads the pass before it below itself (zeros before the block).
  for (size_t s = 1; s < W; s *= 2) {
    for (size_t at = n; at > 0;) {
      at -= W;
      U8s x, below;
      std::memcpy(&x, sums + W + at, W);
      std::memcpy(&below, sums + W + at - s, W);
      x += below;
      std::memcpy(sums + W + at, &x, W);
    }
  }
  for (size_t at = 0; at < n; at += W) {
    U8s sum, plain;
    std::memcpy(&sum, sums + W + at, W);
    std::memcpy(&plain, p + at, W);
    *t += sum;
    *low = *t * WEIGHTS.up[at / W % 2];
    U8s out = plain ^ (*low - plain);
    std::memcpy(p + at, &out, W);
  }
}

// T before the first byte is 13 times the low byte, so that L at 0 is
// 13 L + C + p.
inline __attribute__((always_inline)) void scramble_blocks(uint8_t* p, size_t n, uint8_t* state) {
  U8s t = U8s{} + uint8_t(*state * LOW_M);
  U8s low = {};
  for (size_t at = 0; at < n; at += BLOCK) scramble_block(p + at, n - at < BLOCK ? n - at : BLOCK, &t, &low);
  *state = low[W - 1];
}

void scramble_sse2(uint8_t* p, size_t n, uint8_t* state) { scramble_blocks(p, n, state); }

#if defined(__x86_64__)
__attribute__((target("avx2"))) void scramble_avx2(uint8_t* p, size_t n, uint8_t* state) { scramble_blocks(p, n, state); }

// With AVX-512 (BW, and VBMI for moving bytes across the whole register):
// a vector of 64 has the same weights as every other, and its T is a
// prefix sum in the register, in six doubling steps, plus the last T
// before it.
#define HULL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Bytes times bytes, modulo 256: the even bytes' products are right in
// the low halves of 16-bit products, the odd bytes' in the high halves of
// theirs with the even bytes masked away and the odd bytes of c moved down.
struct Factor {
  __m512i even;
  __m512i odd;
};

HULL_AVX512 inline Factor factor(const uint8_t* c) {
  const __m512i v = _mm512_loadu_si512(c);
  return Factor{v, _mm512_srli_epi16(v, 8)};
}

HULL_AVX512 inline __m512i times(__m512i x, const Factor& c) {
  const __m512i even = _mm512_mullo_epi16(x, c.even);
  const __m512i odd = _mm512_mullo_epi16(_mm512_and_si512(x, _mm512_set1_epi16(int16_t(0xFF00))), c.odd);
  return _mm512_mask_blend_epi8(0xAAAAAAAAAAAAAAAAull, even, odd);
}

struct WideWeights {
  uint8_t index[7][64];  // moves up by 1, 2, 4, ... 32 bytes; then the last byte everywhere
  uint8_t down[64];      // 13^-j
  uint8_t up[64];        // 13^j
};

WideWeights make_wide_weights() {
  WideWeights w{};
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 64; ++j) w.index[k][j] = uint8_t(j < (1 << k) ? 0 : j - (1 << k));
  }
  for (int j = 0; j < 64; ++j) w.index[6][j] = 63;
  uint8_t power = 1;
  for (int j = 0; j < 64; ++j, power = uint8_t(power * LOW_M)) w.up[j] = power;
  power = 1;
  for (int j = 0; j < 64; ++j, power = uint8_t(power * INVERSE_M)) w.down[j] = power;
  return w;
}

const WideWeights WIDE = make_wide_weights();

HULL_AVX512 void scramble_avx512(uint8_t* p, size_t n, uint8_t* state) {
  __m512i moves[6];
  for (int k = 0; k < 6; ++k) moves[k] = _mm512_loadu_si512(WIDE.index[k]);
  const __m512i last = _mm512_loadu_si512(WIDE.index[6]);
  const Factor down = factor(WIDE.down);
  const Factor up = factor(WIDE.up);
  // T before the first byte: 13 times the low byte, so that L at 0 is 13 L + C + p.
  __m512i t = _mm512_set1_epi8(char(uint8_t(*state * LOW_M)));
  __m512i low = t;
  for (size_t at = 0; at < n; at += 64) {
    const __m512i plain = _mm512_loadu_si512(p + at);
    __m512i x = times(_mm512_add_epi8(plain, _mm512_set1_epi8(char(LOW_C))), down);
    for (int k = 0; k < 6; ++k) x = _mm512_add_epi8(x, _mm512_maskz_permutexvar_epi8(~0ull << (1 << k), moves[k], x));
    x = _mm512_add_epi8(x, t);
    t = _mm512_maskz_permutexvar_epi8(~0ull, last, x);
    low = times(x, up);
    _mm512_storeu_si512(p + at, _mm512_xor_si512(plain, _mm512_sub_epi8(low, plain)));
  }
  alignas(64) uint8_t bytes[64];
  _mm512_store_si512(bytes, low);
  *state = bytes[63];
}
#endif

int widest = 3;

}  // namespace

void scramble_fast(uint8_t* bytes, size_t n, uint8_t* state) {
  size_t done = 0;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (widest >= 3 && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
    done = n / 64 * 64;
    if (done > 0) scramble_avx512(bytes, done, state);
  }
  if (done == 0 && n >= W && widest >= 2 && __builtin_cpu_supports("avx2")) {
    done = n / W * W;
    scramble_avx2(bytes, done, state);
  }
#endif
  if (done == 0 && n >= W) {
    done = n / W * W;
    scramble_sse2(bytes, done, state);
  }
  scramble_serial(bytes + done, n - done, state);
}

void limit_scramble_vectors(int widest_vectors) { widest = widest_vectors; }

}  // namespace hullpack
