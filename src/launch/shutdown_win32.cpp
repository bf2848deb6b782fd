// The exit procedure's system calls of its own.
#include <windows.h>

#include "launch/shutdown.h"

// No overlapped structure: the dump file is an ordinary one.
void write_to_handle(Handle file, const char* bytes, int32_t n) {
  DWORD written = 0;
  WriteFile(static_cast<HANDLE>(file), bytes, DWORD(n), &written, nullptr);
}

// The VM's streams belong to its own C run time, whose FILE is not the
// launcher's: all its text goes where the hook sends the rest.
bool write_to_vm_stream(void*, const char*, int32_t) { return false; }
