// Block hash, header checks and the scanner. Everything here works on a
// byte range in memory, so the packager and the tests share it with the stub.
#include "format/blocks.h"

#include <cstddef>

#include "format/little_endian.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>
#endif

namespace {

constexpr uint64_t HASH_MULTIPLIER = 0x65434531;
constexpr int32_t HASH_PERIOD = 32;

// The multiplier of byte i is HASH_MULTIPLIER << (7i mod 32). A left shift
// distributes over XOR, so a run of bytes sharing one shift can be summed
// with the bare multiplier and shifted once at the end. Each product
// HASH_MULTIPLIER * d, d = i + byte < 2^32, is exact in 64 bits.
constexpr int shift_of(uint32_t i) { return int((7 * i) % HASH_PERIOD); }

uint64_t hash_term(uint32_t i, uint8_t byte) {
  uint32_t d = i + byte;
  return (HASH_MULTIPLIER * d) << shift_of(i);
}

// Each lane holds the XOR of the bare products of one position in the group.
uint64_t fold_lanes(const uint64_t* lane) {
  uint64_t h = 0;
  for (int k = 0; k < HASH_PERIOD; ++k) h ^= lane[k] << shift_of(uint32_t(k));
  return h;
}

// Whole 32-byte groups whose first byte has an index divisible by 32, with
// one accumulator per lane.
uint64_t hash_groups_plain(const uint8_t* bytes, uint32_t groups, uint32_t first_index) {
  uint64_t lane[HASH_PERIOD] = {};
  uint32_t index = first_index;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint8_t* p = bytes + size_t(g) * HASH_PERIOD;
    for (int k = 0; k < HASH_PERIOD; ++k) {
      uint32_t d = index + uint32_t(k) + p[k];
      lane[k] ^= HASH_MULTIPLIER * d;
    }
    index += HASH_PERIOD;
  }
  return fold_lanes(lane);
}

int32_t widest_vectors = WIDEST_HASH_VECTORS;

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// The lanes of the plain loop by hand, which the compiler does not find:
// 8 bytes become 8 dwords i + byte, multiplied in two halves (the multiply
// takes the low dword of each qword), so each 64-bit lane keeps one byte
// position of the group. The payload scan is most of the start-up's
// reading; this runs near the speed of a plain read.
__attribute__((target("avx2"))) uint64_t hash_groups_avx2(const uint8_t* bytes, uint32_t groups,
                                                          uint32_t first_index) {
  const __m256i m = _mm256_set1_epi64x(int64_t(HASH_MULTIPLIER));
  const __m256i next = _mm256_set1_epi32(HASH_PERIOD);
  __m256i index[4];
  __m256i even[4];
  __m256i odd[4];
  for (int c = 0; c < 4; ++c) {
    uint32_t i = first_index + uint32_t(8 * c);
    index[c] = _mm256_setr_epi32(int32_t(i), int32_t(i + 1), int32_t(i + 2), int32_t(i + 3), int32_t(i + 4),
                                 int32_t(i + 5), int32_t(i + 6), int32_t(i + 7));
    even[c] = _mm256_setzero_si256();
    odd[c] = _mm256_setzero_si256();
  }
  for (uint32_t g = 0; g < groups; ++g) {
    const uint8_t* p = bytes + size_t(g) * HASH_PERIOD;
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
      __m256i d = _mm256_add_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * c))),
                                   index[c]);
      even[c] = _mm256_xor_si256(even[c], _mm256_mul_epu32(d, m));
      odd[c] = _mm256_xor_si256(odd[c], _mm256_mul_epu32(_mm256_srli_epi64(d, 32), m));
      index[c] = _mm256_add_epi32(index[c], next);
    }
  }
  uint64_t lane[HASH_PERIOD];
  for (int c = 0; c < 4; ++c) {
    uint64_t e[4];
    uint64_t o[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(e), even[c]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), odd[c]);
    for (int q = 0; q < 4; ++q) {
      lane[8 * c + 2 * q] = e[q];
      lane[8 * c + 2 * q + 1] = o[q];
    }
  }
  return fold_lanes(lane);
}

// The accumulators back in byte-position order: even[c] holds the even
// positions of bytes 16c to 16c + 15, odd[c] the odd ones.
__attribute__((target("avx512f"))) uint64_t fold_512(const __m512i* even, const __m512i* odd) {
  uint64_t lane[HASH_PERIOD];
  for (int c = 0; c < 2; ++c) {
    uint64_t e[8];
    uint64_t o[8];
    _mm512_storeu_si512(e, even[c]);
    _mm512_storeu_si512(o, odd[c]);
    for (int q = 0; q < 8; ++q) {
      lane[16 * c + 2 * q] = e[q];
      lane[16 * c + 2 * q + 1] = o[q];
    }
  }
  return fold_lanes(lane);
}

