// Payload records, payload scrambling, the settings text and the Z list.
#pragma once

#include <cstdint>

// The payload scrambler's seed and linear congruential step, shared with
// the packager.
constexpr uint32_t PAYLOAD_SEED = 0x48554C4C;
constexpr uint32_t PAYLOAD_M = 1664525;
constexpr uint32_t PAYLOAD_C = 1013904223;

// The generator run n steps at once, without the feedback of plain bytes:
// k becomes k * mul + add. The vector paths of the launcher and the
// packager step their lanes with it.
struct PayloadJump {
  uint32_t mul;
  uint32_t add;
};
PayloadJump payload_jump(uint64_t n);

// Streams through a payload in either direction; `state` starts at
// PAYLOAD_SEED and carries the feedback from one call to the next.
void scramble_bytes(uint8_t* bytes, int32_t n, uint32_t* state);
void unscramble_bytes(uint8_t* bytes, int32_t n, uint32_t* state);
// The widest vectors the unscrambler may use where the processor has them:
// 2 AVX2 (the default), 1 SSE2, 0 none; lets the tests reach every path.
void limit_unscramble_vectors(int32_t widest);

// A new TrackedBlock with the plain payload of the block at `header`. It is
// one byte longer than the payload and that byte is 0, so a payload read as
// text always ends inside the copy.
uint8_t* unscramble_payload(const uint8_t* header);

// Record name buffers hold 360 units, the NUL included.
constexpr int32_t RECORD_NAME_UNITS = 360;

struct PayloadRecord {
  const char16_t* name;  // points into the payload
  int32_t name_units;    // N as stored
  const uint8_t* data;
  int32_t data_length;
};

// Reads the record in a plain payload of `length` bytes into `record`.
// False when its fields do not fit the payload: a negative N or L,
// 14 + 2N + L beyond the payload, or a name without its NUL before offset
// 10 + 2N or longer than RECORD_NAME_UNITS - 1 units.
bool read_record(const uint8_t* payload, int32_t length, PayloadRecord* record);

// Settings keys the launcher can look up: non-empty, at most this long,
// without "=" or LF.
constexpr int32_t MAX_SETTINGS_KEY = 97;
char16_t* settings_get(const char* text8, const char* key8, const char* default8);
// The same with a key and a default that are stored texts; a NULL default
// gives NULL for a missing key.
char16_t* stored_setting(const char* settings8, const char* stored_key8, const char* stored_default8);

char16_t* build_z_list(const uint8_t* const* block_table, int32_t found, const uint8_t* base);
