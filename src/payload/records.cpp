// Payload scrambling, records, the settings text and the Z list.
#include "payload/records.h"

#include "base/memory.h"
#include "base/text.h"
#include "payload/blocks.h"

namespace {

// One step of the payload sequence: advance the generator, mix, and feed
// the plain byte back as a signed value.
inline uint8_t next_key(uint32_t* k) {
  *k = *k * PAYLOAD_M + PAYLOAD_C;
  return uint8_t(*k);
}

inline void feed_back(uint32_t* k, uint8_t plain) { *k += uint32_t(int32_t(int8_t(plain))); }

int32_t read_i32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

char16_t read_unit(const uint8_t* p) { return char16_t(p[0] | p[1] << 8); }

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

void unscramble_bytes(uint8_t* bytes, int32_t n, uint32_t* state) {
  uint32_t k = *state;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t plain = uint8_t(bytes[i] ^ next_key(&k));
    bytes[i] = plain;
    feed_back(&k, plain);
  }
  *state = k;
}

uint8_t* unscramble_payload(const uint8_t* header) {
  int32_t length = block_length(header);
  if (length < 0) length = 0;
  // One spare zero byte: a settings text that lacks its NUL still ends
  // inside the copy.
  uint8_t* copy = static_cast<uint8_t*>(tracked_alloc(length + 1));
  copy_bytes(copy, header + BLOCK_HEADER_SIZE, length);
  uint32_t state = PAYLOAD_SEED;
  unscramble_bytes(copy, length, &state);
  return copy;
}

bool read_record(const uint8_t* payload, int32_t length, PayloadRecord* record) {
  if (payload == nullptr || length < RECORD_FIXED_BYTES) return false;
  int32_t n = read_i32(payload);
  if (n < 0) return false;
  // Offsets in 64 bits: a huge N must not wrap into the payload.
  int64_t data_length_at = 10 + 2 * int64_t(n);
  if (data_length_at + 4 > length) return false;
  int32_t l = read_i32(payload + data_length_at);
  if (l < 0 || data_length_at + 4 + l > length) return false;
  // The name's NUL must end by offset 10 + 2N and fit the name buffers.
  int64_t units_before_limit = (data_length_at - NAME_OFFSET) / 2;
  int32_t name_length = -1;
  for (int32_t j = 0; j < units_before_limit && j < RECORD_NAME_UNITS; ++j) {
    if (read_unit(payload + NAME_OFFSET + 2 * j) == 0) {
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
  return widen_prefix(value, w);
}

char16_t* build_z_list(const uint8_t* const* block_table, int32_t found, const uint8_t* base) {
  if (found < 0) found = 0;
  // 11 characters carry any 32-bit offset and its comma.
  char* list = static_cast<char*>(tracked_alloc(found * 15 + 1));
  char* end = list;
  for (int32_t i = 0; i < found; ++i) {
    if (block_type(block_table[i]) == 'Z') end = append_offset(end, int64_t(block_table[i] - base));
  }
  *end = 0;
  char16_t* list16 = widen(list);
  tracked_free(list, __LINE__);
  return list16;
}
