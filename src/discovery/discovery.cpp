#include "discovery/discovery.h"

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "base/trace.h"
#include "discovery/discovery_texts.h"
#include "discovery/version.h"
#include "format/format_texts.h"
#include "format/records.h"

namespace {

// The private runtime's library as the settings name it, whether or not it
// exists; NULL when they name none.
char16_t* private_runtime_path(const char16_t* exe_dir16, const char* settings8) {
  char16_t* relative = stored_setting(settings8, format_texts::key_private_runtime.bytes, nullptr);
  if (relative == nullptr) return nullptr;
  char16_t* path = format_text("%s%s%s", exe_dir16, PATH_SEPARATOR_TEXT, relative);
  tracked_free(relative, __LINE__);
  return path;
}

}  // namespace

char16_t* private_runtime(const char16_t* exe_dir16, const char* settings8) {
  char16_t* path = private_runtime_path(exe_dir16, settings8);
  if (path == nullptr) return nullptr;
  // A directory named like the library is none.
  bool exists = path_exists(path) && !is_directory(path);
  if (trace_flag) {
    char* word = unscramble_text(exists ? discovery_texts::word_found.bytes : discovery_texts::word_not_found.bytes);
    TRACE_STORED(discovery_texts::trace_private_runtime.bytes, path, word);
    tracked_free(word, __LINE__);
  }
  if (exists) return path;
  tracked_free(path, __LINE__);
  return nullptr;
}

namespace {

// The lines of the runtimes passed over that are of the program's own
// bitness: all but those of the other bitness, at most the lines kept.
char16_t* own_bitness_lines(const RuntimeSeen* seen, const char* own8) {
  char16_t* lines = copy_text(u"");
  char* foreign_reason = unscramble_text(discovery_texts::passed_other_bitness.bytes);
  char16_t* reason = widen(foreign_reason);
  tracked_free(foreign_reason, __LINE__);
  int32_t kept = seen->count < MAX_SEEN_LINES ? seen->count : MAX_SEEN_LINES;
  for (int32_t i = 0; i < kept; ++i) {
    if (ends_with_16(seen->lines[i], reason)) continue;
    char16_t* joined = format_text("%s%s", lines, seen->lines[i]);
    tracked_free(lines, __LINE__);
    lines = joined;
  }
  tracked_free(reason, __LINE__);
  if (lines[0] == 0) return lines;
  char16_t* text = format_stored(discovery_texts::own_bitness_passed.bytes, own8, lines);
  tracked_free(lines, __LINE__);
  return text;
}

// The message naming a runtime of the other bitness, the only one in
// range, with the range and what of the program's own bitness did not fit.
char16_t* other_bitness_message(const RuntimeSearch* search, const char16_t* exe_name16, const char16_t* range16) {
  const RuntimeChoice* other = &search->other;
  char* own = unscramble_text(OWN_BITNESS == 64 ? discovery_texts::word_64.bytes : discovery_texts::word_32.bytes);
  char* foreign = unscramble_text(OTHER_BITNESS == 64 ? discovery_texts::word_64.bytes : discovery_texts::word_32.bytes);
  char16_t* passed = own_bitness_lines(&search->seen, own);
  char16_t* message = format_stored(discovery_texts::other_bitness.bytes, exe_name16, own, range16, foreign,
                                    other->other_library, other->other_version, other->other_place, own, passed);
  tracked_free(passed, __LINE__);
  tracked_free(own, __LINE__);
  tracked_free(foreign, __LINE__);
  return message;
}

}  // namespace

char16_t* find_jvm(const char* settings8, const char16_t* exe_dir16, char16_t* jvm_path_switch16,
                   RuntimeSearch* search) {
  search->min_text =
      stored_setting(settings8, format_texts::key_min_version.bytes, format_texts::default_min_version.bytes);
  search->max_text = stored_setting(settings8, format_texts::key_max_version.bytes, nullptr);
  search->min_version = java_version(search->min_text, 0);
  search->max_version = java_version(search->max_text, 9999);
  search->other.other_library = nullptr;
  search->seen.count = 0;
  search->private_missing = nullptr;
  search->switch_home = nullptr;
  // Not tested: a path that is no JVM library fails at VM creation. A
  // directory is a runtime's home, its library found as below any home.
  if (jvm_path_switch16 != nullptr) {
    // The library loads while its bin directory is the current one, and
    // the chdir setting changes it before that: a relative path is the
    // user's, from where they stood.
    jvm_path_switch16 = absolute_at_start(jvm_path_switch16);
    if (!is_directory(jvm_path_switch16)) return jvm_path_switch16;
    char16_t* library = library_below_home(jvm_path_switch16);
    if (library == nullptr) search->switch_home = jvm_path_switch16;
    return library;
  }
  char16_t* path = private_runtime(exe_dir16, settings8);
  if (path != nullptr) return path;
  search->private_missing = private_runtime_path(exe_dir16, settings8);
  return search_again(search);
}

