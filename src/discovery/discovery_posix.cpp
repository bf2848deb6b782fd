// The runtimes of a Linux machine: one per directory under the runtime
// root, each with a release file that names its version and a HotSpot
// library below it; the current one is where `java` on the search path
// leads.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "discovery/discovery.h"
#include "discovery/discovery_texts.h"
#include "discovery/image.h"
#include "environment/environment_texts.h"

namespace {

// Release files are a few KiB; the version line comes near the top.
constexpr int32_t RELEASE_BYTES = 16384;
constexpr int32_t WORD_BYTES = 64;

// The search path as the process was started with it: the launcher puts
// its own directories in front before the search runs, and a `java` there
// is none of the machine's.
char* start_search_path8 = nullptr;
// What the tests set instead of the system's.
const char* runtime_root8 = nullptr;
char* test_search_path8 = nullptr;

__attribute__((constructor)) void keep_start_search_path() {
  char name[WORD_BYTES];
  unscramble_into(name, WORD_BYTES, environment_texts::variable_search_path.bytes);
  const char* value = getenv(name);
  if (value != nullptr) start_search_path8 = strdup(value);
}

// `dir` + "/" + `leaf` into PATH_MAX bytes; false, and nothing usable,
// when it does not fit: a cut path would name another file.
bool join(char* out, const char* dir8, const char* leaf8) {
  size_t a = strlen(dir8);
  size_t b = strlen(leaf8);
  if (a + 1 + b + 1 > PATH_MAX) return false;
  memcpy(out, dir8, a);
  out[a] = '/';
  memcpy(out + a + 1, leaf8, b + 1);
  return true;
}

bool join_stored(char* out, const char* dir8, const char* stored_leaf8) {
  char leaf[WORD_BYTES];
  unscramble_into(leaf, WORD_BYTES, stored_leaf8);
  return join(out, dir8, leaf);
}

// A directory named like the library is none.
bool is_file(const char* path8) {
  struct stat s;
  return stat(path8, &s) == 0 && !S_ISDIR(s.st_mode);
}

// The release file's bytes, NUL-ended, cut at RELEASE_BYTES - 1; false when
// it is no regular file that opens.
bool read_release(const char* home8, char* text) {
  char path[PATH_MAX];
  if (!join_stored(path, home8, discovery_texts::release_file.bytes)) return false;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat s;
  int32_t n = 0;
  if (fstat(fd, &s) == 0 && S_ISREG(s.st_mode)) {
    for (;;) {
      ssize_t got = read(fd, text + n, size_t(RELEASE_BYTES - 1 - n));
      if (got <= 0) break;
      n += int32_t(got);
    }
  } else {
    n = -1;
  }
  close(fd);
  if (n < 0) return false;
  text[n] = 0;
  return true;
}

char16_t* version_of(const char* home8) {
  char text[RELEASE_BYTES];
  if (!read_release(home8, text)) return nullptr;
  return release_version(text);
}

char16_t* library_of(const char* home8) {
  const char* const layouts[] = {discovery_texts::library_modern.bytes, discovery_texts::library_jdk8.bytes};
  char path[PATH_MAX];
  for (const char* layout : layouts) {
    if (join_stored(path, home8, layout) && is_file(path)) return widen(path);
  }
  return nullptr;
}

bool ends_with(const char* s8, size_t n, const char* suffix8) {
  size_t k = strlen(suffix8);
  return n >= k && memcmp(s8 + n - k, suffix8, k) == 0;
}

// The first `java` of the start-up search path that may be run, with every
// link resolved, into `out`. Relative elements are passed over: the search
// runs after the launcher may have changed its current directory.
bool find_java(char* out) {
  const char* search_path = test_search_path8 != nullptr ? test_search_path8 : start_search_path8;
  if (search_path == nullptr) return false;
  char word[WORD_BYTES];
  unscramble_into(word, WORD_BYTES, discovery_texts::java_below_home.bytes);
  const char* java = strrchr(word, '/') + 1;
  char dir[PATH_MAX];
  char candidate[PATH_MAX];
  for (const char* at = search_path; *at != 0;) {
    size_t n = strcspn(at, ":");
    if (n > 0 && n < PATH_MAX && at[0] == '/') {
      memcpy(dir, at, n);
      dir[n] = 0;
      struct stat s;
      if (join(candidate, dir, java) && stat(candidate, &s) == 0 && S_ISREG(s.st_mode) &&
          access(candidate, X_OK) == 0) {
        return realpath(candidate, out) != nullptr;
      }
    }
    at += at[n] == 0 ? n : n + 1;
  }
  return false;
}

// The directory whose entry `path` is a link into: a link to another entry
// of the root is that entry again, counted once.
bool is_link_to_entry(const char* path8, const char* real_root8) {
  struct stat s;
  if (lstat(path8, &s) != 0 || !S_ISLNK(s.st_mode)) return false;
  char target[PATH_MAX];
  if (realpath(path8, target) == nullptr) return false;
  char* slash = strrchr(target, '/');
  if (slash == nullptr) return false;
  *slash = 0;
  return strcmp(target[0] == 0 ? "/" : target, real_root8) == 0;
}

const char* root_or_default(char* buffer) {
  if (runtime_root8 != nullptr) return runtime_root8;
  unscramble_into(buffer, WORD_BYTES, discovery_texts::runtime_root.bytes);
  return buffer;
}

}  // namespace

