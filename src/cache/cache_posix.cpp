// The cache's system calls on Linux.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "cache/cache.h"
#include "cache/cache_texts.h"
#include "environment/extract_posix.h"
#include "environment/run_dir.h"

namespace {

// The record opened and locked, kept for the life of the run: the kernel
// drops the lock however the process ends.
int locked_record(const char16_t* record16, int operation) {
  char* path8 = utf8_text(record16);
  int fd = open(path8, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  tracked_free(path8, __LINE__);
  if (fd >= 0 && flock(fd, operation | LOCK_NB) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

bool remove_entry_dir(const char16_t* dir16);

namespace {

void remove_below(const char16_t* dir16, const char* name8) {
  char16_t* name = utf16_text(name8);
  char16_t* path = join_path(dir16, name);
  remove_entry_dir(path);
  tracked_free(path, __LINE__);
  tracked_free(name, __LINE__);
}

}  // namespace

// rename never follows a link and replaces only an empty directory.
bool rename_dir(const char16_t* from16, const char16_t* to16) {
  char* from8 = utf8_text(from16);
  char* to8 = utf8_text(to16);
  bool ok = rename(from8, to8) == 0;
  tracked_free(from8, __LINE__);
  tracked_free(to8, __LINE__);
  return ok;
}

int64_t plain_file_size(const char16_t* path16) {
  struct stat s;
  return lstat_of(path16, &s) && S_ISREG(s.st_mode) ? int64_t(s.st_size) : -1;
}

bool make_link(const char16_t* path16, const uint8_t* target, int32_t n) {
  char* target8 = static_cast<char*>(tracked_alloc(n + 1));
  for (int32_t i = 0; i < n; ++i) target8[i] = char(target[i]);
  char* path8 = utf8_text(path16);
  bool made = symlink(target8, path8) == 0;
  tracked_free(path8, __LINE__);
  tracked_free(target8, __LINE__);
  return made;
}

bool link_reads(const char16_t* path16, const uint8_t* target, int32_t n) {
  char* path8 = utf8_text(path16);
  char* got = static_cast<char*>(tracked_alloc(n + 2));
  ssize_t k = readlink(path8, got, size_t(n) + 1);
  bool same = k == n;
  for (int32_t i = 0; same && i < n; ++i) same = uint8_t(got[i]) == target[i];
  tracked_free(got, __LINE__);
  tracked_free(path8, __LINE__);
  return same;
}

char* read_small_file(const char16_t* path16, int32_t most, int32_t* n) {
  char* path8 = utf8_text(path16);
  int fd = open(path8, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  tracked_free(path8, __LINE__);
  if (fd < 0) return nullptr;
  char* bytes = static_cast<char*>(tracked_alloc(most + 1));
  *n = 0;
  for (ssize_t r; *n < most && (r = read(fd, bytes + *n, size_t(most - *n))) != 0;) {
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    *n += int32_t(r);
  }
  close(fd);
  return bytes;
}

bool hold_entry(const char16_t* record16) { return locked_record(record16, LOCK_SH) >= 0; }

Handle hold_until_let_go(const char16_t* record16) {
  int fd = locked_record(record16, LOCK_SH);
  return fd < 0 ? HULL_INVALID_HANDLE : reinterpret_cast<Handle>(intptr_t(fd));
}

void let_go(Handle hold) {
  if (hold != HULL_INVALID_HANDLE) close(int(reinterpret_cast<intptr_t>(hold)));
}

// Held by the prune until the run ends, so no run takes the entry while it
// is removed.
bool entry_unheld(const char16_t* record16) { return locked_record(record16, LOCK_EX) >= 0; }

char16_t* file_stamp(const char16_t* path16) {
  char* path8 = utf8_text(path16);
  struct stat s;
  bool ok = stat(path8, &s) == 0;
  tracked_free(path8, __LINE__);
  if (!ok) return nullptr;
  uint64_t size = uint64_t(s.st_size);
  uint64_t seconds = uint64_t(s.st_mtim.tv_sec);
  return format_text("%x.%x-%x.%x.%x", uint32_t(size >> 32), uint32_t(size), uint32_t(seconds >> 32), uint32_t(seconds),
                     uint32_t(s.st_mtim.tv_nsec));
}

int32_t file_age_hours(const char16_t* path16) {
  struct stat s;
  if (!lstat_of(path16, &s)) return -1;
  time_t now = time(nullptr);
  return now < s.st_mtime ? 0 : int32_t((now - s.st_mtime) / 3600);
}

void mark_used(const char16_t* path16) {
  char* path8 = utf8_text(path16);
  utimensat(AT_FDCWD, path8, nullptr, AT_SYMLINK_NOFOLLOW);
  tracked_free(path8, __LINE__);
}

// Through the open directory: a name swapped for a link meanwhile is
// unlinked as the link it is, never followed.
bool remove_entry_dir(const char16_t* dir16) {
  char* dir8 = utf8_text(dir16);
  struct stat s;
  if (lstat(dir8, &s) == 0 && S_ISLNK(s.st_mode)) {
    // A link standing for an entry goes as a link.
    bool removed = unlink(dir8) == 0;
    tracked_free(dir8, __LINE__);
    return removed;
  }
  int fd = open(dir8, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (d == nullptr && fd >= 0) close(fd);
  for (struct dirent* e; d != nullptr && (e = readdir(d)) != nullptr;) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    // A directory of a runtime image goes with its files.
    struct stat below;
    if (fstatat(dirfd(d), e->d_name, &below, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(below.st_mode)) remove_below(dir16, e->d_name);
    else unlinkat(dirfd(d), e->d_name, 0);
  }
  if (d != nullptr) closedir(d);
  bool removed = rmdir(dir8) == 0;
  tracked_free(dir8, __LINE__);
  return removed;
}

int32_t list_names(const char16_t* dir16, char16_t** names16, int32_t most) {
  char* dir8 = utf8_text(dir16);
  DIR* d = opendir(dir8);
  tracked_free(dir8, __LINE__);
  int32_t n = 0;
  for (struct dirent* e; d != nullptr && n < most && (e = readdir(d)) != nullptr;) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    names16[n++] = utf16_text(e->d_name);
  }
  if (d != nullptr) closedir(d);
  return n;
}
