#include "environment/extract.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "environment/environment_texts.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/records.h"

bool make_parent_dirs(const char16_t* base16, const char16_t* relative16) {
  char16_t* r = replace_unit(relative16, u'/', PATH_SEPARATOR);
  char16_t* dir = copy_text(base16);
  int32_t at = 0;
  bool real = true;
  for (int32_t w = find_16(r, PATH_SEPARATOR_TEXT); real && w >= 0; w = find_16(r, PATH_SEPARATOR_TEXT, at)) {
    char16_t* next = format_text("%s%s%*.*s", dir, PATH_SEPARATOR_TEXT, w - at, w - at, r + at);
    tracked_free(dir, __LINE__);
    dir = next;
    create_dir(dir);  // an existing directory is no obstacle, a link is
    real = is_real_directory(dir);
    at = w + 1;
  }
  tracked_free(dir, __LINE__);
  tracked_free(r, __LINE__);
  return real;
}

bool is_program(const uint8_t* bytes, int32_t n) {
  if (n >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') return true;
  return n >= 2 && bytes[0] == '#' && bytes[1] == '!';
}

// The directories on the way are made (and checked) before the file, so no
// write ever goes through a link in its path; a name without a directory
// costs one open. A name that exists is an earlier record's of the same
// name, which the later one replaces: removed, then created anew.
static bool write_record(const char16_t* dir16, const char16_t* path16, const PayloadRecord* record) {
  bool nested = find_16(record->name, u"/") >= 0 || find_16(record->name, u"\\") >= 0;
  if (nested && !make_parent_dirs(dir16, record->name)) return false;
  bool program = is_program(record->data, record->data_length);
  if (write_whole_file(path16, record->data, record->data_length, program)) return true;
  return remove_own_file(path16) && write_whole_file(path16, record->data, record->data_length, program);
}

char16_t* extract_file(const char16_t* dir16, const PayloadRecord* record, char16_t** failure) {
  *failure = nullptr;
  if (!is_contained_name(record->name) || !target_path_fits(dir16, record->name)) return nullptr;
  char16_t path[TARGET_PATH_UNITS];
  char16_t* formed = format_text("%s%s%s", dir16, PATH_SEPARATOR_TEXT, record->name);
  copy_bytes(path, formed, (length_16(formed) + 1) * int32_t(sizeof(char16_t)));
  tracked_free(formed, __LINE__);
  bool ok = write_record(dir16, path, record);
  if (!ok) *failure = system_error_text();
  if (trace_flag) {
    // Unscrambled at the first extraction and kept for the others; no
    // guarded static, which would pull in the threads library.
    static char* format;
    if (!format) format = unscramble_text(environment_texts::trace_extracted.bytes);
    trace(format, record->name, record->data_length);
  }
  return ok ? copy_text(path) : nullptr;
}

char16_t* extract_files(const uint8_t* const* block_table, int32_t found, const char16_t* dir16,
                        char16_t** installer_path) {
  char16_t* error = nullptr;
  for (int32_t i = 0; i < found; ++i) {
    char type = block_type(block_table[i]);
    if (!is_file_block(type)) continue;
    uint8_t* payload = unscramble_payload(block_table[i]);
    PayloadRecord record;
    char16_t* written = nullptr;
    char16_t* failure = nullptr;
    // The records were checked before this stage; a record that does not
    // read counts as a failed write all the same.
    if (read_record(payload, block_length(block_table[i]), &record))
      written = extract_file(dir16, &record, &failure);
    if (!written) {
      tracked_free(error, __LINE__);
      error = format_stored(environment_texts::write_failure.bytes, failure ? failure : u"");
    }
    if (type == BLOCK_INSTALLER) *installer_path = written;
    else tracked_free(written, __LINE__);
    tracked_free(failure, __LINE__);
    tracked_free(payload, __LINE__);
  }
  return error;
}
