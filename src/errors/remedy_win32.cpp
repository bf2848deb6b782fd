#include <windows.h>
#include <shellapi.h>

#include "errors/remedy.h"

void shell_open(const char* verb8, const char* address8) {
  ShellExecuteA(nullptr, verb8, address8, nullptr, nullptr, SW_SHOWNORMAL);
}

void wait_and_close(Handle process) {
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}
