// Payload scrambling, records, the settings text and the Z list.
#include "format/records.h"

#include <cstring>

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/text.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/little_endian.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>
#endif

namespace {

// One step of the payload sequence: advance the generator, mix, and feed
// the plain byte back as a signed value.
inline uint8_t next_key(uint32_t* k) {
  *k = *k * PAYLOAD_M + PAYLOAD_C;
  return uint8_t(*k);
}

inline void feed_back(uint32_t* k, uint8_t plain) { *k += uint32_t(int32_t(int8_t(plain))); }

constexpr int32_t NAME_OFFSET = 4;
constexpr int32_t RECORD_FIXED_BYTES = 14;
constexpr int32_t NEEDLE_BYTES = 100;
constexpr char LINE_FEED = '\n';

// The first `n` bytes of `s8`, widened unit by unit into a new text.
char16_t* widen_prefix(const char* s8, int32_t n) {
  char16_t* out = static_cast<char16_t*>(tracked_alloc((n + 1) * int32_t(sizeof(char16_t))));
  for (int32_t i = 0; i < n; ++i) out[i] = char16_t(uint8_t(s8[i]));
  return out;
}

// A value as the system's settings are written: Latin-1, or UTF-8.
char16_t* setting_value(const char* s8, int32_t n) {
  if (!SETTINGS_IN_UTF8) return widen_prefix(s8, n);
  char* bytes = static_cast<char*>(tracked_alloc(n + 1));
  copy_bytes(bytes, s8, n);
  char16_t* value = utf16_text(bytes);
  tracked_free(bytes, __LINE__);
  return value;
}

char16_t* widened_default(const char* default8) { return default8 == nullptr ? nullptr : widen(default8); }

// Appends "%d," for a non-negative offset; returns the new end.
char* append_offset(char* out, int64_t value) {
  char digits[20];
  int32_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) *out++ = digits[--n];
  *out++ = ',';
  return out;
}

// The whole generator, one byte after the other.
void unscramble_serial(uint8_t* bytes, int32_t n, uint32_t* state) {
  uint32_t k = *state;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t plain = uint8_t(bytes[i] ^ next_key(&k));
    bytes[i] = plain;
    feed_back(&k, plain);
  }
  *state = k;
}

// Only the generator's low byte reaches the output, and it steps on its own:
// products and sums never carry into lower bits. Better still, bit j of the
// low byte after a step depends only on the stored byte and on bits below j
// before it, so after 8 stored bytes the low byte has forgotten where it
// started. Each byte from the ninth on is therefore unscrambled from the 8
// stored bytes before it alone, and vectors of neighbouring bytes run
// independently, many times faster than the chain.
constexpr int32_t WINDOW = 8;
constexpr uint8_t LOW_M = uint8_t(PAYLOAD_M);
constexpr uint8_t LOW_C = uint8_t(PAYLOAD_C);
static_assert(LOW_M == 13, "the vector step multiplies by 13 with adds");

using Jump = PayloadJump;
Jump jump(uint32_t n) { return payload_jump(n); }

// What the feedback of plain bytes p[0..n), n a multiple of 32, adds to the
// full state: the sum of p_i, as signed, times M^(n-1-i). Each lane sums its
// bytes by Horner's rule in steps of M^32; the lanes are weighed at the end.
inline __attribute__((always_inline)) uint32_t feedback_sum(const uint8_t* p, int32_t n) {
  constexpr int32_t LANES = 32;
  const uint32_t step = jump(LANES).mul;
  uint32_t lane[LANES] = {};
  for (int32_t at = 0; at < n; at += LANES) {
    for (int32_t j = 0; j < LANES; ++j) lane[j] = lane[j] * step + uint32_t(int32_t(int8_t(p[at + j])));
  }
  uint32_t sum = 0;
  uint32_t weight = 1;
  for (int32_t j = LANES - 1; j >= 0; --j) {
    sum += lane[j] * weight;
    weight *= PAYLOAD_M;
  }
  return sum;
}

// One step of the low byte: the key 13 x + C, then the plain byte fed back.
template <typename V>
inline __attribute__((always_inline)) void low_key(const V& x, V* key) {
  V x4 = (x + x) + (x + x);
  *key = (x4 + x4) + (x4 + (x + LOW_C));
}

