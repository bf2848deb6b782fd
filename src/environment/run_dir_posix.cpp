// The process id, the base directory below the user's cache directory and
// the fallback in the temporary directory, and the run's own directories.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/platform.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/environment.h"
#include "environment/environment_texts.h"
#include "environment/run_dir.h"

uint32_t current_process_id() { return uint32_t(getpid()); }

namespace {

// The run's own directory, held open and locked for the life of the
// process: the kernel drops the lock however the process ends, so a later
// run can tell a directory whose run is over from a live one even when
// process ids repeat (a container's pid 1).
int own_dir_lock = -1;

char16_t* absolute_stored_variable(const char* stored8) {
  char16_t* value = env_get_stored(stored8);
  if (value != nullptr && value[0] == PATH_SEPARATOR) return value;
  tracked_free(value, __LINE__);
  return nullptr;
}

// `dir` joined with a stored leaf; `dir` goes.
char16_t* join_stored_taking(char16_t* dir16, const char* stored_leaf8) {
  char16_t* joined = join_stored(dir16, stored_leaf8);
  tracked_free(dir16, __LINE__);
  return joined;
}

}  // namespace

// The user's cache directory ($XDG_CACHE_HOME, else ~/.cache), which is the
// user's own; the base is a dot-directory there, hidden as Linux hides.
// A relative value is ignored as the cache directory's convention says.
char16_t* user_cache_directory() {
  char16_t* cache = absolute_stored_variable(environment_texts::variable_cache_root.bytes);
  if (cache != nullptr) return cache;
  char16_t* home = absolute_stored_variable(environment_texts::variable_home.bytes);
  return home == nullptr ? nullptr : join_stored_taking(home, environment_texts::cache_leaf.bytes);
}

char16_t* base_directory() {
  char16_t* cache = user_cache_directory();
  return cache == nullptr ? nullptr : join_stored_taking(cache, environment_texts::hidden_base_leaf.bytes);
}

char16_t* temp_base_directory() {
  char16_t* leaf = format_stored(environment_texts::temp_base_leaf.bytes, unsigned(geteuid()));
  char16_t* base = join_path(temp_dir(), leaf);
  tracked_free(leaf, __LINE__);
  return base;
}

// mkdir never follows a link at its last component and fails on any name
// that exists, so what it made is the run's; it is opened without
// following a link in case it was swapped since.
DirMade make_own_dir(const char16_t* path16, char16_t** identity16) {
  char* path8 = utf8_text(path16);
  DirMade made = DIR_FAILED;
  if (mkdir(path8, 0700) != 0) {
    made = errno == EEXIST ? DIR_TAKEN : DIR_FAILED;
  } else {
    int fd = open(path8, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat s;
    if (fd >= 0 && fstat(fd, &s) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *identity16 = identity_text(uint64_t(s.st_dev), uint64_t(s.st_ino));
      own_dir_lock = fd;
      made = DIR_MADE;
    } else if (fd >= 0) {
      close(fd);
    }
  }
  tracked_free(path8, __LINE__);
  return made;
}

char16_t* dir_identity(const char16_t* path16) {
  char* path8 = utf8_text(path16);
  struct stat s;
  bool ok = lstat(path8, &s) == 0 && S_ISDIR(s.st_mode);
  tracked_free(path8, __LINE__);
  return ok ? identity_text(uint64_t(s.st_dev), uint64_t(s.st_ino)) : nullptr;
}

// Not a link, the user's; nobody else may write (the base), or have any
// access at all (the fallback in a directory every user shares).
bool is_users_own_dir(const char16_t* path16, bool private_to_user) {
  char* path8 = utf8_text(path16);
  struct stat s;
  bool real = lstat(path8, &s) == 0 && S_ISDIR(s.st_mode);
  tracked_free(path8, __LINE__);
  mode_t refused = private_to_user ? 077 : 022;
  return real && s.st_uid == geteuid() && (s.st_mode & refused) == 0;
}
