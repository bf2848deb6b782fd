#include "format/package.h"

#include "base/entries.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/verify.h"
#include "format/format_texts.h"
#include "format/own_constants.h"
#include "format/records.h"

namespace {

// Two file names as the system compares them (ASCII case folded where it
// ignores case).
bool same_name(const char16_t* a16, const char16_t* b16) {
  const auto fold = [](char16_t c) {
    return PATHS_IGNORE_CASE && c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
  };
  for (; *a16 != 0 && fold(*a16) == fold(*b16); ++a16, ++b16) {
  }
  return fold(*a16) == fold(*b16);
}

}  // namespace

char16_t* check_file_size(int32_t size, const char16_t* exe_name) {
  if (size >= expected_file_size()) return nullptr;
  // Both names, once: the box's caption and a copy's download page know
  // the file by the name it was packaged as.
  const char16_t* built_in = built_in_exe_name();
  if (same_name(exe_name, built_in)) return format_stored(format_texts::incomplete_file.bytes, exe_name);
  return format_stored(format_texts::incomplete_renamed_file.bytes, exe_name, built_in);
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