// Bytes [from, to), a vector of width W at a time, from the top down so
// that, in place, every window still reads stored bytes.
template <typename V>
inline __attribute__((always_inline)) void unscramble_windows(uint8_t* bytes, int32_t from, int32_t to) {
  constexpr int32_t W = int32_t(sizeof(V));
  for (int32_t at = to - W; at >= from; at -= W) {
    V stored;
    memcpy(&stored, bytes + at - WINDOW, W);
    // Any start will do; from 0 the first key is C.
    V low = LOW_C + (stored ^ LOW_C);
#pragma GCC unroll 8
    for (int32_t t = WINDOW - 1; t > 0; --t) {
      V key;
      low_key(low, &key);
      memcpy(&stored, bytes + at - t, W);
      low = key + (key ^ stored);
    }
    V key;
    low_key(low, &key);
    memcpy(&stored, bytes + at, W);
    V plain = stored ^ key;
    memcpy(bytes + at, &plain, W);
  }
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// The windows cost 8 steps a byte. Cut into 32 segments instead, a chunk
// is 32 chains side by side, one step a byte: each lane of a vector
// follows its segment, after 8 steps over the stored bytes before the
// segment from any start. Vectors hold 16 bytes of 16 segments in each
// half, so the bytes come in and go out through a 16 x 16 transposition:
// four rounds of interleaving rows 8, 4, 2 and 1 apart, each round moving
// one bit of the row number into the column number.
constexpr int32_t LANE_SEGMENTS = 32;
constexpr int32_t LANE_ROWS = 16;

__attribute__((target("avx2"))) inline void transpose_rows(__m256i* r) {
#pragma GCC unroll 4
  for (int32_t apart = 8; apart > 0; apart /= 2) {
#pragma GCC unroll 16
    for (int32_t x = 0; x < LANE_ROWS; ++x) {
      if ((x & apart) != 0) continue;
      __m256i lo = _mm256_unpacklo_epi8(r[x], r[x + apart]);
      r[x + apart] = _mm256_unpackhi_epi8(r[x], r[x + apart]);
      r[x] = lo;
    }
  }
}

// Row i: 16 bytes at `at` of segment i in the low half, of segment i + 16
// in the high half.
__attribute__((target("avx2"))) inline void load_rows(const uint8_t* first, int32_t segment, int32_t at, __m256i* r) {
#pragma GCC unroll 16
  for (int32_t i = 0; i < LANE_ROWS; ++i) {
    const uint8_t* p = first + i * segment + at;
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + LANE_ROWS * segment));
    r[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  }
}

__attribute__((target("avx2"))) inline void store_rows(uint8_t* first, int32_t segment, int32_t at, const __m256i* r) {
#pragma GCC unroll 16
  for (int32_t i = 0; i < LANE_ROWS; ++i) {
    uint8_t* p = first + i * segment + at;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(r[i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + LANE_ROWS * segment), _mm256_extracti128_si256(r[i], 1));
  }
}

__attribute__((target("avx2"))) inline __m256i lane_key(__m256i x) {
  __m256i x4 = _mm256_add_epi8(_mm256_add_epi8(x, x), _mm256_add_epi8(x, x));
  __m256i x8 = _mm256_add_epi8(x4, x4);
  return _mm256_add_epi8(x8, _mm256_add_epi8(x4, _mm256_add_epi8(x, _mm256_set1_epi8(char(LOW_C)))));
}

// The `length` bytes at `bytes`, a multiple of 32 x 16, with at least 16
// stored bytes before them. The 32 segments are 32 streams, more than the
// processor's prefetcher follows: the `length` bytes before, which come
// next, are fetched meanwhile.
__attribute__((target("avx2"))) void unscramble_lanes_avx2(uint8_t* bytes, int32_t length) {
  const int32_t segment = length / LANE_SEGMENTS;
  __m256i r[LANE_ROWS];
  load_rows(bytes - LANE_ROWS, segment, 0, r);
  transpose_rows(r);
  // The 8 bytes before each segment bring its low byte in, from 0.
  __m256i low = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int32_t t = LANE_ROWS - WINDOW; t < LANE_ROWS; ++t) {
    __m256i key = lane_key(low);
    low = _mm256_add_epi8(key, _mm256_xor_si256(key, r[t]));
  }
  const uint8_t* next = bytes - length;
  const int32_t lines_per_block = length / 64 / (segment / LANE_ROWS);
  for (int32_t at = 0; at < segment; at += LANE_ROWS) {
    for (int32_t line = 0; line < lines_per_block; ++line) {
      _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T0);
      next += 64;
    }
    load_rows(bytes, segment, at, r);
    transpose_rows(r);
