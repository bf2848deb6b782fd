// The choice among the runtimes the system's sources offer; the sources
// alone differ between systems.
#include "base/memory.h"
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
void consider_runtime(void* context, const char16_t* version16, char16_t* library16) {
  RuntimeChoice* choice = static_cast<RuntimeChoice*>(context);
  int64_t version = java_version(version16, 0);
  if (library16 == nullptr || !in_range(version, choice->min_version, choice->max_version)) return;
  if (version <= choice->version) return;
  choice->library = library16;
  choice->version = version;
}

void other_bitness_runtime(void* context, const char16_t* version16, const char16_t* library16,
                           const char16_t* place16) {
  RuntimeChoice* choice = static_cast<RuntimeChoice*>(context);
  int64_t version = java_version(version16, 0);
  if (library16 == nullptr || !in_range(version, choice->min_version, choice->max_version)) return;
  if (version <= choice->other_version_number) return;
  choice->other_version_number = version;
  choice->other_version = copy_text(version16);
  choice->other_library = copy_text(library16);
  choice->other_place = copy_text(place16);
}

char16_t* runtime_search_sources(int64_t min_version, int64_t max_version, RuntimeChoice* other) {
  begin_choice(other, min_version, max_version);
  for (int32_t source = 0; source < runtime_source_count(); ++source) {
    RuntimeChoice choice;
    begin_choice(&choice, min_version, max_version);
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