char16_t* library_below_home(const char16_t* home16) {
  char* home8 = utf8_text(home16);
  char16_t* library = library_of(home8);
  tracked_free(home8, __LINE__);
  return library;
}

void set_runtime_root(const char* root8) { runtime_root8 = root8; }

void set_start_search_path(const char* path8) {
  free(test_search_path8);
  test_search_path8 = path8 == nullptr ? nullptr : strdup(path8);
}

char16_t* current_runtime(char16_t** library16) {
  *library16 = nullptr;
  char home[PATH_MAX];
  if (!find_java(home)) return nullptr;
  char suffix[WORD_BYTES];
  unscramble_into(suffix, WORD_BYTES, discovery_texts::java_below_home.bytes);
  size_t n = strlen(home);
  if (!ends_with(home, n, suffix)) return nullptr;
  n -= strlen(suffix);
  home[n] = 0;
  char16_t* version = version_of(home);
  unscramble_into(suffix, WORD_BYTES, discovery_texts::jre_leaf.bytes);
  if (version == nullptr && ends_with(home, n, suffix)) {
    home[n - strlen(suffix)] = 0;
    version = version_of(home);
  }
  if (version != nullptr) *library16 = library_of(home);
  return version;
}

// In the order of the entries' names, so that of equal versions the same
// one wins on every machine; entries without a version are no runtime.
void each_runtime(RuntimeVisitor visit, void* context) {
  char buffer[WORD_BYTES];
  const char* root = root_or_default(buffer);
  char real_root[PATH_MAX];
  if (realpath(root, real_root) == nullptr) return;
  struct dirent** entries = nullptr;
  int count = scandir(root, &entries, nullptr, alphasort);
  if (count < 0) return;
  char home[PATH_MAX];
  for (int i = 0; i < count; ++i) {
    const char* name = entries[i]->d_name;
    bool dots = strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
    if (!dots && join(home, root, name) && !is_link_to_entry(home, real_root)) {
      char16_t* version = version_of(home);
      if (version != nullptr) {
        visit(context, version, library_of(home));
        tracked_free(version, __LINE__);
      }
    }
    free(entries[i]);
  }
  free(entries);
}

// Linux has the one source.
int32_t runtime_source_count() { return 1; }
char16_t* source_current_runtime(int32_t, char16_t** library16) { return current_runtime(library16); }
void each_source_runtime(int32_t, RuntimeVisitor visit, void* context) { each_runtime(visit, context); }
