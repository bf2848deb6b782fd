// The exit procedure's system calls of its own.
#include <errno.h>
#include <stdio.h>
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

// HotSpot shares the process's C library here, and hands the hook the
// stream of a log file it opened (-Xlog:...:file=...) as well as stdout or
// stderr: a file's text goes into that file, and what the VM means for
// standard error (its warnings) goes there, as under java, not into the
// application's output.
bool write_to_vm_stream(void* stream, const char* bytes, int32_t n) {
  FILE* f = static_cast<FILE*>(stream);
  if (f == nullptr || f == stdout) return false;
  fwrite(bytes, 1, size_t(n), f);
  return true;
}
