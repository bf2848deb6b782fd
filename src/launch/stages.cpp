#include "launch/stages.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/text.h"
#include "environment/environment_texts.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/format_texts.h"
#include "format/record_head.h"
#include "format/records.h"
#include "format/target_path.h"

void split_module_path(const char16_t* path16, char16_t** exe_dir, char16_t** exe_name) {
  int32_t w = find_last_16(path16, PATH_SEPARATOR_TEXT);
  // A separator at index 0 would leave an empty directory: keep the defaults.
  if (w <= 0) return;
  *exe_name = copy_text(path16 + w + 1);
  *exe_dir = format_text("%*.*s", w, w, path16);
}

char16_t* check_file_records(const uint8_t* const* block_table, int32_t found,
                             const char16_t* exe_name, const char16_t* resource_dir) {
  for (int32_t i = 0; i < found; ++i) {
    char type = block_type(block_table[i]);
    if (!is_record_block(type)) continue;
    bool file = is_file_block(type);
    uint8_t* head = record_head(block_table[i]);
    PayloadRecord record;
    // read_record reads no byte past the head; the data's extent is checked
    // against the whole payload's length.
    char16_t* refusal = nullptr;
    if (!head || !read_record(head, block_length(block_table[i]), &record)) {
      refusal = format_stored(format_texts::damaged_record.bytes, exe_name);
    } else if (!file) {
      // A class or resource record only has to fit its block.
    } else if (!is_contained_name(record.name)) {
      refusal = format_stored(environment_texts::name_outside.bytes, record.name);
    } else if (!target_path_fits(resource_dir, record.name)) {
      refusal = format_stored(environment_texts::path_too_long.bytes, record.name, resource_dir);
    }
    tracked_free(head, __LINE__);
    if (refusal) return refusal;
  }
  return nullptr;
}
