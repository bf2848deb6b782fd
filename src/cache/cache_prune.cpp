// Pruning: entries unused for a long time, and what runs left behind.
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/trace.h"
#include "cache/cache.h"
#include "cache/cache_parts.h"
#include "cache/cache_texts.h"
#include "environment/run_dir.h"

namespace {

constexpr int32_t PRUNE_NAMES = 256;
constexpr int32_t LEFTOVER_HOURS = 1;

bool is_entry_or_file(const char16_t* name16) { return is_entry_name(name16) || is_file_entry_name(name16); }

// A directory a VM may still write into at the end of its run is held by
// that run (cache_begin_file).
bool leftover_unheld(const char16_t* path16) {
  char16_t* hold = join_stored(path16, cache_texts::hold_name.bytes);
  bool unheld = plain_file_size(hold) < 0 || entry_unheld(hold);
  tracked_free(hold, __LINE__);
  return unheld;
}

// True when `path` (a name of the root) is to go now: an entry unused for
// CACHE_UNUSED_DAYS that no run holds, or a run's leftover of over an hour.
bool stale(const char16_t* path16, const char16_t* name16) {
  if (starts_with_stored(name16, cache_texts::temp_prefix.bytes) ||
      starts_with_stored(name16, cache_texts::old_prefix.bytes))
    return file_age_hours(path16) > LEFTOVER_HOURS && leftover_unheld(path16);
  if (!is_entry_or_file(name16) || !is_users_own_dir(path16, true)) return false;
  char16_t* record = join_stored(path16, cache_texts::record_name.bytes);
  // An entry without its record is a damaged one, which its next run
  // replaces; its age is the directory's.
  int32_t age = file_age_hours(record);
  if (age < 0) age = file_age_hours(path16);
  // No run holds an entry without a record: none can take it.
  bool old = age > CACHE_UNUSED_DAYS * 24 && (plain_file_size(record) < 0 || entry_unheld(record));
  tracked_free(record, __LINE__);
  return old;
}

// An entry goes by a rename first, so no run meets it half removed; the
// rename fails on Windows while a run holds the entry, and on Linux the
// prune holds it.
bool remove_entry(const char16_t* root16, const char16_t* path16, const char16_t* name16) {
  if (!is_entry_or_file(name16)) return remove_entry_dir(path16);
  char16_t* leaf = format_stored(cache_texts::old_format.bytes, current_process_id(), tick_ms());
  char16_t* aside = join_path(root16, leaf);
  bool removed = rename_dir(path16, aside) && remove_entry_dir(aside);
  tracked_free(aside, __LINE__);
  tracked_free(leaf, __LINE__);
  return removed;
}

}  // namespace

// The names looked at start at a place of this run's own, so that over
// many starts every name of a large root is looked at.
void cache_prune(const char16_t* root16, const char16_t* keep16) {
  char16_t* names[PRUNE_NAMES];
  int32_t n = list_names(root16, names, PRUNE_NAMES);
  int32_t first = n > 0 ? int32_t(current_process_id() % uint32_t(n)) : 0;
  bool pruned = false;
  for (int32_t k = 0; k < n && k < CACHE_PRUNE_LOOKS && !pruned; ++k) {
    const char16_t* name = names[(first + k) % n];
    if (equals_16(name, keep16)) continue;
    char16_t* path = join_path(root16, name);
    if (stale(path, name) && remove_entry(root16, path, name)) {
      TRACE_STORED(cache_texts::trace_pruned.bytes, path);
      pruned = true;
    }
    tracked_free(path, __LINE__);
  }
  for (int32_t i = 0; i < n; ++i) tracked_free(names[i], __LINE__);
}
