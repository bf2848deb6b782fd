#include "launch/carried_jars.h"

#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "cache/cache.h"
#include "environment/environment_texts.h"
#include "environment/extract.h"
#include "environment/run_dir.h"
#include "format/target_path.h"
#include "launch/launch_texts.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/format_texts.h"
#include "format/records.h"

namespace {

int32_t count_carried(const uint8_t* const* block_table, int32_t found) {
  int32_t n = 0;
  for (int32_t i = 0; i < found; ++i) n += block_type(block_table[i]) == BLOCK_JAR ? 1 : 0;
  return n;
}

// The C records in block order, read in place: they are stored plain. NULL
// with `*error` for one that does not read or names more than one file.
CacheFile* carried_files(const uint8_t* const* block_table, int32_t found, int32_t n, const char16_t* exe_name16,
                         char16_t** error16) {
  CacheFile* files = static_cast<CacheFile*>(tracked_alloc(int32_t(sizeof(CacheFile)) * n));
  int32_t k = 0;
  for (int32_t i = 0; i < found && *error16 == nullptr; ++i) {
    if (block_type(block_table[i]) != BLOCK_JAR) continue;
    PayloadRecord r;
    if (!read_record(block_table[i] + BLOCK_HEADER_SIZE, block_length(block_table[i]), &r)) {
      *error16 = format_stored(format_texts::damaged_record.bytes, exe_name16);
    } else if (!is_flat_file_name(r.name) || !target_path_fits(u"", r.name)) {
      *error16 = format_stored(environment_texts::name_outside.bytes, r.name);
    } else {
      files[k++] = CacheFile{r.name, r.data, r.data_length, false};
    }
  }
  if (*error16 == nullptr) return files;
  tracked_free(files, __LINE__);
  return nullptr;
}

// This run's own copy, below its ResourceDir, when the cache cannot be
// written (a read-only home, a full disk): the run goes on from there.
char16_t* write_into_run(const char16_t* resource_dir16, const char16_t* entry16, const CacheFile* files,
                         int32_t n, char16_t** error16) {
  char16_t* dir = join_path(resource_dir16, entry16);
  if (!create_dir(dir)) *error16 = format_stored(environment_texts::write_failure.bytes, dir);
  for (int32_t i = 0; i < n && *error16 == nullptr; ++i) {
    char16_t* path = join_path(dir, files[i].name);
    if (!target_path_fits(dir, files[i].name) || !write_whole_file(path, files[i].bytes, files[i].size, false))
      *error16 = format_stored(environment_texts::write_failure.bytes, path);
    tracked_free(path, __LINE__);
  }
  if (*error16 == nullptr) return dir;
  tracked_free(dir, __LINE__);
  return nullptr;
}

}  // namespace

char16_t* carried_entry_name(const char* settings8, const char* stored_key8, const char16_t* exe_name16,
                             char16_t** error16) {
  char16_t* entry = stored_setting(settings8, stored_key8, nullptr);
  if (entry != nullptr && is_entry_name(entry)) return entry;
  tracked_free(entry, __LINE__);
  *error16 = format_stored(format_texts::damaged_record.bytes, exe_name16);
  return nullptr;
}

char16_t* provide_jars(const uint8_t* const* block_table, int32_t found, const char* settings8,
                       const char16_t* resource_dir16, const char16_t* exe_name16, char16_t** error16) {
  int32_t n = count_carried(block_table, found);
  if (n == 0) return nullptr;
  char16_t* entry = carried_entry_name(settings8, format_texts::key_jars_entry.bytes, exe_name16, error16);
  if (entry == nullptr) return nullptr;
  CacheFile* files = carried_files(block_table, found, n, exe_name16, error16);
  char16_t* dir = nullptr;
  if (files != nullptr) {
    char16_t* why = nullptr;
    bool misnamed = false;
    dir = cache_provide(entry, files, n, &why, CONTENT_JARS, &misnamed);
    if (misnamed) {
      *error16 = format_stored(launch_texts::misnamed_entry.bytes, exe_name16, entry);
    } else if (dir == nullptr) {
      TRACE_STORED(launch_texts::trace_cache_fallback.bytes, why ? why : u"");
      dir = write_into_run(resource_dir16, entry, files, n, error16);
    }
    tracked_free(why, __LINE__);
  }
  tracked_free(files, __LINE__);
  tracked_free(entry, __LINE__);
  return dir;
}
