/*
 * Reads and writes the plain or scrambled head of a record. record_head measures the head first,
 * then copies and unscrambles just that much, leaving the block untouched.
 */
#include "format/record_head.h"

#include "base/memory.h"
#include "format/blocks.h"
#include "format/little_endian.h"
#include "format/records.h"

int64_t record_head_length(const uint8_t* stored, int32_t length, int32_t* name_units) {
  if (length < 4) return -1;
  uint8_t n_bytes[4];
  copy_bytes(n_bytes, stored, 4);
  unscramble_head(n_bytes, 4);
  *name_units = read_le32_signed(n_bytes);
  // In 64 bits, as N = 2147483647 gives 4294967308, which int32_t could not hold.
  int64_t head = record_head_size(*name_units);
  if (*name_units < 0 || head > length) return -1;
  return head;
}

void unscramble_head(uint8_t* bytes, int32_t n) {
  // The state restarts from the seed, so `bytes` must begin at the payload's first byte.
  uint32_t state = PAYLOAD_SEED;
  unscramble_bytes(bytes, n, &state);
}

uint8_t* record_head(const uint8_t* header) {
  int32_t units = 0;
  int64_t head = record_head_length(header + BLOCK_HEADER_SIZE, block_length(header), &units);
  if (head < 0) return nullptr;
  uint8_t* bytes = static_cast<uint8_t*>(tracked_alloc(int32_t(head)));
  copy_bytes(bytes, header + BLOCK_HEADER_SIZE, int32_t(head));
  unscramble_head(bytes, int32_t(head));
  return bytes;
}

void write_record_head(uint8_t* out, const char16_t* name16, int32_t units, int32_t data_length) {
  write_le32(out, uint32_t(units));
  for (int32_t i = 0; i < units; ++i) write_le16(out + 4 + 2 * i, uint16_t(name16[i]));
  // The name's NUL and the four bytes before L.
  for (int32_t i = 4 + 2 * units; i < 10 + 2 * units; ++i) out[i] = 0;
  // For the name "abc" L goes to offset 16 and the head ends at 20.
  write_le32(out + 10 + 2 * units, uint32_t(data_length));
}