// The same with 64-byte vectors: 16 bytes become 16 dwords, and two groups
// at a time go into each accumulator with one three-way XOR. Where the
// 64-byte operations split in two inside the processor this still saves
// instructions, which is what bounds the loop.
__attribute__((target("avx512f"))) uint64_t hash_groups_avx512(const uint8_t* bytes, uint32_t groups,
                                                               uint32_t first_index) {
  const __m512i m = _mm512_set1_epi64(int64_t(HASH_MULTIPLIER));
  const __m512i next = _mm512_set1_epi32(2 * HASH_PERIOD);
  const __m512i period = _mm512_set1_epi32(HASH_PERIOD);
  const __m512i ramp = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m512i index[2];
  __m512i even[2];
  __m512i odd[2];
  for (int c = 0; c < 2; ++c) {
    index[c] = _mm512_add_epi32(_mm512_set1_epi32(int32_t(first_index + uint32_t(16 * c))), ramp);
    even[c] = _mm512_setzero_si512();
    odd[c] = _mm512_setzero_si512();
  }
  for (uint32_t g = 0; g < groups; g += 2) {
    const uint8_t* p = bytes + size_t(g) * HASH_PERIOD;
    // An odd last group pairs with zeros standing at no index: d = 0 adds 0.
    bool pair = g + 1 < groups;
#pragma GCC unroll 2
    for (int c = 0; c < 2; ++c) {
      // The zero-masked forms with every lane on: GCC 12 reads the plain
      // ones' undefined start value as uninitialised on 32-bit targets.
      __m512i d = _mm512_add_epi32(
          _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * c))), index[c]);
      __m512i e = _mm512_setzero_si512();
      if (pair) {
        e = _mm512_add_epi32(
            _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 + 16 * c))),
            _mm512_add_epi32(index[c], period));
      }
      even[c] = _mm512_ternarylogic_epi64(even[c], _mm512_maskz_mul_epu32(0xFF, d, m), _mm512_maskz_mul_epu32(0xFF, e, m),
                                          0x96);
      odd[c] = _mm512_ternarylogic_epi64(odd[c], _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, d, 32), m),
                                         _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, e, 32), m), 0x96);
      index[c] = _mm512_add_epi32(index[c], next);
    }
  }
  return fold_512(even, odd);
}

// The same with 16-byte vectors for processors without AVX2: bytes widen
// to dwords by interleaving with zeros.
__attribute__((target("sse2"))) uint64_t hash_groups_sse2(const uint8_t* bytes, uint32_t groups,
                                                          uint32_t first_index) {
  const __m128i m = _mm_set1_epi64x(int64_t(HASH_MULTIPLIER));
  const __m128i next = _mm_set1_epi32(HASH_PERIOD);
  const __m128i zero = _mm_setzero_si128();
  __m128i index[8];
  __m128i even[8];
  __m128i odd[8];
  for (int c = 0; c < 8; ++c) {
    uint32_t i = first_index + uint32_t(4 * c);
    index[c] = _mm_setr_epi32(int32_t(i), int32_t(i + 1), int32_t(i + 2), int32_t(i + 3));
    even[c] = zero;
    odd[c] = zero;
  }
  for (uint32_t g = 0; g < groups; ++g) {
    const uint8_t* p = bytes + size_t(g) * HASH_PERIOD;
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * (c / 4)));
      __m128i words = c % 4 < 2 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
      __m128i dwords = c % 2 == 0 ? _mm_unpacklo_epi16(words, zero) : _mm_unpackhi_epi16(words, zero);
      __m128i d = _mm_add_epi32(dwords, index[c]);
      even[c] = _mm_xor_si128(even[c], _mm_mul_epu32(d, m));
      odd[c] = _mm_xor_si128(odd[c], _mm_mul_epu32(_mm_srli_epi64(d, 32), m));
      index[c] = _mm_add_epi32(index[c], next);
    }
  }
  uint64_t lane[HASH_PERIOD];
  for (int c = 0; c < 8; ++c) {
    uint64_t e[2];
    uint64_t o[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e), even[c]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), odd[c]);
    for (int q = 0; q < 2; ++q) {
      lane[4 * c + 2 * q] = e[q];
      lane[4 * c + 2 * q + 1] = o[q];
    }
  }
  return fold_lanes(lane);
}

