#include "cache/cache.h"

#include "base/entries.h"
#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "cache/cache_parts.h"
#include "cache/cache_texts.h"
#include "format/settings_keys.h"
#include "environment/extract.h"
#include "environment/run_dir.h"

namespace {

constexpr int32_t NAME_DIGITS = cache_names::entry_digits;
constexpr int32_t TEMP_TRIES = 16;
// A record older than this is renewed when its entry is used.
constexpr int32_t RENEW_HOURS = 24;

}  // namespace

bool starts_with_stored(const char16_t* name16, const char* stored8) {
  char* prefix = unscramble_text(stored8);
  bool starts = true;
  for (int32_t i = 0; prefix[i] != 0 && starts; ++i) starts = name16[i] == char16_t(uint8_t(prefix[i]));
  tracked_free(prefix, __LINE__);
  return starts;
}

// The record says exactly `expected` and every file has its size; the
// directory is the user's alone, no link.
bool entry_complete(const char16_t* dir16, const CacheFile* files, int32_t count, const char* expected8) {
  if (!is_users_own_dir(dir16, true)) return false;
  char16_t* record = join_stored(dir16, cache_texts::record_name.bytes);
  int32_t n = 0;
  char* text = read_small_file(record, length_8(expected8) + 1, &n);
  bool complete = text != nullptr && n == length_8(expected8) && equals_8(text, expected8);
  tracked_free(text, __LINE__);
  tracked_free(record, __LINE__);
  for (int32_t i = 0; complete && i < count; ++i) {
    char16_t* path = join_path(dir16, files[i].name);
    complete = files[i].link ? link_reads(path, files[i].bytes, files[i].size) : plain_file_size(path) == files[i].size;
    tracked_free(path, __LINE__);
  }
  return complete;
}

// A new directory beside the entries, the run's own: mkdir fails on any
// name that exists, a link included.
char16_t* new_beside(const char16_t* root16, const char* stored_format8) {
  char* format = unscramble_text(stored_format8);
  char16_t* made = nullptr;
  for (uint32_t i = 0; i < uint32_t(TEMP_TRIES) && made == nullptr; ++i) {
    char16_t* leaf = format_text(format, current_process_id(), tick_ms() + i);
    char16_t* path = join_path(root16, leaf);
    tracked_free(leaf, __LINE__);
    if (create_dir(path)) made = path;
    else tracked_free(path, __LINE__);
  }
  tracked_free(format, __LINE__);
  return made;
}

namespace {

// The directories above a file of a path name, inside the run's own
// directory: made afresh, so none is a link.
void make_parents(const char16_t* dir16, const char16_t* name16) {
  int32_t last = find_last_16(name16, PATH_SEPARATOR_TEXT);
  if (last <= 0) return;
  char16_t* below = format_text("%*.*s", last, last, name16);
  char16_t* parent = join_path(dir16, below);
  if (!is_directory(parent)) make_with_parents(parent);
  tracked_free(parent, __LINE__);
  tracked_free(below, __LINE__);
}

}  // namespace

// Writes one file, exclusively; the message when it fails.
char16_t* write_one(const char16_t* dir16, const char16_t* name16, const uint8_t* bytes, int32_t n, bool program) {
  return write_one_of(dir16, CacheFile{name16, bytes, n, program});
}

char16_t* write_one_of(const char16_t* dir16, const CacheFile& f) {
  make_parents(dir16, f.name);
  char16_t* path = join_path(dir16, f.name);
  char16_t* failure = nullptr;
  bool written = f.link ? make_link(path, f.bytes, f.size) : write_whole_file(path, f.bytes, f.size, f.program);
  if (!written) {
    char16_t* system = system_error_text();
    failure = format_stored(cache_texts::not_written.bytes, path, system);
    tracked_free(system, __LINE__);
  }
  tracked_free(path, __LINE__);
  return failure;
}

