// The runtimes of a Linux machine, in the order they are asked: JAVA_HOME
// as the process started, the runtime of the first `java` of the start-up
// search path, then one per directory under each runtime root, each with
// a release file that names its version and a HotSpot library below it.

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

enum Source { SOURCE_JAVA_HOME, SOURCE_SEARCH_PATH, SOURCE_ROOTS, SOURCE_COUNT };

// The variables as the process was started with them: the launch removes
// JAVA_HOME and may put its own directories in front of the search path
// before the search runs, and a `java` there is none of the machine's.
char* start_search_path8 = nullptr;
char* start_java_home8 = nullptr;
char* start_roots8 = nullptr;
char* start_home8 = nullptr;
// What the tests set instead.
char* test_roots8 = nullptr;
char* test_search_path8 = nullptr;
char* test_java_home8 = nullptr;
bool java_home_set = false;

char* start_variable(const char* stored_name8) {
  char name[WORD_BYTES];
  unscramble_into(name, WORD_BYTES, stored_name8);
  const char* value = getenv(name);
  return value != nullptr ? strdup(value) : nullptr;
}

// The current directory as the process started, before the chdir
// setting changes it.
char start_dir8[PATH_MAX];

__attribute__((constructor)) void keep_start_variables() {
  if (getcwd(start_dir8, sizeof start_dir8) == nullptr) start_dir8[0] = 0;
  start_search_path8 = start_variable(environment_texts::variable_search_path.bytes);
  start_java_home8 = start_variable(discovery_texts::variable_java_home.bytes);
  start_roots8 = start_variable(discovery_texts::variable_runtime_roots.bytes);
  start_home8 = start_variable(discovery_texts::variable_home.bytes);
}

