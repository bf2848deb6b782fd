// The options file on Windows: the executable's name with ".options" in
// place of ".exe", read with ReadFile.
#include <windows.h>

#include <cstdint>

#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"
#include "launch/options_file.h"
#include "launch/options_file_texts.h"

char16_t* options_file_name(const char16_t* exe_name16) {
  char* suffix = unscramble_text(options_file_texts::suffix.bytes);
  int32_t n = length_16(exe_name16);
  // ".exe" in any letter case, as Windows matches it.
  bool exe = n > 4 && exe_name16[n - 4] == u'.' && (exe_name16[n - 3] | 0x20) == u'e' &&
             (exe_name16[n - 2] | 0x20) == u'x' && (exe_name16[n - 1] | 0x20) == u'e';
  int32_t stem = exe ? n - 4 : n;
  char16_t* name = format_text("%*.*s%S", stem, stem, exe_name16, suffix);
  tracked_free(suffix, __LINE__);
  return name;
}

int32_t read_options_bytes(const char16_t* path16, uint8_t* buffer, int32_t capacity) {
  Handle h = open_file(path16, FILE_READ_EXISTING);
  if (h == HULL_INVALID_HANDLE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? -1 : -2;
  }
  HANDLE file = static_cast<HANDLE>(h);
  int32_t total = 0;
  while (total < capacity) {
    DWORD got = 0;
    if (!ReadFile(file, buffer + total, DWORD(capacity - total), &got, nullptr)) {
      DWORD error = GetLastError();
      CloseHandle(file);
      SetLastError(error);
      return -2;
    }
    if (got == 0) break;
    total += int32_t(got);
  }
  CloseHandle(file);
  return total;
}
