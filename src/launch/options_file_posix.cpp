// The options file on Linux: the executable's name and ".options", read
// with read(2).
#include <errno.h>
#include <unistd.h>

#include <cstdint>

#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "launch/options_file.h"
#include "launch/options_file_texts.h"

char16_t* options_file_name(const char16_t* exe_name16) {
  char* suffix = unscramble_text(options_file_texts::suffix.bytes);
  char16_t* name = format_text("%s%S", exe_name16, suffix);
  tracked_free(suffix, __LINE__);
  return name;
}

int32_t read_options_bytes(const char16_t* path16, uint8_t* buffer, int32_t capacity) {
  Handle h = open_file(path16, FILE_READ_EXISTING);
  if (h == HULL_INVALID_HANDLE) return errno == ENOENT || errno == ENOTDIR ? -1 : -2;
  int fd = int(reinterpret_cast<intptr_t>(h));
  int32_t total = 0;
  while (total < capacity) {
    ssize_t got = read(fd, buffer + total, size_t(capacity - total));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      errno = error;
      return -2;
    }
    if (got == 0) break;
    total += int32_t(got);
  }
  close(fd);
  return total;
}