namespace {

// The files, then the record, into `dir`; false with `*why`.
bool write_files(const char16_t* dir16, const CacheFile* files, int32_t count, const char* record8, char16_t** why16) {
  // The links last: a file of a directory a link had taken would be
  // written through it.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < count && *why16 == nullptr; ++i) {
      if (files[i].link == (pass == 1)) *why16 = write_one_of(dir16, files[i]);
    }
  }
  if (*why16 == nullptr) {
    char16_t* leaf = unscramble_text16(cache_texts::record_name.bytes);
    *why16 = write_one(dir16, leaf, reinterpret_cast<const uint8_t*>(record8), length_8(record8), false);
    tracked_free(leaf, __LINE__);
  }
  return *why16 == nullptr;
}

// The files, then the record, into a directory of the run's own beside the
// entries; its path, or NULL with `*why`.
char16_t* write_beside(const char16_t* root16, const CacheFile* files, int32_t count, const char* record8,
                       char16_t** why16) {
  char16_t* temp = new_beside(root16, cache_texts::temp_format.bytes);
  if (temp == nullptr) {
    char16_t* system = system_error_text();
    *why16 = format_stored(cache_texts::not_written.bytes, root16, system);
    tracked_free(system, __LINE__);
    return nullptr;
  }
  if (write_files(temp, files, count, record8, why16)) return temp;
  remove_entry_dir(temp);
  tracked_free(temp, __LINE__);
  return nullptr;
}

// `temp` becomes `entry` by one rename. When another run's entry is there
// first, it is used if complete; an incomplete one is moved aside and
// removed, and the rename tried once more.
bool publish(const char16_t* root16, const char16_t* temp16, const char16_t* entry16, const CacheFile* files,
             int32_t count, const char* record8) {
  if (rename_dir(temp16, entry16)) return true;
  bool complete = entry_complete(entry16, files, count, record8);
  if (!complete) {
    TRACE_STORED(cache_texts::trace_replaced.bytes, entry16);
    char16_t* aside = new_beside(root16, cache_texts::old_format.bytes);
    // The directory made for the name is replaced by the damaged entry.
    if (aside != nullptr && remove_entry_dir(aside) && rename_dir(entry16, aside)) remove_entry_dir(aside);
    tracked_free(aside, __LINE__);
    if (rename_dir(temp16, entry16)) return true;
    complete = entry_complete(entry16, files, count, record8);
  }
  if (complete) TRACE_STORED(cache_texts::trace_raced.bytes, entry16);
  remove_entry_dir(temp16);
  return complete;
}

}  // namespace

// The root, made with its parents for the user alone; NULL with `*why`
// when there is none or it is not the user's alone.
char16_t* usable_root(char16_t** why16) {
  char16_t* root = cache_root();
  if (root == nullptr) {
    *why16 = format_stored(platform_texts::no_cache_root.bytes);
    return nullptr;
  }
  make_with_parents(root);
  if (is_users_own_dir(root, true)) return root;
  *why16 = format_stored(cache_texts::root_not_own.bytes, root);
  tracked_free(root, __LINE__);
  return nullptr;
}

char16_t* cache_root() {
  char16_t* user = user_cache_directory();
  if (user == nullptr) return nullptr;
  char16_t* root = join_stored(user, cache_texts::root_leaf.bytes);
  tracked_free(user, __LINE__);
  return root;
}

namespace {

bool hex_name(const char16_t* name16, const char* stored_prefix8) {
  if (!starts_with_stored(name16, stored_prefix8)) return false;
  char* prefix = unscramble_text(stored_prefix8);
  const char16_t* digits = name16 + length_8(prefix);
  tracked_free(prefix, __LINE__);
  for (int32_t i = 0; i < NAME_DIGITS; ++i) {
    char16_t c = digits[i];
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return digits[NAME_DIGITS] == 0;
}

}  // namespace

bool is_entry_name(const char16_t* name16) { return hex_name(name16, cache_texts::entry_prefix.bytes); }

bool is_file_entry_name(const char16_t* name16) { return hex_name(name16, cache_texts::file_prefix.bytes); }

// Each line made on its own and the whole copied once: joining the lines
// one by one copied the text so far for every file, which for a runtime of
// 20,000 files cost a warm start a second.
char* entry_record(const CacheFile* files, int32_t count) {
  char* format = unscramble_text(cache_texts::record_line.bytes);
  char** lines = static_cast<char**>(tracked_alloc(int32_t(sizeof(char*)) * (count > 0 ? count : 1)));
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char16_t* kind = files[i].link ? u"l" : files[i].program ? u"x" : u"";
    char16_t* line = format_text(format, files[i].size, kind, files[i].name);
    lines[i] = utf8_text(line);
    tracked_free(line, __LINE__);
    total += length_8(lines[i]);
  }
  tracked_free(format, __LINE__);
  // A record beyond 2 GiB cannot be held: the out-of-memory exit, as for any block.
  char* record = static_cast<char*>(tracked_alloc(total < INT32_MAX ? int32_t(total) + 1 : -1));
  int32_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t n = length_8(lines[i]);
    copy_bytes(record + at, lines[i], n);
    at += n;
    tracked_free(lines[i], __LINE__);
  }
  record[at] = 0;
  tracked_free(lines, __LINE__);
  return record;
}

