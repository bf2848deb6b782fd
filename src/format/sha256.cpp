#include "format/sha256.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define HULL_SHA_EXTENSIONS 1
#endif

namespace {

const uint32_t ROUND[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(uint32_t* h, const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = k + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + ROUND[i] + w[i];
    uint32_t t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

#if HULL_SHA_EXTENSIONS
// The processor's SHA extensions, two rounds an instruction: several times
// the plain rounds' speed, which a first run writing a runtime image of
// hundreds of MiB would otherwise wait for. The state lives as ABEF and
// CDGH, the order the instructions take.
// A 32-bit Windows thread's stack is aligned to 4 bytes only, and the
// vectors this keeps on the stack need 16: it realigns its own frame.
#if defined(__i386__)
#define HULL_REALIGN __attribute__((force_align_arg_pointer))
#else
#define HULL_REALIGN
#endif
__attribute__((target("sha,sse4.1"))) HULL_REALIGN void compress_extended(uint32_t* h, const uint8_t* p, int64_t blocks) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  __m128i t = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(t, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, t, 0xF0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abef_before = abef, cdgh_before = cdgh;
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), swap);
    for (int i = 0; i < 16; ++i) {
      __m128i m = _mm_add_epi32(w[i & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(ROUND + 4 * i)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, m);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(m, 0x0E));
      // The schedule's next four words, from the four before them.
      if (i < 12) {
        __m128i next = _mm_sha256msg1_epu32(w[i & 3], w[(i + 1) & 3]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
        w[i & 3] = _mm_sha256msg2_epu32(next, w[(i + 3) & 3]);
      }
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  t = _mm_shuffle_epi32(abef, 0x1B);
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(t, cdgh, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(cdgh, t, 8));
}
#endif

bool extensions_allowed = true;

#if HULL_SHA_EXTENSIONS
// The SHA extensions (leaf 7, EBX bit 29) and SSE4.1 (leaf 1, ECX bit 19),
// asked of the processor itself: every compiler that builds this reads
// cpuid alike, where not every one knows "sha" as a feature name.
bool cpu_has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  const bool sse41 = (c & (1u << 19)) != 0;
  __cpuid_count(7, 0, a, b, c, d);
  return sse41 && (b & (1u << 29)) != 0;
}
#endif

void compress_blocks(uint32_t* h, const uint8_t* p, int64_t blocks) {
#if HULL_SHA_EXTENSIONS
  if (extensions_allowed && cpu_has_sha()) return compress_extended(h, p, blocks);
#endif
  for (; blocks > 0; --blocks, p += 64) compress(h, p);
}

}  // namespace

void sha256_allow_extensions(bool allowed) { extensions_allowed = allowed; }

void sha256_begin(Sha256* s) {
  const uint32_t first[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  for (int i = 0; i < 8; ++i) s->state[i] = first[i];
  s->used = 0;
  s->length = 0;
}

void sha256_add(Sha256* s, const void* bytes, int64_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  s->length += uint64_t(n);
  if (s->used > 0) {
    while (n > 0 && s->used < 64) {
      s->block[s->used++] = *p++;
      --n;
    }
    if (s->used < 64) return;
    compress_blocks(s->state, s->block, 1);
    s->used = 0;
  }
  // Whole blocks straight from the caller's bytes: no copy for the bulk.
  compress_blocks(s->state, p, n / 64);
  p += n - n % 64;
  for (n %= 64; n > 0; --n) s->block[s->used++] = *p++;
}

void sha256_add_le64(Sha256* s, uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
  sha256_add(s, b, 8);
}

void sha256_end(Sha256* s, uint8_t digest[SHA256_DIGEST_BYTES]) {
  uint64_t bits = s->length * 8;
  const uint8_t one = 0x80;
  const uint8_t zero = 0;
  sha256_add(s, &one, 1);
  while (s->used != 56) sha256_add(s, &zero, 1);
  uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = uint8_t(bits >> (56 - 8 * i));
  sha256_add(s, tail, 8);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(s->state[i] >> (24 - 8 * j));
  }
}
