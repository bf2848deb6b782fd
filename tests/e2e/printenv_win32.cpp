// Test helper: writes its environment, one NAME=value line each in UTF-8,
// to the file named by its argument, so a test can see what a process the
// launcher starts inherits.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out) return 3;
  wchar_t* block = GetEnvironmentStringsW();
  for (wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
    char line[65536];
    int n = WideCharToMultiByte(CP_UTF8, 0, entry, -1, line, sizeof(line), nullptr, nullptr);
    if (n > 0) fprintf(out, "%s\n", line);
  }
  FreeEnvironmentStringsW(block);
  return fclose(out) == 0 ? 0 : 4;
}
