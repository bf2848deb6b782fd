#include "launch/carried_tree.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "cache/cache.h"
#include "environment/environment_texts.h"
#include "environment/run_dir.h"
#include "format/block_types.h"
#include "format/blocks.h"
#include "format/format_texts.h"
#include "format/records.h"
#include "format/target_path.h"
#include "launch/carried_jars.h"
#include "launch/launch_texts.h"

namespace {

int32_t count_records(const uint8_t* const* block_table, int32_t found, char type) {
  int32_t n = 0;
  for (int32_t i = 0; i < found; ++i) n += block_type(block_table[i]) == type ? 1 : 0;
  return n;
}

// The record's path in the system's separators, a new text; the packager
// writes "/".
char16_t* system_path(const char16_t* name16) {
  char16_t* path = copy_text(name16);
  for (int32_t i = 0; path[i] != 0; ++i) {
    if (path[i] == u'/') path[i] = PATH_SEPARATOR;
  }
  return path;
}

// One record as a file of the entry, or false when its path, or a link's
// target, would leave the tree.
bool tree_file(const PayloadRecord& r, const CarriedTree& tree, CacheFile* f) {
  if (!is_contained_name(r.name) || !target_path_fits(u"", r.name)) return false;
  const bool link = (r.data[0] & TREE_LINK) != 0;
  if (link && (!tree.links || !link_stays_inside(r.name, r.data + 1, r.data_length - 1))) return false;
  *f = CacheFile{system_path(r.name), r.data + 1, r.data_length - 1, (r.data[0] & RUNTIME_PROGRAM) != 0, link};
  return true;
}

// Every record of the tree read in place (they are stored plain), the
// flags byte before its bytes; NULL with `*error` for one that does not
// read or would leave the tree, before any file is written.
CacheFile* tree_files(const uint8_t* const* block_table, int32_t found, int32_t n, const CarriedTree& tree,
                      const char16_t* exe_name16, char16_t** error16) {
  CacheFile* files = static_cast<CacheFile*>(tracked_alloc(int32_t(sizeof(CacheFile)) * n));
  int32_t k = 0;
  for (int32_t i = 0; i < found && *error16 == nullptr; ++i) {
    if (block_type(block_table[i]) != tree.type) continue;
    PayloadRecord r;
    if (!read_record(block_table[i] + BLOCK_HEADER_SIZE, block_length(block_table[i]), &r) || r.data_length < 1)
      *error16 = format_stored(format_texts::damaged_record.bytes, exe_name16);
    else if (tree_file(r, tree, &files[k])) ++k;
    else *error16 = format_stored(environment_texts::name_outside.bytes, r.name);
  }
  if (*error16 == nullptr) return files;
  for (int32_t i = 0; i < k; ++i) tracked_free(const_cast<char16_t*>(files[i].name), __LINE__);
  tracked_free(files, __LINE__);
  return nullptr;
}

// This run's own copy, below its ResourceDir, when the cache cannot be
// written (a read-only home, a full disk): the run goes on from there.
char16_t* write_into_run(const char16_t* resource_dir16, const char16_t* entry16, const CacheFile* files,
                         int32_t n, char16_t** error16) {
  char16_t* dir = join_path(resource_dir16, entry16);
  char16_t* why = nullptr;
  if (!create_dir(dir)) *error16 = format_stored(environment_texts::write_failure.bytes, dir);
  else if (!cache_write_files(dir, files, n, &why)) *error16 = format_stored(environment_texts::write_failure.bytes, why);
  tracked_free(why, __LINE__);
  if (*error16 == nullptr) return dir;
  tracked_free(dir, __LINE__);
  return nullptr;
}

char16_t* tree_home(const char16_t* entry16, const CacheFile* files, int32_t n, const CarriedTree& tree,
                    const char16_t* resource_dir16, const char16_t* exe_name16, char16_t** error16) {
  char16_t* why = nullptr;
  bool misnamed = false;
  char16_t* home = cache_provide(entry16, files, n, &why, CONTENT_TREE, &misnamed);
  if (misnamed) {
    *error16 = format_stored(launch_texts::misnamed_entry.bytes, exe_name16, entry16);
  } else if (home == nullptr) {
    TRACE_STORED(tree.fallback8, why ? why : u"");
    home = write_into_run(resource_dir16, entry16, files, n, error16);
  }
  tracked_free(why, __LINE__);
  return home;
}

}  // namespace

char16_t* provide_tree(const uint8_t* const* block_table, int32_t found, const CarriedTree& tree,
                       const char* settings8, const char16_t* resource_dir16, const char16_t* exe_name16,
                       char16_t** error16) {
  int32_t n = count_records(block_table, found, tree.type);
  if (n == 0) return nullptr;
  char16_t* entry = carried_entry_name(settings8, tree.key8, exe_name16, error16);
  if (entry == nullptr) return nullptr;
  CacheFile* files = tree_files(block_table, found, n, tree, exe_name16, error16);
  char16_t* home = nullptr;
  if (files != nullptr) {
    home = tree_home(entry, files, n, tree, resource_dir16, exe_name16, error16);
    for (int32_t i = 0; i < n; ++i) tracked_free(const_cast<char16_t*>(files[i].name), __LINE__);
  }
  tracked_free(files, __LINE__);
  tracked_free(entry, __LINE__);
  return home;
}

char16_t* provide_app(const uint8_t* const* block_table, int32_t found, const char* settings8,
                      const char16_t* resource_dir16, const char16_t* exe_name16, char16_t** error16) {
  const CarriedTree app{BLOCK_APP, format_texts::key_app_entry.bytes, launch_texts::trace_app_fallback.bytes, true};
  return provide_tree(block_table, found, app, settings8, resource_dir16, exe_name16, error16);
}
