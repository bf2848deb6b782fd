// The process id and the base directory below the user's cache directory.
#include <unistd.h>

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/text.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "environment/run_dir.h"

uint32_t current_process_id() { return uint32_t(getpid()); }

namespace {

char16_t* absolute_stored_variable(const char* stored8) {
  char* name = unscramble_text(stored8);
  char16_t* value = env_get(name);
  tracked_free(name, __LINE__);
  if (value != nullptr && value[0] == PATH_SEPARATOR) return value;
  tracked_free(value, __LINE__);
  return nullptr;
}

char16_t* join_stored(char16_t* dir16, const char* stored_leaf8) {
  char* leaf8 = unscramble_text(stored_leaf8);
  char16_t* leaf = widen(leaf8);
  char16_t* joined = join_path(dir16, leaf);
  tracked_free(leaf, __LINE__);
  tracked_free(leaf8, __LINE__);
  tracked_free(dir16, __LINE__);
  return joined;
}

}  // namespace

// The user's cache directory ($XDG_CACHE_HOME, else ~/.cache), which is the
// user's own; the base is a dot-directory there, hidden as Linux hides.
// A relative value is ignored as the cache directory's convention says.
char16_t* base_directory() {
  char16_t* cache = absolute_stored_variable(environment_texts::variable_cache_root.bytes);
  if (cache == nullptr) {
    char16_t* home = absolute_stored_variable(environment_texts::variable_home.bytes);
    if (home == nullptr) return nullptr;
    cache = join_stored(home, environment_texts::cache_leaf.bytes);
  }
  return join_stored(cache, environment_texts::hidden_base_leaf.bytes);
}
