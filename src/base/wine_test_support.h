// Small helpers shared by the tests that run under Wine: the system's wide
// calls take wchar_t, which is 16 bits there, and the messages want 8-bit
// text. Test equipment only.
#pragma once

#include <process.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "base/syscalls.h"

// The thread dump export as a JVM library of the test program's bitness
// names it: stdcall-decorated on 32 bits, plain on 64.
#if defined(_WIN64)
constexpr char DUMP_EXPORT_NAME[] = "JVM_DumpAllStacks";
#else
constexpr char DUMP_EXPORT_NAME[] = "_JVM_DumpAllStacks@8";
#endif

// A UTF-16 text as the system's wide calls take it.
inline const wchar_t* w(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// ASCII (or Latin-1) bytes widened unit by unit.
inline std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// For messages: ASCII as it is, anything else as '?'.
inline std::string to_8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// The whole file, or the empty text when it cannot be read.
inline std::string read_all(const std::u16string& path) {
  std::ifstream in(std::filesystem::path(w(path)), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The directory of the running test program, where the helper programs are
// built beside it.
inline std::u16string helper_dir() {
  std::u16string own = module_path(nullptr);
  return own.substr(0, own.rfind(u'\\'));
}

// An entry found by name, as a function pointer the compiler lets one cast
// to the entry's real type.
template <typename Entry>
inline void (*as_plain_function(Entry entry))() {
  return reinterpret_cast<void (*)()>(entry);
}

// A new directory of its own below the temporary directory,
// "hull_<name>_<process>_<serial>", or the empty text when it cannot be made.
inline std::u16string fresh_temp_dir(const std::string& name) {
  static int serial = 0;
  std::u16string dir = temp_dir();
  if (dir.empty() || dir.back() != u'\\') dir += u'\\';
  // Wine reuses small process ids, and the prefix's temporary directory
  // outlives the process: a name an earlier run left is passed over.
  for (int tries = 0; tries < 1000; ++tries) {
    std::u16string candidate = dir + u16("hull_" + name + "_" + std::to_string(_getpid()) + "_" + std::to_string(++serial));
    std::error_code ec;
    if (std::filesystem::create_directory(std::filesystem::path(w(candidate)), ec)) return candidate;
  }
  return std::u16string();
}

// A Windows path as the Unix path Wine keeps it under, or "".
inline std::string unix_path(const std::u16string& path) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
  char* name = unix_name ? unix_name(w(path)) : nullptr;
  if (name == nullptr) return "";
  std::string s = name;
  HeapFree(GetProcessHeap(), 0, name);
  return s;
}

// Runs a Unix program, as Wine starts one, until `path` exists (or, with
// `gone`, no longer does): Wine gives no exit code of a Unix program.
inline bool run_unix_until(const char* program, std::string line, const std::u16string& path, bool gone) {
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(program, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 100; ++i) {
    if ((GetFileAttributesW(w(path)) == INVALID_FILE_ATTRIBUTES) == gone) return true;
    Sleep(50);
  }
  return false;
}

// Wine makes no link of its own (CreateSymbolicLink reports success and
// makes nothing), and removes none; a Unix symbolic link, which Wine shows
// as a directory reparse point (a link to a file as a plain file), stands
// in for one: `link` to the existing `target`. No blanks in the paths.
inline bool make_unix_link(const std::u16string& link, const std::u16string& target) {
  std::string from = unix_path(link), to = unix_path(target);
  return !from.empty() && !to.empty() && run_unix_until("Z:\\bin\\ln", "ln -s " + to + " " + from, link, false);
}
inline bool remove_unix_link(const std::u16string& link) {
  std::string from = unix_path(link);
  return !from.empty() && run_unix_until("Z:\\bin\\rm", "rm -f " + from, link, true);
}
