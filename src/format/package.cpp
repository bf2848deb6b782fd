/*
 * Checks a mapped package against the build constants and finds its settings. The table from
 * make_block_table is filled by collect_blocks, and read_settings then walks it up to the found
 * count. Whatever fails comes back as a text from format_stored.
 */
#include "format/package.h"

#include "base/memory.h"
#include "base/stored.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/verify.h"
#include "format/format_texts.h"
#include "format/own_constants.h"
#include "format/records.h"

char16_t* check_file_size(int32_t size, const char16_t* exe_name) {
  if (size < expected_file_size()) return format_stored(format_texts::incomplete_file.bytes, exe_name);
  return nullptr;
}

char16_t* make_block_table(const uint8_t*** block_table) {
  int32_t count = expected_block_count();
  // Bounding the count first keeps the size below within int32_t: 100000 pointers of 8 bytes take
  // 800000.
  if (count < 1 || count > MAX_BLOCK_COUNT) return format_stored(format_texts::block_count.bytes, count);
  *block_table = static_cast<const uint8_t**>(tracked_alloc(int32_t(sizeof(void*)) * count));
  return nullptr;
}

char16_t* collect_blocks(const uint8_t* base, int32_t size, const uint8_t** block_table,
                         int32_t* found, const char16_t* exe_name) {
  int32_t count = expected_block_count();
  int32_t result = collect_chain(base, size, block_table, count, found);
  if (result < 0) return format_stored(format_texts::damaged_block.bytes, -result);
  // A caller has to stop on this: with 3 blocks for an expected 2, read_settings would walk 3
  // slots of a 2-slot table.
  if (*found != count) return format_stored(format_texts::count_mismatch.bytes, count, exe_name, *found);
  return nullptr;
}

char16_t* read_settings(const uint8_t* const* block_table, int32_t found, char** settings) {
  for (int32_t i = 0; i < found; ++i) {
    if (block_type(block_table[i]) == BLOCK_SETTINGS) {
      *settings = reinterpret_cast<char*>(unscramble_payload(block_table[i]));
      return nullptr;
    }
  }
  return format_stored(format_texts::missing_settings.bytes);
}