void set_copy(char** slot, const char* value8) {
  free(*slot);
  *slot = value8 == nullptr ? nullptr : strdup(value8);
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
    if (join_stored(path, home8, layout) && is_file(path)) return utf16_text(path);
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

// A home's version from its release file; a JDK 8 whose `java` lies in
// jre/bin has the release file one level up, and `home` becomes that.
char16_t* home_version(char* home8) {
  char16_t* version = version_of(home8);
  char suffix[WORD_BYTES];
  unscramble_into(suffix, WORD_BYTES, discovery_texts::jre_leaf.bytes);
  size_t n = strlen(home8);
  if (version == nullptr && ends_with(home8, n, suffix)) {
    home8[n - strlen(suffix)] = 0;
    version = version_of(home8);
    if (version == nullptr) home8[n - strlen(suffix)] = '/';
  }
  return version;
}

// The home of the search path's first `java`, into `home`; false when
// there is none, or it lies in no bin directory.
bool first_java_home(char* home8, char* java8) {
  if (!find_java(java8)) return false;
  char suffix[WORD_BYTES];
  unscramble_into(suffix, WORD_BYTES, discovery_texts::java_below_home.bytes);
  size_t n = strlen(java8);
  if (!ends_with(java8, n, suffix)) return false;
  memcpy(home8, java8, n - strlen(suffix));
  home8[n - strlen(suffix)] = 0;
  return true;
}

// A home offered as it is: a version or none, a library or none, so that a
// JAVA_HOME that leads nowhere is named in the message.
void offer_home(RuntimeVisitor visit, void* context, const char* home8, const char* stored_place8,
                const char16_t* place_argument16) {
  char home[PATH_MAX];
  if (strlen(home8) >= PATH_MAX) return;
  strcpy(home, home8);
  size_t n = strlen(home);
  while (n > 1 && home[n - 1] == '/') home[--n] = 0;
  char16_t* version = home_version(home);
  char16_t* place = format_stored(stored_place8, place_argument16);
  visit(context, version, library_of(home), place);
  tracked_free(place, __LINE__);
  tracked_free(version, __LINE__);
}

// In the order of the entries' names, so that of equal versions the same
// one wins on every machine; entries without a version are no runtime.
void each_runtime_under(const char* root8, RuntimeVisitor visit, void* context) {
  char real_root[PATH_MAX];
  if (realpath(root8, real_root) == nullptr) return;
  struct dirent** entries = nullptr;
  int count = scandir(root8, &entries, nullptr, alphasort);
  if (count < 0) return;
  char16_t* root16 = utf16_text(root8);
  char16_t* place = format_stored(discovery_texts::place_root.bytes, root16);
  char home[PATH_MAX];
  for (int i = 0; i < count; ++i) {
    const char* name = entries[i]->d_name;
    bool dots = strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
    if (!dots && join(home, root8, name) && !is_link_to_entry(home, real_root)) {
      char16_t* version = version_of(home);
      if (version != nullptr) visit(context, version, library_of(home), place);
      tracked_free(version, __LINE__);
    }
    free(entries[i]);
  }
  free(entries);
  tracked_free(place, __LINE__);
  tracked_free(root16, __LINE__);
}

// One root of a ':'-separated list into `out`: "~/" is the home directory,
// and a root that is not absolute is passed over (false), as the current
// directory may have changed by then.
bool expand_root(const char* root8, size_t n, char* out) {
  bool home = n >= 2 && root8[0] == '~' && root8[1] == '/';
  const char* prefix = home ? start_home8 : "";
  if (prefix == nullptr || (home && prefix[0] != '/')) return false;
  size_t k = strlen(prefix);
  size_t skip = home ? 1 : 0;
  if (k + n - skip + 1 > PATH_MAX) return false;
  memcpy(out, prefix, k);
  memcpy(out + k, root8 + skip, n - skip);
  out[k + n - skip] = 0;
  return out[0] == '/';
}

// Calls `visit` with every root, expanded, in the list's order.
typedef void (*RootVisitor)(void* context, const char* root8);

void each_root(RootVisitor visit, void* context) {
  char buffer[256];
  const char* roots = test_roots8 != nullptr ? test_roots8 : start_roots8;
  if (roots == nullptr) {
    unscramble_into(buffer, int32_t(sizeof buffer), discovery_texts::runtime_roots.bytes);
    roots = buffer;
  }
  char root[PATH_MAX];
  for (const char* at = roots; *at != 0;) {
    size_t n = strcspn(at, ":");
    if (n > 0 && expand_root(at, n, root)) visit(context, root);
    at += at[n] == 0 ? n : n + 1;
  }
}

struct RuntimeVisit {
  RuntimeVisitor visit;
  void* context;
};

void runtimes_of_root(void* context, const char* root8) {
  const RuntimeVisit* v = static_cast<const RuntimeVisit*>(context);
  each_runtime_under(root8, v->visit, v->context);
}

// The roots as a message lists them, at most MAX_ROOTS_NAMED.
constexpr int32_t MAX_ROOTS_NAMED = 8;
struct RootList {
  char* copies[MAX_ROOTS_NAMED];
  int32_t count;
};

void list_root(void* context, const char* root8) {
  RootList* list = static_cast<RootList*>(context);
  if (list->count < MAX_ROOTS_NAMED) list->copies[list->count] = strdup(root8);
  list->count += 1;
}

// "A, B or C", each a path from UTF-8, and " and N more" past `limit`.
char16_t* joined_paths(char* const* paths8, int32_t count, int32_t limit) {
  char16_t* text = copy_text(u"");
  int32_t named = count < limit ? count : limit;
  for (int32_t i = 0; i < named; ++i) {
    const char* joint = i == 0 ? nullptr
                        : i + 1 == named && count == named ? discovery_texts::list_last.bytes
                                                            : discovery_texts::list_comma.bytes;
    char16_t* joint16 = joint != nullptr ? unscramble_text16(joint) : copy_text(u"");
    char16_t* path16 = utf16_text(paths8[i]);
    char16_t* longer = format_text("%s%s%s", text, joint16, path16);
    tracked_free(path16, __LINE__);
    tracked_free(joint16, __LINE__);
    tracked_free(text, __LINE__);
    text = longer;
  }
  if (count > named) {
    char16_t* more = format_stored(discovery_texts::roots_more.bytes, count - named);
    char16_t* longer = format_text("%s%s", text, more);
    tracked_free(more, __LINE__);
    tracked_free(text, __LINE__);
    text = longer;
  }
  return text;
}

}  // namespace

