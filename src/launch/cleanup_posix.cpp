// Cleanup mode on Linux: the directory calls of the pass, and the checks
// that keep the pass to the directory this run made. Every step goes
// through an open directory and never follows a link, so a directory
// swapped for a link while the pass runs leads it nowhere. Linux deletes a
// file that is still open, so a delete that fails does not get better with
// waiting; the retry budget is kept all the same, for a file system that
// reports itself busy.
#include "launch/cleanup_posix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/entries.h"
#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/run_dir.h"
#include "launch/cleanup.h"
#include "launch/command_line.h"

namespace {

bool delete_with_retries(int dir_fd, const char* name8) {
  bool deleted = unlinkat(dir_fd, name8, 0) == 0;
  while (!deleted && errno == EBUSY && retry_after_pause()) deleted = unlinkat(dir_fd, name8, 0) == 0;
  return deleted;
}

// A symbolic link goes as a link, never followed: its target is not the
// run's to delete.
int32_t clean_entry(int dir_fd, const char* dir8, const char* name8, const char* pattern8) {
  if (is_dot_entry(name8)) return 0;
  char full[CLEANUP_PATH_BYTES];
  if (!join_path_8(full, dir8, name8)) return 0;
  struct stat s;
  if (fstatat(dir_fd, name8, &s, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISDIR(s.st_mode)) {
    int sub = open_dir_no_link(dir_fd, name8);
    if (sub < 0) return 0;
    int32_t count = clean_dir_at(sub, full, pattern8);
    close(sub);
    return count + (unlinkat(dir_fd, name8, AT_REMOVEDIR) == 0 ? 1 : 0);
  }
  if (find_8(full, pattern8) < 0) return 0;
  return delete_with_retries(dir_fd, name8) ? 1 : 0;
}

// The directory as this run made it: the same device and file number.
bool has_identity(int fd, const char* identity8) {
  struct stat s;
  if (fstat(fd, &s) != 0) return false;
  char16_t* seen16 = identity_text(uint64_t(s.st_dev), uint64_t(s.st_ino));
  bool same = equals_8_16(identity8, seen16);
  tracked_free(seen16, __LINE__);
  return same;
}

}  // namespace

int open_dir_no_link(int parent_fd, const char* name8) {
  return openat(parent_fd, name8, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int32_t clean_dir_at(int dir_fd, const char* path8, const char* pattern8) {
  int32_t count = 0;
  int listed = dup(dir_fd);
  DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    if (listed >= 0) close(listed);
    return 0;
  }
  for (dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) count += clean_entry(dir_fd, path8, e->d_name, pattern8);
  closedir(dir);
  return count;
}

int32_t cleanup_pass(const char* dir8, const char* pattern8) {
  int fd = open_dir_no_link(AT_FDCWD, dir8);
  int32_t count = 0;
  if (fd >= 0) {
    count = clean_dir_at(fd, dir8, pattern8);
    close(fd);
  }
  if (rmdir(dir8) == 0) count += 1;
  return count;
}

char* system_path8(const char16_t* path16) {
  return path16 ? utf8_text(path16) : nullptr;
}

bool remove_empty_dir8(const char* dir8) {
  return rmdir(dir8) == 0;
}

// Ends with 0 whatever it found, and never through the exit procedure, so
// a cleanup copy never starts another. A directory this launcher did not
// make for this run, or one that is not the directory it made (another
// device and file number: swapped since), is left exactly as it is.
void cleanup_mode(int32_t remaining, char16_t** tokens) {
  if (remaining == 4) {
    char* dir8 = utf8_text(tokens[1]);
    char* name8 = utf8_text(tokens[2]);
    char* identity8 = utf8_text(tokens[3]);
    int fd = is_resource_dir(dir8, name8) ? open_dir_no_link(AT_FDCWD, dir8) : -1;
    if (fd >= 0 && has_identity(fd, identity8)) {
      clean_dir_at(fd, dir8, name8);
      close(fd);
      rmdir(dir8);
      remove_base_directory();
    }
  }
  exit(0);
}
