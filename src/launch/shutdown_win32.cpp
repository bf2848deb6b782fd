// The exit procedure's one system call of its own.
#include <windows.h>

#include "launch/shutdown.h"

// No overlapped structure: the dump file is an ordinary one.
void write_to_handle(Handle file, const char* bytes, int32_t n) {
  DWORD written = 0;
  WriteFile(static_cast<HANDLE>(file), bytes, DWORD(n), &written, nullptr);
}
