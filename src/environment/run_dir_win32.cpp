// The process id and the base directory below the user's local application
// data.
#include <windows.h>

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/text.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "environment/run_dir.h"

uint32_t current_process_id() {
  return GetCurrentProcessId();
}

namespace {

bool is_ascii_letter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A drive path "X:\..." or a share "\\server\...": a relative root would put
// the base below whatever the current directory happens to be.
bool is_absolute_path(const char16_t* path16) {
  if (is_ascii_letter(path16[0]) && path16[1] == u':' && path16[2] == PATH_SEPARATOR) return true;
  return path16[0] == PATH_SEPARATOR && path16[1] == PATH_SEPARATOR && path16[2] != 0;
}

}  // namespace

char16_t* base_directory() {
  char* variable = unscramble_text(environment_texts::variable_profile_root.bytes);
  char16_t* root = env_get(variable);
  tracked_free(variable, __LINE__);
  if (!root || !is_absolute_path(root)) {
    tracked_free(root, __LINE__);
    return nullptr;
  }
  char* leaf8 = unscramble_text(environment_texts::base_leaf.bytes);
  char16_t* leaf = widen(leaf8);
  char16_t* base = join_path(root, leaf);
  tracked_free(leaf, __LINE__);
  tracked_free(leaf8, __LINE__);
  tracked_free(root, __LINE__);
  return base;
}

