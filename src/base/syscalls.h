// The system call layer: thin wrappers that take UTF-16 texts. On Windows
// they call the UTF-16 or the 8-bit form of a system call, as `wide_mode`
// decides; on Linux they pass UTF-8, and `wide_mode` is always true.
#pragma once

#include <cstdint>

#include "base/platform.h"

// Result buffers of the path wrappers; a length n counts only when
// 0 < n < SYSCALL_BUFFER_UNITS.
constexpr uint32_t SYSCALL_BUFFER_UNITS = 16384;
constexpr uint32_t NO_ATTRIBUTES = 0xFFFFFFFF;
constexpr uint32_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t ATTRIBUTE_HIDDEN = 0x2;

// Process-wide answer of `wide_mode`; tests may force it.
enum WideMode { WIDE_UNDECIDED, WIDE_YES, WIDE_NO };
extern WideMode wide_mode_cache;

bool wide_mode();
// A length a path call reported is a whole result in SYSCALL_BUFFER_UNITS.
bool length_fits(uint32_t n);
Handle load_library(const char16_t* path16);
// An export of a loaded library by name; NULL when either is missing.
void* library_entry(Handle library, const char* name8);
// The text in the system's 8-bit code page, the encoding a JVM reads its
// options in; `*lossy` is set when a unit has no form there.
char* code_page_text(const char16_t* text16, bool* lossy);
// Whether the user's locale can name the path: the JVM decodes paths in
// the locale's character set, and one it cannot write there never opens.
// Windows passes such paths in their short form instead: always true.
bool locale_can_name(const char16_t* path16);
// The short form of an existing path, or NULL.
char16_t* short_path(const char16_t* path16);
// Another name of the running executable, for a place where its own path
// cannot stand, or NULL.
char16_t* executable_alias(const char16_t* module_path16);
char16_t* temp_dir();
char16_t* module_path(Handle module);
char16_t* current_dir();
int32_t set_current_dir(const char16_t* path16);
int32_t create_dir(const char16_t* path16);
int32_t set_attributes(const char16_t* path16, uint32_t attributes);
uint32_t get_attributes(const char16_t* path16);
bool path_exists(const char16_t* path16);
bool is_directory(const char16_t* path16);
// What a file is opened for; each system makes its own call of it.
enum FileUse {
  // Reading a file that exists; others may read it meanwhile.
  FILE_READ_EXISTING,
  // Writing a file made anew or emptied; others may read and write it.
  FILE_WRITE_NEW,
  // Creating a file of the run's own: it must not exist yet, and a link at
  // its name is never followed. The user alone may read and write it.
  FILE_CREATE_OWN,
  // The same for a program (an executable image or a script), which the
  // user may also run.
  FILE_CREATE_OWN_PROGRAM,
};
// HULL_INVALID_HANDLE when the file cannot be opened so.
Handle open_file(const char16_t* path16, FileUse use);
// `variable` ("NAME=value"), when given, is added to the environment the
// child gets, and to no other process's. `own_session` (Linux): the process
// leads a session of its own, out of reach of a signal to our process group.
Handle start_process(const char16_t* command_line16, const char16_t* variable16 = nullptr, bool own_session = false);
// A process that lives on alone: no standard stream of ours (its input
// empty, its output and errors into the new file `output`, on Windows
// nowhere), in a session of its own, so neither a reader of our output nor
// a signal to our group waits for it or reaches it; on Linux at a lower
// priority, so runs the user starts meanwhile come first. Never waited for.
bool start_detached(const char16_t* command_line16, const char16_t* output16, const char16_t* variable16 = nullptr);
// `n` bytes from the system's source of secrets; false when it gives none.
bool random_bytes(uint8_t* out, int32_t n);
char16_t* system_error_text();
// Runs `body` on a new thread whose stack is `stack_bytes` (0: the
// system's default), reserved and not committed, and waits for it to end;
// false when no thread could be started (`body` has not run then).
bool run_on_new_thread(void (*body)(void* argument), void* argument, int64_t stack_bytes);
