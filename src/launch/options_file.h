// The options file beside the executable: JVM options an administrator
// gives an installed application (more memory, a system property) without
// packaging it again. Named after the executable with ".options" in place
// of ".exe" (Linux: the name and ".options"); one option a line, "#"
// comments, the tokens %EXEDIR%, %APPDIR% and %RESDIR%. Read at every
// start; its options go after the package's jvm.options, so theirs win.
#pragma once

#include <cstdint>

#include "jvm/vm_create.h"

// The most the launcher reads of the file, and of one line.
constexpr int32_t OPTIONS_FILE_BYTES = 262144;
constexpr int32_t OPTIONS_LINE_BYTES = 4096;

struct OptionsFile {
  char16_t* path;  // NULL while none was looked for
  int32_t count;
  char16_t* options[MAX_FILE_VM_OPTIONS];  // tokens replaced
  int32_t lines[MAX_FILE_VM_OPTIONS];      // each option's line, from 1
};

// The directories the file's tokens name; `app_dir` may be NULL (the
// token then stays as written).
struct OptionsTokens {
  const char16_t* exe_dir;
  const char16_t* app_dir;
  const char16_t* resource_dir;
};

// The file's path: `exe_dir`, the separator, and the name (system's part).
char16_t* options_file_path(const char16_t* exe_dir16, const char16_t* exe_name16);

// Reads the options of the file at `file->path` into `file`: nothing when
// there is none; NULL or a numbered message naming the file and the line.
char16_t* read_options_file(OptionsFile* file, const OptionsTokens& tokens);

// The options of `n` bytes (of which the file may hold more, `cut`): NULL
// or the numbered message of the first line the VM cannot be given.
char16_t* parse_options(const uint8_t* bytes, int32_t n, bool cut, const OptionsTokens& tokens, OptionsFile* file);

// The option of the file that the VM's text, written while it refused to
// start, names (HotSpot quotes the option, or a -XX: option's name, in
// its refusals): its index, or -1 when the text names none of them.
int32_t refused_option(const OptionsFile& file, const char* vm_text8);

// The last line of the VM's text that is not blank, without its line
// end, as a new text ("" when there is none).
char* last_line(const char* vm_text8);

// System part. The file name for the executable's name.
char16_t* options_file_name(const char16_t* exe_name16);
// Up to `capacity` bytes of the file into `buffer`: their count, -1 when
// there is no file, -2 when it cannot be read (the system's error set).
int32_t read_options_bytes(const char16_t* path16, uint8_t* buffer, int32_t capacity);
