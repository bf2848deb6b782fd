// JAVA_HOME and the search path as the process was started with them, and
// the runtimes they lead to.
#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "discovery/discovery.h"
#include "discovery/discovery_texts.h"
#include "discovery/runtime_home.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"

namespace {

constexpr int32_t WORD_BYTES = 64;

char16_t* start_java_home = nullptr;
char16_t* start_search_path = nullptr;
// The current directory as the process started, before the launch or the
// chdir setting changes it and before the library loads from its bin
// directory: what a relative runtime path means to the user who gave it.
char16_t* start_dir = nullptr;

bool is_absolute(const char16_t* path16, int32_t n) {
  if (n >= 2 && path16[0] == PATH_SEPARATOR && path16[1] == PATH_SEPARATOR) return true;
  bool letter = (path16[0] >= u'A' && path16[0] <= u'Z') || (path16[0] >= u'a' && path16[0] <= u'z');
  return n >= 3 && letter && path16[1] == u':' && (path16[2] == PATH_SEPARATOR || path16[2] == ALTERNATE_PATH_SEPARATOR);
}

// The home of a java.exe is the directory above its bin directory.
char16_t* launcher_home(const char16_t* bin16) {
  char16_t* home = copy_text(bin16);
  int32_t n = length_16(home);
  while (n > 0 && home[n - 1] != PATH_SEPARATOR && home[n - 1] != ALTERNATE_PATH_SEPARATOR) --n;
  home[n > 0 ? n - 1 : 0] = 0;
  return home;
}

// Calls `visit` with the home and the java.exe of every directory of the
// start-up search path that holds one, in order, until it returns false.
// A relative element is taken from the start-up directory, where a
// command started then would have found it.
typedef bool (*LauncherVisitor)(void* context, const char16_t* home16, const char16_t* java16);

void each_java_launcher(LauncherVisitor visit, void* context) {
  if (start_search_path == nullptr) return;
  char launcher[WORD_BYTES];
  unscramble_into(launcher, WORD_BYTES, discovery_texts::java_launcher.bytes);
  bool more = true;
  for (const char16_t* at = start_search_path; more && *at != 0;) {
    int32_t n = 0;
    while (at[n] != 0 && at[n] != SEARCH_PATH_SEPARATOR) ++n;
    if (n > 0) {
      char16_t* given = format_text("%*.*s", n, n, at);
      char16_t* dir = absolute_at_start(given);
      tracked_free(given, __LINE__);
      char16_t* bin = plain_home(dir);
      char16_t* java = format_text("%s%S", bin, launcher);
      if (path_exists(java) && !is_directory(java)) {
        char16_t* home = launcher_home(bin);
        more = visit(context, home, java);
        tracked_free(home, __LINE__);
      }
      tracked_free(java, __LINE__);
      tracked_free(bin, __LINE__);
      tracked_free(dir, __LINE__);
    }
    at += at[n] == 0 ? n : n + 1;
  }
}

bool offer_launcher(void* context, const char16_t* home16, const char16_t* java16) {
  offer_home(*static_cast<const Offer*>(context), home16, Place{PLACE_SEARCH_PATH, nullptr, java16});
  return true;
}

// The runtime of the search path's first java.exe, the one a command
// would start.
struct FirstLauncher {
  char16_t* version;
  char16_t* library;
};

bool keep_first_launcher(void* context, const char16_t* home16, const char16_t*) {
  FirstLauncher* first = static_cast<FirstLauncher*>(context);
  first->version = home_version(home16);
  first->library = library_in_home(home16);
  return false;
}

// After the system entries are bound (priority 101), before the entry
// function and so before the launch shapes the environment.
__attribute__((constructor)) void keep_at_start() { keep_start_environment(); }

}  // namespace

char16_t* absolute_at_start(const char16_t* path16) {
  const int32_t n = length_16(path16);
  if (n == 0 || start_dir == nullptr || is_absolute(path16, n)) return copy_text(path16);
  const bool rooted = path16[0] == PATH_SEPARATOR || path16[0] == ALTERNATE_PATH_SEPARATOR;
  // "\dir" is on the start-up directory's drive; "X:dir" names a drive's
  // own current directory, which only Windows knows: it stays as given.
  if (n >= 2 && path16[1] == u':') return copy_text(path16);
  if (rooted) return format_text("%.2s%s", start_dir, path16);
  const int32_t d = length_16(start_dir);
  const bool ends = d > 0 && (start_dir[d - 1] == PATH_SEPARATOR || start_dir[d - 1] == ALTERNATE_PATH_SEPARATOR);
  return format_text(ends ? "%s%s" : "%s\\%s", start_dir, path16);
}

void keep_start_environment() {
  // Not freed when kept again: the directory may be the static fallback
  // text, which is no block to free.
  start_dir = current_dir();
  char name[WORD_BYTES];
  unscramble_into(name, WORD_BYTES, discovery_texts::variable_java_home.bytes);
  start_java_home = env_get(name);
  if (start_java_home != nullptr && start_java_home[0] != 0) {
    char16_t* absolute = absolute_at_start(start_java_home);
    tracked_free(start_java_home, __LINE__);
    start_java_home = absolute;
  }
  unscramble_into(name, WORD_BYTES, environment_texts::variable_search_path.bytes);
  start_search_path = env_get(name);
}

void offer_java_home(const Offer& o) {
  if (start_java_home != nullptr) offer_home(o, start_java_home, Place{PLACE_JAVA_HOME, nullptr, start_java_home});
}

void each_launcher_runtime(const Offer& o) { each_java_launcher(offer_launcher, const_cast<Offer*>(&o)); }

char16_t* first_launcher_runtime(char16_t** library16) {
  FirstLauncher first = {nullptr, nullptr};
  each_java_launcher(keep_first_launcher, &first);
  *library16 = first.library;
  return first.version;
}

char16_t* environment_places() {
  char16_t* home = start_java_home != nullptr && start_java_home[0] != 0
                       ? format_stored(discovery_texts::searched_java_home.bytes, start_java_home)
                       : unscramble_text16(discovery_texts::searched_java_home_unset.bytes);
  char16_t* launchers = unscramble_text16(discovery_texts::searched_path_launchers.bytes);
  char16_t* text = format_text("%s%s", home, launchers);
  tracked_free(launchers, __LINE__);
  tracked_free(home, __LINE__);
  return text;
}
