// Read-only mapping of the launcher's own executable. The three handles
// stay recorded whatever step fails, so one release call cleans up.
#include <windows.h>

#include <cstdint>

#include "base/syscalls.h"
#include "format/blocks.h"

namespace {

Handle file_handle = HULL_INVALID_HANDLE;
HANDLE mapping_handle = NULL;
const void* view = NULL;

}  // namespace

// A file of 2 GiB or more has no size the launcher can count; the block
// format ends well before that. The 32-bit stub could never map one, the
// 64-bit stub can, so the size is refused here, before the mapping, rather
// than cut to its low 32 bits.
int32_t map_executable(const char16_t* path16, const uint8_t** base) {
  file_handle = open_file(path16, FILE_READ_EXISTING);
  if (file_handle == HULL_INVALID_HANDLE) return -1;
  DWORD high = 0;
  DWORD low = GetFileSize(static_cast<HANDLE>(file_handle), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  if (high != 0 || low > DWORD(INT32_MAX)) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return -1;
  }
  mapping_handle = CreateFileMappingA(static_cast<HANDLE>(file_handle), NULL, PAGE_READONLY, 0, 0, NULL);
  if (mapping_handle == NULL) return -1;
  view = MapViewOfFile(mapping_handle, FILE_MAP_READ, 0, 0, 0);
  if (view == NULL) return -1;
  *base = static_cast<const uint8_t*>(view);
  return int32_t(low);
}

// The working set is the system's to trim.
void release_mapped_bytes(const uint8_t*, int64_t) {}

int32_t unmap_executable() {
  if (view != NULL) UnmapViewOfFile(view);
  view = NULL;
  if (mapping_handle != NULL) CloseHandle(mapping_handle);
  mapping_handle = NULL;
  if (file_handle != HULL_INVALID_HANDLE) CloseHandle(static_cast<HANDLE>(file_handle));
  file_handle = HULL_INVALID_HANDLE;
  return 0;
}
