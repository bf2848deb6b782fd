// The system call layer on Windows. Every wrapper has a UTF-16 branch and an
// 8-bit branch; the 8-bit one narrows its arguments (low byte of each unit,
// no code page), calls the A form, frees the narrowed copies and widens the
// result, so the rest of the launcher only ever sees UTF-16.
#include <windows.h>

#include "base/base_texts.h"
#include "base/entries.h"
#include "base/memory.h"
#include "base/stored.h"
#include "base/syscalls.h"
#include "base/text.h"

WideMode wide_mode_cache = WIDE_UNDECIDED;

namespace {

#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(STARTUPINFOW) == 68, "the start-up record is 68 bytes on the target");
static_assert(sizeof(STARTUPINFOA) == sizeof(STARTUPINFOW), "both forms share one layout");
#endif
static_assert(sizeof(OSVERSIONINFOW) == 276, "the version record is 276 bytes");

LPCWSTR w(const char16_t* s16) {
  return reinterpret_cast<LPCWSTR>(s16);
}

const char16_t* u16(const wchar_t* s) {
  return reinterpret_cast<const char16_t*>(s);
}

// The fallbacks are static texts, not TrackedBlocks; callers never free
// what `temp_dir` and `current_dir` return, so handing them out is safe.
char16_t* fallback(const char16_t* text16) {
  return const_cast<char16_t*>(text16);
}

}  // namespace

bool wide_mode() {
  if (wide_mode_cache == WIDE_UNDECIDED) {
    OSVERSIONINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    wide_mode_cache = GetVersionExW(&info) ? WIDE_YES : WIDE_NO;
  }
  return wide_mode_cache == WIDE_YES;
}

Handle load_library(const char16_t* path16) {
  if (wide_mode()) return LoadLibraryW(w(path16));
  char* path8 = narrow(path16);
  HMODULE module = LoadLibraryA(path8);
  tracked_free(path8, __LINE__);
  return module;
}

char16_t* temp_dir() {
  if (wide_mode()) {
    wchar_t buffer[SYSCALL_BUFFER_UNITS];
    DWORD n = GetTempPathW(SYSCALL_BUFFER_UNITS, buffer);
    return length_fits(n) ? copy_text(u16(buffer)) : fallback(FALLBACK_TEMP_DIR);
  }
  char buffer[SYSCALL_BUFFER_UNITS];
  DWORD n = GetTempPathA(SYSCALL_BUFFER_UNITS, buffer);
  return length_fits(n) ? widen(buffer) : fallback(FALLBACK_TEMP_DIR);
}

// A path that filled the whole buffer was cut by the system: no path at
// all is better than a wrong one.
char16_t* module_path(Handle module) {
  HMODULE m = static_cast<HMODULE>(module);
  if (wide_mode()) {
    wchar_t buffer[SYSCALL_BUFFER_UNITS];
    DWORD n = GetModuleFileNameW(m, buffer, SYSCALL_BUFFER_UNITS);
    return length_fits(n) ? copy_text(u16(buffer)) : nullptr;
  }
  char buffer[SYSCALL_BUFFER_UNITS];
  DWORD n = GetModuleFileNameA(m, buffer, SYSCALL_BUFFER_UNITS);
  return length_fits(n) ? widen(buffer) : nullptr;
}

char16_t* current_dir() {
  if (wide_mode()) {
    wchar_t buffer[SYSCALL_BUFFER_UNITS];
    DWORD n = GetCurrentDirectoryW(SYSCALL_BUFFER_UNITS, buffer);
    return length_fits(n) ? copy_text(u16(buffer)) : fallback(FALLBACK_CURRENT_DIR);
  }
  char buffer[SYSCALL_BUFFER_UNITS];
  DWORD n = GetCurrentDirectoryA(SYSCALL_BUFFER_UNITS, buffer);
  return length_fits(n) ? widen(buffer) : fallback(FALLBACK_CURRENT_DIR);
}

int32_t set_current_dir(const char16_t* path16) {
  if (wide_mode()) return SetCurrentDirectoryW(w(path16));
  char* path8 = narrow(path16);
  BOOL ok = SetCurrentDirectoryA(path8);
  tracked_free(path8, __LINE__);
  return ok;
}

