#include <windows.h>

#include "base/syscalls.h"
#include "environment/extract.h"

bool write_whole_file(const char16_t* path16, const uint8_t* bytes, int32_t n) {
  Handle h = open_file(path16, FILE_WRITE_NEW);
  if (h == HULL_INVALID_HANDLE) return false;
  DWORD written = 0;
  // One write from the unscrambled copy; a short write is a failure.
  BOOL ok = WriteFile(static_cast<HANDLE>(h), bytes, DWORD(n), &written, nullptr);
  bool whole = ok && written == DWORD(n);
  // Closing must not replace the write's error text.
  DWORD error = GetLastError();
  CloseHandle(static_cast<HANDLE>(h));
  SetLastError(error);
  return whole;
}
