// Test helper: runs the command line that follows its own program name,
// waits for it and prints its full exit code on standard error, which a
// Linux shell would cut to 8 bits.
#include <stdio.h>
#include <windows.h>

static wchar_t* command_tail(wchar_t* p) {
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p > L' ') ++p;
  }
  while (*p && *p <= L' ') ++p;
  return p;
}

int wmain() {
  wchar_t* tail = command_tail(GetCommandLineW());
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi = {};
  // Under load Wine now and then fails to start a program (one of the other
  // bitness most often) that starts a moment later; a program that did not
  // start did nothing, so trying again changes nothing the test sees.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(500);
    started = CreateProcessW(nullptr, tail, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != 0;
    if (!started) fprintf(stderr, "exitcode: cannot start: error %lu\n", GetLastError());
  }
  if (!started) return 1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  fprintf(stderr, "exit code=%lu\n", code);
  return 0;
}