int32_t create_dir(const char16_t* path16) {
  if (wide_mode()) return CreateDirectoryW(w(path16), nullptr);
  char* path8 = narrow(path16);
  BOOL ok = CreateDirectoryA(path8, nullptr);
  tracked_free(path8, __LINE__);
  return ok;
}

int32_t set_attributes(const char16_t* path16, uint32_t attributes) {
  if (wide_mode()) return SetFileAttributesW(w(path16), attributes);
  char* path8 = narrow(path16);
  BOOL ok = SetFileAttributesA(path8, attributes);
  tracked_free(path8, __LINE__);
  return ok;
}

uint32_t get_attributes(const char16_t* path16) {
  if (wide_mode()) return GetFileAttributesW(w(path16));
  char* path8 = narrow(path16);
  DWORD attributes = GetFileAttributesA(path8);
  tracked_free(path8, __LINE__);
  return attributes;
}

namespace {

HANDLE create_file(const char16_t* path16, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (wide_mode()) return CreateFileW(w(path16), access, share, nullptr, disposition, flags, nullptr);
  char* path8 = narrow(path16);
  HANDLE file = CreateFileA(path8, access, share, nullptr, disposition, flags, nullptr);
  tracked_free(path8, __LINE__);
  return file;
}

}  // namespace

Handle open_file(const char16_t* path16, FileUse use) {
  if (use == FILE_READ_EXISTING)
    return create_file(path16, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  // CREATE_NEW fails on any name that exists, a link included, so nothing
  // is ever written through one.
  DWORD disposition = use == FILE_WRITE_NEW ? CREATE_ALWAYS : CREATE_NEW;
  return create_file(path16, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition, 0);
}

// `variable` ("NAME=value") set in our own block for the start, and
// removed again once the child has its copy; NULL does nothing.
void set_child_variable(const char16_t* variable16, bool on) {
  if (variable16 == nullptr) return;
  int32_t at = find_16(variable16, u"=");
  if (at <= 0) return;
  char16_t* name16 = format_text("%*.*s", at, at, variable16);
  const char16_t* value16 = on ? variable16 + at + 1 : nullptr;
  // Through the entries the environment is always set by: the stub's
  // imports stay the pinned list.
  if (wide_mode()) {
    system_entries.set_environment_16(name16, value16);
  } else {
    char* name8 = narrow(name16);
    char* value8 = value16 ? narrow(value16) : nullptr;
    system_entries.set_environment_8(name8, value8);
    tracked_free(value8, __LINE__);
    tracked_free(name8, __LINE__);
  }
  tracked_free(name16, __LINE__);
}

// The child shares our standard handles and inherits handles, so its output
// lands where ours does. Only the process handle goes back to the caller;
// the thread handle is closed here, since nobody uses it and keeping it
// would leak one handle per start.
Handle start_process(const char16_t* command_line16, const char16_t* variable16, bool) {
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof(si));
  si.cb = sizeof(si);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi;
  ZeroMemory(&pi, sizeof(pi));
  BOOL ok;
  set_child_variable(variable16, true);
  // CreateProcess may write into the command line, so it gets a copy.
  if (wide_mode()) {
    char16_t* command16 = copy_text(command_line16);
    ok = CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(command16), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &si, &pi);
    tracked_free(command16, __LINE__);
  } else {
    char* command8 = narrow(command_line16);
    ok = CreateProcessA(nullptr, command8, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        reinterpret_cast<LPSTARTUPINFOA>(&si), &pi);
    tracked_free(command8, __LINE__);
  }
  set_child_variable(variable16, false);
  if (!ok) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// The output is dropped: the copy gets no handle of ours, and no console.
