// Read-only mapping of the launcher's own executable.
#include <errno.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/syscalls.h"
#include "format/blocks.h"

namespace {

int file_descriptor = -1;
void* view = MAP_FAILED;
size_t view_bytes = 0;
// What an empty file maps to: it has no page of its own.
const uint8_t no_bytes[1] = {0};

}  // namespace

// A file of 2 GiB or more has no size the launcher can count; the block
// format ends well before that.
int32_t map_executable(const char16_t* path16, const uint8_t** base) {
  Handle h = open_file(path16, FILE_READ_EXISTING);
  if (h == HULL_INVALID_HANDLE) return -1;
  file_descriptor = int(reinterpret_cast<intptr_t>(h));
  struct stat s;
  if (fstat(file_descriptor, &s) != 0) return -1;
  if (s.st_size > INT32_MAX) {
    errno = EFBIG;
    return -1;
  }
  if (s.st_size == 0) {
    *base = no_bytes;
    return 0;
  }
  view = mmap(nullptr, size_t(s.st_size), PROT_READ, MAP_PRIVATE, file_descriptor, 0);
  if (view == MAP_FAILED) return -1;
  view_bytes = size_t(s.st_size);
  *base = static_cast<const uint8_t*>(view);
  return int32_t(s.st_size);
}

void release_mapped_bytes(const uint8_t* from, int64_t n) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(view);
  if (view == MAP_FAILED || uintptr_t(from) < start || uintptr_t(from) + uintptr_t(n) > start + view_bytes) return;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t lo = (uintptr_t(from) + page - 1) & ~(page - 1);
  uintptr_t hi = (uintptr_t(from) + uintptr_t(n)) & ~(page - 1);
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
}

int32_t unmap_executable() {
  if (view != MAP_FAILED) munmap(view, view_bytes);
  view = MAP_FAILED;
  view_bytes = 0;
  if (file_descriptor >= 0) close(file_descriptor);
  file_descriptor = -1;
  return 0;
}
