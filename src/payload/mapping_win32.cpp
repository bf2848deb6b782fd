// Read-only mapping of the launcher's own executable. The three handles
// stay recorded whatever step fails, so one release call cleans up.
#include <windows.h>

#include "base/syscalls.h"
#include "payload/blocks.h"

namespace {

Handle file_handle = HULL_INVALID_HANDLE;
HANDLE mapping_handle = NULL;
const void* view = NULL;

}  // namespace

int32_t map_executable(const char16_t* path16, const uint8_t** base) {
  file_handle = open_file(path16, FILE_READ_EXISTING);
  if (file_handle == HULL_INVALID_HANDLE) return -1;
  mapping_handle = CreateFileMappingA(static_cast<HANDLE>(file_handle), NULL, PAGE_READONLY, 0, 0, NULL);
  if (mapping_handle == NULL) return -1;
  view = MapViewOfFile(mapping_handle, FILE_MAP_READ, 0, 0, 0);
  if (view == NULL) return -1;
  *base = static_cast<const uint8_t*>(view);
  return int32_t(GetFileSize(static_cast<HANDLE>(file_handle), NULL));
}

int32_t unmap_executable() {
  if (view != NULL) UnmapViewOfFile(view);
  view = NULL;
  if (mapping_handle != NULL) CloseHandle(mapping_handle);
  mapping_handle = NULL;
  if (file_handle != HULL_INVALID_HANDLE) CloseHandle(static_cast<HANDLE>(file_handle));
  file_handle = HULL_INVALID_HANDLE;
  return 0;
}