bool start_detached(const char16_t* command_line16, const char16_t*, const char16_t* variable16) {
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof(si));
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi;
  ZeroMemory(&pi, sizeof(pi));
  const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  BOOL ok;
  set_child_variable(variable16, true);
  if (wide_mode()) {
    char16_t* command16 = copy_text(command_line16);
    ok = CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(command16), nullptr, nullptr, FALSE, flags, nullptr,
                        nullptr, &si, &pi);
    tracked_free(command16, __LINE__);
  } else {
    char* command8 = narrow(command_line16);
    ok = CreateProcessA(nullptr, command8, nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        reinterpret_cast<LPSTARTUPINFOA>(&si), &pi);
    tracked_free(command8, __LINE__);
  }
  set_child_variable(variable16, false);
  if (!ok) return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

bool random_bytes(uint8_t* out, int32_t n) {
  typedef BOOLEAN(WINAPI * Generate)(void* buffer, ULONG length);
  char* library8 = unscramble_text(base_texts::random_library.bytes);
  char* entry8 = unscramble_text(base_texts::random_entry.bytes);
  HMODULE library = LoadLibraryA(library8);
  Generate generate = reinterpret_cast<Generate>(library_entry(library, entry8));
  tracked_free(entry8, __LINE__);
  tracked_free(library8, __LINE__);
  return generate != nullptr && n >= 0 && generate(out, ULONG(n)) != 0;
}

// A code the system has no text for still gets its number, followed by an
// empty description.
char16_t* system_error_text() {
  DWORD code = GetLastError();
  char* buffer = nullptr;
  constexpr DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                          FORMAT_MESSAGE_FROM_SYSTEM;
  static_assert(flags == 0x1300 && LANG_USER_DEFAULT == 1024, "the message lookup's arguments");
  DWORD n = FormatMessageA(flags, nullptr, code, LANG_USER_DEFAULT,
                           reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  if (n == 0 || buffer == nullptr) return format_text("0x%08x: %s", unsigned(code), u"");
  char16_t* description16 = widen(buffer);
  LocalFree(buffer);
  char16_t* text16 = format_text("0x%08x: %s", unsigned(code), description16);
  tracked_free(description16, __LINE__);
  return text16;
}

void* library_entry(Handle library, const char* name8) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name8));
}

// Best-fit mapping is off: a unit without a form of its own becomes the
// default character and is reported, never silently turned into another
// letter that names another file.
bool locale_can_name(const char16_t*) { return true; }

char* code_page_text(const char16_t* text16, bool* lossy) {
  BOOL used_default = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w(text16), -1, nullptr, 0, nullptr, &used_default);
  if (n <= 0) {
    *lossy = true;
    return narrow(text16);
  }
  char* out = static_cast<char*>(tracked_alloc(n + 1));
  used_default = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w(text16), -1, out, n, nullptr, &used_default);
  *lossy = used_default != FALSE;
  return out;
}

// Short names hold none of ";,=+[]".
char16_t* executable_alias(const char16_t* module_path16) { return short_path(module_path16); }

char16_t* short_path(const char16_t* path16) {
  if (!wide_mode()) return nullptr;
  wchar_t buffer[SYSCALL_BUFFER_UNITS];
  DWORD n = GetShortPathNameW(w(path16), buffer, SYSCALL_BUFFER_UNITS);
  return length_fits(n) ? copy_text(u16(buffer)) : nullptr;
}

namespace {

struct ThreadBody {
  void (*body)(void*);
  void* argument;
};

uint32_t HULL_STDCALL run_body(void* start) {
  ThreadBody* b = static_cast<ThreadBody*>(start);
  b->body(b->argument);
  return 0;
}

}  // namespace

// As java.exe starts the thread it creates the VM on: the size reserved,
// or, where the system refuses that, given as the first commit. Through
// the bound entry, as every thread the stub starts.
bool run_on_new_thread(void (*body)(void* argument), void* argument, int64_t stack_bytes) {
  ThreadBody start = {body, argument};
  uintptr_t size = stack_bytes > 0 && uint64_t(stack_bytes) <= UINTPTR_MAX ? uintptr_t(stack_bytes) : 0;
  uint32_t id = 0;
  Handle thread = system_entries.create_thread(nullptr, size, run_body, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (thread == nullptr) thread = system_entries.create_thread(nullptr, size, run_body, &start, 0, &id);
  if (thread == nullptr) return false;
  WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
  CloseHandle(static_cast<HANDLE>(thread));
  return true;
}