#pragma GCC unroll 16
    for (int32_t t = 0; t < LANE_ROWS; ++t) {
      __m256i key = lane_key(low);
      r[t] = _mm256_xor_si256(key, r[t]);
      low = _mm256_add_epi8(key, r[t]);
    }
    transpose_rows(r);
    store_rows(bytes, segment, at, r);
  }
}
#else
constexpr int32_t LANE_ROWS = 16;
// Only the x86 vectors have the lanes.
inline void unscramble_lanes_avx2(uint8_t*, int32_t) {}
#endif

// The first bytes of a call continue the caller's stream, whose last stored
// bytes this call never sees: they take the chain. The rest goes in chunks
// from the top down; when the caller keeps the state, the feedback is summed
// over each chunk while it is still in the cache. A caller that drops the
// state saves that time.
template <typename V, bool LANES>
inline __attribute__((always_inline)) void unscramble_body(uint8_t* bytes, int32_t n, uint32_t* state,
                                                           bool full_state) {
  constexpr int32_t W = int32_t(sizeof(V));
  constexpr int32_t CHUNK = 1 << 14;
  int32_t head = WINDOW + (n - WINDOW) % W;
  uint32_t above = 0;
  uint32_t weight = 1;
  for (int32_t end = n; end > head;) {
    int32_t start = end - head > CHUNK ? end - CHUNK : head;
    if (LANES && end - start == CHUNK && start >= LANE_ROWS) {
      unscramble_lanes_avx2(bytes + start, CHUNK);
    } else {
      unscramble_windows<V>(bytes, start, end);
    }
    if (full_state) {
      Jump chunk = jump(uint32_t(end - start));
      above += weight * (chunk.add + feedback_sum(bytes + start, end - start));
      weight *= chunk.mul;
    }
    end = start;
  }
  unscramble_serial(bytes, head, state);
  *state = *state * weight + above;
}

int32_t widest_vectors = 2;

// Several registers per vector: the 8 steps of one register are a chain,
// and neighbouring registers fill its gaps.
typedef uint8_t Bytes64 __attribute__((vector_size(64)));
typedef uint8_t Bytes128 __attribute__((vector_size(128)));

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
__attribute__((target("avx2"))) void unscramble_avx2(uint8_t* bytes, int32_t n, uint32_t* state, bool full_state) {
  unscramble_body<Bytes128, true>(bytes, n, state, full_state);
}

__attribute__((target("sse2"))) void unscramble_sse2(uint8_t* bytes, int32_t n, uint32_t* state, bool full_state) {
  unscramble_body<Bytes64, false>(bytes, n, state, full_state);
}

// Every 32-bit x86 processor that runs a current Windows has SSE2.
void unscramble_vectors(uint8_t* bytes, int32_t n, uint32_t* state, bool full_state) {
  __builtin_cpu_init();
  if (widest_vectors >= 2 && __builtin_cpu_supports("avx2")) return unscramble_avx2(bytes, n, state, full_state);
  if (widest_vectors >= 1 && __builtin_cpu_supports("sse2")) return unscramble_sse2(bytes, n, state, full_state);
  unscramble_serial(bytes, n, state);
}
#else
void unscramble_vectors(uint8_t* bytes, int32_t n, uint32_t* state, bool full_state) {
  unscramble_body<Bytes64, false>(bytes, n, state, full_state);
}
#endif

// Below this the chain is as quick as setting up the vectors.
constexpr int32_t VECTOR_MINIMUM = 2 * 128 + WINDOW;

// With `full_state` false the state left behind is of no use.
void unscramble(uint8_t* bytes, int32_t n, uint32_t* state, bool full_state) {
  if (n < VECTOR_MINIMUM) {
    if (n > 0) unscramble_serial(bytes, n, state);
    return;
  }
  unscramble_vectors(bytes, n, state, full_state);
}

}  // namespace

void scramble_bytes(uint8_t* bytes, int32_t n, uint32_t* state) {
  uint32_t k = *state;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t plain = bytes[i];
    bytes[i] = uint8_t(plain ^ next_key(&k));
    feed_back(&k, plain);
  }
  *state = k;
}

