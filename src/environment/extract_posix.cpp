#include <errno.h>
#include <unistd.h>

#include "base/syscalls.h"
#include "environment/extract.h"

bool write_whole_file(const char16_t* path16, const uint8_t* bytes, int32_t n) {
  Handle h = open_file(path16, FILE_WRITE_NEW);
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
