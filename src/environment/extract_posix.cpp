#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/extract.h"
#include "environment/extract_posix.h"

bool lstat_of(const char16_t* path16, struct stat* s) {
  char* path8 = utf8_text(path16);
  bool ok = lstat(path8, s) == 0;
  int error = errno;
  tracked_free(path8, __LINE__);
  errno = error;
  return ok;
}

namespace {

}  // namespace

bool write_whole_file(const char16_t* path16, const uint8_t* bytes, int32_t n, bool program) {
  Handle h = open_file(path16, program ? FILE_CREATE_OWN_PROGRAM : FILE_CREATE_OWN);
  if (h == HULL_INVALID_HANDLE) return false;
  int fd = int(reinterpret_cast<intptr_t>(h));
  // A write may take fewer bytes than asked; only an error or no progress
  // is a failure.
  int32_t done = 0;
  while (done < n) {
    ssize_t w = write(fd, bytes + done, size_t(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += int32_t(w);
  }
  // Closing must not replace the write's error text.
  int error = errno;
  close(fd);
  errno = error;
  return done == n;
}

// unlink takes a link itself, never its target, but a link at the name is
// no earlier record's file: it stays, and the write fails.
bool remove_own_file(const char16_t* path16) {
  struct stat s;
  if (!lstat_of(path16, &s) || !S_ISREG(s.st_mode)) return false;
  char* path8 = utf8_text(path16);
  bool removed = unlink(path8) == 0;
  tracked_free(path8, __LINE__);
  return removed;
}

bool is_real_directory(const char16_t* path16) {
  struct stat s;
  return lstat_of(path16, &s) && S_ISDIR(s.st_mode);
}