void unscramble_bytes(uint8_t* bytes, int32_t n, uint32_t* state) { unscramble(bytes, n, state, true); }

void limit_unscramble_vectors(int32_t widest) { widest_vectors = widest; }

uint8_t* unscramble_payload(const uint8_t* header) {
  int32_t length = block_length(header);
  if (length < 0) length = 0;
  // One spare zero byte: a settings text that lacks its NUL still ends
  // inside the copy.
  uint8_t* copy = static_cast<uint8_t*>(tracked_alloc(length + 1));
  copy_bytes(copy, header + BLOCK_HEADER_SIZE, length);
  uint32_t state = PAYLOAD_SEED;
  unscramble(copy, length, &state, false);
  return copy;
}

bool read_record(const uint8_t* payload, int32_t length, PayloadRecord* record) {
  if (payload == nullptr || length < RECORD_FIXED_BYTES) return false;
  int32_t n = read_le32_signed(payload);
  if (n < 0) return false;
  // Offsets in 64 bits: a huge N must not wrap into the payload.
  int64_t data_length_at = 10 + 2 * int64_t(n);
  if (data_length_at + 4 > length) return false;
  int32_t l = read_le32_signed(payload + data_length_at);
  if (l < 0 || data_length_at + 4 + l > length) return false;
  // The name's NUL must end by offset 10 + 2N and fit the name buffers.
  int64_t units_before_limit = (data_length_at - NAME_OFFSET) / 2;
  int32_t name_length = -1;
  for (int32_t j = 0; j < units_before_limit && j < RECORD_NAME_UNITS; ++j) {
    if (read_le16(payload + NAME_OFFSET + 2 * j) == 0) {
      name_length = j;
      break;
    }
  }
  if (name_length < 0) return false;
  record->name = reinterpret_cast<const char16_t*>(payload + NAME_OFFSET);
  record->name_units = n;
  record->data = payload + data_length_at + 4;
  record->data_length = l;
  return true;
}

char16_t* settings_get(const char* text8, const char* key8, const char* default8) {
  int32_t key_length = key8 == nullptr ? 0 : length_8(key8);
  if (text8 == nullptr || key_length < 1 || key_length > MAX_SETTINGS_KEY) return widened_default(default8);
  char needle[NEEDLE_BYTES];
  needle[0] = LINE_FEED;
  copy_bytes(needle + 1, key8, key_length);
  needle[key_length + 1] = '=';
  needle[key_length + 2] = 0;
  int32_t at = find_8(text8, needle);
  if (at < 0) return widened_default(default8);
  const char* value = text8 + at + key_length + 2;
  int32_t w = 0;
  while (value[w] != 0 && value[w] != LINE_FEED) ++w;
  if (value[w] != LINE_FEED || w == 0) return widened_default(default8);
  return setting_value(value, w);
}

char16_t* stored_setting(const char* settings8, const char* stored_key8, const char* stored_default8) {
  char* key = unscramble_text(stored_key8);
  char* fallback = stored_default8 ? unscramble_text(stored_default8) : nullptr;
  char16_t* value = settings_get(settings8, key, fallback);
  tracked_free(fallback, __LINE__);
  tracked_free(key, __LINE__);
  return value;
}

char16_t* build_z_list(const uint8_t* const* block_table, int32_t found, const uint8_t* base) {
  if (found < 0) found = 0;
  // 11 characters carry any 32-bit offset and its comma.
  char* list = static_cast<char*>(tracked_alloc(found * 15 + 1));
  char* end = list;
  for (int32_t i = 0; i < found; ++i) {
    if (block_type(block_table[i]) == BLOCK_DATA) end = append_offset(end, int64_t(block_table[i] - base));
  }
  *end = 0;
  char16_t* list16 = widen(list);
  tracked_free(list, __LINE__);
  return list16;
}

PayloadJump payload_jump(uint64_t n) {
  PayloadJump r = {1, 0};
  PayloadJump square = {PAYLOAD_M, PAYLOAD_C};
  for (; n > 0; n >>= 1) {
    if (n & 1) r = {r.mul * square.mul, r.add * square.mul + square.add};
    square = {square.mul * square.mul, square.add * square.mul + square.add};
  }
  return r;
}
