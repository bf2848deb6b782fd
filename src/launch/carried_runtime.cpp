/*
 * Turns a package's runtime records into files on disk and returns the directory that holds them.
 * The records are counted, the entry name is taken from the settings, each record is checked and
 * collected into one array, and only then is the array written, to the cache or else below the
 * run's ResourceDir. One `error16` slot runs through these steps and must be NULL on entry, since
 * they test it to see whether an earlier one failed. File contents are not copied: the array
 * points into the blocks until the writing is done.
 */
#include "launch/carried_runtime.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "cache/cache.h"
#include "discovery/discovery.h"
#include "environment/environment_texts.h"
#include "environment/run_dir.h"
#include "format/target_path.h"
#include "jvm/jvm_texts.h"
#include "launch/carried_jars.h"
#include "launch/launch_texts.h"
#include "format/blocks.h"
#include "format/format_texts.h"
#include "format/block_types.h"
#include "format/records.h"

namespace {

// Sizes the array that runtime_files fills, so both must pick blocks by the same test, or slots
// would be left unset or overrun.
int32_t count_runtime(const uint8_t* const* block_table, int32_t found) {
  int32_t n = 0;
  for (int32_t i = 0; i < found; ++i) n += block_type(block_table[i]) == BLOCK_RUNTIME ? 1 : 0;
  return n;
}

// The record's path in the system's separators, a new text; the packager
// writes "/".
char16_t* system_path(const char16_t* name16) {
  // One unit replaces one, so the copy keeps its length and is changed in place.
  char16_t* path = copy_text(name16);
  for (int32_t i = 0; path[i] != 0; ++i) {
    if (path[i] == u'/') path[i] = PATH_SEPARATOR;
  }
  return path;
}

// Every R record read in place (they are stored plain), the flags byte
// before its bytes; NULL with `*error` for one that does not read or whose
// path would leave the image, before any file is written.
CacheFile* runtime_files(const uint8_t* const* block_table, int32_t found, int32_t n, const char16_t* exe_name16,
                         char16_t** error16) {
  CacheFile* files = static_cast<CacheFile*>(tracked_alloc(int32_t(sizeof(CacheFile)) * n));
  int32_t k = 0;
  // A set error ends the loop, so the message names the first bad record.
  for (int32_t i = 0; i < found && *error16 == nullptr; ++i) {
    if (block_type(block_table[i]) != BLOCK_RUNTIME) continue;
    PayloadRecord r;
    // The flags byte is required, so one data byte is the least allowed and gives an empty file.
    if (!read_record(block_table[i] + BLOCK_HEADER_SIZE, block_length(block_table[i]), &r) || r.data_length < 1) {
      *error16 = format_stored(format_texts::damaged_record.bytes, exe_name16);
    } else if (!is_contained_name(r.name) || !target_path_fits(u"", r.name)) {
      *error16 = format_stored(environment_texts::name_outside.bytes, r.name);
    } else {
      // Skips the flags byte: 11 data bytes become a file of 10.
      files[k++] = CacheFile{system_path(r.name), r.data + 1, r.data_length - 1, (r.data[0] & RUNTIME_PROGRAM) != 0};
    }
  }
  if (*error16 == nullptr) return files;
  // Only the first k slots were given a path.
  for (int32_t i = 0; i < k; ++i) tracked_free(const_cast<char16_t*>(files[i].name), __LINE__);
  tracked_free(files, __LINE__);
  return nullptr;
}

// This run's own copy, below its ResourceDir, when the cache cannot be
// written (a read-only home, a full disk): the run goes on from there.
char16_t* write_into_run(const char16_t* resource_dir16, const char16_t* entry16, const CacheFile* files,
                         int32_t n, char16_t** error16) {
  char16_t* dir = join_path(resource_dir16, entry16);
  // Stays NULL when the directory cannot be made; the message then names the directory instead.
  char16_t* why = nullptr;
  if (!create_dir(dir)) *error16 = format_stored(environment_texts::write_failure.bytes, dir);
  else if (!cache_write_files(dir, files, n, &why)) *error16 = format_stored(environment_texts::write_failure.bytes, why);
  tracked_free(why, __LINE__);
  if (*error16 == nullptr) return dir;
  tracked_free(dir, __LINE__);
  return nullptr;
}

// A cache failure is only traced; `error16` is set only when the fallback fails too.
char16_t* image_home(const char16_t* entry16, const CacheFile* files, int32_t n, const char16_t* resource_dir16,
                     char16_t** error16) {
  char16_t* why = nullptr;
  char16_t* home = cache_provide(entry16, files, n, &why);
  if (home == nullptr) {
    TRACE_STORED(launch_texts::trace_runtime_fallback.bytes, why ? why : u"");
    home = write_into_run(resource_dir16, entry16, files, n, error16);
  }
  tracked_free(why, __LINE__);
  return home;
}

}  // namespace

char16_t* provide_runtime(const uint8_t* const* block_table, int32_t found, const char* settings8,
                          const char16_t* resource_dir16, const char16_t* exe_name16, char16_t** error16) {
  int32_t n = count_runtime(block_table, found);
  // NULL with no error set tells the caller that there is no runtime, not that providing it
  // failed.
  if (n == 0) return nullptr;
  char16_t* entry = carried_entry_name(settings8, format_texts::key_runtime_entry.bytes, exe_name16, error16);
  if (entry == nullptr) return nullptr;
  CacheFile* files = runtime_files(block_table, found, n, exe_name16, error16);
  char16_t* home = nullptr;
  // A NULL array has already released its paths; otherwise all n slots are filled, which makes n
  // the right bound below.
  if (files != nullptr) {
    home = image_home(entry, files, n, resource_dir16, error16);
    for (int32_t i = 0; i < n; ++i) tracked_free(const_cast<char16_t*>(files[i].name), __LINE__);
  }
  tracked_free(files, __LINE__);
  tracked_free(entry, __LINE__);
  return home;
}

char16_t* carried_runtime_library(const char16_t* home16, char16_t** error16) {
  char16_t* library = library_below_home(home16);
  if (library == nullptr) *error16 = format_stored(jvm_texts::missing_export.bytes, home16);
  else TRACE_STORED(launch_texts::trace_runtime_carried.bytes, library);
  return library;
}
