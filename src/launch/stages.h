// The launch stages that are plain computation over the module path and
// the mapped image, beside those of the package format (format/package.h).
// Each that checks returns NULL on success or a new numbered message.
#pragma once

#include <cstdint>

// The executable's directory and name: `exe_dir` and `exe_name` from the
// module path. A path without a usable separator leaves both untouched.
void split_module_path(const char16_t* path16, char16_t** exe_dir, char16_t** exe_name);
// Before any file is written: every F, J, B and b record must fit its
// payload, and a file's name must stay inside the ResourceDir and fit the
// target path.
// Only each record's leading bytes are unscrambled.
char16_t* check_file_records(const uint8_t* const* block_table, int32_t found,
                             const char16_t* exe_name, const char16_t* resource_dir);