char16_t* library_below_home(const char16_t* home16) {
  char* home8 = utf8_text(home16);
  int32_t n = length_8(home8);
  while (n > 1 && home8[n - 1] == '/') home8[--n] = 0;
  char16_t* library = library_of(home8);
  tracked_free(home8, __LINE__);
  return library;
}

char16_t* libraries_tried_below(const char16_t* home16) {
  char* home8 = utf8_text(home16);
  int32_t n = length_8(home8);
  while (n > 1 && home8[n - 1] == '/') home8[--n] = 0;
  const char* const layouts[] = {discovery_texts::library_modern.bytes, discovery_texts::library_jdk8.bytes};
  char paths[2][PATH_MAX];
  char* named[2];
  int32_t count = 0;
  for (const char* layout : layouts) {
    if (join_stored(paths[count], home8, layout)) named[count] = paths[count], ++count;
  }
  tracked_free(home8, __LINE__);
  return joined_paths(named, count, count);
}

char16_t* searched_places() {
  const char* home = java_home_set ? test_java_home8 : start_java_home8;
  char16_t* text;
  if (home == nullptr || home[0] == 0) {
    text = unscramble_text16(discovery_texts::searched_java_home_unset.bytes);
  } else {
    char16_t* home16 = utf16_text(home);
    text = format_stored(discovery_texts::searched_java_home.bytes, home16);
    tracked_free(home16, __LINE__);
  }
  text = concat_owned(text, unscramble_text16(discovery_texts::searched_path_java.bytes));
  RootList roots = {};
  each_root(list_root, &roots);
  int32_t kept = roots.count < MAX_ROOTS_NAMED ? roots.count : MAX_ROOTS_NAMED;
  if (roots.count > 0) {
    char16_t* list = joined_paths(roots.copies, roots.count, MAX_ROOTS_NAMED);
    text = concat_owned(text, format_stored(discovery_texts::searched_roots.bytes, list));
    tracked_free(list, __LINE__);
  }
  for (int32_t i = 0; i < kept; ++i) free(roots.copies[i]);
  return text;
}

void set_runtime_roots(const char* roots8) { set_copy(&test_roots8, roots8); }
void set_start_search_path(const char* path8) { set_copy(&test_search_path8, path8); }
void set_start_java_home(const char* home8) {
  set_copy(&test_java_home8, home8);
  java_home_set = home8 != nullptr;
}

char16_t* current_runtime(char16_t** library16) {
  *library16 = nullptr;
  char home[PATH_MAX];
  char java[PATH_MAX];
  if (!first_java_home(home, java)) return nullptr;
  char16_t* version = home_version(home);
  if (version != nullptr) *library16 = library_of(home);
  return version;
}

void each_runtime(RuntimeVisitor visit, void* context) {
  RuntimeVisit v = {visit, context};
  each_root(runtimes_of_root, &v);
}

int32_t runtime_source_count() { return SOURCE_COUNT; }

// None names a current runtime: JAVA_HOME and the search path offer one
// runtime each, and of the roots the best in range wins.
char16_t* source_current_runtime(int32_t, char16_t** library16) {
  *library16 = nullptr;
  return nullptr;
}

void each_source_runtime(int32_t source, RuntimeVisitor visit, void* context) {
  if (source == SOURCE_JAVA_HOME) {
    const char* home = java_home_set ? test_java_home8 : start_java_home8;
    if (home == nullptr || home[0] == 0) return;
    char16_t* home16 = utf16_text(home);
    offer_home(visit, context, home, discovery_texts::place_java_home.bytes, home16);
    tracked_free(home16, __LINE__);
  } else if (source == SOURCE_SEARCH_PATH) {
    char home[PATH_MAX];
    char java[PATH_MAX];
    if (!first_java_home(home, java)) return;
    char16_t* java16 = utf16_text(java);
    offer_home(visit, context, home, discovery_texts::place_search_path.bytes, java16);
    tracked_free(java16, __LINE__);
  } else {
    each_runtime(visit, context);
  }
}

char16_t* absolute_at_start(const char16_t* path16) {
  if (path16[0] == 0 || path16[0] == u'/' || start_dir8[0] == 0) return copy_text(path16);
  char16_t* dir = utf16_text(start_dir8);
  char16_t* path = format_text("%s/%s", dir, path16);
  tracked_free(dir, __LINE__);
  return path;
}
