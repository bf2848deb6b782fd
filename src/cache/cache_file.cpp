// Entries of one file that the VM writes itself (start-up archives): found
// and held like the others, written by the VM into a directory of the
// run's own and published by the run once the VM is done.
#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/trace.h"
#include "cache/cache.h"
#include "cache/cache_parts.h"
#include "cache/cache_texts.h"
#include "environment/extract.h"
#include "environment/run_dir.h"

namespace {

// A record older than this is renewed when its entry is used.
constexpr int32_t RENEW_HOURS = 24;

// The directories this run is writing, each with its hold. A run writes
// one or two at most.
constexpr int32_t MOST_WRITING = 4;
struct Writing {
  char16_t* dir;
  Handle hold;
};
Writing writing[MOST_WRITING];

bool keep_hold(const char16_t* temp16, Handle hold) {
  if (hold == HULL_INVALID_HANDLE) return false;
  for (Writing& w : writing) {
    if (w.dir != nullptr) continue;
    w.dir = copy_text(temp16);
    w.hold = hold;
    return true;
  }
  let_go(hold);
  return false;
}

void let_go_of(const char16_t* temp16) {
  for (Writing& w : writing) {
    if (w.dir == nullptr || !equals_16(w.dir, temp16)) continue;
    let_go(w.hold);
    tracked_free(w.dir, __LINE__);
    w = Writing{nullptr, HULL_INVALID_HANDLE};
  }
}

// Whatever is at `entry` goes, by a rename first, so no run meets it half
// removed; false when it cannot (on Windows, while a run holds it).
bool move_aside(const char16_t* root16, const char16_t* entry16) {
  char16_t* aside = new_beside(root16, cache_texts::old_format.bytes);
  // The directory made for the name is replaced by the entry.
  bool moved = aside != nullptr && remove_entry_dir(aside) && rename_dir(entry16, aside);
  if (moved) remove_entry_dir(aside);
  tracked_free(aside, __LINE__);
  return moved;
}

bool write_record(const char16_t* temp16, const char16_t* file16, int32_t size) {
  CacheFile file = {file16, nullptr, size, false};
  char* record = entry_record(&file, 1);
  char16_t* leaf = unscramble_text16(cache_texts::record_name.bytes);
  char16_t* failure = write_one(temp16, leaf, reinterpret_cast<const uint8_t*>(record), length_8(record), false);
  tracked_free(leaf, __LINE__);
  tracked_free(record, __LINE__);
  tracked_free(failure, __LINE__);
  return failure == nullptr;
}

}  // namespace

char16_t* cache_find_file(const char16_t* name16, const char16_t* file16) {
  char16_t* why = nullptr;
  char16_t* root = usable_root(&why);
  tracked_free(why, __LINE__);
  if (root == nullptr) return nullptr;
  char16_t* entry = join_path(root, name16);
  char16_t* path = join_path(entry, file16);
  char16_t* record_path = join_stored(entry, cache_texts::record_name.bytes);
  int64_t size = plain_file_size(path);
  CacheFile file = {file16, nullptr, int32_t(size), false};
  char* record = size >= 0 && size <= INT32_MAX ? entry_record(&file, 1) : nullptr;
  bool found = record != nullptr && entry_complete(entry, &file, 1, record) && hold_entry(record_path);
  if (found && file_age_hours(record_path) >= RENEW_HOURS) mark_used(record_path);
  tracked_free(record, __LINE__);
  tracked_free(record_path, __LINE__);
  tracked_free(entry, __LINE__);
  tracked_free(root, __LINE__);
  if (found) return path;
  tracked_free(path, __LINE__);
  return nullptr;
}

char16_t* cache_begin_file(char16_t** why16) {
  *why16 = nullptr;
  char16_t* root = usable_root(why16);
  if (root == nullptr) return nullptr;
  char16_t* temp = new_beside(root, cache_texts::temp_format.bytes);
  char16_t* hold = temp ? join_stored(temp, cache_texts::hold_name.bytes) : nullptr;
  // Held, so that a prune leaves it to a VM that writes at the end of a long run.
  bool held = hold != nullptr && write_whole_file(hold, nullptr, 0, false) && keep_hold(temp, hold_until_let_go(hold));
  if (!held && temp != nullptr) remove_entry_dir(temp);
  if (!held) *why16 = format_stored(cache_texts::not_written.bytes, root, u"");
  tracked_free(hold, __LINE__);
  tracked_free(root, __LINE__);
  if (held) return temp;
  tracked_free(temp, __LINE__);
  return nullptr;
}

bool cache_publish_file(const char16_t* temp16, const char16_t* name16, const char16_t* file16) {
  let_go_of(temp16);
  char16_t* why = nullptr;
  char16_t* root = usable_root(&why);
  tracked_free(why, __LINE__);
  char16_t* path = join_path(temp16, file16);
  int64_t size = plain_file_size(path);
  tracked_free(path, __LINE__);
  bool published = root != nullptr && size > 0 && size <= INT32_MAX && write_record(temp16, file16, int32_t(size));
  char16_t* entry = root ? join_path(root, name16) : nullptr;
  if (published && !rename_dir(temp16, entry)) published = move_aside(root, entry) && rename_dir(temp16, entry);
  if (published) TRACE_STORED(cache_texts::trace_file_written.bytes, entry);
  else remove_entry_dir(temp16);
  tracked_free(entry, __LINE__);
  tracked_free(root, __LINE__);
  return published;
}

void cache_drop_file_entry(const char16_t* name16) {
  char16_t* why = nullptr;
  char16_t* root = usable_root(&why);
  tracked_free(why, __LINE__);
  char16_t* entry = root ? join_path(root, name16) : nullptr;
  if (entry != nullptr) move_aside(root, entry);
  tracked_free(entry, __LINE__);
  tracked_free(root, __LINE__);
}

void cache_drop_file(const char16_t* temp16) {
  let_go_of(temp16);
  remove_entry_dir(temp16);
}