// Every 32-bit x86 processor that runs a current Windows has SSE2.
uint64_t hash_groups(const uint8_t* bytes, uint32_t groups, uint32_t first_index) {
  __builtin_cpu_init();
  if (widest_vectors >= 3 && __builtin_cpu_supports("avx512f")) return hash_groups_avx512(bytes, groups, first_index);
  if (widest_vectors >= 2 && __builtin_cpu_supports("avx2")) return hash_groups_avx2(bytes, groups, first_index);
  if (widest_vectors >= 1 && __builtin_cpu_supports("sse2")) return hash_groups_sse2(bytes, groups, first_index);
  return hash_groups_plain(bytes, groups, first_index);
}
#else
uint64_t hash_groups(const uint8_t* bytes, uint32_t groups, uint32_t first_index) {
  return hash_groups_plain(bytes, groups, first_index);
}
#endif

constexpr int32_t TYPE_OFFSET = 15;
constexpr int32_t PAYLOAD_CHECK_OFFSET = 16;
constexpr int32_t LENGTH_OFFSET = 24;
constexpr int32_t HEADER_CHECK_OFFSET = 28;

uint32_t header_check_of(const uint8_t* header) {
  return uint32_t(payload_hash(header, HEADER_CHECK_OFFSET) >> 16);
}

bool signature_matches(const uint8_t* p) {
  for (int32_t i = 0; i < SIGNATURE_SIZE; ++i) {
    if (p[i] != signature_byte(i)) return false;
  }
  return true;
}

}  // namespace

uint64_t payload_hash_add(uint64_t h, const uint8_t* bytes, int32_t n, int32_t offset) {
  if (n <= 0) return h;
  uint32_t i = uint32_t(offset);
  uint32_t end = i + uint32_t(n);
  while (i < end && i % HASH_PERIOD != 0) {
    h ^= hash_term(i, *bytes++);
    ++i;
  }
  uint32_t groups = (end - i) / HASH_PERIOD;
  if (groups > 0) {
    h ^= hash_groups(bytes, groups, i);
    bytes += size_t(groups) * HASH_PERIOD;
    i += groups * HASH_PERIOD;
  }
  while (i < end) {
    h ^= hash_term(i, *bytes++);
    ++i;
  }
  return h;
}

uint64_t payload_hash(const uint8_t* bytes, int32_t n) { return payload_hash_add(0, bytes, n, 0) | 1; }

void limit_hash_vectors(int32_t widest) { widest_vectors = widest; }

// Newton's step x' = x(2 - ax) doubles the correct low bits; any odd a is
// its own inverse modulo 8, so five steps reach 96 bits.
uint64_t inverse_mod_2_64(uint64_t odd) {
  uint64_t x = odd;
  for (int step = 0; step < 5; ++step) x *= 2 - odd * x;
  return x;
}

bool header_valid(const uint8_t* p) {
  return signature_matches(p) && read_le32(p + HEADER_CHECK_OFFSET) == header_check_of(p);
}

char block_type(const uint8_t* header) { return char(header[TYPE_OFFSET]); }

int32_t block_length(const uint8_t* header) { return int32_t(read_le32(header + LENGTH_OFFSET)); }

uint64_t block_payload_check(const uint8_t* header) { return read_le64(header + PAYLOAD_CHECK_OFFSET); }

int32_t find_header(const uint8_t* base, int32_t start, int32_t size) {
  // 64-bit positions: pos + 32 + length must not wrap for any length field.
  int64_t pos = start > 0 ? int64_t(start / BLOCK_ALIGNMENT) * BLOCK_ALIGNMENT : 0;
  const uint8_t first = signature_byte(0);
  for (; pos + BLOCK_HEADER_SIZE < size; pos += BLOCK_ALIGNMENT) {
    const uint8_t* header = base + pos;
    if (header[0] != first || !header_valid(header)) continue;
    int32_t length = block_length(header);
    // A negative length is never written; treat it like any other data.
    if (length < 0 || pos + BLOCK_HEADER_SIZE + length > size) continue;
    return int32_t(pos);
  }
  return 0;
}

bool payload_intact(const uint8_t* header, uint64_t hash) {
  return (hash | 1) * read_le64(header + PAYLOAD_CHECK_OFFSET) == 1;
}

int32_t scan_blocks(const uint8_t* base, int32_t start, int32_t size) {
  int32_t pos = find_header(base, start, size);
  if (pos == 0) return 0;
  const uint8_t* header = base + pos;
  if (!payload_intact(header, payload_hash(header + BLOCK_HEADER_SIZE, block_length(header)))) return -DAMAGED_BLOCK;
  return pos;
}

void make_block_header(uint8_t* out, char type, uint64_t hash, int32_t length) {
  for (int32_t i = 0; i < SIGNATURE_SIZE; ++i) out[i] = signature_byte(i);
  out[TYPE_OFFSET] = uint8_t(type);
  write_le64(out + PAYLOAD_CHECK_OFFSET, inverse_mod_2_64(hash | 1));
  write_le32(out + LENGTH_OFFSET, uint32_t(length));
  write_le32(out + HEADER_CHECK_OFFSET, header_check_of(out));
}
