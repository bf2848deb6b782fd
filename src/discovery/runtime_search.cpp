// The choice among the runtimes a system's source offers; the source alone
// differs between systems.
#include "discovery/discovery.h"
#include "discovery/version.h"

namespace {

struct Best {
  int64_t min_version;
  int64_t max_version;
  char16_t* library;
  int64_t version;
};

bool in_range(int64_t v, int64_t min_version, int64_t max_version) {
  return min_version <= v && v <= max_version;
}

// Strictly greater: of equal versions the first offered wins, and a
// version of 0 or below is never taken.
void consider(void* context, const char16_t* version16, char16_t* library16) {
  Best* best = static_cast<Best*>(context);
  int64_t version = parse_version(version16, 0);
  if (library16 == nullptr || !in_range(version, best->min_version, best->max_version)) return;
  if (version <= best->version) return;
  best->library = library16;
  best->version = version;
}

}  // namespace

char16_t* runtime_search(int64_t min_version, int64_t max_version) {
  char16_t* library = nullptr;
  char16_t* current = current_runtime(&library);
  // The current runtime wins whenever it fits, whatever else is offered.
  if (library != nullptr && in_range(parse_version(current, 0), min_version, max_version)) return library;
  Best best = {min_version, max_version, nullptr, 0};
  each_runtime(consider, &best);
  return best.library;
}
