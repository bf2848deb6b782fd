// hullctl's Windows half: wide arguments and paths as the system gives
// them, UTF-8 out, and the runs listed from %LOCALAPPDATA%\HullRuns.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "base/memory.h"
#include "environment/run_dir.h"
#include "main.h"

namespace hullctl {

const char BASE_IN_HELP[] = "(%LOCALAPPDATA%\\HullRuns)";
const char NO_BASE_IN_HELP[] = "no absolute LOCALAPPDATA";
const char16_t NO_BASE_MESSAGE[] = u"the base directory is unknown: LOCALAPPDATA is not an absolute path";

namespace {

const char16_t* c16(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }
const wchar_t* wide(const Text& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace

std::string output_bytes(const Text& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide(text), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide(text), int(text.size()), &bytes[0], n, nullptr, nullptr);
  return bytes;
}

bool absolute_path(const Text& file, Text* path) {
  wchar_t full[32768];
  DWORD n = GetFullPathNameW(wide(file), 32768, full, nullptr);
  if (n == 0 || n >= 32768) return false;
  *path = c16(full);
  return true;
}

// A directory, a reparse point (a link) or a device.
Text not_a_regular_file(const Text& path) {
  DWORD attributes = GetFileAttributesW(wide(path));
  bool other = attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
  return other ? u"not a regular file" : u"";
}

Text shown_object_name(ChannelObject object, const Text& run_name) {
  char* name = channel_object_name(object, run_name.c_str());
  Text t(name, name + strlen(name));
  tracked_free(name, __LINE__);
  return t;
}

bool run_directories(std::vector<Text>* names) {
  char16_t* base = base_directory();
  if (base == nullptr) return false;
  Text pattern = Text(base) + u"\\*";
  tracked_free(base, __LINE__);
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(wide(pattern), &found);
  if (h == INVALID_HANDLE_VALUE) return true;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names->push_back(c16(found.cFileName));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return true;
}

}  // namespace hullctl

int wmain(int argc, wchar_t** argv) {
  // Lines end in "\n" alone, on the console as in a file a script reads.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<hullctl::Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(hullctl::c16(argv[i]));
  return hullctl::run(arguments);
}