char16_t* search_again(RuntimeSearch* search) {
  return runtime_search_sources(search->min_version, search->max_version, &search->other, &search->seen);
}

namespace {

char16_t* range_text(const RuntimeSearch* search) {
  if (search->max_text == nullptr) return format_stored(discovery_texts::range_open.bytes, search->min_text);
  return format_stored(discovery_texts::range_closed.bytes, search->min_text, search->max_text);
}

// The lines of what was passed over, at most the lines kept.
char16_t* seen_text(const RuntimeSeen* seen) {
  char16_t* text = copy_text(u"");
  int32_t kept = seen->count < MAX_SEEN_LINES ? seen->count : MAX_SEEN_LINES;
  for (int32_t i = 0; i < kept; ++i) {
    char16_t* joined = format_text("%s%s", text, seen->lines[i]);
    tracked_free(text, __LINE__);
    text = joined;
  }
  if (seen->count > kept) {
    char16_t* more = format_stored(discovery_texts::seen_more.bytes, seen->count - kept);
    char16_t* joined = format_text("%s%s", text, more);
    tracked_free(more, __LINE__);
    tracked_free(text, __LINE__);
    text = joined;
  }
  return text;
}

// Where the search looked: the private runtime the settings name, then
// every source, cut to what a box still shows.
constexpr int32_t MAX_PLACES_UNITS = 1500;

char16_t* places_text(const RuntimeSearch* search) {
  char16_t* sources = searched_places();
  char16_t* own = search->private_missing != nullptr
                      ? format_stored(discovery_texts::searched_private.bytes, search->private_missing)
                      : copy_text(u"");
  char16_t* text = format_text("%s%s", own, sources);
  tracked_free(own, __LINE__);
  tracked_free(sources, __LINE__);
  if (length_16(text) <= MAX_PLACES_UNITS) return text;
  char16_t* cut = format_text("%*.*s...", MAX_PLACES_UNITS, MAX_PLACES_UNITS, text);
  tracked_free(text, __LINE__);
  return cut;
}

char16_t* switch_home_message(const char16_t* home16) {
  char16_t* tried = libraries_tried_below(home16);
  char16_t* message = format_stored(discovery_texts::switch_home_empty.bytes, home16, tried);
  tracked_free(tried, __LINE__);
  return message;
}

char16_t* no_runtime_at_all(const RuntimeSearch* search, const char16_t* exe_name16, const char16_t* range16) {
  char16_t* places = places_text(search);
  char16_t* message = format_stored(discovery_texts::no_runtime_at_all.bytes, exe_name16, range16, places);
  tracked_free(places, __LINE__);
  return message;
}

}  // namespace

// A runtime of the other bitness is what the user has: the message names
// it, and the remedy still runs. Otherwise the message names the range
// and every runtime passed over, and why.
char16_t* no_runtime_message(const RuntimeSearch* search, const char16_t* exe_name16, bool installer_ran) {
  if (search->switch_home != nullptr) return switch_home_message(search->switch_home);
  char16_t* range = range_text(search);
  if (search->other.other_library != nullptr) {
    char16_t* message = other_bitness_message(search, exe_name16, range);
    tracked_free(range, __LINE__);
    return message;
  }
  char16_t* seen = seen_text(&search->seen);
  char16_t* message;
  if (installer_ran) message = format_stored(discovery_texts::runtime_still_missing.bytes, range, seen);
  else if (search->seen.count == 0) message = no_runtime_at_all(search, exe_name16, range);
  else message = format_stored(discovery_texts::no_runtime.bytes, exe_name16, range, seen);
  tracked_free(range, __LINE__);
  tracked_free(seen, __LINE__);
  return message;
}
