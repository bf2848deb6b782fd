// The choice among the runtimes the system's sources offer; the sources
// alone differ between systems.
#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "base/trace.h"
#include "discovery/discovery.h"
#include "discovery/discovery_texts.h"
#include "discovery/version.h"

namespace {

bool in_range(int64_t v, int64_t min_version, int64_t max_version) {
  return min_version <= v && v <= max_version;
}

}  // namespace

namespace {

const char* const passed_reasons[] = {
    discovery_texts::passed_older.bytes,     discovery_texts::passed_newer.bytes,
    discovery_texts::passed_no_library.bytes, discovery_texts::passed_no_version.bytes,
    discovery_texts::passed_other_bitness.bytes,
};

bool seen_before(const RuntimeSeen* seen, const char16_t* library16) {
  int32_t kept = seen->count < MAX_SEEN_LINES ? seen->count : MAX_SEEN_LINES;
  for (int32_t i = 0; i < kept; ++i) {
    if (equals_16(seen->libraries[i], library16)) return true;
  }
  return false;
}

}  // namespace

void passed_over(RuntimeChoice* choice, const char16_t* version16, const char16_t* library16,
                 const char16_t* place16, int32_t bitness, PassedOver why) {
  const char16_t* what = library16 != nullptr ? library16 : u"";
  if (choice->seen == nullptr || seen_before(choice->seen, what)) return;
  char* reason = unscramble_text(passed_reasons[why]);
  const char16_t* place = place16 != nullptr ? place16 : u"";
  char16_t* where = library16 != nullptr ? format_text("%s %s", library16, place) : copy_text(place);
  char16_t* line = format_stored(discovery_texts::seen_line.bytes, version16 != nullptr ? version16 : u"?", bitness,
                                 where, reason);
  tracked_free(where, __LINE__);
  tracked_free(reason, __LINE__);
  TRACE_STORED(discovery_texts::trace_passed_over.bytes, line);
  RuntimeSeen* seen = choice->seen;
  if (seen->count < MAX_SEEN_LINES) {
    seen->lines[seen->count] = line;
    seen->libraries[seen->count] = copy_text(what);
  } else {
    tracked_free(line, __LINE__);
  }
  seen->count += 1;
}

void begin_choice(RuntimeChoice* choice, int64_t min_version, int64_t max_version) {
  *choice = RuntimeChoice{};
  choice->min_version = min_version;
  choice->max_version = max_version;
}

// The current runtime wins whenever it fits, whatever else is offered.
bool take_current_runtime(RuntimeChoice* choice, const char16_t* version16, char16_t* library16) {
  if (library16 == nullptr) return false;
  if (!in_range(java_version(version16, 0), choice->min_version, choice->max_version)) return false;
  choice->library = library16;
  return true;
}

// Strictly greater: of equal versions the first offered wins, and a
// version of 0 or below is never taken.
void consider_runtime(void* context, const char16_t* version16, char16_t* library16, const char16_t* place16) {
  RuntimeChoice* choice = static_cast<RuntimeChoice*>(context);
  int64_t version = java_version(version16, 0);
  PassedOver why = PASSED_OLDER;
  if (library16 == nullptr || version <= 0 || !in_range(version, choice->min_version, choice->max_version)) {
    if (library16 == nullptr) why = PASSED_NO_LIBRARY;
    else if (version <= 0) why = PASSED_NO_VERSION;
    else if (version > choice->max_version) why = PASSED_NEWER;
    passed_over(choice, version16, library16, place16, OWN_BITNESS, why);
    return;
  }
  if (version <= choice->version) return;
  choice->library = library16;
  choice->version = version;
}

void other_bitness_runtime(void* context, const char16_t* version16, const char16_t* library16,
                           const char16_t* place16) {
  RuntimeChoice* choice = static_cast<RuntimeChoice*>(context);
  int64_t version = java_version(version16, 0);
  if (library16 == nullptr) return;
  passed_over(choice, version16, library16, place16, OTHER_BITNESS, PASSED_OTHER_BITNESS);
  if (!in_range(version, choice->min_version, choice->max_version)) return;
  if (version <= choice->other_version_number) return;
  choice->other_version_number = version;
  choice->other_version = copy_text(version16);
  choice->other_library = copy_text(library16);
  choice->other_place = copy_text(place16);
}

char16_t* runtime_search_sources(int64_t min_version, int64_t max_version, RuntimeChoice* other,
                                 RuntimeSeen* seen) {
  begin_choice(other, min_version, max_version);
  if (seen != nullptr) seen->count = 0;
  for (int32_t source = 0; source < runtime_source_count(); ++source) {
    RuntimeChoice choice;
    begin_choice(&choice, min_version, max_version);
    choice.seen = seen;
    char16_t* library = nullptr;
    char16_t* current = source_current_runtime(source, &library);
    if (!take_current_runtime(&choice, current, library)) each_source_runtime(source, consider_runtime, &choice);
    if (choice.library != nullptr) {
      TRACE_STORED(discovery_texts::trace_runtime_source.bytes, source, choice.library);
      return choice.library;
    }
    // Of the other bitness, the highest over every source.
    if (choice.other_library != nullptr && choice.other_version_number > other->other_version_number) {
      other->other_version_number = choice.other_version_number;
      other->other_version = choice.other_version;
      other->other_library = choice.other_library;
      other->other_place = choice.other_place;
    }
  }
  return nullptr;
}

char16_t* runtime_search(int64_t min_version, int64_t max_version) {
  RuntimeChoice other;
  return runtime_search_sources(min_version, max_version, &other);
}
