#include <windows.h>
#include <shellapi.h>

#include "errors/remedy.h"

// Above 32: the association's program started; at or below, the shell's
// error (no association, no such program).
bool shell_open(const char* verb8, const char* address8) {
  HINSTANCE result = ShellExecuteA(nullptr, verb8, address8, nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<uintptr_t>(result) > 32;
}

void wait_and_close(Handle process) {
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}
