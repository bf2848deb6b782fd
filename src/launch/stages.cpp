/*
 * Splits the launcher's path and checks the mapped image's blocks before their contents are used.
 * make_block_table must run before collect_blocks, which fills that table; both take their count
 * from expected_block_count, so the entries fit. read_settings and check_file_records then walk
 * the first `found` entries and unscramble copies of what they need.
 */
#include "launch/stages.h"

#include <cstdarg>

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/text.h"
#include "environment/environment_texts.h"
#include "environment/target_path.h"
#include "payload/blocks.h"
#include "base/build_constants.h"
#include "payload/payload_texts.h"
#include "payload/records.h"
#include "payload/verify.h"

// With the separator at index 4, as in C:\a\App.exe, the width and precision of 4 copy C:\a and
// the name starts at index 5.
void split_module_path(const char16_t* path16, char16_t** exe_dir, char16_t** exe_name) {
  int32_t w = find_last_16(path16, PATH_SEPARATOR_TEXT);
  // A separator at index 0 would leave an empty directory: keep the defaults.
  if (w <= 0) return;
  *exe_name = copy_text(path16 + w + 1);
  *exe_dir = format_text("%*.*s", w, w, path16);
}

// Only a shorter file is refused; extra bytes at the end pass.
char16_t* check_file_size(int32_t size, const char16_t* exe_name) {
  if (size < expected_file_size()) return format_stored(payload_texts::incomplete_file.bytes, exe_name);
  return nullptr;
}

char16_t* make_block_table(const uint8_t*** block_table) {
  int32_t count = expected_block_count();
  // The upper bound also limits the size multiplied for the allocation below.
  if (count < 1 || count > MAX_BLOCK_COUNT) return format_stored(payload_texts::block_count.bytes, count);
  *block_table = static_cast<const uint8_t**>(tracked_alloc(int32_t(sizeof(void*)) * count));
  return nullptr;
}

char16_t* collect_blocks(const uint8_t* base, int32_t size, const uint8_t** block_table,
                         int32_t* found, const char16_t* exe_name) {
  int32_t count = expected_block_count();
  int32_t result = collect_chain(base, size, block_table, count, found);
  // A negative result carries the number for the message: -3 is reported as 3.
  if (result < 0) return format_stored(payload_texts::damaged_block.bytes, -result);
  if (*found != count) return format_stored(payload_texts::count_mismatch.bytes, count, exe_name, *found);
  return nullptr;
}

// The first V block wins; `*settings` stays untouched when there is none.
char16_t* read_settings(const uint8_t* const* block_table, int32_t found, char** settings) {
  for (int32_t i = 0; i < found; ++i) {
    if (block_type(block_table[i]) == 'V') {
      *settings = reinterpret_cast<char*>(unscramble_payload(block_table[i]));
      return nullptr;
    }
  }
  return format_stored(payload_texts::missing_settings.bytes);
}

namespace {

int32_t read_le32(const uint8_t* p) {
  // Each byte is widened to unsigned first, because shifting a high byte of 128 or more as an int
  // would reach the sign bit.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The leading 14 + 2N bytes of a block's record, unscrambled: its N, name
// and L, without copying the data behind them. NULL when they do not fit
// the payload.
uint8_t* record_head(const uint8_t* header) {
  int32_t length = block_length(header);
  if (length < 14) return nullptr;
  uint8_t n_bytes[4];
  copy_bytes(n_bytes, header + BLOCK_HEADER_SIZE, 4);
  uint32_t state = PAYLOAD_SEED;
  unscramble_bytes(n_bytes, 4, &state);
  // N is untrusted, so the sum is made in 64 bits: N = 5 gives 24, while N = -1 gives 12 and is
  // refused.
  int64_t head = 14 + 2 * int64_t(read_le32(n_bytes));
  if (head < 14 || head > length) return nullptr;
  uint8_t* bytes = static_cast<uint8_t*>(tracked_alloc(int32_t(head)));
  copy_bytes(bytes, header + BLOCK_HEADER_SIZE, int32_t(head));
  // The copy starts again at the payload's first byte, so the state advanced by reading N has to
  // be reset.
  state = PAYLOAD_SEED;
  unscramble_bytes(bytes, int32_t(head), &state);
  return bytes;
}

}  // namespace

char16_t* check_file_records(const uint8_t* const* block_table, int32_t found,
                             const char16_t* exe_name, const char16_t* resource_dir) {
  for (int32_t i = 0; i < found; ++i) {
    char type = block_type(block_table[i]);
    bool file = type == 'F' || type == 'J';
    if (!file && type != 'B' && type != 'b') continue;
    uint8_t* head = record_head(block_table[i]);
    PayloadRecord record;
    // read_record reads no byte past the head; the data's extent is checked
    // against the whole payload's length.
    char16_t* refusal = nullptr;
    if (!head || !read_record(head, block_length(block_table[i]), &record)) {
      refusal = format_stored(payload_texts::damaged_record.bytes, exe_name);
    } else if (!file) {
      // A class or resource record only has to fit its block.
    } else if (!is_contained_name(record.name)) {
      refusal = format_stored(environment_texts::name_outside.bytes, record.name);
    } else if (!target_path_fits(resource_dir, record.name)) {
      refusal = format_stored(environment_texts::path_too_long.bytes, record.name, resource_dir);
    }
    // Freed only after the refusal is formatted, since the record's name was read from this head.
    tracked_free(head, __LINE__);
    if (refusal) return refusal;
  }
  return nullptr;
}
