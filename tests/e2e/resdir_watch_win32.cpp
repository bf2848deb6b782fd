// Test helper: catches a run's files before a cleanup copy can remove them.
//
//   resdir_watch READY FOUND RELEASE NAME...
//
// Notes the directories already under the base directory and then writes
// READY. It waits for a new ResourceDir that holds the first NAME and opens
// every NAME in it as soon as it appears, sharing read and write but not
// delete, so that no cleanup copy can delete them. Holding all, it writes
// the ResourceDir's path to FOUND (UTF-8), waits for RELEASE to exist,
// closes the files and exits 0. Exits 1 when a minute passes first.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool write_utf8(const std::wstring& path, const std::wstring& text) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  char bytes[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes, sizeof(bytes), nullptr, nullptr);
  if (n > 0) fwrite(bytes, 1, size_t(n - 1), f);
  return fclose(f) == 0;
}

std::set<std::wstring> directories_in(const std::wstring& base) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((base + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
      names.insert(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

HANDLE hold(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  wchar_t root[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", root, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 3;
  std::wstring base = std::wstring(root) + L"\\HullRuns";
  std::vector<std::wstring> names;
  for (int i = 4; i < argc; ++i) {
    std::wstring name = argv[i];
    for (wchar_t& c : name) c = c == L'/' ? L'\\' : c;
    names.push_back(name);
  }
  std::set<std::wstring> before = directories_in(base);
  if (!write_utf8(argv[1], L"ready")) return 4;

  DWORD start = GetTickCount();
  std::wstring dir;
  std::vector<HANDLE> held(names.size(), INVALID_HANDLE_VALUE);
  size_t holding = 0;
  while (holding < names.size()) {
    if (GetTickCount() - start > 60000) return 1;
    if (dir.empty()) {
      // Other runs may start meanwhile: the run is the one with our file.
      for (const std::wstring& d : directories_in(base)) {
        if (before.count(d)) continue;
        HANDLE h = hold(base + L"\\" + d + L"\\" + names[0]);
        if (h == INVALID_HANDLE_VALUE) continue;
        dir = base + L"\\" + d;
        held[0] = h;
        holding = 1;
        break;
      }
    } else {
      for (size_t i = 1; i < names.size(); ++i) {
        if (held[i] != INVALID_HANDLE_VALUE) continue;
        held[i] = hold(dir + L"\\" + names[i]);
        if (held[i] != INVALID_HANDLE_VALUE) ++holding;
      }
    }
    Sleep(1);
  }
  if (!write_utf8(argv[2], dir)) return 5;
  while (!exists(argv[3])) {
    if (GetTickCount() - start > 120000) break;
    Sleep(10);
  }
  for (HANDLE h : held) CloseHandle(h);
  return 0;
}
