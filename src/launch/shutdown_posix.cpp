// The exit procedure's one system call of its own.
#include <errno.h>
#include <unistd.h>

#include "launch/shutdown.h"

void write_to_handle(Handle file, const char* bytes, int32_t n) {
  int fd = int(reinterpret_cast<intptr_t>(file));
  while (n > 0) {
    ssize_t w = write(fd, bytes, size_t(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    bytes += w;
    n -= int32_t(w);
  }
}
