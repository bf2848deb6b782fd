#include <windows.h>

#include "base/memory.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "environment/extract.h"

bool write_whole_file(const char16_t* path16, const uint8_t* bytes, int32_t n, bool program) {
  Handle h = open_file(path16, program ? FILE_CREATE_OWN_PROGRAM : FILE_CREATE_OWN);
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

// A reparse point at the name (a symbolic link, a junction) is no earlier
// record's file: it stays, and the write fails.
bool remove_own_file(const char16_t* path16) {
  uint32_t attributes = get_attributes(path16);
  if (attributes == NO_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  if (wide_mode()) return DeleteFileW(reinterpret_cast<const wchar_t*>(path16)) != 0;
  char* path8 = narrow(path16);
  bool removed = DeleteFileA(path8) != 0;
  tracked_free(path8, __LINE__);
  return removed;
}

bool is_real_directory(const char16_t* path16) {
  uint32_t attributes = get_attributes(path16);
  return attributes != NO_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