namespace {

// The check of an entry's name, on a thread of its own while the files
// are written.
struct NameCheck {
  const char16_t* name;
  const CacheFile* files;
  int32_t count;
  EntryContent kind;
  int32_t done;
  bool named;
};

uint32_t HULL_STDCALL run_name_check(void* argument) {
  NameCheck* c = static_cast<NameCheck*>(argument);
  c->named = entry_named_by(c->name, c->files, c->count, c->kind);
  __atomic_store_n(&c->done, 1, __ATOMIC_RELEASE);
  return 0;
}

}  // namespace

char16_t* cache_provide(const char16_t* name16, const CacheFile* files, int32_t count, char16_t** why16,
                        EntryContent kind, bool* misnamed) {
  *why16 = nullptr;
  if (misnamed) *misnamed = false;
  char16_t* root = usable_root(why16);
  if (root == nullptr) return nullptr;
  char16_t* entry = join_path(root, name16);
  char16_t* record_path = join_stored(entry, cache_texts::record_name.bytes);
  char* record = entry_record(files, count);
  bool ready = entry_complete(entry, files, count, record) && hold_entry(record_path);
  if (ready) {
    TRACE_STORED(cache_texts::trace_used.bytes, entry);
    if (file_age_hours(record_path) >= RENEW_HOURS) mark_used(record_path);
  } else {
    // Paid once, by the run that writes the entry (a run that finds it
    // whole reads its record alone), and beside the writing: the first run
    // waits for the longer of the two. Nothing is published unchecked.
    NameCheck check{name16, files, count, kind, 0, true};
    bool beside = kind != CONTENT_UNCHECKED && start_thread(run_name_check, &check) != nullptr;
    if (kind != CONTENT_UNCHECKED && !beside) run_name_check(&check);
    char16_t* temp = beside || check.named ? write_beside(root, files, count, record, why16) : nullptr;
    while (beside && __atomic_load_n(&check.done, __ATOMIC_ACQUIRE) == 0) sleep_ms(1);
    if (!check.named) {
      if (temp != nullptr) remove_entry_dir(temp);
      tracked_free(*why16, __LINE__);
      if (misnamed) *misnamed = true;
      *why16 = format_stored(cache_texts::misnamed.bytes, name16);
    } else {
      if (temp != nullptr) TRACE_STORED(cache_texts::trace_written.bytes, entry);
      ready = temp != nullptr && publish(root, temp, entry, files, count, record) && hold_entry(record_path);
      if (!ready && *why16 == nullptr) *why16 = format_stored(cache_texts::not_written.bytes, entry, u"");
    }
    tracked_free(temp, __LINE__);
  }
  tracked_free(record, __LINE__);
  tracked_free(record_path, __LINE__);
  if (ready) cache_prune(root, name16);
  tracked_free(root, __LINE__);
  if (ready) return entry;
  tracked_free(entry, __LINE__);
  return nullptr;
}

bool cache_write_files(const char16_t* dir16, const CacheFile* files, int32_t count, char16_t** why16) {
  *why16 = nullptr;
  char* record = entry_record(files, count);
  bool written = write_files(dir16, files, count, record, why16);
  tracked_free(record, __LINE__);
  return written;
}
